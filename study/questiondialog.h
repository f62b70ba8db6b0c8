#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class MainWindow;
class QTabWidget;
class QTextEdit;
class Ui_QuestionDialog;

// The study's questionnaire and the writer of the activity log.
class QuestionDialog : public QDialog {
    Q_OBJECT

public:
#ifndef COLORLESS_BUILD
    QuestionDialog(const QString& projectFolder, QTabWidget* tabWidget, QWidget* packageView,
        QWidget* featureView, QWidget* finderDock, QWidget* resultsList, MainWindow* mainWindow,
        QWidget* parent = nullptr);
    QList<bool>* colorFlags() { return colorFlagList; }
#else
    QuestionDialog(const QString& projectFolder, QTabWidget* tabWidget, QWidget* packageView,
        QWidget* featureView, QWidget* finderDock, QWidget* resultsList,
        QWidget* parent = nullptr);
#endif
    ~QuestionDialog() override;

public slots:
    void nextStackedPage();
    void previousStackedPage();
    void firstPageNextEnabled();
    void writeAnswerFile();
    void writeToLog(const QString& logThis, const QString& fileName = QString());

public:
    bool finished = false;
    bool resumed = false;
    Ui_QuestionDialog* ui = nullptr;
    QString projectFolder;
    QList<QTextEdit*> answerEdits;
#ifndef COLORLESS_BUILD
    QList<bool>* colorFlagList = nullptr; // owned
#else
    QList<bool> colorFlagList;
#endif
    QString computerName;
    QString userId;
    QString currentFile;
    QString lastAction;
    int startLine = -1;
    int endLine = -1;
    QTabWidget* tabWidget = nullptr;
    QWidget* packageView = nullptr;
    QWidget* featureView = nullptr;
    QWidget* finderDock = nullptr;
    QWidget* resultsList = nullptr;
    QList<QTextEdit*> questionEdits;
    QString previousTime;
#ifndef COLORLESS_BUILD
    MainWindow* mainWindow = nullptr;
#endif
};

#pragma once

#include "model/buildvariant.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class CodeView;
class MainWindow;
class ParticipantLock;
class QLabel;
class QMessageBox;
class QTabWidget;
class QTextEdit;
class Ui_QuestionDialog;

// Seconds since 1970 for the log's time field. Tests replace it to fix the time.
using LogClock = qint64 (*)();
extern LogClock logClock;

// The file field the log gives the file `view` shows: its path with every
// occurrence of `projectFolder` removed, so that it begins with "/"; empty
// when the view shows no file.
QString fileNameForLog(const CodeView* view, const QString& projectFolder);

// The study's questionnaire and the writer of the activity log.
class QuestionDialog : public QDialog {
    Q_OBJECT

public:
#ifndef COLORLESS_BUILD
    QuestionDialog(const QString& projectFolder, QTabWidget* tabWidget, QWidget* packageView,
        QWidget* featureView, QWidget* finderDock, QWidget* resultsList, MainWindow* mainWindow,
        QWidget* parent = nullptr);
    QList<bool>* colorFlags()
    {
        return colorFlagList;
    }
#else
    QuestionDialog(const QString& projectFolder, QTabWidget* tabWidget, QWidget* packageView,
        QWidget* featureView, QWidget* finderDock, QWidget* resultsList, QWidget* parent = nullptr);
#endif
    ~QuestionDialog() override;

public slots:
    void nextStackedPage();
    void previousStackedPage();
    void firstPageNextEnabled();
    void writeAnswerFile();
    void writeToLog(const QString& logThis, const QString& fileName = QString());
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Whether a typed user name can be part of the participant's file names
    // without leaving the project folder.
    static bool isUsableUserName(const QString& name, const QString& computerName);
    // "<name>_<computer>", the first part of the participant's file names.
    static QString participantId(const QString& name, const QString& computerName);
    QString pathInProjectFolder(const QString& name) const;
    static bool hasFileNameCharactersOnly(const QString& part);
    // Why the participant cannot leave the account page under `name`; empty
    // once the participant's files are theirs.
    QString refusalFor(const QString& name);
    QString computerNameRefusal(const QString& name) const;
    void init();
    void readQuestions(const QString& path);
    void addQuestionPage(const QString& element);
    void leaveOutUnstorable(QTextEdit* answer);
    void showSeparatorNote(QTextEdit* answer);
    QString lockParticipantFiles(const QString& id);
    // Where a returning participant goes on, read from their files.
    struct Resume {
        bool logFound = false;
        int target = 0; // the page to jump to; 0 for none
    };
    Resume readParticipantBack();
    void readAnswersBack();
    void resumeAt(const Resume& resume);
    QStringList answerTexts() const;
    void setAnswerTexts(const QStringList& texts);
    bool pressLands(bool writesRecord);
    void endTasks(int count);
    void updateNextButtonText();
    void fixHeightToCurrentPage();
    QList<bool>& flags();
    QString logFileName() const;
    QString answersFileName() const;
    bool computerNameUsable() const;
    // How a failed write is told. Any write of a kind that fails is printed.
    enum class Report {
        Once, // shown once until a write of that kind works again
        Press, // shown every time: the press that made it stays on its page
        Print, // printed only: the session is ending
    };
    struct FailureNotice {
        bool failing = false; // since the last write of this kind that worked
        QPointer<QMessageBox> box;
    };
    QByteArray answersText() const;
    bool saveAnswers(Report report);
    // `what` is the sentence that says which record was not written; the
    // failure is printed, then told as `report` says.
    void reportWriteFailure(
        const QString& what, FailureNotice* notice, const QString& reason, Report report);
    void reportFailure(
        const QString& what, FailureNotice* notice, const QString& reason, Report report);
    // The steps of writeToLog.
    bool logAction(const QString& logThis, const QString& fileName, Report report);
    CodeView* currentCodeView() const;
    void noteCurrentFile(CodeView* view, const QString& fileName);
    void noteVisibleLines(CodeView* view);
    QString taskOfCurrentPage() const;
    QString logRecord(const QString& task, const QString& time) const;
    bool appendToLog(const QString& record, Report report);
    void restoreArrowCursors();

public:
    bool finished = false;
    bool resumed = false;
    Ui_QuestionDialog* ui = nullptr; // owned
    QString projectFolder;
    QList<QTextEdit*> answerEdits; // children of their pages
#ifndef COLORLESS_BUILD
    QList<bool>* colorFlagList = nullptr; // owned; shared with the feature tree
#else
    QList<bool> colorFlagList;
#endif
    QString computerName;
    QString userId;
    QString currentFile;
    QString lastAction;
    int startLine = -1;
    int endLine = -1;
    QTabWidget* tabWidget = nullptr; // not owned
    QWidget* packageView = nullptr; // not owned
    QWidget* featureView = nullptr; // not owned
    QWidget* finderDock = nullptr; // not owned
    QWidget* resultsList = nullptr; // not owned
    QList<QTextEdit*> questionEdits; // children of their pages
    QString previousTime;
#ifndef COLORLESS_BUILD
    MainWindow* mainWindow = nullptr; // not owned; may be null
#endif

private:
    // Keeps a second copy of the program off this participant's files.
    std::unique_ptr<ParticipantLock> participantLock;
    // An answers file is replaced only once this session has read it back or
    // found none; until then it may hold answers nobody else has.
    bool answersReadBack = false;
    QString answersReadError;
    // What the answers file held after the last field's answer.
    QStringList answersBeyondFields;
    // Told below a field that a "$" was left out; children of its page.
    QHash<const QTextEdit*, QLabel*> separatorNotes;
    FailureNotice logFailure;
    FailureNotice answersFailure;
};

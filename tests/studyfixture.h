#pragma once

// Shared set-up for the questionnaire and activity-log tests: a project
// folder in a temporary directory, the main window's widgets the dialog
// touches, and a fixed clock.

#include "study/questiondialog.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace study {

inline qint64 now = 1700000000;
inline qint64 fixedClock()
{
    return now;
}

inline const QString computer = QStringLiteral("LAB3");

// A byte literal that may hold zero bytes.
template<std::size_t N> QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

// The dialog's colour-flag list, whichever build holds it.
inline QList<bool> flagsOf(QuestionDialog* dialog)
{
#ifndef COLORLESS_BUILD
    return *dialog->colorFlags();
#else
    return dialog->colorFlagList;
#endif
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray fixture(const QString& name)
{
    return readBytes(QStringLiteral(ORVANTA_TEST_DATA) + QStringLiteral("/study/") + name);
}

// A project folder with the main window's widgets that the questionnaire touches.
struct Study {
    QTemporaryDir dir;
    QTabWidget tabs;
    QTreeWidget packageView;
    QTreeWidget featureView;
    QWidget finderDock;
    QListWidget resultsList;
    std::unique_ptr<QuestionDialog> dialog;
    QString projectFolder = dir.path();

    QString folder() const { return projectFolder; }
    QString path(const QString& name) const { return projectFolder + QLatin1Char('/') + name; }

    void setQuestions(const QByteArray& text)
    {
        writeBytes(path(QStringLiteral("questions.txt")), text);
    }

    QuestionDialog* open()
    {
#ifndef COLORLESS_BUILD
        dialog = std::make_unique<QuestionDialog>(
            folder(), &tabs, &packageView, &featureView, &finderDock, &resultsList, nullptr);
#else
        dialog = std::make_unique<QuestionDialog>(
            folder(), &tabs, &packageView, &featureView, &finderDock, &resultsList);
#endif
        dialog->show();
        return dialog.get();
    }

    QStackedWidget* stack() const
    {
        return form<QStackedWidget>("stackedWidget");
    }
    QPushButton* nextButton() const
    {
        return form<QPushButton>("pushButton_next");
    }
    QLineEdit* nameField() const
    {
        return form<QLineEdit>("lineEdit_account");
    }
    int page() const
    {
        return stack()->currentIndex();
    }
    int pageCount() const
    {
        return stack()->count();
    }
    void goToPage(int index)
    {
        stack()->setCurrentIndex(index);
    }

    // Types the name as a participant would and presses next.
    void enterName(const QString& name)
    {
        QTest::keyClicks(nameField(), name);
        pressNext();
    }

    void pressNext()
    {
        QTest::mouseClick(nextButton(), Qt::LeftButton);
    }

    // The form's objects, found by their names.
    template<typename T> T* form(const char* name) const
    {
        return dialog->findChild<T*>(QLatin1String(name));
    }

    QByteArray log(const QString& user) const
    {
        return readBytes(path(user + QLatin1Char('_') + computer + QStringLiteral("_log.txt")));
    }
    QByteArray answers(const QString& user) const
    {
        return readBytes(path(user + QLatin1Char('_') + computer + QStringLiteral("_answers.txt")));
    }
    QString logPath(const QString& user) const
    {
        return path(user + QLatin1Char('_') + computer + QStringLiteral("_log.txt"));
    }
    QString answersPath(const QString& user) const
    {
        return path(user + QLatin1Char('_') + computer + QStringLiteral("_answers.txt"));
    }
};

// Pins the computer name and the clock for every test of a class.
inline void initStudyTests()
{
    qputenv("COMPUTERNAME", computer.toLatin1());
    logClock = fixedClock;
}

} // namespace study

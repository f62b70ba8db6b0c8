#pragma once

// Shared set-up for the questionnaire and activity-log tests: a project
// folder in a temporary directory, the main window's widgets the dialog
// touches, and a fixed clock.

#include "study/questiondialog.h"
#include "tests/filefaults.h"
#include "tests/testutils.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

namespace study {

using namespace testutils;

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

// What the answer fields hold, in order.
inline QStringList fieldTexts(const QuestionDialog* dialog)
{
    QStringList texts;
    for (const QTextEdit* edit : dialog->answerEdits)
        texts << edit->toPlainText();
    return texts;
}

inline QByteArray fixture(const QString& name)
{
    return readFile(QStringLiteral(ORVANTA_TEST_DATA) + QStringLiteral("/study/") + name);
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

    // Moves the project into the sub-folder "project", so that a test can lay
    // files beside it. `shared` opens the project to every user and leaves
    // the folder around it writable by its owner only: the user nobody may
    // then make files in the project and nowhere beside it.
    [[nodiscard]] bool moveIntoSubfolder(bool shared = false)
    {
        const QString outer = dir.path();
        if (!QDir(outer).mkdir(QStringLiteral("project")))
            return false;
        projectFolder = outer + QStringLiteral("/project");
        return !shared || (setMode(outer, 0755) && setMode(projectFolder, 0777));
    }

    [[nodiscard]] bool setQuestions(const QByteArray& text) const
    {
        return writeFile(path(QStringLiteral("questions.txt")), text);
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

    // The questionnaire of `questions`, open and past the account page as `user`.
    [[nodiscard]] bool startAs(const QString& user, const QByteArray& questions)
    {
        if (!setQuestions(questions))
            return false;
        open();
        enterName(user);
        return true;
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
        return readFile(path(user + QLatin1Char('_') + computer + QStringLiteral("_log.txt")));
    }
    QByteArray answers(const QString& user) const
    {
        return readFile(path(user + QLatin1Char('_') + computer + QStringLiteral("_answers.txt")));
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

// Acknowledges every message box that is up, as the participant would, and
// returns their texts; each must be the modal window at that moment.
inline QStringList acknowledgeBoxes()
{
    QStringList texts;
    while (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts << box->windowTitle() + QLatin1Char('|') + box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        if (box->isVisible())
            break;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (qobject_cast<QMessageBox*>(window) && window->isVisible())
            texts << QStringLiteral("not modal|") + static_cast<QMessageBox*>(window)->text();
    }
    return texts;
}

// The lines of a captured stream that begin with `prefix`.
inline QList<QByteArray> linesStartingWith(const QByteArray& captured, const char* prefix)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : captured.split('\n')) {
        if (line.startsWith(prefix))
            lines << line;
    }
    return lines;
}

// The lines of a captured stream that report a record that could not be written.
inline QList<QByteArray> writeErrors(const QByteArray& captured)
{
    return linesStartingWith(captured, "Error: Cannot write file : ");
}

// The lines of a captured stream that report a file the program could not
// read, write or lock.
inline QList<QByteArray> fileErrors(const QByteArray& captured)
{
    return linesStartingWith(captured, "Error: Cannot ");
}

// Pins the computer name and the clock for every test of a class.
inline void initStudyTests()
{
    qputenv("COMPUTERNAME", computer.toLatin1());
    logClock = fixedClock;
}

} // namespace study

#pragma once

// Shared set-up for the questionnaire and activity-log tests: a project
// folder in a temporary directory, the main window's widgets the dialog
// touches, and a fixed clock.

#include "study/questiondialog.h"
#include "tests/testutils.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <csignal>
#include <memory>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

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

    void setQuestions(const QByteArray& text)
    {
        writeFile(path(QStringLiteral("questions.txt")), text);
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

// Makes every write of this process past `bytes` into a file fail with
// EFBIG, as a full disk would, until it goes out of scope. A stream capture
// is such a file too: keep the limit above what it takes in meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved {};
};

// File permissions bind root only as the effective user "nobody": as root,
// this process takes that user's ids (and no other groups) until it goes out
// of scope. Any other user is bound by them already and stays as it is.
class Unprivileged {
public:
    Unprivileged()
    {
        if (::geteuid() != 0)
            return;
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return;
        groups.resize(::getgroups(0, nullptr));
        groups.resize(::getgroups(int(groups.size()), groups.data()));
        savedGid = ::getegid();
        dropped = ::setgroups(0, nullptr) == 0 && ::setegid(nobody->pw_gid) == 0
            && ::seteuid(nobody->pw_uid) == 0;
        if (!dropped)
            restore();
    }
    ~Unprivileged()
    {
        if (dropped)
            restore();
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // False when running as root and no unprivileged user could be taken.
    bool bound() const { return dropped || ::geteuid() != 0; }

private:
    void restore()
    {
        if (::seteuid(0) != 0 || ::setegid(savedGid) != 0
            || ::setgroups(groups.size(), groups.data()) != 0)
            qFatal("cannot return to root");
    }

    std::vector<gid_t> groups;
    gid_t savedGid = 0;
    bool dropped = false;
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

// The lines of a captured stream that report a record that could not be written.
inline QList<QByteArray> writeErrors(const QByteArray& captured)
{
    QList<QByteArray> errors;
    for (const QByteArray& line : captured.split('\n')) {
        if (line.startsWith("Error: Cannot write file : "))
            errors << line;
    }
    return errors;
}

// Pins the computer name and the clock for every test of a class.
inline void initStudyTests()
{
    qputenv("COMPUTERNAME", computer.toLatin1());
    logClock = fixedClock;
}

} // namespace study

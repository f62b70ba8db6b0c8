#include "model/systemerror.h"
#include "study/questiondialog.h"
#include "tests/capture.h"
#include "tests/filefaults.h"
#include "tests/studyfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLockFile>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace study;

namespace {

// The question and answer fields of every page, as "Q" and "A<lines>".
QString pageLayout(const Study& study)
{
    QuestionDialog* dialog = study.dialog.get();
    QStringList pages;
    QStackedWidget* stack = study.stack();
    for (int i = 1; i < stack->count(); ++i) {
        QStringList fields;
        QLayout* layout = stack->widget(i)->layout();
        QTextEdit* lastQuestion = nullptr;
        for (int k = 0; k < layout->count(); ++k) {
            auto* edit = qobject_cast<QTextEdit*>(layout->itemAt(k)->widget());
            if (dialog->questionEdits.contains(edit)) {
                fields << QStringLiteral("Q");
                lastQuestion = edit;
            } else if (dialog->answerEdits.contains(edit) && lastQuestion) {
                const int spacing = lastQuestion->fontMetrics().lineSpacing();
                const int height = edit->maximumHeight();
                fields << ((height - 10) % spacing == 0
                        ? QStringLiteral("A%1").arg((height - 10) / spacing)
                        : QStringLiteral("A?"));
            } else {
                fields << QStringLiteral("?");
            }
        }
        pages << fields.join(QLatin1Char(' '));
    }
    return pages.join(QStringLiteral(" / "));
}

// What lies at one of the participant's lock names before the name is entered.
enum class Laid {
    Nothing,
    EmptyOld,
    JunkOld,
    ReadOnlyOld,
    EmptyJustMade,
    OtherHost,
    OtherMachine,
    Unreadable,
    Folder,
    Link,
    Pipe,
    Crashed, // left by a copy that ended without unlocking
    CrashedOpenToAll, // the same, made under a umask of 0
    Live, // held by a live copy
    PidTaken, // its process id now belongs to another program; open to all
    OtherBoot, // its process id and program are this one's, from another boot; open to all
    DeviceLink, // a link to /dev/zero
    Device, // a device itself
};

// Who lays it, and what the participant may do in the folder.
enum class Folder {
    Shared, // the participant lays it; anyone may write the folder
    Sticky, // another user lays it in a folder that anyone may write, sticky
    ReadOnly, // another user lays it in a folder the participant may not write
};

// The participant's names, as the folder holds them.
const QString lockName = QStringLiteral("p07_LAB3.lock");
// QLockFile's name beside a stale lock while it replaces it.
const QString removalName = lockName + QStringLiteral(".rmlock");

[[nodiscard]] bool setModifiedMs(const QString& path, qint64 msAgo)
{
    timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    const qint64 usec = qint64(times[0].tv_sec) * 1000000 + times[0].tv_usec - msAgo * 1000;
    times[0].tv_sec = time_t(usec / 1000000);
    times[0].tv_usec = suseconds_t(usec % 1000000);
    times[1] = times[0];
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

// A lock as QLockFile writes it: process id, program, host, machine id, boot id.
QByteArray lockText(const QString& host, const QByteArray& machineId)
{
    return "999999\norvanta-colored\n" + host.toUtf8() + '\n' + machineId + "\nboot\n";
}

// The same, of a process id that runs.
QByteArray liveLockText(const QByteArray& program, const QByteArray& bootId)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + program + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' + bootId
        + '\n';
}

// A lock as a copy of the program leaves it when it ends without unlocking.
[[nodiscard]] bool leaveCrashedLock(const QString& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        QLockFile lock(path);
        ::_exit(lock.tryLock() ? 0 : 1);
    }
    int status = -1;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0
        && QFileInfo::exists(path);
}

// Every entry of a folder with what it is, to see that nothing changed.
QStringList entries(const QString& folder)
{
    QStringList listed;
    const auto all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(all, QDir::Name)) {
        QString kind = entry.isSymLink() ? QStringLiteral("link:") + entry.symLinkTarget()
            : entry.isDir()              ? QStringLiteral("folder")
            : entry.isFile()             ? QString::fromLatin1(readFile(entry.filePath()).toHex())
                                         : QStringLiteral("other");
        listed << entry.fileName() + QLatin1Char('=') + kind;
    }
    return listed;
}

// Answers the next modal message box and returns its text.
struct MessageBoxCatcher {
    QString text;
    bool shown = false;
    // Where no box came, the look goes with the catcher instead of
    // answering a later test's box.
    QObject scope;
    MessageBoxCatcher()
    {
        QTimer::singleShot(0, &scope, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = true;
                text = box->text();
                box->accept();
            }
        });
    }
};

// What is wrong with a press refused on the account page with a box that
// says each of `told`; empty when nothing is.
QString refusalMismatch(const Study& study, const MessageBoxCatcher& box, const QStringList& told)
{
    if (!box.shown)
        return QStringLiteral("no box");
    for (const QString& piece : told) {
        if (!box.text.contains(piece))
            return QStringLiteral("\"%1\" not in: %2").arg(piece, box.text);
    }
    if (study.page() != 0 || study.dialog->userId != QStringLiteral("_LAB3"))
        return QStringLiteral("left the account page as %1").arg(study.dialog->userId);
    return QString();
}

// Whether this process holds the lock at `path`.
bool holdsLock(const QString& path)
{
    qint64 pid = 0;
    QString host;
    QString program;
    return QLockFile(path).getLockInfo(&pid, &host, &program)
        && pid == QCoreApplication::applicationPid();
}

// Opens `second` as another copy of the program on `first`'s folder and lets
// it try to get past the account page as `user`; returns the text of the box
// it shows, empty when it shows none.
QString enterAsSecondCopy(Study& second, const Study& first, const QString& user)
{
    second.projectFolder = first.folder();
    second.open();
    second.nameField()->setText(user);
    MessageBoxCatcher box;
    second.dialog->nextStackedPage();
    return box.shown ? box.text : QString();
}

} // namespace

Q_DECLARE_METATYPE(Laid)
Q_DECLARE_METATYPE(Folder)

class TestQuestionDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initStudyTests(); }

    void form();
    void windowFlags();
    void questionnaire_data();
    void questionnaire();
    void questionTextIsLatin1UpToNul();
    void questionFieldLooksLikeDialog();
    void unreadableQuestionnaire_data();
    void unreadableQuestionnaire();
    void nextIsEnabledByTypingOnly();
    void buttonTextsAndFinish();
    void noQuestionPages();
    void recordsWrittenByPresses();
    void heightsFollowPages();
    void backButton();
    void closeRefusedUntilFinished();
    void escapeChangesNothing_data();
    void escapeChangesNothing();
    void separatorLeftOut_data();
    void separatorLeftOut();
    void justMadeLockTellsTheWait();
    void languageChangeResetsTexts();
    void colorFlagsFollowPages();
    void unusableUserNameRefused_data();
    void unusableUserNameRefused();
    void usableUserNameAccepted_data();
    void usableUserNameAccepted();
    void computerNameFallsBackToHostName();
    void secondCopyKeptOnAccountPage();
    void lockLeftByACrashDoesNotBlock();
    void lockInTheWay_data();
    void lockInTheWay();
    void lockNotMade_data();
    void lockNotMade();
    void computerNameChecked_data();
    void computerNameChecked();
    void leftoversOfCutSavesRemoved();
};

void TestQuestionDialog::form()
{
    Study study;
#ifndef COLORLESS_BUILD
    QuestionDialog dialog(study.folder(), &study.tabs, &study.packageView, &study.featureView,
        &study.finderDock, &study.resultsList, nullptr);
#else
    QuestionDialog dialog(study.folder(), &study.tabs, &study.packageView, &study.featureView,
        &study.finderDock, &study.resultsList);
#endif
    auto find
        = [&dialog](const char* name) { return dialog.findChild<QObject*>(QLatin1String(name)); };
    auto widget
        = [&dialog](const char* name) { return dialog.findChild<QWidget*>(QLatin1String(name)); };

    QCOMPARE(dialog.objectName(), QStringLiteral("QuestionDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Fragebogen"));
    QCOMPARE(dialog.size(), QSize(400, 300));
    QCOMPARE(dialog.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(dialog.sizePolicy().verticalPolicy(), QSizePolicy::Maximum);

    const QList<QPair<const char*, const char*>> objects {
        { "verticalLayout", "QVBoxLayout" },
        { "stackedWidget", "QStackedWidget" },
        { "page_account", "QWidget" },
        { "verticalLayout_2", "QVBoxLayout" },
        { "frame_2", "QFrame" },
        { "horizontalLayout_2", "QHBoxLayout" },
        { "label", "QLabel" },
        { "lineEdit_account", "QLineEdit" },
        { "frame", "QFrame" },
        { "horizontalLayout", "QHBoxLayout" },
        { "lineEdit", "QLineEdit" },
        { "pushButton_next", "QPushButton" },
        { "pushButton_back", "QPushButton" },
    };
    for (const auto& [name, className] : objects) {
        QVERIFY2(find(name), name);
        QCOMPARE(find(name)->metaObject()->className(), className);
    }

    QCOMPARE(qobject_cast<QLabel*>(find("label"))->text(), QStringLiteral("Benutzername:"));
    QCOMPARE(qobject_cast<QPushButton*>(find("pushButton_next"))->text(), QStringLiteral("Weiter"));
    QCOMPARE(qobject_cast<QPushButton*>(find("pushButton_back"))->text(),
        QString::fromUtf8("Zur\xc3\xbc"
                          "ck"));
    auto* stack = qobject_cast<QStackedWidget*>(find("stackedWidget"));
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->currentIndex(), 0);
    QCOMPARE(stack->widget(0), widget("page_account"));
    QCOMPARE(widget("lineEdit_account")->parentWidget(), widget("frame_2"));
    for (const char* name : { "frame", "frame_2" }) {
        QCOMPARE(qobject_cast<QFrame*>(find(name))->frameShape(), QFrame::StyledPanel);
        QCOMPARE(qobject_cast<QFrame*>(find(name))->frameShadow(), QFrame::Raised);
    }

    // Left to right in the button row: the hidden field, the spacer, next, back.
    auto* row = qobject_cast<QHBoxLayout*>(find("horizontalLayout"));
    QCOMPARE(row->indexOf(widget("lineEdit")), 0);
    QCOMPARE(row->itemAt(1)->spacerItem()->sizeHint(), QSize(40, 20));
    QCOMPARE(row->indexOf(widget("pushButton_next")), 2);
    QCOMPARE(row->indexOf(widget("pushButton_back")), 3);
    auto* account = qobject_cast<QVBoxLayout*>(find("verticalLayout_2"));
    QCOMPARE(account->itemAt(1)->spacerItem()->sizeHint(), QSize(20, 40));
    QCOMPARE(
        account->itemAt(1)->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    QVERIFY(!widget("pushButton_next")->isEnabled());
    QVERIFY(!widget("pushButton_back")->isEnabled());

    dialog.show();
    QVERIFY(widget("pushButton_next")->isVisible());
    QVERIFY(!widget("pushButton_back")->isVisible());
    QVERIFY(!widget("lineEdit")->isVisible());
    QVERIFY(!dialog.finished);
    QVERIFY(!dialog.resumed);
    QCOMPARE(dialog.startLine, -1);
    QCOMPARE(dialog.endLine, -1);
    QCOMPARE(dialog.userId, QStringLiteral("_LAB3"));
}

void TestQuestionDialog::windowFlags()
{
    Study study;
    const Qt::WindowFlags flags = study.open()->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(study.dialog->isWindow());
}

void TestQuestionDialog::questionnaire_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QList<bool>>("flags");
    QTest::addColumn<int>("answerFields");

    QTest::newRow("two elements") << QByteArray("Eins;Zwei;") << "Q / Q" << QList<bool>() << 0;
    QTest::newRow("no final ;") << QByteArray("Eins;Zwei") << "Q" << QList<bool>() << 0;
    QTest::newRow("line break after final ;")
        << QByteArray("Eins;Zwei;\r\n") << "Q / Q" << QList<bool>() << 0;
    QTest::newRow("empty") << QByteArray() << "" << QList<bool>() << 0;
    QTest::newRow("marker") << QByteArray("Frage|3~COLORED;") << "Q A3" << QList<bool> { true }
                            << 1;
    QTest::newRow("lower-case marker")
        << QByteArray("Frage|3~colored;") << "Q A3" << QList<bool> { false } << 1;
    QTest::newRow("marker then line break")
        << QByteArray("Frage~COLORED\n;") << "Q" << QList<bool> { false } << 0;
    QTest::newRow("no marker") << QByteArray("Frage|3;") << "Q A3" << QList<bool>() << 1;
    QTest::newRow("three items") << QByteArray("Eins|2$Zwei$Drei|0;") << "Q A2 Q Q" << QList<bool>()
                                 << 1;
    QTest::newRow("lines not a number")
        << QByteArray("Eins|x$Zwei|-1$Drei|;") << "Q Q Q" << QList<bool>() << 0;
    QTest::newRow("further parts ignored")
        << QByteArray("Frage|2|9~COLORED~PLAIN;") << "Q A2" << QList<bool> { true } << 1;
    QTest::newRow("whitespace element") << QByteArray(" \n;") << "Q" << QList<bool>() << 0;
    QTest::newRow("dropped element keeps its fields and flag")
        << QByteArray("Eins|1~PLAIN;Zwei|2~COLORED") << "Q A1" << QList<bool> { false, true } << 2;
    QTest::newRow("huge answer-line count")
        << QByteArray("Frage|2147483647;") << "Q A100" << QList<bool>() << 1;
    QTest::newRow("marks on some elements")
        << QByteArray("A~COLORED;B;C~x;D|1$E|1;") << "Q / Q / Q / Q A1 Q A1"
        << QList<bool> { true, false } << 2;
}

void TestQuestionDialog::questionnaire()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, layout);
    QFETCH(QList<bool>, flags);
    QFETCH(int, answerFields);

    Study study;
    QVERIFY(study.setQuestions(file));
    QuestionDialog* dialog = study.open();

    QCOMPARE(pageLayout(study), layout);
    QCOMPARE(flagsOf(dialog), flags);
    QCOMPARE(dialog->answerEdits.size(), answerFields);
    QCOMPARE(study.page(), 0);
    QCOMPARE(dialog->minimumHeight(), dialog->maximumHeight());
    QCOMPARE(dialog->height(), study.form<QWidget>("page_account")->sizeHint().height() + 100);
}

void TestQuestionDialog::questionTextIsLatin1UpToNul()
{
    Study study;
    QVERIFY(study.setQuestions(bytes("Gr\xfc\xdf"
                                     "e <b>fett</b>;\0Zwei;")));
    QuestionDialog* dialog = study.open();

    QCOMPARE(study.pageCount(), 2);
    QCOMPARE(dialog->questionEdits.size(), 2);
    QCOMPARE(dialog->questionEdits.at(0)->toPlainText(),
        QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                          "e fett"));
    QVERIFY(dialog->questionEdits.at(0)->toHtml().contains(QStringLiteral("font-weight")));
}

void TestQuestionDialog::questionFieldLooksLikeDialog()
{
    Study study;
    QVERIFY(study.setQuestions("Eine Frage<br>mit zwei Zeilen|2;"));
    QuestionDialog* dialog = study.open();

    QTextEdit* question = dialog->questionEdits.at(0);
    QCOMPARE(question->frameShape(), QFrame::NoFrame);
    QCOMPARE(question->textInteractionFlags(), Qt::NoTextInteraction);
    QVERIFY(question->isReadOnly());
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        QCOMPARE(question->palette().brush(group, QPalette::Base).style(), Qt::SolidPattern);
        QCOMPARE(question->palette().color(group, QPalette::Base),
            question->palette().color(QPalette::Window));
    }
    QCOMPARE(question->document()->parent(), question);
    QCOMPARE(question->minimumHeight(), int(question->document()->size().height()));
    QCOMPARE(question->maximumHeight(), question->minimumHeight());

    QTextEdit* answer = dialog->answerEdits.at(0);
    QVERIFY(!answer->isReadOnly());
    QCOMPARE(answer->maximumHeight(), question->fontMetrics().lineSpacing() * 2 + 10);
    QCOMPARE(answer->minimumHeight(), answer->maximumHeight());
}

void TestQuestionDialog::unreadableQuestionnaire_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addColumn<bool>("heightFixed");
    QTest::newRow("missing") << false << false;
    QTest::newRow("cannot be opened") << true << true;
}

void TestQuestionDialog::unreadableQuestionnaire()
{
    QFETCH(bool, directory);
    QFETCH(bool, heightFixed);

    Study study;
    if (directory)
        QVERIFY(QDir(study.folder()).mkdir(QStringLiteral("questions.txt")));
    QuestionDialog* dialog = study.open();

    QCOMPARE(study.pageCount(), 1);
    QVERIFY(flagsOf(dialog).isEmpty());
    QCOMPARE(dialog->minimumHeight() == dialog->maximumHeight(), heightFixed);
}

void TestQuestionDialog::nextIsEnabledByTypingOnly()
{
    Study study;
    QVERIFY(study.setQuestions("Eins;"));
    QuestionDialog* dialog = study.open();
    QPushButton* next = study.nextButton();
    QLineEdit* name = study.nameField();

    name->setText(QStringLiteral("p07"));
    QVERIFY(!next->isEnabled());
    name->clear();

    QTest::keyClicks(name, QStringLiteral("p"));
    QVERIFY(next->isEnabled());
    QTest::keyClick(name, Qt::Key_Backspace);
    QVERIFY(!next->isEnabled());
    QTest::keyClicks(name, QStringLiteral("p07"));
    QVERIFY(next->isEnabled());

    // Away from the account page the name field no longer steers the button.
    study.pressNext();
    QCOMPARE(study.page(), 1);
    study.nextButton()->setEnabled(false);
    dialog->firstPageNextEnabled();
    QVERIFY(!next->isEnabled());
}

void TestQuestionDialog::buttonTextsAndFinish()
{
    Study study;
    QVERIFY(study.setQuestions("Eins;Zwei;"));
    QuestionDialog* dialog = study.open();
    QPushButton* next = study.nextButton();

    QCOMPARE(next->text(), QStringLiteral("Weiter"));
    study.enterName(QStringLiteral("p07"));
    QCOMPARE(study.page(), 1);
    QCOMPARE(next->text(), QStringLiteral("Weiter"));
    QVERIFY(study.form<QPushButton>("pushButton_back")->isEnabled());
    QVERIFY(!study.form<QPushButton>("pushButton_back")->isVisible());

    study.pressNext();
    QCOMPARE(study.page(), 2);
    QCOMPARE(next->text(), QStringLiteral("Fertig!"));
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->finished);

    study.pressNext();
    QVERIFY(dialog->finished);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(study.page(), 2);
    QCOMPARE(next->text(), QStringLiteral("Fertig!"));
}

void TestQuestionDialog::noQuestionPages()
{
    Study study;
    QuestionDialog* dialog = study.open();

    study.enterName(QStringLiteral("p07"));
    QCOMPARE(study.page(), 0);
    QCOMPARE(study.nextButton()->text(), QStringLiteral("Fertig!"));
    QVERIFY(!dialog->finished);
    QCOMPARE(dialog->minimumHeight(), dialog->maximumHeight());

    // The second press finds the log the first one wrote: the participant resumes.
    study.pressNext();
    QVERIFY(dialog->finished);
    QVERIFY(dialog->resumed);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(study.log(QStringLiteral("p07")),
        QByteArray("code$$code$($)$1700000000$1700000000$0\r\n\n"
                   "code$$code$($)$1700000000$1700000000$0\r\n\n"));
    QCOMPARE(study.answers(QStringLiteral("p07")), QByteArray("\n"));
}

void TestQuestionDialog::recordsWrittenByPresses()
{
    Study study;
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;Drei|1;"));
    QuestionDialog* dialog = study.open();
    const QString user = QStringLiteral("p07");

    clockTime = 1700000000;
    study.enterName(user);
    const QByteArray first("code$$code$($)$1700000000$1700000000$0\r\n\n");
    QCOMPARE(study.log(user), first);

    clockTime += 30;
    QTest::keyClicks(dialog->answerEdits.at(0), QStringLiteral("A"));
    study.pressNext();
    QCOMPARE(study.page(), 2);
    QCOMPARE(study.log(user), first);
    QCOMPARE(study.answers(user), QByteArray("A$$$\n"));

    clockTime += 5;
    study.pressNext();
    QCOMPARE(study.page(), 3);
    const QByteArray second("task1$$taskCompleted$($)$1700000000$1700000035$35\r\n\n");
    QCOMPARE(study.log(user), first + second);

    clockTime += 1;
    study.pressNext();
    QVERIFY(dialog->finished);
    QCOMPARE(
        study.log(user), first + second + "task2$$taskCompleted$($)$1700000035$1700000036$1\r\n\n");

    // Nothing reaches the log once the questionnaire is finished.
    dialog->writeToLog(QStringLiteral("fileOpened"));
    QCOMPARE(study.log(user).count('\r'), 3);
}

void TestQuestionDialog::heightsFollowPages()
{
    Study study;
    QVERIFY(
        study.setQuestions("Kurz;Eine lange Frage<br>mit<br>vielen<br>Zeilen|5$Noch eine|2;Ende;"));
    QuestionDialog* dialog = study.open();
    dialog->resize(500, dialog->height());
    study.enterName(QStringLiteral("p07"));
    study.pressNext();
    QCOMPARE(study.page(), 2);

    QCOMPARE(dialog->height(), study.stack()->currentWidget()->sizeHint().height() + 100);
    QCOMPARE(dialog->minimumHeight(), dialog->maximumHeight());
    for (QTextEdit* question : std::as_const(dialog->questionEdits))
        QCOMPARE(question->maximumHeight(), int(question->document()->size().height()));
}

void TestQuestionDialog::backButton()
{
    Study study;
    QVERIFY(study.startAs(QStringLiteral("p07"), "Eins|1;Zwei|1;"));
    QuestionDialog* dialog = study.dialog.get();
    study.pressNext();
    QCOMPARE(study.page(), 2);
    const QByteArray log = study.log(QStringLiteral("p07"));
    const int height = dialog->height();
    dialog->answerEdits.at(1)->setPlainText(QStringLiteral("b"));

    dialog->previousStackedPage();
    QCOMPARE(study.page(), 1);
    QCOMPARE(study.nextButton()->text(), QStringLiteral("Weiter"));
    QVERIFY(study.form<QPushButton>("pushButton_back")->isEnabled());
    QCOMPARE(study.answers(QStringLiteral("p07")), QByteArray("$b$\n"));
    QCOMPARE(study.log(QStringLiteral("p07")), log);
    QCOMPARE(dialog->height(), height);

    dialog->previousStackedPage();
    dialog->previousStackedPage();
    QCOMPARE(study.page(), 0);
    QVERIFY(!study.form<QPushButton>("pushButton_back")->isEnabled());
}

void TestQuestionDialog::closeRefusedUntilFinished()
{
    Study study;
    QuestionDialog* dialog = study.open();
    dialog->show();

    QVERIFY(!dialog->close());
    QVERIFY(dialog->isVisible());

    // The main window finishes the questionnaire before it closes it.
    dialog->finished = true;
    QVERIFY(dialog->close());
    QVERIFY(!dialog->isVisible());

    // Shown again later, it still closes.
    dialog->show();
    QVERIFY(dialog->close());
}

void TestQuestionDialog::escapeChangesNothing_data()
{
    QTest::addColumn<QByteArray>("log"); // an earlier session's, if any
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("resumed");
    QTest::newRow("account page") << QByteArray() << 0 << false;
    QTest::newRow("first page") << QByteArray() << 1 << false;
    QTest::newRow("middle page") << QByteArray() << 2 << false;
    QTest::newRow("last page") << QByteArray() << 3 << false;
    QTest::newRow("resumed, middle page")
        << QByteArray("task1$$taskCompleted$($)$1$2$1\r\n\n") << 3 << true;
}

// Until it is finished the questionnaire neither hides nor finishes, on
// any page, wherever the key is pressed; the press after it goes on as usual.
void TestQuestionDialog::escapeChangesNothing()
{
    QFETCH(QByteArray, log);
    QFETCH(int, page);
    QFETCH(bool, resumed);

    Study study;
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;Drei|1;"));
    if (!log.isEmpty())
        QVERIFY(writeFile(study.logPath(QStringLiteral("p07")), log));
    QuestionDialog* dialog = study.open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    if (page > 0) {
        study.enterName(QStringLiteral("p07"));
        while (study.page() < page)
            study.pressNext();
        QCOMPARE(study.page(), page);
        QCOMPARE(dialog->resumed, resumed);
    }
    // Each page holds one answer field.
    QWidget* focus = page > 0 ? static_cast<QWidget*>(dialog->answerEdits.at(page - 1))
                              : static_cast<QWidget*>(study.nameField());
    QTest::keyClicks(focus, QStringLiteral("x"));
    const QByteArray logBefore = study.log(QStringLiteral("p07"));

    for (QWidget* target :
        { focus, static_cast<QWidget*>(dialog), static_cast<QWidget*>(study.nextButton()) })
        QTest::keyClick(target, Qt::Key_Escape);

    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->finished);
    QCOMPARE(study.page(), page);
    QCOMPARE(study.log(QStringLiteral("p07")), logBefore);
    if (page == 0)
        QCOMPARE(study.nameField()->text(), QStringLiteral("x"));
    else
        QCOMPARE(static_cast<QTextEdit*>(focus)->toPlainText(), QStringLiteral("x"));

    // Finished, it closes as ever.
    if (page == 0)
        study.pressNext();
    while (!dialog->finished && study.page() > 0)
        study.pressNext();
    QVERIFY(dialog->finished);
    QVERIFY(!dialog->isVisible());
}

// The answers file ends every answer with "$": a "$" typed, pasted or
// dropped into a field is left out at once, with a note below the field,
// and everything else stays. What the fields show is what the file holds
// and what a new start puts back into the same fields.
void TestQuestionDialog::separatorLeftOut_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("noted");
    QTest::newRow("typed") << "typed"
                           << "Preis: 5$ pro Stueck"
                           << "Preis: 5 pro Stueck" << true;
    QTest::newRow("typed, only $") << "typed"
                                   << "$"
                                   << "" << true;
    QTest::newRow("typed, ends in $") << "typed"
                                      << "^\\w+$"
                                      << "^\\w+" << true;
    QTest::newRow("pasted") << "pasted"
                            << "$x = $y;\n$$"
                            << "x = y;\n"
                            << true;
    QTest::newRow("pasted, only $") << "pasted"
                                    << "$"
                                    << "" << true;
    QTest::newRow("pasted as rich text") << "pasted rich"
                                         << "<b>5$</b> pro <i>$x</i>"
                                         << "5 pro x" << true;
    QTest::newRow("dropped") << "dropped"
                             << "a$b"
                             << "ab" << true;
    // Read back only up to it, a zero character would cut off every later
    // answer; nobody means to write one, and nothing is shown for it.
    QTest::newRow("pasted zero character")
        << "pasted" << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b\x01\t\u00a7"))
        << "ab\x01\t\u00a7" << false;
}

void TestQuestionDialog::separatorLeftOut()
{
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, kept);
    QFETCH(bool, noted);

    const QString user = QStringLiteral("p07");
    Study study;
    QVERIFY(study.setQuestions("Eins|2;Zwei|2$Drei|1;Vier|1;"));
    QuestionDialog* dialog = study.open();
    study.enterName(user);
    dialog->answerEdits.at(0)->setPlainText(QStringLiteral("erste"));
    study.pressNext();
    QCOMPARE(study.page(), 2);
    QTextEdit* field = dialog->answerEdits.at(1);
    QTextEdit* next = dialog->answerEdits.at(2);
    const int heightBefore = dialog->height();

    QTest::keyClicks(field, QStringLiteral("vorher "));
    if (how == QLatin1String("typed")) {
        QTest::keyClicks(field, input);
    } else if (how == QLatin1String("dropped")) {
        QMimeData data;
        data.setText(input);
        const QPoint at = field->cursorRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field->viewport(), &drop);
    } else {
        auto* data = new QMimeData;
        data->setText(input);
        // As a browser offers it: the text, and the same as HTML.
        if (how == QLatin1String("pasted rich")) {
            data->setHtml(input);
            data->setText(QTextDocumentFragment::fromHtml(input).toPlainText());
        }
        QApplication::clipboard()->setMimeData(data);
        field->paste();
    }
    // The file holds plain text, so the field shows nothing more.
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            QVERIFY(format.fontWeight() <= QFont::Normal && !format.fontItalic());
        }
    }
    QTest::keyClicks(field, QStringLiteral(" nachher"));
    QTest::keyClicks(next, QStringLiteral("dritte"));

    const QString shown = QStringLiteral("vorher ") + kept + QStringLiteral(" nachher");
    QCOMPARE(field->toPlainText(), shown);
    auto* note = study.stack()->currentWidget()->findChild<QLabel*>();
    QCOMPARE(note != nullptr, noted);
    if (noted) {
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(),
            QString::fromUtf8(
                "Das Zeichen \xe2\x80\x9e$\xe2\x80\x9c wurde "
                "weggelassen: Es trennt in der Antwortdatei die Antworten voneinander und kann "
                "deshalb "
                "in keiner Antwort stehen. Alles andere bleibt, wie Sie es eingegeben haben."));
        // Right below the field, and the window grew to show it.
        QLayout* layout = study.stack()->currentWidget()->layout();
        QCOMPARE(layout->indexOf(note), layout->indexOf(field) + 1);
        QVERIFY(dialog->height() > heightBefore);
        QVERIFY(note->geometry().bottom() <= study.stack()->height());
    }

    // Undone, the whole paste or the typed "$" goes, and no "$" comes back.
    if (how != QLatin1String("typed")) {
        field->undo();
        QVERIFY(!field->toPlainText().contains(QLatin1Char('$')));
        field->redo();
        QCOMPARE(field->toPlainText(), shown);
    }

    const QByteArray expected = "erste$" + shown.toUtf8() + "$dritte$$\n";
    study.pressNext();
    QCOMPARE(study.page(), 3);
    QCOMPARE(study.answers(user), expected);

    // A new start puts every answer back into its own field.
    dialog = study.open();
    study.enterName(user);
    QCOMPARE(fieldTexts(dialog), (QStringList { "erste", shown, "dritte", "" }));
    study.pressNext();
    QCOMPARE(study.answers(user), expected);
}

void TestQuestionDialog::languageChangeResetsTexts()
{
    Study study;
    QVERIFY(study.startAs(QStringLiteral("p07"), "Eins;"));
    QuestionDialog* dialog = study.dialog.get();
    QCOMPARE(study.nextButton()->text(), QStringLiteral("Fertig!"));

    dialog->setWindowTitle(QStringLiteral("x"));
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(dialog, &change);

    QCOMPARE(dialog->windowTitle(), QStringLiteral("Fragebogen"));
    QCOMPARE(study.nextButton()->text(), QStringLiteral("Weiter"));
    QCOMPARE(study.form<QLabel>("label")->text(), QStringLiteral("Benutzername:"));
}

void TestQuestionDialog::colorFlagsFollowPages()
{
    Study study;
    QVERIFY(study.setQuestions("Eins~PLAIN;Zwei~COLORED;Drei~PLAIN;Vier;"));
    QuestionDialog* dialog = study.open();
    const QList<bool> all { false, true, false };

#ifndef COLORLESS_BUILD
    QList<bool>* shared = dialog->colorFlags();
    QCOMPARE(*shared, all);
    study.enterName(QStringLiteral("p07"));
    QCOMPARE(study.page(), 1);
    QCOMPARE(*shared, all);
    study.pressNext();
    QCOMPARE(*shared, (QList<bool> { true, false }));
    study.pressNext();
    QCOMPARE(*shared, QList<bool> { false });
    study.pressNext();
    QCOMPARE(study.page(), 4);
    QVERIFY(shared->isEmpty());
    QCOMPARE(dialog->colorFlags(), shared);
#else
    // Read and kept, but nothing follows them.
    study.enterName(QStringLiteral("p07"));
    study.pressNext();
    study.pressNext();
    QCOMPARE(dialog->colorFlagList, all);
#endif
}

void TestQuestionDialog::unusableUserNameRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << QStringLiteral("../p07");
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("backslash") << QStringLiteral("a\\b");
    QTest::newRow("two dots") << QStringLiteral("..");
    QTest::newRow("leading dot") << QStringLiteral(".p07");
    QTest::newRow("trailing dot") << QStringLiteral("p07.");
    QTest::newRow("colon") << QStringLiteral("C:p07");
    QTest::newRow("reserved") << QStringLiteral("p<0>7?");
    QTest::newRow("NUL") << QStringLiteral("p0") + QChar(0) + QStringLiteral("7");
    QTest::newRow("control") << QStringLiteral("p0\t7");
    QTest::newRow("too long") << QString(240, QLatin1Char('x'));
    // The answers' temporary file is the longest name the session makes.
    QTest::newRow("one byte too long") << QString(219, QLatin1Char('x'));
    QTest::newRow("one byte too long in UTF-8") << QString(109, QChar(0xfc)) + QLatin1Char('x');
}

void TestQuestionDialog::unusableUserNameRefused()
{
    QFETCH(QString, name);

    Study study;
    const QString outside = study.folder();
    QVERIFY(study.moveIntoSubfolder());
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;"));
    QuestionDialog* dialog = study.open();
    study.nameField()->setText(name);

    MessageBoxCatcher box;
    dialog->nextStackedPage();

    QVERIFY(box.shown);
    QVERIFY(
        box.text.startsWith(QStringLiteral("Dieser Benutzername kann nicht verwendet werden.")));
    QCOMPARE(study.page(), 0);
    QCOMPARE(dialog->userId, QStringLiteral("_LAB3"));
    QVERIFY(!dialog->resumed);
    const auto everything = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    QCOMPARE(QDir(study.folder()).entryList(everything),
        QStringList { QStringLiteral("questions.txt") });
    QCOMPARE(QDir(outside).entryList(everything), QStringList { QStringLiteral("project") });

    // Corrected, the name goes through.
    study.nameField()->setText(QStringLiteral("p07"));
    dialog->nextStackedPage();
    QCOMPARE(study.page(), 1);
}

void TestQuestionDialog::usableUserNameAccepted_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("p07");
    QTest::newRow("umlaut") << QString::fromUtf8("M\xc3\xbcller");
    QTest::newRow("spaces kept") << QStringLiteral(" Anna Maria ");
    QTest::newRow("inner dots") << QStringLiteral("a..b");
    QTest::newRow("longest") << QString(218, QLatin1Char('x'));
    QTest::newRow("longest in UTF-8") << QString(109, QChar(0xfc));
}

void TestQuestionDialog::usableUserNameAccepted()
{
    QFETCH(QString, name);

    Study study;
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;"));
    QuestionDialog* dialog = study.open();
    study.nameField()->setText(name);
    dialog->nextStackedPage();

    QCOMPARE(study.page(), 1);
    QCOMPARE(dialog->userId, name + QStringLiteral("_LAB3"));
    QVERIFY(QFile::exists(study.logPath(name)));
    QVERIFY(QFile::exists(study.answersPath(name)));

    // Every later save works too, and leaves nothing behind.
    dialog->answerEdits.at(0)->setPlainText(QStringLiteral("ja"));
    dialog->nextStackedPage();
    QCOMPARE(study.answers(name), QByteArray("ja$$\n"));
    QStringList files = QDir(study.folder()).entryList(QDir::Files | QDir::Hidden);
    QStringList expected { QFileInfo(study.logPath(name)).fileName(),
        QFileInfo(study.answersPath(name)).fileName(), name + QStringLiteral("_LAB3.lock"),
        QStringLiteral("questions.txt") };
    files.sort();
    expected.sort();
    QCOMPARE(files, expected);
}

void TestQuestionDialog::computerNameFallsBackToHostName()
{
    qunsetenv("COMPUTERNAME");
    Study study;
    QuestionDialog* dialog = study.open();
    qputenv("COMPUTERNAME", computer.toLatin1());

    QCOMPARE(dialog->computerName, QSysInfo::machineHostName());
    QCOMPARE(dialog->userId, QStringLiteral("_") + QSysInfo::machineHostName());
}

// A second copy of the program on the same participant's files stays on
// the account page, writes nothing, and gets in once the first has ended.
void TestQuestionDialog::secondCopyKeptOnAccountPage()
{
    const QString user = QStringLiteral("p07");
    Study first;
    QVERIFY(first.startAs(user, "Eins|1;Zwei|1;"));
    first.dialog->answerEdits.at(0)->setPlainText(QStringLiteral("erste"));
    first.pressNext();
    const QByteArray log = first.log(user);
    const QByteArray answers = first.answers(user);

    Study second;
    QCOMPARE(enterAsSecondCopy(second, first, user),
        QString::fromUtf8("Unter diesem Benutzernamen l\xc3\xa4uft bereits ein anderer "
                          "Fragebogen. Bitte wenden Sie sich an die Versuchsleitung."));
    QuestionDialog* dialog = second.dialog.get();
    QCOMPARE(second.page(), 0);
    QCOMPARE(dialog->userId, QStringLiteral("_LAB3"));
    QVERIFY(!dialog->resumed);
    QCOMPARE(first.log(user), log);
    QCOMPARE(first.answers(user), answers);

    first.dialog.reset();
    dialog->nextStackedPage();
    QCOMPARE(second.page(), 1);
    QVERIFY(dialog->resumed);
    QCOMPARE(dialog->answerEdits.at(0)->toPlainText(), QStringLiteral("erste"));
}

void TestQuestionDialog::lockLeftByACrashDoesNotBlock()
{
    Study study;
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;"));
    QVERIFY(leaveCrashedLock(study.path(QStringLiteral("p07_LAB3.lock"))));

    study.open();
    study.enterName(QStringLiteral("p07"));
    QCOMPARE(study.page(), 1);
}

// Whatever lies at the lock's name, or beside it where QLockFile replaces a
// stale lock, the participant either gets in (when no live copy can hold
// it) or is told what lies there and where, at once; nothing that may
// belong to a live copy elsewhere is removed.
void TestQuestionDialog::lockInTheWay_data()
{
    QTest::addColumn<Laid>("laid"); // at the lock's name
    QTest::addColumn<QList<Laid>>("beside"); // at ".rmlock", ".rmlock.rmlock", …
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<bool>("takenOver");
    QTest::addColumn<QStringList>("told"); // what the message names
    QTest::addColumn<QStringList>("gone"); // what QLockFile removes as stale

    const QString file = QString::fromUtf8("\xe2\x80\x9ep07_LAB3.lock\xe2\x80\x9c");
    const QString removal = QString::fromUtf8("\xe2\x80\x9ep07_LAB3.lock.rmlock\xe2\x80\x9c");
    const QString replaced = QStringLiteral("kann nicht ersetzt werden");
    // The boxes give the reason in the machine's language.
    const QString denied = QStringLiteral("Grund: ") + localErrorText("Permission denied");
    const QString notPermitted
        = QStringLiteral("Grund: ") + localErrorText("Operation not permitted");
    const QStringList inUse { QString::fromUtf8(
        "Unter diesem Benutzernamen l\xc3\xa4uft bereits ein anderer Fragebogen.") };
    const QList<Laid> none;
    const QStringList nothing;
    QTest::newRow("empty, an hour old")
        << Laid::EmptyOld << none << Folder::Shared << true << nothing << nothing;
    QTest::newRow("junk, an hour old")
        << Laid::JunkOld << none << Folder::Shared << true << nothing << nothing;
    QTest::newRow("empty, an hour old, read-only")
        << Laid::ReadOnlyOld << none << Folder::Shared << false
        << QStringList { file, replaced, denied } << nothing;
    // How long to wait is told where the time is known; see justMadeLockTellsTheWait.
    const QString waitThenPress
        = QString::fromUtf8("Sekunden und dr\xc3\xbc"
                            "cken Sie dann erneut \xe2\x80\x9eWeiter\xe2\x80\x9c");
    QTest::newRow("empty, just made")
        << Laid::EmptyJustMade << none << Folder::Shared << false
        << QStringList { file, "eben erst angelegt", waitThenPress } << nothing;
    QTest::newRow("another host, same machine id")
        << Laid::OtherHost << none << Folder::Shared << false
        << QStringList { file, QString::fromUtf8("Rechner \xe2\x80\x9elabpc-17\xe2\x80\x9c") }
        << nothing;
    QTest::newRow("same host name, another machine id")
        << Laid::OtherMachine << none << Folder::Shared << false
        << QStringList { file, QString::fromUtf8("\xe2\x80\x9e") + QSysInfo::machineHostName(),
               "0123456789abcdef0123456789abcdef" }
        << nothing;
    QTest::newRow("unreadable") << Laid::Unreadable << none << Folder::Shared << false
                                << QStringList { file, "kann nicht gelesen werden" } << nothing;
    QTest::newRow("folder") << Laid::Folder << none << Folder::Shared << false
                            << QStringList { file, "ein Ordner" } << nothing;
    QTest::newRow("link") << Laid::Link << none << Folder::Shared << false
                          << QStringList { file, QString::fromUtf8("eine Verkn\xc3\xbcpfung") }
                          << nothing;
    QTest::newRow("pipe") << Laid::Pipe << none << Folder::Shared << false
                          << QStringList { file, "eine Pipe" } << nothing;

    // A stale lock that QLockFile may not remove is no running questionnaire.
    QTest::newRow("left by a crash, sticky folder, another user's")
        << Laid::Crashed << none << Folder::Sticky << false
        << QStringList { file, replaced, denied } << nothing;
    QTest::newRow("process id taken by another program, sticky folder, another user's")
        << Laid::PidTaken << none << Folder::Sticky << false
        << QStringList { file, replaced, notPermitted } << nothing;
    QTest::newRow("from another boot, sticky folder, another user's")
        << Laid::OtherBoot << none << Folder::Sticky << false
        << QStringList { file, replaced, notPermitted } << nothing;
    QTest::newRow("left by a crash, open to all, folder the participant may not write")
        << Laid::CrashedOpenToAll << none << Folder::ReadOnly << false
        << QStringList { file, replaced, denied } << nothing;
    QTest::newRow("held by a live copy, sticky folder, another user's")
        << Laid::Live << none << Folder::Sticky << false << inUse << nothing;

    // Beside a stale lock, what QLockFile would read is judged the same way.
    const QList<Laid> pipe { Laid::Pipe };
    QTest::newRow("pipe beside a stale lock") << Laid::Crashed << pipe << Folder::Shared << false
                                              << QStringList { removal, "eine Pipe" } << nothing;
    QTest::newRow("link to a device beside a stale lock")
        << Laid::Crashed << QList<Laid> { Laid::DeviceLink } << Folder::Shared << false
        << QStringList { removal, QString::fromUtf8("eine Verkn\xc3\xbcpfung") } << nothing;
    QTest::newRow("device beside a stale lock, another user's")
        << Laid::Crashed << QList<Laid> { Laid::Device } << Folder::Sticky << false
        << QStringList { removal, QString::fromUtf8("eine Ger\xc3\xa4tedatei") } << nothing;
    QTest::newRow("unreadable beside a stale lock")
        << Laid::Crashed << QList<Laid> { Laid::Unreadable } << Folder::Shared << false
        << QStringList { removal, "kann nicht gelesen werden" } << nothing;
    QTest::newRow("another host's beside a stale lock")
        << Laid::Crashed << QList<Laid> { Laid::OtherHost } << Folder::Shared << false
        << QStringList { removal, QString::fromUtf8("Rechner \xe2\x80\x9elabpc-17\xe2\x80\x9c") }
        << nothing;
    QTest::newRow("just made beside a stale lock")
        << Laid::Crashed << QList<Laid> { Laid::EmptyJustMade } << Folder::Shared << false
        << QStringList { removal, "eben erst angelegt", waitThenPress } << nothing;
    QTest::newRow("pipe beside a stale lock beside a stale lock")
        << Laid::Crashed << QList<Laid> { Laid::Crashed, Laid::Pipe } << Folder::Shared << false
        << QStringList { QString::fromUtf8("\xe2\x80\x9ep07_LAB3.lock.rmlock.rmlock\xe2\x80\x9c"),
               "eine Pipe" }
        << nothing;
    QTest::newRow("live copy replacing a stale lock")
        << Laid::Crashed << QList<Laid> { Laid::Live } << Folder::Shared << false << inUse
        << nothing;
    QTest::newRow("junk an hour old beside a stale lock")
        << Laid::Crashed << QList<Laid> { Laid::JunkOld } << Folder::Shared << true << nothing
        << QStringList { removalName };
    QTest::newRow("stale lock beside a stale lock")
        << Laid::Crashed << QList<Laid> { Laid::Crashed } << Folder::Shared << true << nothing
        << QStringList { removalName };
    // QLockFile reads beside a lock only to replace it.
    QTest::newRow("pipe beside no lock")
        << Laid::Nothing << pipe << Folder::Shared << true << nothing << nothing;
    QTest::newRow("pipe beside a live lock")
        << Laid::Live << pipe << Folder::Shared << false << inUse << nothing;
}

void TestQuestionDialog::lockInTheWay()
{
    QFETCH(Laid, laid);
    QFETCH(QList<Laid>, beside);
    QFETCH(Folder, folder);
    QFETCH(bool, takenOver);
    QFETCH(QStringList, told);
    QFETCH(QStringList, gone);

    Study study;
    QVERIFY(study.moveIntoSubfolder(true));
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;"));
    const QString project = study.folder();
    auto restoreMode = qScopeGuard([&project] { QVERIFY(setMode(project, 0755)); });
    const QString lock = study.path(lockName);
    const QByteArray ourId = QSysInfo::machineUniqueId();
    const bool foreign = folder != Folder::Shared;
    if (folder == Folder::Sticky && ::geteuid() != 0)
        QSKIP("another user's files can be laid by root only");

    // Live copies hold their locks until the participant's user is gone.
    std::vector<std::unique_ptr<QLockFile>> live;
    bool noDevice = false;
    auto lay = [&](Laid what, const QString& path) {
        switch (what) {
        case Laid::Nothing:
            return true;
        case Laid::EmptyOld:
            return writeFile(path, QByteArray()) && setModifiedMs(path, 3600 * 1000);
        case Laid::JunkOld:
            return writeFile(path, "<html>kein Schloss</html>\n")
                && setModifiedMs(path, 3600 * 1000);
        case Laid::ReadOnlyOld:
            return writeFile(path, QByteArray()) && setModifiedMs(path, 3600 * 1000)
                && setMode(path, 0444);
        case Laid::EmptyJustMade:
            return writeFile(path, QByteArray());
        case Laid::OtherHost:
            // A machine cloned from this one's image: the same id, another name.
            return writeFile(path, lockText(QStringLiteral("labpc-17"), ourId));
        case Laid::OtherMachine:
            return writeFile(
                path, lockText(QSysInfo::machineHostName(), "0123456789abcdef0123456789abcdef"));
        case Laid::Unreadable:
            return writeFile(path, lockText(QSysInfo::machineHostName(), ourId))
                && setMode(path, 0);
        case Laid::Folder:
            return QDir().mkdir(path);
        case Laid::Link:
            return QFile::link(QStringLiteral("elsewhere.lock"), path);
        case Laid::Pipe:
            return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
        case Laid::Crashed:
            // As the usual umask leaves it.
            return leaveCrashedLock(path) && setMode(path, 0644);
        case Laid::CrashedOpenToAll:
            return leaveCrashedLock(path) && setMode(path, 0666);
        case Laid::Live:
            live.push_back(std::make_unique<QLockFile>(path));
            return live.back()->tryLock();
        case Laid::PidTaken:
            return writeFile(path, liveLockText("orvanta-colored", QSysInfo::bootUniqueId()))
                && setMode(path, 0666);
        case Laid::OtherBoot: {
            const QByteArray program
                = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
            return writeFile(path, liveLockText(program, "00000000-0000-0000-0000-000000000000"))
                && setMode(path, 0666);
        }
        case Laid::DeviceLink:
            return QFile::link(QStringLiteral("/dev/zero"), path);
        case Laid::Device:
            // The same device as /dev/zero.
            noDevice
                = ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 5)) != 0;
            return !noDevice;
        }
        return false;
    };
    auto layAll = [&] {
        QString path = lock;
        for (Laid what : QList<Laid> { laid } + beside) {
            if (!lay(what, path))
                return false;
            path += QStringLiteral(".rmlock");
        }
        return true;
    };

    // Laid as the participant's user, as a copied folder or a crash leaves
    // it, or by another user before the participant comes.
    std::optional<Unprivileged> unprivileged;
    if (foreign) {
        const bool laidAll = layAll();
        if (noDevice)
            QSKIP("no device can be made here");
        QVERIFY(laidAll);
        if (folder == Folder::Sticky)
            QVERIFY(setMode(project, 01777));
        else
            QVERIFY(setMode(project, 0555));
    }
    unprivileged.emplace();
    const bool permissions = foreign || laid == Laid::Unreadable || laid == Laid::ReadOnlyOld
        || beside.contains(Laid::Unreadable);
    if (permissions && !unprivileged->bound())
        QSKIP("running as root without the user nobody: permissions cannot bind");
    if (!foreign)
        QVERIFY(layAll());
    const QStringList before = entries(project);

    QuestionDialog* dialog = study.open();
    study.nameField()->setText(QStringLiteral("p07"));
    MessageBoxCatcher box;
    dialog->nextStackedPage();

    if (takenOver) {
        QVERIFY2(!box.shown, qPrintable(box.text));
        QCOMPARE(study.page(), 1);
        QVERIFY(holdsLock(lock));
        // Only the stale lock and what QLockFile removes as stale are gone.
        const QStringList ours { lockName, QFileInfo(study.logPath("p07")).fileName(),
            QFileInfo(study.answersPath("p07")).fileName() };
        auto without = [](QStringList listed, const QStringList& names) {
            for (const QString& name : names)
                listed.removeIf(
                    [&name](const QString& entry) { return entry.startsWith(name + '='); });
            return listed;
        };
        QCOMPARE(without(entries(project), ours), without(before, ours + gone));
        return;
    }
    const QString mismatch = refusalMismatch(study, box, told);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(entries(project), before);
}

// A lock that cannot be written (a full disk) keeps the participant on the
// account page, with the system's reason, until a later press makes it: a
// session without its lock could be joined by a second copy. Only a folder
// that takes no new file lets the session go on without a lock.
// A lock that holds nothing yet may be a copy starting this moment, or one
// that ended while it wrote: the box says how long until it is taken over,
// and after just that long the next press takes it.
void TestQuestionDialog::justMadeLockTellsTheWait()
{
    Study study;
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;"));
    const QString lock = study.path(lockName);
    QVERIFY(writeFile(lock, QByteArray()));
    // Half a second off the whole seconds, so that the count is certain.
    QVERIFY(setModifiedMs(lock, 4500));
    study.open();
    study.nameField()->setText(QStringLiteral("p07"));
    const auto press = [&study] {
        MessageBoxCatcher box;
        study.dialog->nextStackedPage();
        return box.text;
    };
    const QString waitThenPress
        = QString::fromUtf8("warten Sie bitte %1 und dr\xc3\xbc"
                            "cken Sie dann erneut \xe2\x80\x9eWeiter\xe2\x80\x9c: "
                            "Die Datei wird dann \xc3\xbc"
                            "bernommen.");

    QString told = press();
    QVERIFY2(told.contains(waitThenPress.arg(QStringLiteral("6 Sekunden"))), qPrintable(told));
    QCOMPARE(study.page(), 0);

    // A second short of it, the lock still counts as just made.
    QVERIFY(setModifiedMs(lock, 9500));
    told = press();
    QVERIFY2(told.contains(waitThenPress.arg(QStringLiteral("1 Sekunde"))), qPrintable(told));
    QCOMPARE(study.page(), 0);

    QVERIFY(setModifiedMs(lock, 10500));
    told = press();
    QVERIFY2(told.isEmpty(), qPrintable(told));
    QCOMPARE(study.page(), 1);
    QVERIFY(holdsLock(lock));
}

void TestQuestionDialog::lockNotMade_data()
{
    QTest::addColumn<bool>("crashed"); // a lock left by a crash lies there
    QTest::addColumn<bool>("readOnly"); // the folder takes no new file, else the disk is full
    QTest::addColumn<QStringList>("told"); // what the box says; none when the session goes on
    QTest::addColumn<QByteArray>("printed");

    QTest::newRow("full disk")
        << false << false
        << QStringList { QString::fromUtf8("Die Sperrdatei \xe2\x80\x9ep07_LAB3.lock\xe2\x80\x9c "
                                           "kann im Projektordner nicht angelegt werden (Grund: ")
               + localErrorText("File too large")
               + "). Bitte wenden Sie sich an die Versuchsleitung." }
        << QByteArray("Error: Cannot lock file : File too large\n");
    QTest::newRow("full disk, lock left by a crash")
        << true << false
        << QStringList { QString::fromUtf8("\xe2\x80\x9ep07_LAB3.lock\xe2\x80\x9c"),
               "kann nicht ersetzt werden (Grund: " + localErrorText("File too large") + ')' }
        << QByteArray();
    QTest::newRow("read-only folder with the participant's files")
        << false << true << QStringList()
        << QByteArray("Error: Cannot lock file : Permission denied\n");
}

void TestQuestionDialog::lockNotMade()
{
    QFETCH(bool, crashed);
    QFETCH(bool, readOnly);
    QFETCH(QStringList, told);
    QFETCH(QByteArray, printed);

    const QString user = QStringLiteral("p07");
    Study study;
    QVERIFY(study.moveIntoSubfolder(true));
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;"));
    const QString project = study.folder();
    auto restoreMode = qScopeGuard([&project] { QVERIFY(setMode(project, 0755)); });
    const QString lock = study.path(lockName);
    if (readOnly) {
        // As the researcher prepares such a folder.
        QVERIFY(writeFile(study.logPath(user), QByteArray()));
        QVERIFY(writeFile(study.answersPath(user), QByteArray()));
        QVERIFY(setMode(study.logPath(user), 0666));
        QVERIFY(setMode(study.answersPath(user), 0666));
        QVERIFY(setMode(project, 0555));
    }
    const Unprivileged unprivileged;
    if (readOnly && !unprivileged.bound())
        QSKIP("running as root without the user nobody: permissions cannot bind");
    if (crashed)
        QVERIFY(leaveCrashedLock(lock));
    const QStringList before = entries(project);

    QuestionDialog* dialog = study.open();
    study.nameField()->setText(user);
    StreamCapture err(2);
    MessageBoxCatcher box;
    // Room for the line on standard error, none for a lock.
    constexpr qint64 roomForTheLine = 48;
    {
        std::optional<FileSizeLimit> diskFull;
        if (!readOnly)
            diskFull.emplace(roomForTheLine);
        dialog->nextStackedPage();
    }
    QCOMPARE(err.finish(), printed);

    if (told.isEmpty()) {
        QVERIFY2(!box.shown, qPrintable(box.text));
        QCOMPARE(study.page(), 1);
        QVERIFY(!QFileInfo::exists(lock));
        return;
    }
    const QString mismatch = refusalMismatch(study, box, told);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(entries(project), before);

    // The disk has room again.
    dialog->nextStackedPage();
    QCOMPARE(study.page(), 1);
    QVERIFY(holdsLock(lock));
    QVERIFY(QFileInfo(lock).size() > roomForTheLine);
}

void TestQuestionDialog::computerNameChecked_data()
{
    QTest::addColumn<QString>("computerName");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("blamed"); // the start of the message, or empty when accepted
    QTest::addColumn<bool>("logsBeforeTheName"); // some user name could go with it

    const QString computer = QString::fromUtf8("Der Computername \xe2\x80\x9e");
    const QString user = QStringLiteral("Dieser Benutzername kann nicht verwendet werden.");
    const QString c240(240, QLatin1Char('c'));
    const QString c200(200, QLatin1Char('c'));
    const QString u120(120, QChar(0xfc));
    QTest::newRow("slash") << "lab/01"
                           << "p07" << computer + QString::fromUtf8("lab/01\xe2\x80\x9c") << false;
    QTest::newRow("backslash") << "lab\\01"
                               << "p07" << computer + QString::fromUtf8("lab\\01\xe2\x80\x9c")
                               << false;
    QTest::newRow("colon") << "a:b"
                           << "p07" << computer + QString::fromUtf8("a:b\xe2\x80\x9c") << false;
    QTest::newRow("line break") << "lab\n01"
                                << "p07" << computer << false;
    QTest::newRow("240 characters")
        << c240 << "p07" << computer + c240.left(40) + QString::fromUtf8("\xe2\x80\xa6\xe2\x80\x9c")
        << false;
    // The limit is in bytes: 120 characters that take two each.
    QTest::newRow("120 characters of two bytes")
        << u120 << "p07"
        << computer + u120.left(40) + QString::fromUtf8("\xe2\x80\xa6\xe2\x80\x9c")
            + " kann nicht verwendet werden. Er ist mit 240 Byte (in UTF-8 gez\u00e4hlt) zu lang"
        << false;
    QTest::newRow("200 characters, short user name") << c200 << "p07" << QString() << true;
    QTest::newRow("200 characters, user name that fits beside a host name")
        << c200 << QString(40, QLatin1Char('u')) << computer << true;
    QTest::newRow("user name too long beside any host name")
        << "LAB3" << QString(240, QLatin1Char('u')) << user << true;
    QTest::newRow("both unusable") << "lab/01"
                                   << "a/b" << computer << false;
}

// The computer name is part of every file name: where it makes them
// unusable, the participant stays on the account page, the message says so
// (showing the name), and nothing is written, not even the records made
// before the name is entered; a user name is blamed only where it is at
// fault.
void TestQuestionDialog::computerNameChecked()
{
    QFETCH(QString, computerName);
    QFETCH(QString, user);
    QFETCH(QString, blamed);
    QFETCH(bool, logsBeforeTheName);

    Study study;
    const QString outside = study.folder();
    QVERIFY(study.moveIntoSubfolder());
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;"));
    qputenv("COMPUTERNAME", computerName.toUtf8());
    QuestionDialog* dialog = study.open();
    qputenv("COMPUTERNAME", computer.toLatin1());

    StreamCapture stderrCapture(2);
    dialog->writeToLog(QStringLiteral("fileOpened"), QStringLiteral("/src/A.java"));
    const QString preNameLog = study.path('_' + computerName + "_log.txt");
    QCOMPARE(QFileInfo::exists(preNameLog), logsBeforeTheName);
    if (logsBeforeTheName) {
        QCOMPARE(acknowledgeBoxes(), QStringList());
        QVERIFY(QFile::remove(preNameLog));
    } else {
        QCOMPARE(acknowledgeBoxes().size(), 1);
    }
    QCOMPARE(writeErrors(stderrCapture.finish()),
        logsBeforeTheName
            ? QList<QByteArray>()
            : QList<QByteArray> { "Error: Cannot write file : The computer name cannot be part of "
                                  "a file name" });

    study.nameField()->setText(user);
    MessageBoxCatcher box;
    dialog->nextStackedPage();

    if (blamed.isEmpty()) {
        QVERIFY(!box.shown);
        QCOMPARE(study.page(), 1);
        QVERIFY(QFileInfo::exists(study.path(user + '_' + computerName + "_answers.txt")));
        return;
    }
    QVERIFY(box.shown);
    QVERIFY2(box.text.startsWith(blamed), qPrintable(box.text));
    QCOMPARE(study.page(), 0);
    const auto everything = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    QCOMPARE(QDir(study.folder()).entryList(everything), QStringList { "questions.txt" });
    QCOMPARE(QDir(outside).entryList(everything), QStringList { "project" });
}

// What a save cut short left behind goes at the participant's next press,
// once the participant's files are theirs: exactly the writer's temporary
// names for this participant's answers, marker and all, regular files only.
// Whatever else lies there, the researcher's copies of the answers first of
// all, stays as it was.
void TestQuestionDialog::leftoversOfCutSavesRemoved()
{
    const QString user = QStringLiteral("p07");
    Study first;
    QVERIFY(first.startAs(user, "Eins|1;Zwei|1;"));

    const QString answers = QStringLiteral("p07_LAB3_answers.txt");
    const QString marker = QStringLiteral(".orvanta-save-");
    // A trial of the lock's size is cut short the same way.
    const QStringList cut { answers + marker + "53pT8a", answers + marker + "AbC129",
        "p07_LAB3.lock" + marker + "x7Yq2Z" };
    const QStringList kept { // What a researcher calls a copy made before trying something.
        answers + ".backup", answers + ".before", answers + ".orig01", answers + ".old123",
        answers + ".53pT8a", answers + ".AbC129",
        // The marker with a tail the writer never makes, or on another name.
        answers + marker + "53pT8", answers + marker + "53pT8a1", answers + marker + "53pT8-",
        answers + marker + "53pT8a.txt", answers + ".orvanta-save53pT8a",
        answers + ".Orvanta-save-53pT8a", "p08_LAB3_answers.txt" + marker + "53pT8a",
        "P07_LAB3_answers.txt" + marker + "53pT8a", "xp07_LAB3_answers.txt" + marker + "53pT8a",
        "p07_LAB3_log.txt" + marker + "53pT8a"
    };
    for (const QString& name : cut + kept)
        QVERIFY(writeFile(first.path(name), "eins$$\n"));
    QVERIFY(QDir().mkpath(first.path(answers + marker + "Dir123/inner")));
    QVERIFY(writeFile(first.path("target.txt"), "Ziel"));
    QVERIFY(QFile::link(first.path("target.txt"), first.path(answers + marker + "Lnk123")));
    const QStringList before = entries(first.folder());

    // While another copy holds the participant's files, its saves may be under way.
    Study second;
    QVERIFY(!enterAsSecondCopy(second, first, user).isEmpty());
    QuestionDialog* dialog = second.dialog.get();
    QCOMPARE(entries(first.folder()), before);

    first.dialog.reset();
    dialog->nextStackedPage();
    QCOMPARE(second.page(), 1);
    QStringList after = before;
    for (const QString& name : cut)
        after.removeIf([&name](const QString& entry) { return entry.startsWith(name + '='); });
    const QRegularExpression laid(QStringLiteral("answers\\.txt\\.|log\\.txt\\.|lock\\.|target"));
    QCOMPARE(entries(first.folder()).filter(laid), after.filter(laid));
}

QTEST_MAIN(TestQuestionDialog)
#include "tst_questiondialog.moc"

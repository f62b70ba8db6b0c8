/*
 * Drives the study's questionnaire dialog through a Study fixture to check how a returning
 * participant is resumed. The log file named after the participant decides which page the dialog
 * jumps to, and the answers file refills the fields. Unreadable or linked files keep the
 * participant on the account page, with a message box and an error line on standard error. Each
 * test prepares files, then calls open, then enterName, then inspects page, log and answers. The
 * global clockTime is reset to P before every test, so timestamps in written records are
 * predictable.
 */
#include "model/projectfile.h"
#include "model/systemerror.h"
#include "study/questiondialog.h"
#include "tests/capture.h"
#include "tests/filefaults.h"
#include "tests/studyfixture.h"

#include <QTest>
#include <QTextEdit>

#include <sys/stat.h>

using namespace study;

namespace {

// What stands where the log is looked for.
enum class LogFile { Written, Missing };

// Fixed clock value every test starts from; the account-page record carries it as both its start
// and end time.
constexpr qint64 P = 1700000000;
// Participant whose log and answers the tests prepare; it appears as the prefix of the file name
// the error messages expect.
const QString user = QStringLiteral("p07");
// The record expected when a name is entered and no jump happens: task and action both code, empty
// file and position fields, start and end at P, duration 0. Each record ends in CR LF followed by
// one more LF.
const QByteArray codeRecord("code$$code$($)$1700000000$1700000000$0\r\n\n");

// Builds a log record for the given task and action with a fixed file, a bracketed position and
// times 1699999000 to 1699999010, so the last field is their difference, 10.
QByteArray record(const QByteArray& task, const QByteArray& action)
{
    return task + "$/src/A.java$" + action + "$(1$40)$1699999000$1699999010$10\r\n\n";
}

} // namespace

// Registers LogFile with Qt's meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(LogFile)

class TestResume : public QObject {
    Q_OBJECT

private slots:
    // Shared setup from the study fixture, run once before the first test.
    void initTestCase() { initStudyTests(); }
    // Reset before each test: nextRecordAfterJump moves the clock forward, and every expected
    // timestamp assumes P at the start.
    void init() { clockTime = P; }

    void resumeTarget_data();
    void resumeTarget();
    void newParticipant();
    void answersReadBack_data();
    void answersReadBack();
    void unreadableAnswersNeverReplaced_data();
    void unreadableAnswersNeverReplaced();
    void linksNotReadBack();
    void nextRecordAfterJump();
    void colorFlagsFollowJump();
};

// The account page is page 0, so a record for task N targets page N + 1 and a completed task
// targets page N + 2: task3 fileOpened gives 4, task3 taskCompleted gives 5. Only targets of 3 or
// more jump. Targets 1 and 2, targets past page 5 such as task4 completed, and logs whose last
// record cannot be read all leave the dialog on page 1 and append codeRecord.
void TestResume::resumeTarget_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("jumped");

    // The rows expect only the last readable record of the log to count; the account-page and
    // task0 records before it never move the page.
    const QByteArray earlier = codeRecord + record("task0", "fileOpened");
    QTest::newRow("page 4, not completed") << earlier + record("task3", "fileOpened") << 4 << true;
    QTest::newRow("page 4 completed") << earlier + record("task3", "taskCompleted") << 5 << true;
    QTest::newRow("page 2 completed") << earlier + record("task1", "taskCompleted") << 3 << true;
    QTest::newRow("page 3, not completed")
        << earlier + record("task2", "search<current>(x)") << 3 << true;
    QTest::newRow("last page, not completed")
        << earlier + record("task4", "fileClosed") << 5 << true;
    QTest::newRow("finished questionnaire")
        << earlier + record("task4", "taskCompleted") << 1 << false;
    QTest::newRow("page 2, not completed") << earlier + record("task1", "fileOpened") << 1 << false;
    QTest::newRow("page 1") << earlier + record("task0", "fileOpened") << 1 << false;
    QTest::newRow("account page") << earlier + record("code", "code") << 1 << false;
    QTest::newRow("only the account-page record") << codeRecord << 1 << false;
    QTest::newRow("empty log") << QByteArray() << 1 << false;
    // Records ending in a bare LF are not taken, so this task3 record leads nowhere.
    QTest::newRow("no CR LF") << QByteArray("task3$/src/A.java$fileOpened$(1$40)$1$2$1\n\n") << 1
                              << false;
    QTest::newRow("binary") << bytes("\xff\xfe\x01\r\x80\n\x9f$$$") << 1 << false;
    // A record with only a task field still counts: task3 without an action yields page 4.
    QTest::newRow("fewer than three fields") << earlier + "task3$x\r\n\n" << 4 << true;
    QTest::newRow("task not a number") << earlier + record("taskX", "taskCompleted") << 1 << false;
    QTest::newRow("negative task") << earlier + record("task-3", "fileOpened") << 1 << false;
    QTest::newRow("task beyond the pages") << earlier + record("task9", "fileOpened") << 1 << false;
    QTest::newRow("task too large")
        << earlier + record("task99999999999", "taskCompleted") << 1 << false;
    // Reading stops at the zero byte, so the task0 record after it does not override task3.
    QTest::newRow("records after a zero byte")
        << earlier + record("task3", "fileOpened") + '\0' + record("task0", "x") << 4 << true;
}

// Writes the row's log, opens the dialog, enters the name and checks the page reached. A jump
// leaves the log as it was, while landing on page 1 appends the account-page record. A resumed
// dialog is expected not to stay on top and to offer a minimize button but no close button.
void TestResume::resumeTarget()
{
    QFETCH(QByteArray, log);
    QFETCH(int, page);
    QFETCH(bool, jumped);

    Study study;
    QVERIFY(study.setQuestions(fixture(QStringLiteral("five_pages.txt"))));
    QVERIFY(writeFile(study.logPath(user), log));
    QuestionDialog* dialog = study.open();
    // Five question pages plus the account page.
    QCOMPARE(study.pageCount(), 6);

    study.enterName(user);

    QCOMPARE(study.page(), page);
    QCOMPARE(study.log(user), jumped ? log : log + codeRecord);
    QVERIFY(dialog->resumed);
    QVERIFY(dialog->isVisible());
    const Qt::WindowFlags flags = dialog->windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
}

// Only the entering participant's own log counts: a task3 log under another name leaves this
// participant on page 1, not resumed, with the dialog kept on top. The answers file holds six
// empty fields joined by '$' plus a trailing '$', which gives five plus one, six '$' before the
// newline.
void TestResume::newParticipant()
{
    Study study;
    QVERIFY(study.setQuestions(fixture(QStringLiteral("five_pages.txt"))));
    QVERIFY(writeFile(study.logPath(QStringLiteral("someone")), record("task3", "fileOpened")));
    QuestionDialog* dialog = study.open();

    study.enterName(user);

    QCOMPARE(study.page(), 1);
    QVERIFY(!dialog->resumed);
    QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(study.log(user), codeRecord);
    QCOMPARE(study.answers(user), QByteArray("$$$$$$\n"));
}

// Three question fields. Each row gives the answers file on disk, the fields expected after the
// name is entered, and the pieces beyond those fields that every rewrite must keep.
void TestResume::answersReadBack_data()
{
    QTest::addColumn<LogFile>("logFile");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("answersExist");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QStringList>("fields");
    // What the rewritten file keeps after the fields' answers.
    QTest::addColumn<QStringList>("beyond");

    // The questionnaire was shortened between two sessions: the answers to
    // the questions taken out stay on disk.
    QTest::newRow("more pieces than fields")
        << LogFile::Written << codeRecord << true << QByteArray("one$two$three$four$$six$\n")
        << QStringList { "one", "two", "three" } << QStringList { "four", "", "six" };
    // A short file fills the remaining fields with empty text and keeps nothing beyond them.
    QTest::newRow("fewer pieces than fields")
        << LogFile::Written << codeRecord << true << QByteArray("one$\n")
        << QStringList { "one", "", "" } << QStringList();
    // A piece counts only when a '$' follows it, so the unterminated two is dropped.
    QTest::newRow("last piece never used")
        << LogFile::Written << codeRecord << true << QByteArray("one$two")
        << QStringList { "one", "", "" } << QStringList();
    // Markup and entity text are shown literally after UTF-8 decoding, and a newline inside a
    // piece stays within its field.
    QTest::newRow("text that looks like markup")
        << LogFile::Written << codeRecord << true
        << QByteArray("Gr\xc3\xbc\xc3\x9f"
                      "e <b>fett</b>$zwei\nZeilen$&amp;$\n")
        << QStringList { QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                           "e <b>fett</b>"),
               "zwei\nZeilen", "&amp;" }
        << QStringList();
    // With no answers file every field is empty, and the file written is three empty fields: two
    // joining '$' plus the trailing one.
    QTest::newRow("no answers file") << LogFile::Written << codeRecord << false << QByteArray()
                                     << QStringList { "", "", "" } << QStringList();
    // Answers that were not read back would be overwritten by empty fields.
    QTest::newRow("empty log") << LogFile::Written << QByteArray() << true
                               << QByteArray("one$two$three$\n")
                               << QStringList { "one", "two", "three" } << QStringList();
    QTest::newRow("no log") << LogFile::Missing << QByteArray() << true
                            << QByteArray("one$two$three$\n")
                            << QStringList { "one", "two", "three" } << QStringList();
    // Invalid UTF-8 bytes become U+FFFD and control byte 1 stays. The third piece, which holds a
    // zero byte, is expected as an empty field.
    QTest::newRow("binary answers")
        << LogFile::Written << codeRecord << true << bytes("\xff$\x80\x01$x\0y$\n")
        << QStringList { QString(QChar::ReplacementCharacter),
               QString(QChar::ReplacementCharacter) + QChar(1), "" }
        << QStringList();
}

// resumed follows only whether a log file exists, even an empty one, while the answers are read
// back in every case. Both the press that enters the name and the next press rewrite the file from
// the fields plus the kept pieces beyond them.
void TestResume::answersReadBack()
{
    QFETCH(LogFile, logFile);
    QFETCH(QByteArray, log);
    QFETCH(bool, answersExist);
    QFETCH(QByteArray, answers);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, beyond);

    Study study;
    QVERIFY(study.setQuestions("Eins|1$Zwei|1;Drei|1;"));
    if (logFile == LogFile::Written)
        QVERIFY(writeFile(study.logPath(user), log));
    if (answersExist)
        QVERIFY(writeFile(study.answersPath(user), answers));
    QuestionDialog* dialog = study.open();

    study.enterName(user);

    QCOMPARE(study.page(), 1);
    QCOMPARE(dialog->resumed, logFile != LogFile::Missing);
    QCOMPARE(fieldTexts(dialog), fields);
    // The press rewrites the file from the restored fields.
    QCOMPARE(study.answers(user), (fields + beyond).join(QLatin1Char('$')).toUtf8() + "$\n");
    // and so does every later one.
    dialog->answerEdits.at(0)->setPlainText(QStringLiteral("neu"));
    // Editing the first field and pressing Next moves to page 2 and saves again with the new text.
    study.pressNext();
    QCOMPARE(study.page(), 2);
    fields[0] = QStringLiteral("neu");
    QCOMPARE(study.answers(user), (fields + beyond).join(QLatin1Char('$')).toUtf8() + "$\n");
}

// Each kind is one way reading the answers path fails, paired with the reason text the error line
// must carry.
void TestResume::unreadableAnswersNeverReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("folder") << "folder" << QByteArray("Not a regular file");
    QTest::newRow("too large") << "too large" << QByteArray("File is too large");
    QTest::newRow("no read permission") << "unreadable" << QByteArray("Permission denied");
}

// Answers that cannot be read back are never replaced: the press that would
// save over them cannot land, so the participant stays on the account page,
// told so on every press, with nothing written.
void TestResume::unreadableAnswersNeverReplaced()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, reason);

    Study study;
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;Drei|1;"));
    QVERIFY(writeFile(study.logPath(user), codeRecord));
    const QString answers = study.answersPath(user);
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(study.folder()).mkdir(QFileInfo(answers).fileName()));
    } else {
        QVERIFY(writeFile(answers, "old$$$\n"));
        if (kind == QLatin1String("too large"))
            QVERIFY(QFile::resize(answers, ProjectFile::maxTextFileBytes + 1));
        else
            QVERIFY(setMode(answers, 0222));
    }
    const QFileInfo before(answers);
    // Folder and log stay writable for the unprivileged user, so only the answers file fails.
    QVERIFY(setMode(study.folder(), 0777));
    QVERIFY(setMode(study.logPath(user), 0666));
    // Runs the rest of the test as the user nobody; as root the mode bits would not stop the read.
    const Unprivileged unprivileged;
    if (!unprivileged.bound())
        QSKIP("running as root without the user nobody: permissions cannot bind");

    // Captures file descriptor 2 so the error lines can be counted.
    StreamCapture stderrCapture(2);
    QuestionDialog* dialog = study.open();
    study.enterName(user);
    // Entering the name raises one box and the Next press another: each attempt is refused on its
    // own.
    QStringList shown = acknowledgeBoxes();
    study.pressNext();
    shown << acknowledgeBoxes();

    // Page 0 is the account page, and the dialog is not resumed even though the log exists.
    QCOMPARE(study.page(), 0);
    QVERIFY(!dialog->resumed);
    QCOMPARE(fieldTexts(dialog), (QStringList { "", "", "" }));
    const QFileInfo after(answers);
    // Unchanged kind, size and modification time show nothing was written to the answers path.
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
    QCOMPARE(study.log(user), codeRecord);
    // The box names the file that cannot be read, says why and what to do.
    const QString box
        = QStringLiteral(
              "Fragebogen|Die Antwortdatei \u201ep07_LAB3_answers.txt\u201c im Projektordner kann "
              "nicht gelesen werden. Damit keine Antworten verloren gehen, wird sie nicht ersetzt. "
              "Der "
              "Fragebogen bleibt auf dieser Seite. Bitte wenden Sie sich an die Versuchsleitung "
              "und "
              "dr\u00fccken Sie danach erneut \u201eWeiter\u201c.\n\nGrund: ")
        + localErrorText(QString::fromUtf8(reason));
    QCOMPARE(shown, QStringList(2, box));
    QCOMPARE(fileErrors(stderrCapture.finish()),
        QList<QByteArray>(2, "Error: Cannot read file : p07_LAB3_answers.txt : " + reason));
}

// Links in the folder named like the participant's files are not read:
// the log's target would move the participant, the answers' target would be
// written into the folder by the next save. Neither target is written, and
// the answers cannot be saved past the link: the participant stays.
void TestResume::linksNotReadBack()
{
    Study study;
    const QString outsideLog = study.path(QStringLiteral("log.txt"));
    const QString outsideAnswers = study.path(QStringLiteral("answers.txt"));
    // The targets get content first and are then linked under the participant's file names.
    QVERIFY(writeFile(outsideLog, record("task3", "fileOpened")));
    QVERIFY(writeFile(outsideAnswers, "fremd$$$$$$\n"));
    QVERIFY(study.moveIntoSubfolder());
    QVERIFY(study.setQuestions(fixture(QStringLiteral("five_pages.txt"))));
    QVERIFY(QFile::link(outsideLog, study.logPath(user)));
    QVERIFY(QFile::link(outsideAnswers, study.answersPath(user)));

    StreamCapture stderrCapture(2);
    QuestionDialog* dialog = study.open();
    study.enterName(user);
    const QStringList shown = acknowledgeBoxes();

    // The log link causes no jump and the answers link stops the save, so the participant stays on
    // page 0 with every field empty.
    QCOMPARE(study.page(), 0);
    QCOMPARE(fieldTexts(dialog), QStringList(dialog->answerEdits.size(), QString()));
    QCOMPARE(readFile(outsideLog), record("task3", "fileOpened"));
    QCOMPARE(readFile(outsideAnswers), QByteArray("fremd$$$$$$\n"));
    // The links stay links; neither was replaced by a regular file.
    QVERIFY(QFileInfo(study.logPath(user)).isSymLink());
    QVERIFY(QFileInfo(study.answersPath(user)).isSymLink());
    // Only the answers link raises a box and an error line; the log link is passed over without
    // either.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(fileErrors(stderrCapture.finish()),
        QList<QByteArray> {
            "Error: Cannot read file : p07_LAB3_answers.txt : Is a symbolic link" });
}

// The jump itself writes no record. A record written after it carries the jumped task, task3, with
// empty file and position fields, start and end at the current clock and duration 0. The
// completion record on Next starts at the previous record's time, P + 9, and ends at P + 15, so
// its duration is 6.
void TestResume::nextRecordAfterJump()
{
    Study study;
    QVERIFY(study.setQuestions(fixture(QStringLiteral("five_pages.txt"))));
    const QByteArray log = codeRecord + record("task3", "fileOpened");
    QVERIFY(writeFile(study.logPath(user), log));
    study.open();

    study.enterName(user);
    QCOMPARE(study.page(), 4);
    QCOMPARE(study.log(user), log);

    clockTime = P + 9;
    study.dialog->writeToLog(QStringLiteral("search<project>(x)"));
    QCOMPARE(study.log(user), log + "task3$$search<project>(x)$($)$1700000009$1700000009$0\r\n\n");

    clockTime = P + 15;
    study.pressNext();
    QCOMPARE(study.page(), 5);
    QCOMPARE(study.log(user),
        log
            + "task3$$search<project>(x)$($)$1700000009$1700000009$0\r\n\n"
              "task3$$taskCompleted$($)$1700000009$1700000015$6\r\n\n");
}

// A jump passes the pages before it as presses there would have: the
// condition of the page reached is its own.
void TestResume::colorFlagsFollowJump()
{
    Study study;
    QVERIFY(study.setQuestions(fixture(QStringLiteral("five_pages.txt"))));
    // This log holds only a task3 record, without the account-page record, and still jumps to page
    // 4.
    QVERIFY(writeFile(study.logPath(user), record("task3", "fileOpened")));
    QuestionDialog* dialog = study.open();
    // One flag per question page; all five are present before the name is entered.
    const QList<bool> all { true, false, true, false, true };
    QCOMPARE(flagsOf(dialog), all);

    study.enterName(user);
    QCOMPARE(study.page(), 4);
#ifndef COLORLESS_BUILD
    // Reaching page 4 drops the flags of pages 1 to 3, three in all, as three presses would, and
    // the next press drops one more. In a colorless build the flags never change.
    QCOMPARE(flagsOf(dialog), all.mid(3));
    study.pressNext();
    QCOMPARE(flagsOf(dialog), all.mid(4));
#else
    QCOMPARE(flagsOf(dialog), all);
    study.pressNext();
    QCOMPARE(flagsOf(dialog), all);
#endif
}

// Generates main and creates the application object the dialog and message boxes need.
QTEST_MAIN(TestResume)
#include "tst_resume.moc"

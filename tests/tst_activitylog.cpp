/*
 * Tests the activity log and the answers file of QuestionDialog through the Study fixture. Each
 * test lays a questions file, and sometimes an earlier run's log and answers, in a temporary
 * project folder, opens the dialog, and then presses its buttons or calls writeToLog and
 * writeAnswerFile directly. It compares the exact bytes of the per-user files with the expected
 * records, "task$file$action$(start$end)$previous$now$difference" each ended by CR LF LF. The
 * fault tests swap files for folders or links, change modes, cap the file size or press as the
 * user nobody, then check the boxes, the stderr lines and the files. After lifting the fault they
 * check that the press lands with exactly one record. init puts the clock back at P before every
 * row, so every expected time can be written out literally.
 */
#include "codeview/codeview.h"
#include "model/systemerror.h"
#include "study/questiondialog.h"
#include "tests/capture.h"
#include "tests/codeviewfixture.h"
#include "tests/filefaults.h"
#include "tests/studyfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <optional>

#include <sys/stat.h>

using namespace study;

namespace {

// The value testutils::clockTime starts at. Expected records spell it as 1700000000, and offsets
// such as P + 12 give the second and difference fields.
constexpr qint64 P = 1700000000;

// What keeps the answers from being saved at "Fertig!", until it is lifted.
enum class SaveFault {
    // Set up by a 2000-byte FileSizeLimit, so a write past that size fails with EFBIG.
    DiskFull,
    // Mode 0444 on the answers file; only meaningful for a user that permissions bind.
    ReadOnlyAnswers,
    AnswersFolder, // the answers file was replaced by a folder
};

// What a press meets in the project folder where the participant's files go.
enum class Fault {
    // Nothing in the folder; the row's file-size limit, if any, is the only obstacle.
    None,
    LogLink, // the log is a link to a file outside the folder
    // The log is removed and a folder of the same name made, so opening it fails with "Not a
    // regular file".
    LogFolder,
    // Both files become 0444 before the folder becomes 0555, since a 0555 folder stops no chmod of
    // its files but the order keeps the set-up uniform.
    ReadOnlyFolder,
    // Only the answers file becomes 0444; the log stays writable.
    ReadOnlyAnswers,
    NoNewFiles, // existing files may be written, no new one made
};

// Which of a press's two writes cannot be made.
enum class Failing { Answers, Log, Both };

// The kind of record a failure box names.
QString boxKind(const QString& shown)
{
    // The text matches acknowledgeBoxes' output, title and text joined by '|'. A box of neither
    // kind is returned whole, so a failed comparison shows what it said.
    if (shown.startsWith(QStringLiteral("Fragebogen|Das Protokoll konnte nicht gespeichert")))
        return QStringLiteral("log");
    if (shown.startsWith(QStringLiteral("Fragebogen|Die Antworten konnten nicht gespeichert")))
        return QStringLiteral("answers");
    return shown;
}

// Opens a code tab on a file of the project with its line numbers, as the main window does.
CodeView* openCodeTab(Study& study, const QString& relative, int lines)
{
    // `relative` starts with '/', so it is appended to the folder as it is and also reads as the
    // file field of a record.
    const QString absolute = study.folder() + relative;
    QByteArray text;
    for (int k = 1; k <= lines; ++k)
        text += "line " + QByteArray::number(k) + '\n';
    writeFileOrStop(absolute, text);

    auto* view = new CodeView(nullptr, nullptr, new QFile(absolute), 255);
    study.tabs.addTab(view, QFileInfo(absolute).fileName());
    study.tabs.setCurrentWidget(view);
    // Builds the line-number labels in lineNumberScene that showLines looks up.
    view->buildLineNumbers();
    return view;
}

// Sizes and scrolls the line-number column so that exactly the lines
// first to last are (partly) visible.
void showLines(CodeView* view, int first, int last)
{
    // Keyed by z-value: the lookup relies on each label's zValue being its line number.
    QHash<int, QGraphicsItem*> labels;
    const QList<QGraphicsItem*> items = view->lineNumberScene->items();
    for (QGraphicsItem* item : items)
        labels.insert(int(item->zValue()), item);
    // A QVERIFY here only returns from this helper; the calling test goes on with whatever size
    // the view had.
    QVERIFY(labels.contains(first) && labels.contains(last));

    const qreal top = first > 1 ? labels[first - 1]->sceneBoundingRect().bottom() + 1 : 0;
    // One pixel above the next label, or the bottom of the last label when `last` is the file's
    // final line.
    const qreal bottom = labels.contains(last + 1) ? labels[last + 1]->sceneBoundingRect().top() - 1
                                                   : labels[last]->sceneBoundingRect().bottom();
    QGraphicsView* numbers = view->lineNumberView;
    // Truncated to whole pixels, as setFixedHeight takes them.
    const int height = int(bottom - top);
    numbers->setFixedHeight(height);
    // A scene rect exactly as tall as the view pins the scroll position, so the view shows the
    // span top to bottom and nothing else.
    numbers->setSceneRect(0, top, numbers->width(), height);
    QCoreApplication::processEvents();
    // Checks the fixed height took effect once events ran; a layout that overrode it would show
    // other lines.
    QCOMPARE(numbers->height(), height);
}

// A participant who finished page 2 of four in an earlier run: the account
// page resumes on page 3. Every page carries a colour marker.
const QByteArray fourPages("Eins|1~COLORED;Zwei|1~UNCOLORED;Drei|1~COLORED;Vier|1~UNCOLORED;");
// The account-page record, then task1 completed. Its last field 100 is 1699999100 minus
// 1699999000.
const QByteArray earlierLog("code$$code$($)$1699999000$1699999000$0\r\n\n"
                            "task1$$taskCompleted$($)$1699999000$1699999100$100\r\n\n");
// Four fields each ended by '$', the last two empty, then the newline that ends the file.
const QByteArray earlierAnswers("eins$zwei$$$\n");

// Stops at the first step that fails and reports false for the caller to check.
[[nodiscard]] bool layEarlierRun(const Study& study, const QString& user)
{
    // Modes 0666 let the user nobody, as whom some tests press, write files this process made.
    return study.setQuestions(fourPages) && writeFile(study.logPath(user), earlierLog)
        && writeFile(study.answersPath(user), earlierAnswers) && setMode(study.logPath(user), 0666)
        && setMode(study.answersPath(user), 0666);
}

// The answers of an answers file, one per field.
QStringList answersIn(const QByteArray& file)
{
    // "eins$zwei$$$\n" splits into eins, zwei, "", "", "\n"; dropping the last piece, the text
    // after the final '$', leaves the four fields.
    QStringList pieces = QString::fromUtf8(file).split(QLatin1Char('$'));
    pieces.removeLast();
    return pieces;
}

// The record a press on `page` writes at the fixed clock.
QByteArray completion(int page)
{
    // The task number is the page minus one, so page 3 gives "task2". Both times are the fixed
    // clock and the difference 0, so it matches only a press made while clockTime is P and the
    // previous time was P.
    return "task" + QByteArray::number(page - 1)
        + "$$taskCompleted$($)$1700000000$1700000000$0\r\n\n";
}

QByteArray lastRecord(const QByteArray& log)
{
    // After the last CR only "\n\n" remains, so the last record is the second-to-last piece.
    // trimmed() drops the "\n\n" that each later piece starts with. "A\r\n\nB\r\n\n" gives "A",
    // "\n\nB", "\n\n", hence "B"; with no complete record the result is empty.
    const QList<QByteArray> records = log.split('\r');
    return records.size() >= 2 ? records.at(records.size() - 2).trimmed() : QByteArray();
}

} // namespace

// Lets the enums serve as QTest data columns and QFETCH types.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Failing)
Q_DECLARE_METATYPE(SaveFault)

class TestActivityLog : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before any test function.
    void initTestCase()
    {
        // Pins COMPUTERNAME to LAB3, which every file name below carries, and hands the log the
        // fixed clock.
        initStudyTests();
        CodeFixture::checkCodeFont();
    }
    // Runs before each test function and each data row, so a clock moved by one test never reaches
    // the next.
    void init() { clockTime = P; }

    void recordFormat();
    void rangeFollowsScrolling();
    void rangeIsTheShownCode_data();
    void rangeIsTheShownCode();
    void recordsBeforeTheName();
    void noTabEverOpened();
    void fileField_data();
    void fileField();
    void lastTabClosedRepeatsFields();
    void difference_data();
    void difference();
    void textsWrittenUnchangedAsUtf8();
    void finishedWritesNothingButRestoresCursor();
    void unwritableLogLosesOnlyThatRecord();
    void slotsReachableBySignature();
    void answersFile_data();
    void answersFile();
    void answersFileReplacedWhole();
    void failedPressChangesNothing_data();
    void failedPressChangesNothing();
    void recordsSurviveFaults_data();
    void recordsSurviveFaults();
    void failuresWhileTheBoxIsUp();
    void lastAnswersKeptUntilSaved_data();
    void lastAnswersKeptUntilSaved();
    void closingTriesFailedAnswersOnceMore_data();
    void closingTriesFailedAnswersOnceMore();
};

void TestActivityLog::recordFormat()
{
    Study study;
    // Entering the name writes the account page's record: action "code", with no file and no
    // range, since no tab is open.
    QVERIFY(study.startAs(QStringLiteral("p07"), "Eins;Zwei;Drei;"));
    const QByteArray first("code$$code$($)$1700000000$1700000000$0\r\n\n");
    QCOMPARE(study.log(QStringLiteral("p07")), first);

    // The third page of the stack, whose records carry task1.
    study.goToPage(2);
    CodeView* view = openCodeTab(study, QStringLiteral("/src/A.java"), 120);
    showLines(view, 1, 40);
    clockTime = P + 12;
    // The range (1$40) comes from showLines. The previous time is P from the account record, so
    // the difference is 12.
    study.dialog->writeToLog(QStringLiteral("fileOpened"), QString());

    QCOMPARE(study.log(QStringLiteral("p07")),
        first + "task1$/src/A.java$fileOpened$(1$40)$1700000000$1700000012$12\r\n\n");
    QCOMPARE(study.dialog->lastAction, QStringLiteral("fileOpened"));

    // Scrolled further down the same file.
    showLines(view, 57, 96);
    clockTime = P + 20;
    // Measured from the previous record at P + 12: the difference is 8 and the range now 57 to 96.
    study.dialog->writeToLog(QStringLiteral("search<current>(x)"));
    QCOMPARE(lastRecord(study.log(QStringLiteral("p07"))),
        QByteArray("\ntask1$/src/A.java$search<current>(x)$(57$96)$1700000012$1700000020$8")
            .trimmed());
}

void TestActivityLog::rangeFollowsScrolling()
{
    Study study;
    study.open();
    // A real size and a shown window give the code view a viewport, without which no range of
    // visible lines exists.
    study.tabs.resize(600, 300);
    study.tabs.show();
    CodeView* view = openCodeTab(study, QStringLiteral("/src/A.java"), 500);
    QVERIFY(QTest::qWaitForWindowExposed(&study.tabs));

    study.dialog->writeToLog(QStringLiteral("fileOpened"));
    QCOMPARE(study.dialog->startLine, 1);
    const int shown = study.dialog->endLine;
    QVERIFY(shown > 5 && shown < 40);

    // The line numbers scroll with the code: one step further down shows later lines.
    QScrollBar* bar = view->codeSceneView->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const int spacing = QFontMetrics(CodeView::codeFont()).lineSpacing();
    bar->setValue(100 * spacing);
    QCoreApplication::processEvents();
    study.dialog->writeToLog(QStringLiteral("x"));
    QVERIFY(qAbs(study.dialog->startLine - 101) <= 1);
    // The number of lines shown stays what it was at the top, within one.
    QVERIFY(qAbs(study.dialog->endLine - study.dialog->startLine - (shown - 1)) <= 1);
}

void TestActivityLog::rangeIsTheShownCode_data()
{
    QTest::addColumn<int>("top");
    QTest::newRow("first lines") << 1;
    QTest::newRow("middle lines") << 1500;
    QTest::newRow("last lines") << 3000;
}

// However far down a long file, on any font, the range logged is the lines
// of code shown, give or take the line whose label's margin reaches into view.
void TestActivityLog::rangeIsTheShownCode()
{
    QFETCH(int, top);
    constexpr int lines = 3000;
    Study study;
    study.open();
    study.tabs.resize(600, 300);
    study.tabs.show();
    CodeView* view = openCodeTab(study, QStringLiteral("/src/A.java"), lines);
    QVERIFY(QTest::qWaitForWindowExposed(&study.tabs));
    QGraphicsView* code = view->codeSceneView;
    // Scrolling stops at the end, with the last line shown.
    code->verticalScrollBar()->setValue(int(CodeFixture::lineRect(view, top).top()));
    QCoreApplication::processEvents();
    study.dialog->writeToLog(QStringLiteral("x"));

    const QRectF shown = code->mapToScene(code->viewport()->rect()).boundingRect();
    const int lineSpacing = QFontMetrics(view->textEdit->font()).lineSpacing();
    int first = 0;
    int last = 0;
    // A line counts as shown when its band from lineTop to lineTop plus one line spacing overlaps
    // the viewport's scene rect.
    for (int k = 1; k <= lines; ++k) {
        const qreal lineTop = CodeFixture::lineRect(view, k).top();
        if (lineTop < shown.bottom() && lineTop + lineSpacing > shown.top()) {
            first = first ? first : k;
            last = k;
        }
    }
    QVERIFY(first > 0 && (top == lines || first == top));
    // The logged range may start one line early or end one line late: a neighbouring label's
    // margin reaches into view.
    QVERIFY2(study.dialog->startLine == first || study.dialog->startLine == first - 1,
        qPrintable(QStringLiteral("%1 for %2").arg(study.dialog->startLine).arg(first)));
    QVERIFY2(study.dialog->endLine == last || study.dialog->endLine == last + 1,
        qPrintable(QStringLiteral("%1 for %2").arg(study.dialog->endLine).arg(last)));
}

void TestActivityLog::recordsBeforeTheName()
{
    Study study;
    QVERIFY(study.setQuestions("Eins;Zwei;"));
    // No name is entered, so the user is empty and the log goes to "_LAB3_log.txt", which
    // log(QString()) reads.
    study.open();
    CodeView* view = openCodeTab(study, QStringLiteral("/src/A.java"), 30);
    showLines(view, 3, 12);

    // On the account page the record's task and action are both "code" whatever action is passed,
    // and lastAction follows that.
    study.dialog->writeToLog(QStringLiteral("fileOpened"));
    QCOMPARE(study.log(QString()),
        QByteArray("code$/src/A.java$code$(3$12)$1700000000$1700000000$0\r\n\n"));
    QCOMPARE(study.dialog->lastAction, QStringLiteral("code"));

    // Leaving the account page measures from the record that went to the nameless log.
    clockTime = P + 7;
    study.enterName(QStringLiteral("p07"));
    QCOMPARE(study.log(QStringLiteral("p07")),
        QByteArray("code$/src/A.java$code$(3$12)$1700000000$1700000007$7\r\n\n"));
    // Each record ends in exactly one CR, so counting CRs counts records: the nameless log keeps
    // its single one.
    QCOMPARE(study.log(QString()).count('\r'), 1);
}

void TestActivityLog::noTabEverOpened()
{
    Study study;
    QVERIFY(study.setQuestions("Eins;Zwei;"));
    study.open();
    study.goToPage(1);

    // With no tab open the given name is not used: the file field and the range stay empty.
    study.dialog->writeToLog(QStringLiteral("fileOpened"), QStringLiteral("/src/B.java"));
    QCOMPARE(
        study.log(QString()), QByteArray("task0$$fileOpened$($)$1700000000$1700000000$0\r\n\n"));
}

void TestActivityLog::fileField_data()
{
    // An empty name makes the record use the current tab's file; a given name is used as it
    // stands.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("current tab") << ""
                                 << "/src/A.java";
    QTest::newRow("name given") << "/other/B.java"
                                << "/other/B.java";
}

void TestActivityLog::fileField()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);

    Study study;
    study.open();
    openCodeTab(study, QStringLiteral("/src/A.java"), 3);

    study.dialog->writeToLog(QStringLiteral("selectionChanged"), given);
    QCOMPARE(study.dialog->currentFile, expected);
    // The second '$'-separated field of the record is the file field.
    QCOMPARE(study.log(QString()).split('$').at(1), expected.toUtf8());
}

void TestActivityLog::lastTabClosedRepeatsFields()
{
    Study study;
    QVERIFY(study.setQuestions("Eins;Zwei;"));
    study.open();
    study.goToPage(1);
    CodeView* view = openCodeTab(study, QStringLiteral("/src/A.java"), 80);
    showLines(view, 11, 50);
    study.dialog->writeToLog(QStringLiteral("selectionChanged"));

    // The tab is removed and its view deleted before the next record, so no tab is left to read a
    // file or a range from.
    study.tabs.removeTab(0);
    delete view;
    clockTime = P + 3;
    // The record repeats the previous file and range (11$50), not the name passed.
    study.dialog->writeToLog(QStringLiteral("fileClosed"), QStringLiteral("/src/B.java"));

    QCOMPARE(study.log(QString()),
        QByteArray("task0$/src/A.java$selectionChanged$(11$50)$1700000000$1700000000$0\r\n\n"
                   "task0$/src/A.java$fileClosed$(11$50)$1700000000$1700000003$3\r\n\n"));
}

void TestActivityLog::difference_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QByteArray>("fields");

    // With no previous time, the previous field takes the current time and the difference is 0.
    QTest::newRow("first record of the run")
        << QString() << P << QByteArray("1700000000$1700000000$0");
    QTest::newRow("ten seconds") << "1700000000" << P + 10
                                 << QByteArray("1700000000$1700000010$10");
    // A clock set back gives a negative difference rather than being clamped.
    QTest::newRow("clock set back")
        << "1700000000" << P - 5 << QByteArray("1700000000$1699999995$-5");
    // 2147483650 is beyond the 32-bit signed maximum 2147483647. The fields and the difference of
    // 10 are kept whole in 64 bits.
    QTest::newRow("across 2038") << "2147483640" << qint64(2147483650)
                                 << QByteArray("2147483640$2147483650$10");
}

void TestActivityLog::difference()
{
    QFETCH(QString, previous);
    QFETCH(qint64, time);
    QFETCH(QByteArray, fields);

    Study study;
    study.open();
    // previousTime is a string field; setting it directly stands for the record before.
    study.dialog->previousTime = previous;
    clockTime = time;
    study.dialog->writeToLog(QStringLiteral("x"));

    QCOMPARE(study.log(QString()), "code$$code$($)$" + fields + "\r\n\n");
    // After a write, previousTime holds the current time as a decimal string.
    QCOMPARE(study.dialog->previousTime, QString::number(time));
}

void TestActivityLog::textsWrittenUnchangedAsUtf8()
{
    Study study;
    QVERIFY(study.setQuestions("Eins;"));
    study.open();
    study.goToPage(1);
    // Non-ASCII text and a literal '$1' in the action: both are written unescaped, as UTF-8, even
    // though '$' also separates the fields.
    const QString action = QString::fromUtf8("search<project>(Gr\xc3\xbc\xc3\x9f"
                                             "e $1)");

    study.dialog->writeToLog(action);
    QCOMPARE(study.log(QString()),
        QByteArray("task0$$search<project>(Gr\xc3\xbc\xc3\x9f"
                   "e $1)$($)$1700000000$1700000000$0\r\n\n"));
}

void TestActivityLog::finishedWritesNothingButRestoresCursor()
{
    Study study;
    study.open();
    QList<QWidget*> widgets { &study.packageView, &study.featureView, &study.finderDock,
        &study.resultsList };
    // The wait cursor on all four widgets shows whether writeToLog puts each back to the arrow.
    auto waitEverywhere = [&widgets] {
        for (QWidget* widget : widgets)
            widget->setCursor(Qt::WaitCursor);
    };

    waitEverywhere();
    study.dialog->writeToLog(QStringLiteral("fileOpened"));
    for (QWidget* widget : widgets)
        QCOMPARE(widget->cursor().shape(), Qt::ArrowCursor);
    const QByteArray before = study.log(QString());
    QCOMPARE(before.count('\r'), 1);

    // Once the questionnaire is finished, writeToLog writes nothing and leaves previousTime at P,
    // yet still resets the cursors.
    study.dialog->finished = true;
    waitEverywhere();
    clockTime = P + 60;
    study.dialog->writeToLog(QStringLiteral("fileOpened"), QStringLiteral("/src/A.java"));
    QCOMPARE(study.log(QString()), before);
    QCOMPARE(study.dialog->previousTime, QString::number(P));
    for (QWidget* widget : widgets)
        QCOMPARE(widget->cursor().shape(), Qt::ArrowCursor);
}

void TestActivityLog::unwritableLogLosesOnlyThatRecord()
{
    Study study;
    study.open();
    // A folder under the nameless log's name makes that record's write fail.
    QVERIFY(QDir(study.folder()).mkdir(QStringLiteral("_LAB3_log.txt")));

    study.dialog->writeToLog(QStringLiteral("lost"));
    // previousTime advances to P even though the record was lost.
    QCOMPARE(study.dialog->previousTime, QString::number(P));

    QVERIFY(QDir(study.folder()).rmdir(QStringLiteral("_LAB3_log.txt")));
    clockTime = P + 4;
    study.dialog->writeToLog(QStringLiteral("kept"));
    // The kept record measures from the lost one's time: 4 seconds. The lost record is not written
    // late.
    QCOMPARE(study.log(QString()), QByteArray("code$$code$($)$1700000000$1700000004$4\r\n\n"));
}

void TestActivityLog::slotsReachableBySignature()
{
    Study study;
    study.open();
    const QMetaObject* meta = study.dialog->metaObject();
    // Looked up by signature string, as string-based connections and invokeMethod do. A changed
    // parameter list would make such a lookup fail silently at run time.
    for (const char* slot :
        { "writeToLog(QString,QString)", "writeToLog(QString)", "writeAnswerFile()",
            "nextStackedPage()", "previousStackedPage()", "firstPageNextEnabled()" })
        QVERIFY2(meta->indexOfSlot(slot) >= 0, slot);

    // Invoking by name with one QString argument reaches the one-argument writeToLog, which writes
    // one record.
    QVERIFY(QMetaObject::invokeMethod(
        study.dialog.get(), "writeToLog", Q_ARG(QString, QStringLiteral("x"))));
    QCOMPARE(study.log(QString()).count('\r'), 1);
}

void TestActivityLog::answersFile_data()
{
    QTest::addColumn<QByteArray>("questions");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QByteArray>("expected");

    // Each answer is followed by '$' and the file ends with '\n'. A newline typed in an answer is
    // written as it is.
    QTest::newRow("three fields") << QByteArray("Eins|1$Zwei|1;Drei|2;")
                                  << QStringList { "a", "", "x\ny" } << QByteArray("a$$x\ny$\n");
    // Questions without fields still give a file: just the final newline.
    QTest::newRow("no fields") << QByteArray("Eins;") << QStringList() << QByteArray("\n");
    // Fields after the last ';' still count as a page with answers.
    QTest::newRow("fields after the last ;")
        << QByteArray("Eins|1;Zwei|1") << QStringList { "a", "b" } << QByteArray("a$b$\n");
    QTest::newRow("UTF-8") << QByteArray("Eins|1;")
                           << QStringList { QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                              "e, 5 \xe2\x82\xac") }
                           << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                         "e, 5 \xe2\x82\xac$\n");
}

void TestActivityLog::answersFile()
{
    QFETCH(QByteArray, questions);
    QFETCH(QStringList, typed);
    QFETCH(QByteArray, expected);

    Study study;
    QVERIFY(study.setQuestions(questions));
    QuestionDialog* dialog = study.open();
    // The questions must yield exactly as many answer fields as typed texts, or the loop below
    // would fill the wrong fields.
    QCOMPARE(dialog->answerEdits.size(), typed.size());
    for (int i = 0; i < typed.size(); ++i)
        dialog->answerEdits.at(i)->setPlainText(typed.at(i));

    dialog->writeAnswerFile();
    QCOMPARE(study.answers(QString()), expected);
}

void TestActivityLog::answersFileReplacedWhole()
{
    Study study;
    QVERIFY(study.setQuestions("Eins|3;Zwei;"));
    QuestionDialog* dialog = study.open();
    QTest::keyClicks(study.nameField(), QStringLiteral("p07"));
    // An existing answers file longer than what will replace it, with a mode of its own.
    QVERIFY(writeFile(study.answersPath(QStringLiteral("p07")), "a much longer old answer$\n"));
    QVERIFY(setMode(study.answersPath(QStringLiteral("p07")), 0664));

    // Passing the account page reads the old answers back into the fields.
    study.pressNext();
    QCOMPARE(dialog->answerEdits.at(0)->toPlainText(), QStringLiteral("a much longer old answer"));
    dialog->answerEdits.at(0)->clear();
    QTest::keyClicks(dialog->answerEdits.at(0), QStringLiteral("ja"));
    QTest::keyClick(dialog->answerEdits.at(0), Qt::Key_Return);
    QTest::keyClicks(dialog->answerEdits.at(0), QStringLiteral("nein"));
    study.pressNext();

    // Only the new text remains, with no tail of the longer old answer left behind.
    QCOMPARE(study.answers(QStringLiteral("p07")), QByteArray("ja\nnein$\n"));
    struct stat info;
    QCOMPARE(
        ::stat(QFile::encodeName(study.answersPath(QStringLiteral("p07"))).constData(), &info), 0);
    // Replacing the file keeps its mode 0664.
    QCOMPARE(info.st_mode & 0777, mode_t(0664));
    // Apart from the lock, answers, log and questions files nothing is left: no temporary file
    // from the save.
    QCOMPARE(QDir(study.folder()).entryList(QDir::Files | QDir::Hidden),
        (QStringList {
            "p07_LAB3.lock", "p07_LAB3_answers.txt", "p07_LAB3_log.txt", "questions.txt" }));
}

void TestActivityLog::failedPressChangesNothing_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<Failing>("failing");
    // Pages 0, 3 and 4, each with the answers, the log or both failing: nine rows. Page 3 is where
    // a resumed run starts and page 4 is the last.
    for (const auto& [page, where] : { std::pair { 0, "account page" },
             std::pair { 3, "middle page" }, std::pair { 4, "last page" } }) {
        QTest::addRow("%s, answers", where) << page << Failing::Answers;
        QTest::addRow("%s, log", where) << page << Failing::Log;
        QTest::addRow("%s, both", where) << page << Failing::Both;
    }
}

// A press whose answers or record cannot be written stays on its page and
// leaves everything as it was: the page, the colour flags, the fields, the
// name, the files (but for answers that did land). The box says why and
// what to do. Restarted, the participant is back on that page with every
// answer on disk in its field, and the next press goes on.
void TestActivityLog::failedPressChangesNothing()
{
    QFETCH(int, page);
    QFETCH(Failing, failing);

    const QString user = QStringLiteral("p07");
    Study study;
    QVERIFY(layEarlierRun(study, user));
    QuestionDialog* dialog = study.open();
    const QStringList typed { "eins", "zwei", "drei", "vier" };
    // Past the name the run resumes on page 3. Each page up to `page` gets its typed answer, and
    // next is pressed on every page before it: for page 4, "drei" is typed, next pressed, then
    // "vier" typed.
    if (page > 0) {
        study.enterName(user);
        QCOMPARE(study.page(), 3);
        for (int k = 3; k <= page; ++k) {
            dialog->answerEdits.at(k - 1)->setPlainText(typed.at(k - 1));
            if (k < page)
                study.pressNext();
        }
        QCOMPARE(study.page(), page);
    }

    const QByteArray answersBefore = study.answers(user);
    const QByteArray logBefore = study.log(user);
    // The test puts the files aside and folders in their place.
    const bool answersFail = failing != Failing::Log;
    const bool logFails = failing != Failing::Answers;
    const QString answersAside = study.path(QStringLiteral("answers.aside"));
    const QString logAside = study.path(QStringLiteral("log.aside"));
    if (answersFail) {
        QVERIFY(QFile::rename(study.answersPath(user), answersAside));
        QVERIFY(QDir().mkdir(study.answersPath(user)));
    }
    if (logFails) {
        QVERIFY(QFile::rename(study.logPath(user), logAside));
        QVERIFY(QDir().mkdir(study.logPath(user)));
    }
    // The state before the failing press, compared field by field after it.
    const QList<bool> flags = flagsOf(dialog);
    const QStringList fields = fieldTexts(dialog);
    const QString button = study.nextButton()->text();
    const QString userId = dialog->userId;

    // Captures file descriptor 2, so the printed errors can be counted.
    StreamCapture stderrCapture(2);
    // On the account page the press is entering the name.
    if (page == 0)
        study.enterName(user);
    else
        study.pressNext();
    const QStringList shown = acknowledgeBoxes();

    QCOMPARE(study.page(), page);
    QCOMPARE(flagsOf(dialog), flags);
    QCOMPARE(fieldTexts(dialog), fields);
    QCOMPARE(study.nextButton()->text(), button);
    QCOMPARE(dialog->userId, userId);
    QCOMPARE(dialog->resumed, page > 0);
    QVERIFY(!dialog->finished);
    QVERIFY(dialog->isVisible());
    // Failing answers leave the aside copy untouched. When only the log fails, the account page
    // leaves the earlier answers and later pages hold what was typed, since the answers landed.
    if (answersFail)
        QCOMPARE(readFile(answersAside), answersBefore);
    else if (page == 0)
        QCOMPARE(study.answers(user), earlierAnswers);
    else
        QCOMPARE(answersIn(study.answers(user)), fields);
    QCOMPARE(logFails ? readFile(logAside) : study.log(user), logBefore);
    // On the account page the answers are read back first: a file that
    // cannot be read is never saved over.
    const bool answersUnread = page == 0 && answersFail;
    QCOMPARE(fileErrors(stderrCapture.finish()),
        QList<QByteArray> { answersUnread
                ? "Error: Cannot read file : p07_LAB3_answers.txt : Not a regular file"
                : "Error: Cannot write file : Not a regular file" });
    QCOMPARE(shown.size(), 1);
    // The reason shown depends on the case: an unreadable answers file on the account page, failed
    // answers, or a failed log.
    const QString what = answersUnread
        ? QStringLiteral("Die Antwortdatei \u201ep07_LAB3_answers.txt\u201c im Projektordner kann "
                         "nicht gelesen werden. Damit keine Antworten verloren gehen, wird sie "
                         "nicht ersetzt.")
        : answersFail ? QStringLiteral("Die Antworten konnten nicht gespeichert werden.")
                      : QStringLiteral("Das Protokoll konnte nicht gespeichert werden.");
    // On the last page the box says the questionnaire stays open, elsewhere that it stays on this
    // page.
    const QString stays = page == 4 ? QStringLiteral("Der Fragebogen bleibt ge\u00f6ffnet.")
                                    : QStringLiteral("Der Fragebogen bleibt auf dieser Seite.");
    // %3 is the button's own text, so the box names "Fertig!" on the last page. %4 is the system's
    // wording for the error.
    QCOMPARE(shown.first(),
        QStringLiteral("Fragebogen|%1 %2 Bitte wenden Sie sich an die Versuchsleitung und "
                       "dr\u00fccken Sie danach erneut \u201e%3\u201c.\n\nGrund: %4")
            .arg(what, stays, button, localErrorText("Not a regular file")));

    // The researcher puts things right; the program is started again.
    if (answersFail) {
        QVERIFY(QDir().rmdir(study.answersPath(user)));
        QVERIFY(QFile::rename(answersAside, study.answersPath(user)));
    }
    if (logFails) {
        QVERIFY(QDir().rmdir(study.logPath(user)));
        QVERIFY(QFile::rename(logAside, study.logPath(user)));
    }
    // What is on disk now, answers that landed included, is what the restarted dialog must show.
    const QByteArray onDisk = study.answers(user);
    // Replacing the unique_ptr destroys the first dialog, as a program restart would.
    dialog = study.open();
    study.enterName(user);
    // A failure on the account page was never a completed press, so the run resumes on page 3 as
    // before.
    QCOMPARE(study.page(), page == 0 ? 3 : page);
    QCOMPARE(fieldTexts(dialog), answersIn(onDisk));
    QCOMPARE(study.log(user), logBefore);

    const int before = study.page();
    study.pressNext();
    QCOMPARE(acknowledgeBoxes(), QStringList());
    // The press after the restart writes exactly one completion record, and on page 4 it finishes
    // the questionnaire.
    QCOMPARE(study.log(user), logBefore + completion(before));
    QCOMPARE(dialog->finished, before == 4);
}

void TestActivityLog::recordsSurviveFaults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<qint64>("limit"); // file size for the press; 0 for none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("goesOn"); // the press lands at once
    QTest::addColumn<bool>("answersSaved");
    QTest::addColumn<QString>("box"); // the kind, or empty for none
    QTest::addColumn<QByteArray>("reason");

    // Room for the answers, not for the record as well.
    const qint64 roomForAnswers = earlierLog.size() + 10;
    // Room for the records, not for the long answer.
    const qint64 roomForRecords = 200;
    const QString longAnswer(300, QLatin1Char('x'));
    const QByteArray full("File too large");
    const QByteArray denied("Permission denied");

    QTest::newRow("no fault") << Fault::None << qint64(0) << "drei" << true << true << ""
                              << QByteArray();
    // The answers land but the record does not, so the press stays on page 3.
    QTest::newRow("disk full while appending")
        << Fault::None << roomForAnswers << "drei" << false << true << "log" << full;
    QTest::newRow("disk full while saving the answers")
        << Fault::None << roomForRecords << longAnswer << false << false << "answers" << full;
    QTest::newRow("log is a link out of the folder")
        << Fault::LogLink << qint64(0) << "drei" << false << true << "log"
        << QByteArray("Is a symbolic link");
    QTest::newRow("log is a folder") << Fault::LogFolder << qint64(0) << "drei" << false << true
                                     << "log" << QByteArray("Not a regular file");
    QTest::newRow("read-only folder")
        << Fault::ReadOnlyFolder << qint64(0) << "drei" << false << false << "answers" << denied;
    QTest::newRow("read-only answers file")
        << Fault::ReadOnlyAnswers << qint64(0) << "drei" << false << false << "answers" << denied;
    // The press lands though the folder accepts no new file.
    QTest::newRow("no new file in the folder, shorter text")
        << Fault::NoNewFiles << qint64(0) << "3" << true << true << "" << QByteArray();
    QTest::newRow("no new file, disk full")
        << Fault::NoNewFiles << roomForRecords << longAnswer << false << false << "answers" << full;
}

// Whatever a press meets in the folder, its answers and its record each land
// whole or not at all; a link never leads a write out of the folder. A press
// that cannot land stays, and lands once the fault is gone, with one record.
void TestActivityLog::recordsSurviveFaults()
{
    QFETCH(Fault, fault);
    QFETCH(qint64, limit);
    QFETCH(QString, typed);
    QFETCH(bool, goesOn);
    QFETCH(bool, answersSaved);
    QFETCH(QString, box);
    QFETCH(QByteArray, reason);

    const QString user = QStringLiteral("p07");
    Study study;
    // A file beside the project folder, which a link below points at; it must never change.
    const QString outside = study.path(QStringLiteral("outside.txt"));
    QVERIFY(writeFile(outside, "outside$\n"));
    // The project becomes 0777 and the folder around it 0755, so nobody can write in the project
    // and nowhere beside it.
    QVERIFY(study.moveIntoSubfolder(true));
    const QString project = study.folder();
    // Returns the project folder to 0755 however the test ends.
    auto restoreMode = qScopeGuard([&project] { QVERIFY(setMode(project, 0755)); });
    QVERIFY(layEarlierRun(study, user));

    // The presses are made as a user whom permissions bind; the test lays
    // and lifts the faults as itself.
    std::optional<Unprivileged> unprivileged;
    // Taken only to learn whether permissions can bind, then dropped so that the test lays the
    // faults as itself.
    unprivileged.emplace();
    const bool permissionRow = fault == Fault::ReadOnlyFolder || fault == Fault::ReadOnlyAnswers
        || fault == Fault::NoNewFiles;
    if (permissionRow && !unprivileged->bound())
        QSKIP("running as root without the user nobody: permissions cannot bind");
    unprivileged.reset();

    QuestionDialog* dialog = study.open();
    study.enterName(user);
    QCOMPARE(acknowledgeBoxes(), QStringList());
    QCOMPARE(study.page(), 3);
    dialog->answerEdits.at(2)->setPlainText(typed);
    // The third field carries the typed text and the fourth stays empty.
    const QByteArray typedAnswers = "eins$zwei$" + typed.toUtf8() + "$$\n";

    switch (fault) {
    case Fault::None:
        break;
    case Fault::LogLink:
        QVERIFY(QFile::remove(study.logPath(user)));
        // The log becomes a symbolic link to outside.txt; a write that followed it would change
        // that file.
        QVERIFY(QFile::link(outside, study.logPath(user)));
        break;
    case Fault::LogFolder:
        QVERIFY(QFile::remove(study.logPath(user)));
        QVERIFY(QDir(project).mkdir(QFileInfo(study.logPath(user)).fileName()));
        break;
    case Fault::ReadOnlyFolder:
        QVERIFY(setMode(study.logPath(user), 0444));
        QVERIFY(setMode(study.answersPath(user), 0444));
        // The folder becomes 0555 last, after the files are 0444.
        QVERIFY(setMode(project, 0555));
        break;
    case Fault::ReadOnlyAnswers:
        QVERIFY(setMode(study.answersPath(user), 0444));
        break;
    case Fault::NoNewFiles:
        QVERIFY(setMode(project, 0555));
        break;
    }

    StreamCapture stderrCapture(2);
    {
        // The press runs as nobody and under the size limit. Leaving the block destroys the limit
        // after the ids are restored.
        unprivileged.emplace();
        std::optional<FileSizeLimit> diskFull;
        if (limit > 0)
            diskFull.emplace(limit);
        study.pressNext();
        unprivileged.reset();
    }
    QStringList kinds;
    // Every box must end with the reason in the system's wording.
    for (const QString& shown : acknowledgeBoxes()) {
        kinds << boxKind(shown);
        QVERIFY2(shown.endsWith(QStringLiteral("\n\nGrund: ") + localErrorText(reason)),
            qPrintable(shown));
    }
    QCOMPARE(kinds, box.isEmpty() ? QStringList() : QStringList { box });
    QCOMPARE(study.page(), goesOn ? 4 : 3);
    // With a link or a folder in its place, the log path holds no file to compare.
    if (fault != Fault::LogLink && fault != Fault::LogFolder)
        QCOMPARE(study.log(user), goesOn ? earlierLog + completion(3) : earlierLog);
    QCOMPARE(study.answers(user), answersSaved ? typedAnswers : earlierAnswers);
    QCOMPARE(readFile(outside), QByteArray("outside$\n"));
    const QList<QByteArray> printed = writeErrors(stderrCapture.finish());
    // Each failed press prints exactly one line naming the reason.
    QCOMPARE(printed,
        box.isEmpty() ? QList<QByteArray>()
                      : QList<QByteArray> { "Error: Cannot write file : " + reason });

    // Put right, the press lands, with one record.
    switch (fault) {
    case Fault::LogLink:
        QVERIFY(QFile::remove(study.logPath(user)));
        QVERIFY(writeFile(study.logPath(user), earlierLog));
        QVERIFY(setMode(study.logPath(user), 0666));
        break;
    case Fault::LogFolder:
        QVERIFY(QDir(project).rmdir(QFileInfo(study.logPath(user)).fileName()));
        QVERIFY(writeFile(study.logPath(user), earlierLog));
        QVERIFY(setMode(study.logPath(user), 0666));
        break;
    case Fault::ReadOnlyFolder:
        QVERIFY(setMode(project, 0777));
        QVERIFY(setMode(study.logPath(user), 0666));
        QVERIFY(setMode(study.answersPath(user), 0666));
        break;
    case Fault::ReadOnlyAnswers:
        QVERIFY(setMode(study.answersPath(user), 0666));
        break;
    case Fault::None:
    case Fault::NoNewFiles:
        break;
    }
    // Presses that stayed are pressed again as nobody once the fault is lifted; presses that went
    // on are not repeated.
    if (!goesOn) {
        unprivileged.emplace();
        study.pressNext();
        unprivileged.reset();
        QCOMPARE(acknowledgeBoxes(), QStringList());
        QCOMPARE(study.page(), 4);
    }
    // One completion record in all: the failed press left none behind.
    QCOMPARE(study.log(user), earlierLog + completion(3));
    QCOMPARE(study.answers(user), typedAnswers);
    // No temporary save file is left in the project, whichever way the saves went.
    QCOMPARE(QDir(project).entryList({ "*.orvanta-save-*" }, QDir::AllEntries | QDir::Hidden),
        QStringList());
    QCOMPARE(readFile(outside), QByteArray("outside$\n"));
}

// The box does not hold the program up: records made while it is up are
// tried in their order, a failure among them opens no second box, and once
// the log can be written again they land whole.
void TestActivityLog::failuresWhileTheBoxIsUp()
{
    const QString user = QStringLiteral("p07");
    Study study;
    QVERIFY(study.startAs(user, "Eins;Zwei;Drei;"));
    study.goToPage(2);
    const QString logName = QFileInfo(study.logPath(user)).fileName();
    // A folder in the log's place makes each record fail until it is removed.
    QVERIFY(QFile::remove(study.logPath(user)));
    QVERIFY(QDir(study.folder()).mkdir(logName));

    StreamCapture stderrCapture(2);
    clockTime = P + 1;
    // The first failure opens a modal box, and writeToLog returns while it is up.
    study.dialog->writeToLog(QStringLiteral("a"));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    clockTime = P + 2;
    // A second failure while the box is up opens no second box.
    study.dialog->writeToLog(QStringLiteral("b"));
    QCOMPARE(QApplication::activeModalWidget(), box);

    // With the folder gone, "c" lands. It measures from "b"'s time, P + 2, so failed records still
    // advance the previous time.
    QVERIFY(QDir(study.folder()).rmdir(logName));
    clockTime = P + 3;
    study.dialog->writeToLog(QStringLiteral("c"));
    clockTime = P + 4;
    study.dialog->writeToLog(QStringLiteral("d"));

    QCOMPARE(study.log(user),
        QByteArray("task1$$c$($)$1700000002$1700000003$1\r\n\n"
                   "task1$$d$($)$1700000003$1700000004$1\r\n\n"));
    // Both failed records were printed, though only one box came up.
    QCOMPARE(writeErrors(stderrCapture.finish()),
        QList<QByteArray>(2, "Error: Cannot write file : Not a regular file"));
    QStringList shown = acknowledgeBoxes();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(boxKind(shown.first()), QStringLiteral("log"));

    // The log was written again since: a new failure is news.
    QVERIFY(QFile::remove(study.logPath(user)));
    QVERIFY(QDir(study.folder()).mkdir(logName));
    study.dialog->writeToLog(QStringLiteral("e"));
    study.dialog->writeToLog(QStringLiteral("f"));
    shown = acknowledgeBoxes();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(boxKind(shown.first()), QStringLiteral("log"));
}

void TestActivityLog::lastAnswersKeptUntilSaved_data()
{
    QTest::addColumn<SaveFault>("fault");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("disk full") << SaveFault::DiskFull << QByteArray("File too large");
    QTest::newRow("read-only answers file")
        << SaveFault::ReadOnlyAnswers << QByteArray("Permission denied");
    QTest::newRow("answers file turned into a folder")
        << SaveFault::AnswersFolder << QByteArray("Not a regular file");
}

// "Fertig!" saves the answers before anything closes. While that fails, the
// questionnaire stays on its last page and says so on every press, even
// after the same failure was shown earlier; once the fault is gone, the
// next press saves the last answer and closes.
void TestActivityLog::lastAnswersKeptUntilSaved()
{
    QFETCH(SaveFault, fault);
    QFETCH(QByteArray, reason);

    const QString user = QStringLiteral("p07");
    Study study;
    // The project is opened to every user, so the pressing user nobody can make the files there.
    QVERIFY(study.moveIntoSubfolder(true));
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;"));
    // Lives for the whole test, so every press is made as nobody when the process is root.
    const Unprivileged unprivileged;
    if (fault == SaveFault::ReadOnlyAnswers && !unprivileged.bound())
        QSKIP("running as root without the user nobody: permissions cannot bind");

    QuestionDialog* dialog = study.open();
    study.enterName(user);
    QCOMPARE(study.page(), 1);
    // Larger than a full disk takes, smaller than the records of the session.
    const QString first(3000, QLatin1Char('a'));
    const QString last(3000, QLatin1Char('b'));
    dialog->answerEdits.at(0)->setPlainText(first);
    study.pressNext();
    QCOMPARE(study.page(), 2);
    QCOMPARE(study.nextButton()->text(), QStringLiteral("Fertig!"));
    const QByteArray saved = study.answers(user);
    // The first page's answer with the second field still empty.
    QCOMPARE(saved, (first + QStringLiteral("$$\n")).toUtf8());
    const QByteArray log = study.log(user);

    std::optional<FileSizeLimit> diskFull;
    // Each says whether it could set up its part; the test checks that.
    auto failSaving = [&] {
        switch (fault) {
        case SaveFault::DiskFull:
            // The answers with both long texts would take over 6000 bytes, which a 2000-byte limit
            // refuses.
            diskFull.emplace(2000);
            return true;
        case SaveFault::ReadOnlyAnswers:
            return setMode(study.answersPath(user), 0444);
        case SaveFault::AnswersFolder:
            return QFile::remove(study.answersPath(user)) && QDir().mkdir(study.answersPath(user));
        }
        return false;
    };
    auto saveAgain = [&] {
        switch (fault) {
        case SaveFault::DiskFull:
            diskFull.reset();
            return true;
        case SaveFault::ReadOnlyAnswers:
            return setMode(study.answersPath(user), 0644);
        case SaveFault::AnswersFolder:
            return QDir().rmdir(study.answersPath(user));
        }
        return false;
    };

    StreamCapture stderrCapture(2);
    QVERIFY(failSaving());
    dialog->answerEdits.at(1)->setPlainText(last);
    const QString atEnd
        = QStringLiteral("Fragebogen|Die Antworten konnten nicht gespeichert werden. Der "
                         "Fragebogen bleibt ge\u00f6ffnet. Bitte wenden Sie sich an die "
                         "Versuchsleitung und dr\u00fccken Sie danach erneut "
                         "\u201eFertig!\u201c.\n\nGrund: ");
    // Two presses: the box comes back on each, not only the first time.
    for (int press = 0; press < 2; ++press) {
        study.pressNext();
        // The box may give the reason in the machine's language.
        const QStringList shown = acknowledgeBoxes();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(atEnd) && shown.first().size() > atEnd.size(),
            qPrintable(shown.first()));
        QVERIFY(!dialog->finished);
        QVERIFY(dialog->isVisible());
        QCOMPARE(study.page(), 2);
        QCOMPARE(dialog->answerEdits.at(1)->toPlainText(), last);
        // No record tells of a page whose answer is not saved.
        QCOMPARE(study.log(user), log);
    }
    // When the answers path is a folder, reading it gives nothing to compare.
    if (fault != SaveFault::AnswersFolder)
        QCOMPARE(study.answers(user), saved);

    // Lifts the fault the same way it was laid.
    QVERIFY(saveAgain());
    study.pressNext();
    QCOMPARE(acknowledgeBoxes(), QStringList());
    QVERIFY(dialog->finished);
    // The saving press also closes the dialog and writes its one record.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(
        study.answers(user), (first + QLatin1Char('$') + last + QStringLiteral("$\n")).toUtf8());
    QCOMPARE(
        QDir(study.folder()).entryList({ "*.orvanta-save-*" }, QDir::AllEntries | QDir::Hidden),
        QStringList());
    // One record, made by the press that saved; the failures are printed every time.
    QCOMPARE(study.log(user), log + completion(2));
    // Both failed presses printed their error; the successful one printed none.
    QCOMPARE(writeErrors(stderrCapture.finish()),
        QList<QByteArray>(2, "Error: Cannot write file : " + reason));
}

void TestActivityLog::closingTriesFailedAnswersOnceMore_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("lifted"); // the fault is gone when the session ends
    QTest::newRow("fault gone") << 3 << true;
    QTest::newRow("fault stays") << 3 << false;
    // Nothing typed is at stake there, and no name is established.
    QTest::newRow("account page") << 0 << true;
}

// When the main window ends the session while the answers cannot be saved,
// they are tried once more; the press that failed still has no record.
void TestActivityLog::closingTriesFailedAnswersOnceMore()
{
    QFETCH(int, page);
    QFETCH(bool, lifted);

    const QString user = QStringLiteral("p07");
    Study study;
    QVERIFY(layEarlierRun(study, user));
    QuestionDialog* dialog = study.open();
    if (page > 0)
        study.enterName(user);
    QCOMPARE(study.page(), page);
    // The answers file is put aside and a folder made at its path, so the next press cannot save
    // the answers.
    QVERIFY(QFile::rename(study.answersPath(user), study.path(QStringLiteral("answers.aside"))));
    QVERIFY(QDir().mkdir(study.answersPath(user)));
    if (page > 0) {
        dialog->answerEdits.at(2)->setPlainText(QStringLiteral("drei"));
        study.pressNext();
    } else {
        study.enterName(user);
    }
    // The failed press shows one box and stays on its page.
    QCOMPARE(acknowledgeBoxes().size(), 1);
    QCOMPARE(study.page(), page);
    if (lifted)
        QVERIFY(QDir().rmdir(study.answersPath(user)));

    StreamCapture stderrCapture(2);
    // As the main window does when it closes.
    dialog->finished = true;
    QVERIFY(dialog->close());

    // Retrying on close opens no box, whether the retry works or not.
    QCOMPARE(acknowledgeBoxes(), QStringList());
    const QStringList files = QDir(study.folder()).entryList(QDir::Files);
    // On the account page no answers file is made on close, neither nameless nor for the user.
    if (page == 0) {
        QVERIFY2(!files.contains(QStringLiteral("_LAB3_answers.txt")), qPrintable(files.join(' ')));
        QVERIFY(!QFileInfo::exists(study.answersPath(user)));
    } else {
        // With the fault lifted, the retry saves the typed answers. With the folder still there,
        // reading its path gives nothing.
        QCOMPARE(study.answers(user), lifted ? QByteArray("eins$zwei$drei$$\n") : QByteArray());
    }
    // A retry that fails still prints its error.
    QCOMPARE(writeErrors(stderrCapture.finish()),
        lifted ? QList<QByteArray>()
               : QList<QByteArray> { "Error: Cannot write file : Not a regular file" });
    // The log is unchanged: neither the failed press nor the close adds a record.
    QCOMPARE(study.log(user), earlierLog);
}

// Creates the QApplication that the widgets and message boxes need, then runs the test functions.
QTEST_MAIN(TestActivityLog)
#include "tst_activitylog.moc"

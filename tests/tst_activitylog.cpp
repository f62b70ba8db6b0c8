#include "codeview/codeview.h"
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

constexpr qint64 P = 1700000000;

// What keeps the answers from being saved at "Fertig!", until it is lifted.
enum class SaveFault {
    DiskFull,
    ReadOnlyAnswers,
    AnswersFolder, // the answers file was replaced by a folder
};

// What stands in the project folder where the participant's files go.
enum class Fault {
    None,
    LogLink, // the log is a link to a file outside the folder
    LogFolder,
    ReadOnlyFolder,
    ReadOnlyAnswers,
    NoNewFiles, // existing files may be written, no new one made
};

// The kind of record a failure box names.
QString boxKind(const QString& shown)
{
    if (shown.startsWith(QStringLiteral("Fragebogen|Das Protokoll konnte nicht gespeichert")))
        return QStringLiteral("log");
    if (shown.startsWith(QStringLiteral("Fragebogen|Die Antworten konnten nicht gespeichert")))
        return QStringLiteral("answers");
    return shown;
}

// Opens a code tab on a file of the project with its line numbers, as the main window does.
CodeView* openCodeTab(Study& study, const QString& relative, int lines)
{
    const QString absolute = study.folder() + relative;
    QByteArray text;
    for (int k = 1; k <= lines; ++k)
        text += "line " + QByteArray::number(k) + '\n';
    writeFileOrStop(absolute, text);

    auto* view = new CodeView(nullptr, nullptr, new QFile(absolute), 255);
    study.tabs.addTab(view, QFileInfo(absolute).fileName());
    study.tabs.setCurrentWidget(view);
    view->buildLineNumbers();
    return view;
}

// Sizes and scrolls the line-number column so that exactly the lines
// first to last are (partly) visible.
void showLines(CodeView* view, int first, int last)
{
    QHash<int, QGraphicsItem*> labels;
    const QList<QGraphicsItem*> items = view->lineNumberScene->items();
    for (QGraphicsItem* item : items)
        labels.insert(int(item->zValue()), item);
    QVERIFY(labels.contains(first) && labels.contains(last));

    const qreal top = first > 1 ? labels[first - 1]->sceneBoundingRect().bottom() + 1 : 0;
    const qreal bottom = labels.contains(last + 1) ? labels[last + 1]->sceneBoundingRect().top() - 1
                                                   : labels[last]->sceneBoundingRect().bottom();
    QGraphicsView* numbers = view->lineNumberView;
    const int height = int(bottom - top);
    numbers->setFixedHeight(height);
    numbers->setSceneRect(0, top, numbers->width(), height);
    QCoreApplication::processEvents();
    QCOMPARE(numbers->height(), height);
}

QByteArray lastRecord(const QByteArray& log)
{
    const QList<QByteArray> records = log.split('\r');
    return records.size() >= 2 ? records.at(records.size() - 2).trimmed() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(SaveFault)

class TestActivityLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initStudyTests();
        CodeFixture::checkCodeFont();
    }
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
    void recordsSurviveFaults_data();
    void recordsSurviveFaults();
    void failuresWhileTheBoxIsUp();
    void lastAnswersKeptUntilSaved_data();
    void lastAnswersKeptUntilSaved();
};

void TestActivityLog::recordFormat()
{
    Study study;
    QVERIFY(study.startAs(QStringLiteral("p07"), "Eins;Zwei;Drei;"));
    const QByteArray first("code$$code$($)$1700000000$1700000000$0\r\n\n");
    QCOMPARE(study.log(QStringLiteral("p07")), first);

    study.goToPage(2);
    CodeView* view = openCodeTab(study, QStringLiteral("/src/A.java"), 120);
    showLines(view, 1, 40);
    clockTime = P + 12;
    study.dialog->writeToLog(QStringLiteral("fileOpened"), QString());

    QCOMPARE(study.log(QStringLiteral("p07")),
        first + "task1$/src/A.java$fileOpened$(1$40)$1700000000$1700000012$12\r\n\n");
    QCOMPARE(study.dialog->lastAction, QStringLiteral("fileOpened"));

    // Scrolled further down the same file.
    showLines(view, 57, 96);
    clockTime = P + 20;
    study.dialog->writeToLog(QStringLiteral("search<current>(x)"));
    QCOMPARE(lastRecord(study.log(QStringLiteral("p07"))),
        QByteArray("\ntask1$/src/A.java$search<current>(x)$(57$96)$1700000012$1700000020$8")
            .trimmed());
}

void TestActivityLog::rangeFollowsScrolling()
{
    Study study;
    study.open();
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
    for (int k = 1; k <= lines; ++k) {
        const qreal lineTop = CodeFixture::lineRect(view, k).top();
        if (lineTop < shown.bottom() && lineTop + lineSpacing > shown.top()) {
            first = first ? first : k;
            last = k;
        }
    }
    QVERIFY(first > 0 && (top == lines || first == top));
    QVERIFY2(study.dialog->startLine == first || study.dialog->startLine == first - 1,
        qPrintable(QStringLiteral("%1 for %2").arg(study.dialog->startLine).arg(first)));
    QVERIFY2(study.dialog->endLine == last || study.dialog->endLine == last + 1,
        qPrintable(QStringLiteral("%1 for %2").arg(study.dialog->endLine).arg(last)));
}

void TestActivityLog::recordsBeforeTheName()
{
    Study study;
    QVERIFY(study.setQuestions("Eins;Zwei;"));
    study.open();
    CodeView* view = openCodeTab(study, QStringLiteral("/src/A.java"), 30);
    showLines(view, 3, 12);

    study.dialog->writeToLog(QStringLiteral("fileOpened"));
    QCOMPARE(study.log(QString()),
        QByteArray("code$/src/A.java$code$(3$12)$1700000000$1700000000$0\r\n\n"));
    QCOMPARE(study.dialog->lastAction, QStringLiteral("code"));

    // Leaving the account page measures from the record that went to the nameless log.
    clockTime = P + 7;
    study.enterName(QStringLiteral("p07"));
    QCOMPARE(study.log(QStringLiteral("p07")),
        QByteArray("code$/src/A.java$code$(3$12)$1700000000$1700000007$7\r\n\n"));
    QCOMPARE(study.log(QString()).count('\r'), 1);
}

void TestActivityLog::noTabEverOpened()
{
    Study study;
    QVERIFY(study.setQuestions("Eins;Zwei;"));
    study.open();
    study.goToPage(1);

    study.dialog->writeToLog(QStringLiteral("fileOpened"), QStringLiteral("/src/B.java"));
    QCOMPARE(
        study.log(QString()), QByteArray("task0$$fileOpened$($)$1700000000$1700000000$0\r\n\n"));
}

void TestActivityLog::fileField_data()
{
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

    study.tabs.removeTab(0);
    delete view;
    clockTime = P + 3;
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

    QTest::newRow("first record of the run")
        << QString() << P << QByteArray("1700000000$1700000000$0");
    QTest::newRow("ten seconds") << "1700000000" << P + 10
                                 << QByteArray("1700000000$1700000010$10");
    QTest::newRow("clock set back")
        << "1700000000" << P - 5 << QByteArray("1700000000$1699999995$-5");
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
    study.dialog->previousTime = previous;
    clockTime = time;
    study.dialog->writeToLog(QStringLiteral("x"));

    QCOMPARE(study.log(QString()), "code$$code$($)$" + fields + "\r\n\n");
    QCOMPARE(study.dialog->previousTime, QString::number(time));
}

void TestActivityLog::textsWrittenUnchangedAsUtf8()
{
    Study study;
    QVERIFY(study.setQuestions("Eins;"));
    study.open();
    study.goToPage(1);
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
    QVERIFY(QDir(study.folder()).mkdir(QStringLiteral("_LAB3_log.txt")));

    study.dialog->writeToLog(QStringLiteral("lost"));
    QCOMPARE(study.dialog->previousTime, QString::number(P));

    QVERIFY(QDir(study.folder()).rmdir(QStringLiteral("_LAB3_log.txt")));
    clockTime = P + 4;
    study.dialog->writeToLog(QStringLiteral("kept"));
    QCOMPARE(study.log(QString()), QByteArray("code$$code$($)$1700000000$1700000004$4\r\n\n"));
}

void TestActivityLog::slotsReachableBySignature()
{
    Study study;
    study.open();
    const QMetaObject* meta = study.dialog->metaObject();
    for (const char* slot :
        { "writeToLog(QString,QString)", "writeToLog(QString)", "writeAnswerFile()",
            "nextStackedPage()", "previousStackedPage()", "firstPageNextEnabled()" })
        QVERIFY2(meta->indexOfSlot(slot) >= 0, slot);

    QVERIFY(QMetaObject::invokeMethod(
        study.dialog.get(), "writeToLog", Q_ARG(QString, QStringLiteral("x"))));
    QCOMPARE(study.log(QString()).count('\r'), 1);
}

void TestActivityLog::answersFile_data()
{
    QTest::addColumn<QByteArray>("questions");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("three fields") << QByteArray("Eins|1$Zwei|1;Drei|2;")
                                  << QStringList { "a", "", "x\ny" } << QByteArray("a$$x\ny$\n");
    QTest::newRow("no fields") << QByteArray("Eins;") << QStringList() << QByteArray("\n");
    QTest::newRow("fields after the last ;")
        << QByteArray("Eins|1;Zwei|1") << QStringList { "a", "b" } << QByteArray("a$b$\n");
    QTest::newRow("UTF-8 and dollar") << QByteArray("Eins|1;")
                                      << QStringList { QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                                         "e $5") }
                                      << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                    "e $5$\n");
}

void TestActivityLog::answersFile()
{
    QFETCH(QByteArray, questions);
    QFETCH(QStringList, typed);
    QFETCH(QByteArray, expected);

    Study study;
    QVERIFY(study.setQuestions(questions));
    QuestionDialog* dialog = study.open();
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
    QVERIFY(writeFile(study.answersPath(QStringLiteral("p07")), "a much longer old answer$\n"));
    QVERIFY(setMode(study.answersPath(QStringLiteral("p07")), 0664));

    study.pressNext();
    QCOMPARE(dialog->answerEdits.at(0)->toPlainText(), QStringLiteral("a much longer old answer"));
    dialog->answerEdits.at(0)->clear();
    QTest::keyClicks(dialog->answerEdits.at(0), QStringLiteral("ja"));
    QTest::keyClick(dialog->answerEdits.at(0), Qt::Key_Return);
    QTest::keyClicks(dialog->answerEdits.at(0), QStringLiteral("nein"));
    study.pressNext();

    QCOMPARE(study.answers(QStringLiteral("p07")), QByteArray("ja\nnein$\n"));
    struct stat info;
    QCOMPARE(
        ::stat(QFile::encodeName(study.answersPath(QStringLiteral("p07"))).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0664));
    QCOMPARE(QDir(study.folder()).entryList(QDir::Files | QDir::Hidden),
        (QStringList {
            "p07_LAB3.lock", "p07_LAB3_answers.txt", "p07_LAB3_log.txt", "questions.txt" }));
}

void TestActivityLog::recordsSurviveFaults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<qint64>("limit"); // file size while answering; 0 for none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("answersDuring");
    QTest::addColumn<QByteArray>("logAfter");
    QTest::addColumn<QByteArray>("answersAfter");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<bool>("finishes"); // the last answers are saved at "Fertig!"

    const QByteArray old("code$$code$($)$1699999000$1699999000$0\r\n\n");
    const QByteArray code("code$$code$($)$1700000000$1700000000$0\r\n\n");
    const QByteArray task1("task1$$taskCompleted$($)$1700000000$1700000000$0\r\n\n");
    const QByteArray task2("task2$$taskCompleted$($)$1700000000$1700000000$0\r\n\n");
    const QByteArray whole = old + code + task1 + task2;
    const QByteArray oldAnswers("alt$$$\n");
    const QByteArray newAnswers("neu$$$\n");
    const QString longAnswer(300, QLatin1Char('x'));
    const QByteArray longAnswers = longAnswer.toUtf8() + "$$$\n";
    // Room for the records of the session, not for the long answer.
    const qint64 roomForRecords = 200;
    const QStringList none;
    const QStringList log { "log" };
    const QStringList answers { "answers" };
    const QByteArray full("File too large");
    const QByteArray denied("Permission denied");

    QTest::newRow("no fault") << Fault::None << qint64(0) << "neu" << newAnswers << whole
                              << newAnswers << none << 0 << QByteArray() << true;
    QTest::newRow("disk full while appending")
        << Fault::None << qint64(old.size() + code.size() + 10) << "neu" << newAnswers
        << old + code + task2 << newAnswers << log << 1 << full << true;
    QTest::newRow("disk full while saving the answers")
        << Fault::None << roomForRecords << longAnswer << oldAnswers << whole << longAnswers
        << answers << 2 << full << true;
    QTest::newRow("log is a link out of the folder")
        << Fault::LogLink << qint64(0) << "neu" << newAnswers << QByteArray("outside$\n")
        << newAnswers << log << 3 << QByteArray("Is a symbolic link") << true;
    QTest::newRow("log is a folder")
        << Fault::LogFolder << qint64(0) << "neu" << newAnswers << QByteArray() << newAnswers << log
        << 3 << QByteArray("Not a regular file") << true;
    QTest::newRow("read-only folder")
        << Fault::ReadOnlyFolder << qint64(0) << "neu" << oldAnswers << old << oldAnswers
        << QStringList { "answers", "answers", "log" } << 7 << denied << false;
    QTest::newRow("read-only answers file")
        << Fault::ReadOnlyAnswers << qint64(0) << "neu" << oldAnswers << whole << oldAnswers
        << QStringList { "answers", "answers" } << 4 << denied << false;
    QTest::newRow("no new file in the folder, shorter text")
        << Fault::NoNewFiles << qint64(0) << "ja" << QByteArray("ja$$$\n") << whole
        << QByteArray("ja$$$\n") << none << 0 << QByteArray() << true;
    QTest::newRow("no new file, disk full")
        << Fault::NoNewFiles << roomForRecords << longAnswer << oldAnswers << whole << longAnswers
        << answers << 2 << full << true;
}

// A whole session of a returning participant, faults and all: every record
// and every answers text lands whole or not at all, each kind of failure is
// shown once and printed every time, and the participant goes on, up to
// "Fertig!", which holds the participant until the answers are saved.
void TestActivityLog::recordsSurviveFaults()
{
    QFETCH(Fault, fault);
    QFETCH(qint64, limit);
    QFETCH(QString, typed);
    QFETCH(QByteArray, answersDuring);
    QFETCH(QByteArray, logAfter);
    QFETCH(QByteArray, answersAfter);
    QFETCH(QStringList, boxes);
    QFETCH(int, errors);
    QFETCH(QByteArray, reason);
    QFETCH(bool, finishes);

    const QString user = QStringLiteral("p07");
    Study study;
    const QString outside = study.path(QStringLiteral("outside.txt"));
    QVERIFY(writeFile(outside, "outside$\n"));
    QVERIFY(study.moveIntoSubfolder(true));
    const QString project = study.folder();
    auto restoreMode = qScopeGuard([&project] { QVERIFY(setMode(project, 0755)); });
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;Drei|1;"));
    QVERIFY(writeFile(study.logPath(user), "code$$code$($)$1699999000$1699999000$0\r\n\n"));
    QVERIFY(writeFile(study.answersPath(user), "alt$$$\n"));
    QVERIFY(setMode(study.logPath(user), 0666));
    QVERIFY(setMode(study.answersPath(user), 0666));

    switch (fault) {
    case Fault::None:
        break;
    case Fault::LogLink:
        QVERIFY(QFile::remove(study.logPath(user)));
        QVERIFY(QFile::link(outside, study.logPath(user)));
        break;
    case Fault::LogFolder:
        QVERIFY(QFile::remove(study.logPath(user)));
        QVERIFY(QDir(project).mkdir(QFileInfo(study.logPath(user)).fileName()));
        break;
    case Fault::ReadOnlyFolder:
        QVERIFY(setMode(study.logPath(user), 0444));
        QVERIFY(setMode(study.answersPath(user), 0444));
        QVERIFY(setMode(project, 0555));
        break;
    case Fault::ReadOnlyAnswers:
        QVERIFY(setMode(study.answersPath(user), 0444));
        break;
    case Fault::NoNewFiles:
        QVERIFY(setMode(project, 0555));
        break;
    }

    const Unprivileged unprivileged;
    const bool permissionRow = fault == Fault::ReadOnlyFolder || fault == Fault::ReadOnlyAnswers
        || fault == Fault::NoNewFiles;
    if (permissionRow && !unprivileged.bound())
        QSKIP("running as root without the user nobody: permissions cannot bind");

    StreamCapture stderrCapture(2);
    QStringList shown;
    study.open();
    study.enterName(user);
    shown << acknowledgeBoxes();
    QCOMPARE(study.page(), 1);
    {
        std::optional<FileSizeLimit> diskFull;
        if (limit > 0)
            diskFull.emplace(limit);
        study.dialog->answerEdits.at(0)->setPlainText(typed);
        study.pressNext();
        shown << acknowledgeBoxes();
        study.pressNext();
        shown << acknowledgeBoxes();
        QCOMPARE(study.answers(user), answersDuring);
    }
    QCOMPARE(study.page(), 3);
    study.pressNext();
    shown << acknowledgeBoxes();
    QCOMPARE(study.dialog->finished, finishes);
    QCOMPARE(study.dialog->isVisible(), !finishes);
    QCOMPARE(study.page(), 3);

    QCOMPARE(study.log(user), logAfter);
    QCOMPARE(study.answers(user), answersAfter);
    QCOMPARE(readFile(outside), QByteArray("outside$\n"));
    QCOMPARE(QDir(project).entryList({ "*_answers.txt.*" }, QDir::AllEntries | QDir::Hidden),
        QStringList());

    const QByteArray captured = stderrCapture.finish();
    // Where no new file can be made there is no lock either; the session goes on without.
    const bool lockable = fault != Fault::ReadOnlyFolder && fault != Fault::NoNewFiles;
    QCOMPARE(captured.contains("Error: Cannot lock file : Permission denied\n"), !lockable);
    const QList<QByteArray> printed = writeErrors(captured);
    QCOMPARE(printed.size(), errors);
    for (const QByteArray& line : printed)
        QCOMPARE(line, "Error: Cannot write file : " + reason);
    QStringList kinds;
    for (const QString& box : std::as_const(shown)) {
        kinds << boxKind(box);
        QVERIFY2(box.endsWith(QStringLiteral("\n\nGrund: ") + QString::fromUtf8(reason)),
            qPrintable(box));
    }
    kinds.sort();
    QCOMPARE(kinds, boxes);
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
    QVERIFY(QFile::remove(study.logPath(user)));
    QVERIFY(QDir(study.folder()).mkdir(logName));

    StreamCapture stderrCapture(2);
    clockTime = P + 1;
    study.dialog->writeToLog(QStringLiteral("a"));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    clockTime = P + 2;
    study.dialog->writeToLog(QStringLiteral("b"));
    QCOMPARE(QApplication::activeModalWidget(), box);

    QVERIFY(QDir(study.folder()).rmdir(logName));
    clockTime = P + 3;
    study.dialog->writeToLog(QStringLiteral("c"));
    clockTime = P + 4;
    study.dialog->writeToLog(QStringLiteral("d"));

    QCOMPARE(study.log(user),
        QByteArray("task1$$c$($)$1700000002$1700000003$1\r\n\n"
                   "task1$$d$($)$1700000003$1700000004$1\r\n\n"));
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
    QVERIFY(study.moveIntoSubfolder(true));
    QVERIFY(study.setQuestions("Eins|1;Zwei|1;"));
    const Unprivileged unprivileged;
    if (fault == SaveFault::ReadOnlyAnswers && !unprivileged.bound())
        QSKIP("running as root without the user nobody: permissions cannot bind");

    QuestionDialog* dialog = study.open();
    study.enterName(user);
    QCOMPARE(study.page(), 1);
    const QByteArray saved = study.answers(user);
    QCOMPARE(saved, QByteArray("$$\n"));

    // Larger than a full disk takes, smaller than the records of the session.
    const QString first(3000, QLatin1Char('a'));
    const QString last(3000, QLatin1Char('b'));
    std::optional<FileSizeLimit> diskFull;
    // Each says whether it could set up its part; the test checks that.
    auto failSaving = [&] {
        switch (fault) {
        case SaveFault::DiskFull:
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
    dialog->answerEdits.at(0)->setPlainText(first);
    study.pressNext();
    QStringList shown = acknowledgeBoxes();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(boxKind(shown.first()), QStringLiteral("answers"));
    QCOMPARE(study.page(), 2);
    QCOMPARE(study.nextButton()->text(), QStringLiteral("Fertig!"));

    dialog->answerEdits.at(1)->setPlainText(last);
    const QString atEnd
        = QStringLiteral("Fragebogen|Die Antworten konnten nicht gespeichert werden. Der "
                         "Fragebogen bleibt ge\u00f6ffnet. Bitte wenden Sie sich an die "
                         "Versuchsleitung und dr\u00fccken Sie danach erneut "
                         "\u201eFertig!\u201c.\n\nGrund: ");
    for (int press = 0; press < 2; ++press) {
        study.pressNext();
        // The box may give the reason in the machine's language.
        shown = acknowledgeBoxes();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(atEnd) && shown.first().size() > atEnd.size(),
            qPrintable(shown.first()));
        QVERIFY(!dialog->finished);
        QVERIFY(dialog->isVisible());
        QCOMPARE(study.page(), 2);
        QCOMPARE(dialog->answerEdits.at(1)->toPlainText(), last);
    }
    if (fault != SaveFault::AnswersFolder)
        QCOMPARE(study.answers(user), saved);

    QVERIFY(saveAgain());
    study.pressNext();
    QCOMPARE(acknowledgeBoxes(), QStringList());
    QVERIFY(dialog->finished);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(
        study.answers(user), (first + QLatin1Char('$') + last + QStringLiteral("$\n")).toUtf8());
    QCOMPARE(QDir(study.folder()).entryList({ "*_answers.txt.*" }, QDir::AllEntries | QDir::Hidden),
        QStringList());
    // Every press is recorded; the failures are printed every time.
    QCOMPARE(study.log(user).count("task1$$taskCompleted$"), 3);
    QCOMPARE(writeErrors(stderrCapture.finish()),
        QList<QByteArray>(3, "Error: Cannot write file : " + reason));
}

QTEST_MAIN(TestActivityLog)
#include "tst_activitylog.moc"

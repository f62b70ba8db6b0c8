// Starts the real program in a real X server (Xvfb), chooses the example
// project in the real folder dialog and checks that the window and the
// questionnaire come up. A screenshot is left beside the test executable.
// A whole questionnaire session runs there too, with writes failing midway.
//
// Xvfb takes the first free display unless ORVANTA_TEST_DISPLAYS names the
// ones it may use: one number ("99") or a range ("100-199"), tried in order;
// for machines where other X servers come and go.
#include "tests/filehelpers.h"

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <csignal>

#include <sys/resource.h>

namespace {

constexpr int WaitMs = 30000;
constexpr int PollMs = 200;

#ifndef COLORLESS_BUILD
const char* const ProgramName = "orvanta-colored";
const char* const WindowTitle = "Orvanta - Colored";
#else
const char* const ProgramName = "orvanta-colorless";
const char* const WindowTitle = "Orvanta - Colorless";
#endif

// xwd writes its header big-endian; the pixels follow in the server's byte
// order, three or four bytes each for the 24-bit screen the test starts.
QImage readXwd(const QByteArray& bytes, QPoint* position = nullptr)
{
    constexpr int HeaderWords = 25;
    if (bytes.size() < HeaderWords * 4)
        return {};
    auto word = [&](int index) { return qFromBigEndian<quint32>(bytes.constData() + index * 4); };
    const quint32 headerSize = word(0);
    const int depth = int(word(3));
    const int width = int(word(4));
    const int height = int(word(5));
    const bool lsbFirst = word(7) == 0;
    const int bytesPerPixel = int(word(11)) / 8;
    const int bytesPerLine = int(word(12));
    const quint32 colors = word(19);
    if (position)
        *position = QPoint(int(word(22)), int(word(23)));
    if (depth < 24 || (bytesPerPixel != 3 && bytesPerPixel != 4) || width <= 0
        || bytesPerLine < width * bytesPerPixel || word(14) != 0xff0000 || word(16) != 0xff)
        return {};
    const qint64 offset = qint64(headerSize) + qint64(colors) * 12;
    if (bytes.size() < offset + qint64(bytesPerLine) * height)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* line
            = reinterpret_cast<const uchar*>(bytes.constData() + offset + qint64(y) * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uchar* p = line + x * bytesPerPixel;
            quint32 pixel = 0;
            for (int i = 0; i < bytesPerPixel; ++i) {
                const int shift = lsbFirst ? 8 * i : 8 * (bytesPerPixel - 1 - i);
                pixel |= quint32(p[i]) << shift;
            }
            out[x] = 0xff000000 | (pixel & 0xffffff);
        }
    }
    return image;
}

// The display numbers ORVANTA_TEST_DISPLAYS allows, first to last; empty
// when it is unset (any free display will do) and `valid` false when it is
// not a number or a range.
QList<int> allowedDisplays(bool* valid)
{
    *valid = true;
    const QByteArray value = qgetenv("ORVANTA_TEST_DISPLAYS").trimmed();
    if (value.isEmpty())
        return {};
    const QList<QByteArray> ends = value.split('-');
    bool firstOk = false;
    bool lastOk = false;
    const int first = ends.first().toInt(&firstOk);
    const int last = ends.last().toInt(&lastOk);
    // X displays listen on TCP port 6000 + n, which bounds n.
    *valid = ends.size() <= 2 && firstOk && lastOk && first >= 0 && first <= last && last < 59536;
    QList<int> displays;
    for (int n = first; *valid && n <= last; ++n)
        displays << n;
    return displays;
}

} // namespace

class TestRealWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void opensTheExampleProject();
    void cancelledDialogEndsTheProgram();
    void sessionWithWritesFailingMidway();

private:
    bool startServer(const QString& wanted);
    void openProject(const QString& project);
    void answerAndGoOn(const QString& questionnaire, const QString& answer);
    void typeAnswer(const QString& questionnaire, const QString& answer);
    void acknowledgeBoxes(const QString& questionnaire);
    void pressReturnForNextPage(const QString& questionnaire);
    QStringList messageBoxes(const QString& questionnaire);
    QStringList findWindows(const QString& title);
    bool waitForWindow(const QString& title, QString* id = nullptr);
    bool xdotool(const QStringList& arguments);
    void startProgram(const QString& workingDirectory);
    QImage grab(const QStringList& arguments, QPoint* position = nullptr);

    QProcess server;
    QProcess program;
    QProcessEnvironment environment;
    QString display;
};

void TestRealWindow::initTestCase()
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()
        || QStandardPaths::findExecutable("xdotool").isEmpty()
        || QStandardPaths::findExecutable("xwd").isEmpty())
        QSKIP("needs Xvfb, xdotool and xwd (./test.sh installs them)");

    bool valid = false;
    const QList<int> displays = allowedDisplays(&valid);
    QVERIFY2(valid, "ORVANTA_TEST_DISPLAYS takes a display number or a range such as 100-199");
    if (displays.isEmpty()) {
        QVERIFY2(startServer(QString()), "Xvfb did not start");
    } else {
        bool started = false;
        for (int n = 0; n < displays.size() && !started; ++n)
            started = startServer(':' + QString::number(displays.at(n)));
        QVERIFY2(started, "no display of ORVANTA_TEST_DISPLAYS was free");
    }
    qInfo("Xvfb on display %s", qPrintable(display));

    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
}

// Xvfb writes the display's number to standard output once it takes
// clients, on the display asked for or else on the first free one; taken,
// the display asked for ends it at once. Without -noreset it resets whenever
// its last client leaves (each xdotool call, each program run), and refuses
// clients meanwhile.
bool TestRealWindow::startServer(const QString& wanted)
{
    QStringList arguments { "-displayfd", "1", "-noreset", "-screen", "0", "1280x1024x24",
        "-nolisten", "tcp" };
    if (!wanted.isEmpty())
        arguments.prepend(wanted);
    server.start("Xvfb", arguments);
    if (!server.waitForStarted())
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!server.canReadLine() && server.state() == QProcess::Running && clock.elapsed() < WaitMs)
        server.waitForReadyRead(PollMs);
    if (!server.canReadLine()) {
        server.kill();
        server.waitForFinished();
        return false;
    }
    display = ':' + QString::fromLatin1(server.readLine().trimmed());
    return true;
}

void TestRealWindow::cleanupTestCase()
{
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished();
    }
}

void TestRealWindow::init()
{
    program.setProcessEnvironment(environment);
}

void TestRealWindow::cleanup()
{
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    program.setChildProcessModifier({});
}

QStringList TestRealWindow::findWindows(const QString& title)
{
    QProcess search;
    search.setProcessEnvironment(environment);
    search.start("xdotool", { "search", "--onlyvisible", "--name", '^' + title + '$' });
    search.waitForFinished();
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

bool TestRealWindow::waitForWindow(const QString& title, QString* id)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < WaitMs) {
        const QStringList found = findWindows(title);
        if (!found.isEmpty()) {
            if (id)
                *id = found.first();
            return true;
        }
        if (program.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(PollMs);
    }
    return false;
}

bool TestRealWindow::xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start("xdotool", arguments);
    return tool.waitForFinished() && tool.exitCode() == 0;
}

void TestRealWindow::startProgram(const QString& workingDirectory)
{
    const QString path = QCoreApplication::applicationDirPath() + "/../" + ProgramName;
    QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path));
    program.setWorkingDirectory(workingDirectory);
    program.start(path, {});
    QVERIFY(program.waitForStarted());
}

QImage TestRealWindow::grab(const QStringList& arguments, QPoint* position)
{
    QProcess xwd;
    xwd.setProcessEnvironment(environment);
    xwd.start("xwd", QStringList(arguments) << "-silent");
    if (!xwd.waitForFinished(WaitMs))
        return {};
    return readXwd(xwd.readAllStandardOutput(), position);
}

void TestRealWindow::openProject(const QString& project)
{
    QString dialog;
    QVERIFY2(waitForWindow("Open project folder", &dialog), program.readAllStandardError());

    // The folder dialog takes a typed path; a second Return gets past a
    // completion that the first one may only have accepted.
    QVERIFY(xdotool({ "windowfocus", "--sync", dialog }));
    QVERIFY(xdotool({ "type", "--delay", "20", project }));
    QVERIFY(xdotool({ "key", "Return" }));
    QTest::qWait(500);
    if (!findWindows("Open project folder").isEmpty())
        QVERIFY(xdotool({ "key", "Return" }));

    QVERIFY2(waitForWindow(WindowTitle), program.readAllStandardError());
}

// Types the answer into the page's answer field (the one white area of the
// questionnaire), then leaves the field backwards and presses Return, which
// the default button "Weiter" takes.
void TestRealWindow::answerAndGoOn(const QString& questionnaire, const QString& answer)
{
    typeAnswer(questionnaire, answer);
    if (QTest::currentTestFailed())
        return;
    pressReturnForNextPage(questionnaire);
}

// Leaves the focus on the questionnaire's default button.
void TestRealWindow::typeAnswer(const QString& questionnaire, const QString& answer)
{
    const QImage window = grab({ "-id", questionnaire });
    QVERIFY(!window.isNull());
    QRect field;
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            if (window.pixel(x, y) == qRgb(255, 255, 255))
                field |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(field.width() > 20 && field.height() > 10);
    QVERIFY(xdotool({ "mousemove", "--window", questionnaire, QString::number(field.center().x()),
        QString::number(field.center().y()), "click", "1" }));
    QVERIFY(xdotool({ "type", "--delay", "5", answer }));
    QVERIFY(xdotool({ "key", "shift+Tab" }));
}

// Waits until the questionnaire shows another picture that holds still, so
// that the next look for the answer field finds the new page's.
void TestRealWindow::pressReturnForNextPage(const QString& questionnaire)
{
    const QImage before = grab({ "-id", questionnaire });
    QVERIFY(xdotool({ "key", "Return" }));
    QImage shown = before;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < WaitMs) {
        QTest::qWait(PollMs);
        const QImage now = grab({ "-id", questionnaire });
        if (now == shown && now != before)
            return;
        shown = now;
    }
    QFAIL("the questionnaire did not turn the page");
}

// Only the box shown last takes input until it is gone.
void TestRealWindow::acknowledgeBoxes(const QString& questionnaire)
{
    QElapsedTimer clock;
    clock.start();
    while (!messageBoxes(questionnaire).isEmpty() && clock.elapsed() < WaitMs) {
        for (const QString& box : messageBoxes(questionnaire)) {
            xdotool({ "windowfocus", "--sync", box });
            xdotool({ "key", "Return" });
        }
        QTest::qWait(PollMs);
    }
    QVERIFY(messageBoxes(questionnaire).isEmpty());
}

// The windows titled like the questionnaire that are not the questionnaire.
QStringList TestRealWindow::messageBoxes(const QString& questionnaire)
{
    QStringList boxes = findWindows("Fragebogen");
    boxes.removeAll(questionnaire);
    return boxes;
}

void TestRealWindow::opensTheExampleProject()
{
    QTemporaryDir work;
    const QString project = work.path() + "/photoalbum";
    QVERIFY(testutils::copyTree(QStringLiteral(ORVANTA_EXAMPLES) + "/photoalbum", project));

    startProgram(work.path());
    openProject(project);
    if (QTest::currentTestFailed())
        return;
    const bool questionnaireShown = waitForWindow("Fragebogen");
    QTest::qWait(1000);

    // The root picture leaves some top-level windows black under Xvfb, so
    // each window of the program is laid over it from its own picture.
    QImage screen = grab({ "-root" });
    QVERIFY(!screen.isNull());
    {
        QPainter painter(&screen);
        for (const QString& title : { QString(WindowTitle), QStringLiteral("Fragebogen") }) {
            for (const QString& id : findWindows(title)) {
                QPoint position;
                const QImage window = grab({ "-id", id }, &position);
                if (!window.isNull())
                    painter.drawImage(position, window);
            }
        }
    }
    const QString shot
        = QCoreApplication::applicationDirPath() + "/realwindow_" + ProgramName + ".png";
    QVERIFY(screen.save(shot));
    qInfo("screenshot: %s", qPrintable(shot));

    QVERIFY2(questionnaireShown, program.readAllStandardError());
    QVERIFY(findWindows("Open project folder").isEmpty());

    QVERIFY(program.state() == QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(WaitMs));
}

void TestRealWindow::cancelledDialogEndsTheProgram()
{
    QTemporaryDir work;
    startProgram(work.path());
    QString dialog;
    QVERIFY2(waitForWindow("Open project folder", &dialog), program.readAllStandardError());

    QVERIFY(xdotool({ "windowfocus", "--sync", dialog }));
    QVERIFY(xdotool({ "key", "Escape" }));

    QVERIFY(program.waitForFinished(WaitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(program.readAllStandardError().endsWith("Error: No project folder chosen\n"));
    QVERIFY(QDir(work.path()).isEmpty());
}

// Room for the lock and the first records and answers of the session, not
// for the third page's answers: that page's press fails, and fails again,
// until space returns; then it lands, and the session ends as usual.
void TestRealWindow::sessionWithWritesFailingMidway()
{
    constexpr rlim_t FileLimit = 400;
    QTemporaryDir work;
    const QString project = work.path() + "/photoalbum";
    QVERIFY(testutils::copyTree(QStringLiteral(ORVANTA_EXAMPLES) + "/photoalbum", project));
    QProcessEnvironment withComputer = environment;
    withComputer.insert("COMPUTERNAME", "LAB3");
    program.setProcessEnvironment(withComputer);
    // Only the soft limit: the test gives the space back later. The signal a
    // write past the limit raises is put back to its default, which ends the
    // process, as in a shell with ulimit -f: the test process ignores it and
    // a child would inherit that, but the program must ignore it itself.
    program.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = FileLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    const QString log = project + "/p07_LAB3_log.txt";
    const QString answers = project + "/p07_LAB3_answers.txt";
    using testutils::readFile;

    startProgram(work.path());
    openProject(project);
    if (QTest::currentTestFailed())
        return;
    QString questionnaire;
    QVERIFY2(waitForWindow("Fragebogen", &questionnaire), program.readAllStandardError());
    QVERIFY(xdotool({ "windowfocus", "--sync", questionnaire }));
    QVERIFY(xdotool({ "type", "--delay", "20", "p07" }));
    pressReturnForNextPage(questionnaire);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(answers), QByteArray("$$$$\n"), WaitMs);

    answerAndGoOn(questionnaire, "eins");
    QTRY_COMPARE_WITH_TIMEOUT(readFile(answers), QByteArray("eins$$$$\n"), WaitMs);
    answerAndGoOn(questionnaire, "zwei");
    QTRY_COMPARE_WITH_TIMEOUT(readFile(answers), QByteArray("eins$zwei$$$\n"), WaitMs);
    const QByteArray before = readFile(log);
    QCOMPARE(before.count("\r\n\n"), 2);
    QVERIFY(before.startsWith("code$$code$"));
    QVERIFY(before.contains("\ntask1$$taskCompleted$"));

    // The third page's answers no longer fit: the press stays on its page,
    // and says so at every press.
    const QByteArray third(FileLimit, 'x');
    typeAnswer(questionnaire, QString::fromLatin1(third));
    QByteArray errors;
    for (int press = 1; press <= 2; ++press) {
        QVERIFY(xdotool({ "windowfocus", "--sync", questionnaire }));
        QVERIFY(xdotool({ "key", "Return" }));
        QTRY_COMPARE_WITH_TIMEOUT(messageBoxes(questionnaire).size(), 1, WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            (errors += program.readAllStandardError()).count("Error: Cannot write file : ")
                == press,
            WaitMs);
        QCOMPARE(errors.count("Error: Cannot write file : File too large\n"), press);
        acknowledgeBoxes(questionnaire);
        QCOMPARE(findWindows("Fragebogen").count(questionnaire), 1);
        QCOMPARE(readFile(log), before);
        QCOMPARE(readFile(answers), QByteArray("eins$zwei$$$\n"));
    }

    // Space returns; the next press lands, and "Fertig!" ends the session.
    const rlimit unlimited { RLIM_INFINITY, RLIM_INFINITY };
    QCOMPARE(::prlimit(pid_t(program.processId()), RLIMIT_FSIZE, &unlimited, nullptr), 0);
    QVERIFY(xdotool({ "windowfocus", "--sync", questionnaire }));
    pressReturnForNextPage(questionnaire);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(answers), "eins$zwei$" + third + "$$\n", WaitMs);
    answerAndGoOn(questionnaire, "vier");
    QTRY_VERIFY_WITH_TIMEOUT(findWindows("Fragebogen").isEmpty(), WaitMs);
    QVERIFY(program.state() == QProcess::Running);

    QCOMPARE(readFile(answers), "eins$zwei$" + third + "$vier$\n");
    const QByteArray after = readFile(log);
    QVERIFY(after.startsWith(before));
    QCOMPARE(after.count("\r\n\n"), 4);
    QVERIFY(after.mid(before.size()).startsWith("task2$$taskCompleted$"));
    QVERIFY(after.contains("\ntask3$$taskCompleted$"));
    QCOMPARE(program.readAllStandardError().count("Error: "), 0);
    program.terminate();
    QVERIFY(program.waitForFinished(WaitMs));
    // No temporary file stays behind; the lock does, as after a crash.
    const auto files = QDir(project).entryList({ "p07_*" }, QDir::Files | QDir::Hidden);
    QCOMPARE(files, (QStringList { "p07_LAB3.lock", "p07_LAB3_answers.txt", "p07_LAB3_log.txt" }));
}

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"

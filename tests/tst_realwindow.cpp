// Starts the real program in a real X server (Xvfb), chooses the example
// project in the real folder dialog and checks that the window and the
// questionnaire come up. A screenshot is left beside the test executable.
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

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

bool copyTree(const QString& from, const QString& to)
{
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& entry :
        source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + '/' + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target)
                          : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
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

private:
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

    // Xvfb picks a free display and writes its number to standard output.
    server.start("Xvfb", { "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp" });
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), WaitMs);
    display = ':' + QString::fromLatin1(server.readLine().trimmed());

    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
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

void TestRealWindow::opensTheExampleProject()
{
    QTemporaryDir work;
    const QString project = work.path() + "/photoalbum";
    QVERIFY(copyTree(QStringLiteral(ORVANTA_EXAMPLES) + "/photoalbum", project));

    startProgram(work.path());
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

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"

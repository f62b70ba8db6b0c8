// Opening a code view: construction (with the highlighting), side bar, line
// numbers, bands and the first paints, for generated C files of many lines
// and of long lines; for the long lines also a repaint and a small scroll
// while they are in view. Every case runs in a process of its own, so that
// its peak memory is its own.
//
//   bench_codeview                          the generated cases
//   bench_codeview CASE                     one of them, by its number
//   bench_codeview LINES FRAGMENTS SAME     one generated case
//   bench_codeview PROJECT-FOLDER           the project's largest source files,
//                                           opened through the main window
#include "codeview/codeview.h"
#include "codeview/highlighter.h"
#include "codeview/linewindows.h"
#include "mainwindow/mainwindow.h"
#include "model/featurecolorpairlist.h"
#include "model/stnode.h"
#include "tests/filehelpers.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int featureCount = 20;
constexpr int maxNesting = 6;

// A line of minified code: keywords, calls, quotations and block comments.
const char minified[]
    = "function f1(a,b){if(a<b)return g(\"x\",a);var s=/* n */QWidget(b);for(;;)h(s);}";

struct Case {
    const char* name;
    int lines;
    int fragments;
    bool sameStart; // every fragment starts on line 1: the layout's worst case
    int lineBytes = 0; // above 0: `lines` lines of this many bytes each
    // Repeated to make such a line; none: C with its line feeds made spaces.
    const char* piece = nullptr;
};

constexpr int mib = 1024 * 1024;

const Case cases[] = {
    { "1,000 lines, 100 fragments", 1000, 100, false },
    { "10,000 lines, 1,000 fragments", 10000, 1000, false },
    { "100,000 lines, 5,000 fragments", 100000, 5000, false },
    { "30,000 lines, 3,000 fragments", 30000, 3000, false },
    { "1,000 lines, 500 fragments on the same lines", 1000, 500, true },
    { "one line of 1 MiB of minified code", 1, 1, false, mib, minified },
    { "one line of 4 MiB of minified code", 1, 1, false, 4 * mib, minified },
    { "one line of 50 MiB of minified code", 1, 1, false, 50 * mib, minified },
    { "one line of 1 MiB of \"int \"", 1, 1, false, mib, "int " },
    { "one line of 8 MiB of C, its line feeds made spaces", 1, 1, false, 8 * mib },
    { "one line of 50 MiB of C, its line feeds made spaces", 1, 1, false, 50 * mib },
    { "200 lines of 10,000 characters of C", 200, 1, false, 10000 },
    { "200 lines of 12,000 characters of C", 200, 1, false, 12000 },
    { "800 lines of 10,000 characters of C (8 MB)", 800, 1, false, 10000 },
};

QByteArray oneLine(int bytes, const char* piece)
{
    QByteArray line;
    line.reserve(bytes);
    while (line.size() < bytes)
        line += piece;
    line.truncate(bytes);
    return line;
}

QByteArray cSource(int lines)
{
    static const char* const shapes[] = {
        "#ifdef FEATURE_%1",
        "static int counter_%1 = 0; /* shared state */",
        "int handle_%1(struct request* r, const char* name) {",
        "    if (r->flags & 0x%1) return process(r, \"name %1\");",
        "    // keep going with the next entry %1",
        "    for (int i = 0; i < %1; ++i) buffer[i] = lookup(i);",
        "}",
        "#endif",
    };
    QByteArray text;
    for (int k = 0; k < lines; ++k) {
        text += QByteArray(shapes[k % 8]).replace("%1", QByteArray::number(k));
        if (k + 1 < lines)
            text += '\n';
    }
    return text;
}

// C source as one line, as a tool that drops line feeds leaves it: many
// keywords, calls, quotations and comments, hence many colour changes.
QByteArray joinedC(int bytes)
{
    QByteArray line = cSource(bytes / 30 + 8).replace('\n', ' ');
    line.truncate(bytes);
    return line;
}

QByteArray sourceOf(const Case& c)
{
    if (c.lineBytes == 0)
        return cSource(c.lines);
    const QByteArray line = c.piece ? oneLine(c.lineBytes, c.piece) : joinedC(c.lineBytes);
    QByteArray text;
    text.reserve(qsizetype(c.lines) * (line.size() + 1));
    for (int k = 0; k < c.lines; ++k) {
        text += line;
        if (k + 1 < c.lines)
            text += '\n';
    }
    return text;
}

// Fragments nested up to six deep, spread over the file.
void nest(QList<Fragment>* out, FeatureVector* features, QRandomGenerator* random, int from, int to,
    int depth, int wanted)
{
    int line = from;
    while (line < to && out->size() < wanted) {
        line += random->bounded(0, 8);
        const int span = random->bounded(2, qMax(3, qMin(60, to - line)));
        if (line + span > to)
            break;
        Fragment fragment(&(*features)[random->bounded(featureCount)], span, line);
        if (random->bounded(5) == 0)
            fragment.text = QStringLiteral("A && !B || C");
        out->append(fragment);
        if (depth < maxNesting && span > 4 && random->bounded(3) > 0)
            nest(out, features, random, line + 1, line + span - 1, depth + 1, wanted);
        line += span + 1;
    }
}

QList<Fragment> fragmentsFor(const Case& c, FeatureVector* features)
{
    QList<Fragment> fragments;
    QRandomGenerator random(42);
    if (c.lineBytes > 0) {
        fragments.append(Fragment(&(*features)[0], 0, 1));
        return fragments;
    }
    if (c.sameStart) {
        for (int i = 0; i < c.fragments; ++i)
            fragments.append(Fragment(&(*features)[i % featureCount], c.fragments - i, 1));
        return fragments;
    }
    while (fragments.size() < c.fragments)
        nest(&fragments, features, &random, 1, c.lines, 1, c.fragments);
    return fragments;
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The median of `runs` timings of `step`, in milliseconds.
template<typename Step> double medianMs(int runs, Step step)
{
    QList<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        step(i);
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Notes when a widget has been painted.
struct PaintWatch : QObject {
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    // Runs the event loop until the widget has been painted; the paint
    // itself runs before the event loop returns.
    void waitForPaint()
    {
        painted = false;
        QElapsedTimer waited;
        waited.start();
        while (!painted && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    bool painted = false;
};

// Away from the lines' start, where all that lies to the left of the view
// decides where the text in view goes: a jump of the horizontal scroll bar
// to the lines' middle, pages down there, a jump to the lines' end and one of
// the vertical scroll bar to the first lines, each timed until painted.
void measureAwayFromTheStart(CodeView* view, PaintWatch& watch, const char* when)
{
    QWidget* viewport = view->codeSceneView->viewport();
    QScrollBar* across = view->codeSceneView->horizontalScrollBar();
    QScrollBar* down = view->codeSceneView->verticalScrollBar();
    const auto once = [&watch](auto step) {
        QElapsedTimer timer;
        timer.start();
        step();
        watch.waitForPaint();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    std::printf("  %s:\n", when);
    const double middle = once([&] { across->setValue(across->maximum() / 2); });
    std::printf(
        "  scroll    %8.1f ms sideways to the middle of the lines by the scroll bar\n", middle);
    const int page = viewport->height();
    const int pages = qMin(3, down->maximum() / page);
    if (pages > 0) {
        const double paged = medianMs(pages, [&](int) {
            down->setValue(down->value() + page);
            watch.waitForPaint();
        });
        std::printf("  scroll    %8.1f ms down by a page there (median of %d)\n", paged, pages);
    }
    const double end = once([&] { across->setValue(across->maximum()); });
    std::printf("  scroll    %8.1f ms sideways to the end of the lines by the scroll bar\n", end);
    if (down->maximum() > 0) {
        const double top = once([&] { down->setValue(0); });
        std::printf("  scroll    %8.1f ms up to the first lines there by the scroll bar\n", top);
    }
    across->setValue(0);
    down->setValue(0);
    watch.waitForPaint();
}

// A repaint of the code while the long lines are in view, small scrolls
// across and down them, pages down, and jumps away from the lines' start,
// each timed until it is painted (Qt paints at its next update request,
// which may wait a few milliseconds). The view finds its way along long
// lines while it is idle: the jumps are timed as soon as the file is open
// and again after a while.
void measureLongLinesInView(CodeView* view)
{
    constexpr int runs = 7;
    constexpr int idleMs = 4000;
    QWidget* viewport = view->codeSceneView->viewport();
    QScrollBar* across = view->codeSceneView->horizontalScrollBar();
    QScrollBar* down = view->codeSceneView->verticalScrollBar();
    PaintWatch watch(viewport);
    measureAwayFromTheStart(view, watch, "as soon as the file is open");

    const auto scrolled = [&watch](QScrollBar* bar, int by) {
        bar->setValue(bar->value() + by);
        watch.waitForPaint();
    };
    std::printf("  at the lines' start:\n");
    const double repaint = medianMs(runs, [viewport](int) { viewport->repaint(); });
    std::printf("  repaint   %8.1f ms (median of %d, whole code area)\n", repaint, runs);
    const double sideways
        = medianMs(runs, [&](int i) { scrolled(across, (i % 2 ? -1 : 1) * across->singleStep()); });
    std::printf("  scroll    %8.1f ms sideways by one step (median of %d)\n", sideways, runs);
    if (down->maximum() > 0) {
        // Three lines, as a turn of the mouse wheel; a page, the height of
        // the code area. (The shared scroll bar's own steps are the hidden
        // side bar's.)
        const int lineSpacing = QFontMetrics(view->textEdit->font()).lineSpacing();
        const double downwards
            = medianMs(runs, [&](int i) { scrolled(down, (i % 2 ? -1 : 1) * 3 * lineSpacing); });
        std::printf("  scroll    %8.1f ms down by three lines (median of %d)\n", downwards, runs);
        // Each page brings lines into view that have not been shown yet.
        const int page = viewport->height();
        const int pages = qMin(runs, down->maximum() / page);
        down->setValue(0);
        watch.waitForPaint();
        if (pages > 0) {
            const double paged = medianMs(pages, [&](int) { scrolled(down, page); });
            std::printf(
                "  scroll    %8.1f ms down by a page to lines not shown before (median of %d)\n",
                paged, pages);
        }
        down->setValue(0);
        watch.waitForPaint();
    }

    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < idleMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    measureAwayFromTheStart(view, watch, "after the view was idle for 4 s");

    // What the view does while idle, in slices, all at once.
    LineWindows windows(view->textItem()->document());
    QElapsedTimer timer;
    timer.start();
    windows.findAhead(0, QDeadlineTimer(QDeadlineTimer::Forever));
    std::printf("  the offsets along every long line, found at once: %.1f ms\n",
        double(timer.nsecsElapsed()) / 1e6);
}

int runCase(const Case& c, int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FeatureVector features;
    for (int i = 0; i < featureCount; ++i)
        features.append(Feature(QStringLiteral("F%1").arg(i)));
    FeatureColorPairList store(&features, featureCount);
    for (int i = 0; i < featureCount; i += 2)
        store.assignColor(&features[i], store.colorArray.at(i));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.c"));
    const QByteArray source = sourceOf(c);
    if (!testutils::writeFile(path, source))
        return 1;
    STNode node(nullptr, STNode::SourceFile);
    node.fragments() = fragmentsFor(c, &features);
    const long before = peakKilobytes();

    QTabWidget tabs;
    tabs.resize(1200, 900);
    tabs.show();
    QElapsedTimer timer;
    timer.start();
    auto* view = new CodeView(nullptr, &node, new QFile(path), 170);
    tabs.addTab(view, QStringLiteral("big.c"));
    tabs.setCurrentWidget(view);
    const qint64 constructed = timer.nsecsElapsed();
    view->buildSideBar();
    const qint64 sideBar = timer.nsecsElapsed();
    view->buildLineNumbers();
    const qint64 lineNumbers = timer.nsecsElapsed();
    view->buildBackgrounds();
    const qint64 backgrounds = timer.nsecsElapsed();
    QCoreApplication::processEvents();
    const QImage painted = tabs.grab().toImage();
    const qint64 total = timer.nsecsElapsed();

    const auto ms = [](qint64 ns) { return double(ns) / 1e6; };
    std::printf("%s (%d fragments made)\n", c.name, int(node.fragments().size()));
    if (c.lineBytes > 0) {
        const QTextBlock first = view->textItem()->document()->firstBlock();
        std::printf("  shown     %d of %d characters of the first line, %lld colour changes\n",
            first.length() - 1, c.lineBytes, qint64(first.layout()->formats().size()));
    }
    std::printf("  construct %8.1f ms\n", ms(constructed));
    std::printf("  side bar  %8.1f ms\n", ms(sideBar - constructed));
    std::printf("  numbers   %8.1f ms\n", ms(lineNumbers - sideBar));
    std::printf("  bands     %8.1f ms\n", ms(backgrounds - lineNumbers));
    std::printf("  paint     %8.1f ms (shown, then grabbed)\n", ms(total - backgrounds));
    if (c.lineBytes > 0)
        std::printf("  open      %8.1f ms in all; %.1f ms per MiB\n", ms(total),
            ms(total) * mib / c.lineBytes);
    else
        std::printf("  open      %8.1f ms in all; %.2f us per line\n", ms(total),
            double(total) / 1e3 / c.lines);
    if (c.lineBytes > 0)
        measureLongLinesInView(view);
    std::printf(
        "  peak memory %ld MB (%ld MB before opening)\n", peakKilobytes() / 1024, before / 1024);
    if (c.lineBytes > 0 && c.lines == 1) {
        // The highlighter alone on the whole line in a document that nothing
        // lays out, every match coloured: a yardstick for the open, in which
        // the highlighter reads the whole line but colours only its start.
        QTextDocument document;
        QTextCursor(&document).insertText(QString::fromLatin1(source));
        Highlighter highlighter(&document);
        timer.restart();
        highlighter.rehighlight();
        std::printf("  the whole line highlighted alone %.1f ms; %.1f ms per MiB\n",
            ms(timer.nsecsElapsed()), ms(timer.nsecsElapsed()) * mib / c.lineBytes);
    }
    std::fflush(stdout);
    return painted.isNull() ? 1 : 0;
}

} // namespace

QString benchFolder;
QString chooseBenchFolder(QWidget*)
{
    return benchFolder;
}

// The project's three largest source files, opened as a participant opens
// them: a double-click on the row, then the first paint.
int runProject(const QString& folder, int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchFolder = folder;
    chooseProjectFolder = chooseBenchFolder;
    MainWindow window;
    QList<STNode*> files;
    for (QTreeWidgetItemIterator it(
             window.ui->treeWidget_packageView, QTreeWidgetItemIterator::NoChildren);
         *it; ++it) {
        if (auto* node = dynamic_cast<STNode*>(*it); node && node->type() == STNode::SourceFile)
            files << node;
    }
    std::sort(files.begin(), files.end(),
        [](const STNode* a, const STNode* b) { return a->totalLines > b->totalLines; });
    std::printf("%s: %lld source files\n", qPrintable(folder), qint64(files.size()));
    for (STNode* node : files.mid(0, 3)) {
        QElapsedTimer timer;
        timer.start();
        window.openFile(node);
        QCoreApplication::processEvents();
        window.ui->tabWidget->grab();
        std::printf("  %s: %d lines, %d fragments: opened and painted in %.1f ms\n",
            qPrintable(node->text(0)), node->totalLines, int(node->fragments().size()),
            timer.nsecsElapsed() / 1e6);
    }
    std::printf("  peak memory %ld MB\n", peakKilobytes() / 1024);
    return 0;
}

int main(int argc, char** argv)
{
    bool caseNumber = false;
    if (argc == 2)
        QByteArray(argv[1]).toUInt(&caseNumber);
    if (argc == 2 && !caseNumber)
        return runProject(QString::fromLocal8Bit(argv[1]), argc, argv);
    if (argc == 4) {
        // One case given on the command line: lines, fragments, same start.
        const Case c { "given", atoi(argv[1]), atoi(argv[2]), atoi(argv[3]) != 0 };
        return runCase(c, 1, argv);
    }
    const int caseCount = int(std::size(cases));
    if (argc == 2) {
        const int only = atoi(argv[1]);
        return only >= 0 && only < caseCount ? runCase(cases[only], 1, argv) : 2;
    }
    for (const Case& c : cases) {
        const pid_t child = fork();
        if (child == 0)
            _exit(runCase(c, argc, argv));
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}

// Opening a code view: construction (with the highlighting), side bar, line
// numbers, bands and the first paints, for generated C files of many lines
// and of one long line. Every case runs in a process of its own, so that its
// peak memory is its own.
//
//   bench_codeview                          the generated cases
//   bench_codeview CASE                     one of them, by its number
//   bench_codeview LINES FRAGMENTS SAME     one generated case
//   bench_codeview PROJECT-FOLDER           the project's largest source files,
//                                           opened through the main window
#include "codeview/codeview.h"
#include "codeview/highlighter.h"
#include "mainwindow/mainwindow.h"
#include "model/featurecolorpairlist.h"
#include "model/stnode.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsTextItem>
#include <QImage>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidgetItemIterator>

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
    int lineBytes = 0; // above 0: one line of this many bytes
    const char* piece = nullptr; // repeated to make that line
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
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    const QByteArray source = c.lineBytes > 0 ? oneLine(c.lineBytes, c.piece) : cSource(c.lines);
    out.write(source);
    out.close();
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
    if (c.lineBytes > 0)
        std::printf("  shown     %d of %d characters of the line\n",
            view->textItem()->document()->firstBlock().length() - 1, c.lineBytes);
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
    std::printf(
        "  peak memory %ld MB (%ld MB before opening)\n", peakKilobytes() / 1024, before / 1024);
    if (c.lineBytes > 0) {
        // The highlighter alone, on a document that nothing lays out: the
        // rest of the open is Qt laying out and painting the line.
        QTextDocument document;
        QTextCursor(&document).insertText(QString::fromLatin1(source));
        Highlighter highlighter(&document);
        timer.restart();
        highlighter.rehighlight();
        std::printf("  highlighting alone %.1f ms; %.1f ms per MiB\n", ms(timer.nsecsElapsed()),
            ms(timer.nsecsElapsed()) * mib / c.lineBytes);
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

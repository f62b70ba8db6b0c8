// A study session on a large project, step by step, each step beside the floor
// measured in the same run: start-up of the real main window (constructed as
// main does), its first paint, page turns (the full colour refresh), project
// searches, and the peak memory after each stage.
//
//   bench_projectload [--runs N] [--scales 0.25,0.5,1] [--joined 1,4]
//                     [--startup-only] [--write folder] [project folder]
//
// Without a folder it writes the real-shaped synthetic profile at each scale
// (1/4, 1/2 and full size by default), joined with itself as often as
// --joined says (once by default), into a temporary folder and removes it
// afterwards, so that the figures show how each step grows with the project;
// the last column's figures are also given as multiples of the first's.
// --startup-only stops each run after the page turns.
// Every run is a process of its own, so that its peak memory is its own; times
// are the minimum over the runs, memory the maximum.
// --write puts the synthetic project of the last scale and the last --joined
// into the folder and stops, so that it can be measured again as it is. Under
// valgrind --tool=callgrind each timed step writes a dump of its own, named
// after its figure, so that instruction counts can be compared across sizes
// on a busy machine.
#include "bench/syntheticproject.h"
#include "mainwindow/mainwindow.h"
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/projectloader.h"
#include "model/smvtreewidget.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <functional>
#include <malloc.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(label)
#endif
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString benchFolder;
QString chooseBenchFolder(QWidget*)
{
    return benchFolder;
}

// Figures go to the parent process one per line: key, a space, the value.
FILE* report = nullptr;
void put(const char* key, double value)
{
    std::fprintf(report, "%s %.3f\n", key, value);
    std::fflush(report);
}

double memoryMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Starts a new peak for VmHWM.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

template<typename F> double timeMs(F&& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return msSince(timer);
}

// timeMs of a step; under callgrind the step's instructions go to a dump of
// their own, named `key` (without callgrind this adds nothing).
template<typename F> double step(const char* key, F&& work)
{
    CALLGRIND_ZERO_STATS;
    const double ms = timeMs(std::forward<F>(work));
    CALLGRIND_DUMP_STATS_AT(key);
    return ms;
}

// The source files that annotations.xml names, as start-up reads them.
void collectSources(const QDomElement& element, const QString& path, QStringList* out)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString name = child.attribute(QStringLiteral("name"));
        if (child.tagName() == QLatin1String("folder")) {
            collectSources(child, path + '/' + name, out);
        } else if (child.tagName() == QLatin1String("file")
            && (name.endsWith(QLatin1String(".java")) || name.endsWith(QLatin1String(".c"))
                || name.endsWith(QLatin1String(".h")))) {
            out->append(path + '/' + name);
        }
    }
}

struct Floor {
    double parseMs = 0;
    double readMs = 0;
    qint64 bytes = 0;
    int files = 0;
};

Floor measureFloor(const QString& folder)
{
    Floor floor;
    QStringList sources;
    floor.parseMs = timeMs([&] {
        QFile file(folder + "/annotations.xml");
        file.open(QIODevice::ReadOnly);
        QDomDocument document;
        document.setContent(file.readAll());
        collectSources(document.documentElement(), folder, &sources);
    });
    floor.files = int(sources.size());
    floor.readMs = timeMs([&] {
        floor.bytes = 0;
        for (const QString& path : std::as_const(sources)) {
            QFile source(path);
            if (source.open(QIODevice::ReadOnly))
                floor.bytes += source.readAll().size();
        }
    });
    return floor;
}

bool startupOnly = false;

int measure(const QString& folder, int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Warm the page cache, so that the floor and start-up read alike.
    measureFloor(folder);
    Floor floor = measureFloor(folder);
    put("floor.parse", floor.parseMs);
    put("floor.read", floor.readMs);
    put("floor", floor.parseMs + floor.readMs);
    put("project.files", floor.files);
    put("project.sourceMB", floor.bytes / 1e6);
    put("project.annotationsMB", QFileInfo(folder + "/annotations.xml").size() / 1e6);

    benchFolder = folder;
    chooseProjectFolder = chooseBenchFolder;
    // What the floor's document freed goes back, so that start-up's own
    // memory shows.
    malloc_trim(0);
    const double baseline = memoryMiB("VmRSS:");
    resetPeak();
    std::unique_ptr<MainWindow> window;
    put("startup", step("startup", [&] { window = std::make_unique<MainWindow>(); }));
    put("startup.peakMB", memoryMiB("VmHWM:"));
    QTreeWidget* tree = window->ui->treeWidget_packageView;
    int rows = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++rows;
    put("project.rows", rows);
    put("project.features", window->featureTree->features()->size());
    // The window as the participant first sees it: painted, the project tree's
    // visible rows with their bars.
    put("firstPaint", step("firstPaint", [&] {
        QCoreApplication::processEvents();
        tree->viewport()->grab();
    }));
    put("painted.peakMB", memoryMiB("VmHWM:"));
    put("baselineMB", baseline);

    // Page turns: the first press of the next button, then more.
    put("pageTurn.first", step("pageTurn.first", [&] { window->updateAllColors(); }));
    double worst = 0;
    for (int i = 0; i < 5; ++i)
        worst = std::max(worst, step("pageTurn.later", [&] { window->updateAllColors(); }));
    put("pageTurn.later", worst);
    if (startupOnly)
        return 0;

    // Project searches as the participant starts them.
    window->ui->radioButton_project->setChecked(true);
    const auto search = [&](const char* key, const QString& text, bool wholeWords) {
        window->ui->checkBox_wholeWords->setChecked(wholeWords);
        window->ui->lineEdit_find->setText(text);
        double best = 1e300;
        for (int i = 0; i < 2; ++i)
            best = std::min(best, timeMs([&] { window->search(); }));
        put(key, best);
        put((QByteArray(key) + ".rows").constData(), window->ui->listWidget_results->count());
    };
    search("search.wholeWords", SyntheticProject::commonIdentifier(), true);
    search("search.plain", SyntheticProject::commonIdentifier(), false);
    search("search.regex", QStringLiteral("read_\\w+\\("), false);
    put("searched.peakMB", memoryMiB("VmHWM:"));

    // A participant who opens every folder and scrolls through all rows.
    put("expandAll", timeMs([&] {
        tree->expandAll();
        window->ui->treeWidget_packageView->updateTexture();
        QScrollBar* bar = tree->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep())) {
            bar->setValue(value);
            tree->viewport()->grab();
        }
    }));
    put("expandAll.pageTurn", timeMs([&] { window->updateAllColors(); }));
    put("expandAll.peakMB", memoryMiB("VmHWM:"));
    std::fflush(stdout);
    return 0;
}

// The reading steps alone, on trees of their own: how long each takes and
// how much memory the project tree holds after them.
int measureLoader(const QString& folder, int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    measureFloor(folder);
    QListWidget palette;
    QFile modelFile(folder + "/model.m");
    FeatureTreeWidget featureTree(nullptr, &modelFile, &palette, nullptr, nullptr);
    featureTree.buildFeatureVector();
    FeatureColorPairList store(featureTree.features(), featureTree.features()->size());
    SMVTreeWidget packageTree;
    SMVTreeWidget featureView;
    ProjectLoader loader(&packageTree, &featureView, featureTree.features());
    // What the floor's document freed goes back, so that the tree's own
    // memory shows.
    malloc_trim(0);
    const double before = memoryMiB("VmRSS:");
    resetPeak();
    put("loader.annotations",
        step("loader.annotations", [&] { loader.loadAnnotations(folder + "/annotations.xml"); }));
    put("loader.lengths", step("loader.lengths", [&] { loader.computeFileLengths(folder); }));
    put("loader.textures", step("loader.textures", [&] { loader.buildTextures(nullptr); }));
    put("loader.treeMB", memoryMiB("VmRSS:") - before);
    put("loader.peakMB", memoryMiB("VmHWM:") - before);
    put("project.annotationsMB", QFileInfo(folder + "/annotations.xml").size() / 1e6);
    return 0;
}

// annotations.xml files of about `megabytes` that try to make the reader
// hold far more than the file: many tiny rows, fragments at the bottom of a
// deep chain of folders, and a deep comb whose every level branches, with a
// distinct feature per fragment.
bool writeHostile(const QString& folder, const QByteArray& shape, int megabytes)
{
    const qint64 wanted = qint64(megabytes) << 20;
    QByteArray model = "Root:";
    QByteArray xml = "<project name=\"p\">";
    const int depth = 250;
    const auto fragment = [](int i) {
        return "<fragment startline=\"1\" endline=\"9\"><feature>F" + QByteArray::number(i)
            + "</feature></fragment>";
    };
    if (shape == "rows") {
        for (int i = 0; xml.size() < wanted; ++i)
            xml += "<file name=\"" + QByteArray::number(i) + ".c\"/>";
        model += "F0;";
    } else {
        for (int level = 0; level < depth; ++level) {
            xml += "<folder name=\"d\">";
            if (shape == "comb")
                xml += "<file name=\"x.c\" length=\"9\">" + fragment(level) + "</file>";
        }
        xml += "<file name=\"bottom.c\" length=\"9\">";
        int features = 0;
        while (xml.size() < wanted)
            xml += fragment(features++);
        xml += "</file>";
        for (int level = 0; level < depth; ++level)
            xml += "</folder>";
        for (int i = 0; i < std::max(features, depth); ++i)
            model += (i ? "|F" : "F") + QByteArray::number(i);
        model += ";";
    }
    xml += "</project>";
    return SyntheticProject::writeFile(folder + "/annotations.xml", xml)
        && SyntheticProject::writeFile(folder + "/model.m", model);
}

// Runs one measurement in a child process and collects its figures.
QMap<QByteArray, double> runChild(
    const QString& folder, int argc, char** argv, bool loaderOnly = false)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        report = fdopen(fds[1], "w");
        _exit(loaderOnly ? measureLoader(folder, argc, argv) : measure(folder, argc, argv));
    }
    ::close(fds[1]);
    QFile in;
    in.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    QMap<QByteArray, double> figures;
    for (const QByteArray& line : in.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(parts.at(0), parts.at(1).toDouble());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return figures;
}

// Minimum of the times, maximum of the memory figures and counts.
void merge(QMap<QByteArray, double>* into, const QMap<QByteArray, double>& run)
{
    for (auto it = run.begin(); it != run.end(); ++it) {
        const bool larger = it.key().endsWith("MB") || it.key().startsWith("project.")
            || it.key().endsWith(".rows");
        if (!into->contains(it.key()))
            into->insert(it.key(), it.value());
        else if (larger)
            (*into)[it.key()] = std::max(into->value(it.key()), it.value());
        else
            (*into)[it.key()] = std::min(into->value(it.key()), it.value());
    }
}

void printTable(const QStringList& labels, const QList<QMap<QByteArray, double>>& columns)
{
    const auto row = [&](const char* label,
                         const std::function<QString(const QMap<QByteArray, double>&)>& cell) {
        std::printf("%-44s", label);
        for (const auto& figures : columns)
            std::printf(" %22s", qPrintable(cell(figures)));
        std::printf("\n");
    };
    const auto value = [](const char* key, const char* format) {
        return [key, format](const QMap<QByteArray, double>& f) {
            return QString::asprintf(format, f.value(key));
        };
    };
    const auto beside = [](const char* key, const char* floorKey) {
        return [key, floorKey](const QMap<QByteArray, double>& f) {
            return QString::asprintf(
                "%.0f ms = %.2f x", f.value(key), f.value(key) / f.value(floorKey));
        };
    };
    std::printf("%-44s", "");
    for (const QString& label : labels)
        std::printf(" %22s", qPrintable(label));
    std::printf("\n");
    row("source files", value("project.files", "%.0f"));
    row("project-tree rows", value("project.rows", "%.0f"));
    row("features", value("project.features", "%.0f"));
    row("sources (MB)", value("project.sourceMB", "%.1f"));
    row("annotations.xml (MB)", value("project.annotationsMB", "%.2f"));
    row("floor: parse annotations.xml (DOM)", value("floor.parse", "%.0f ms"));
    row("floor: read every source file", value("floor.read", "%.0f ms"));
    row("floor: both (start-up goal: <= 2 x)", value("floor", "%.0f ms"));
    row("start-up (MainWindow constructor)", beside("startup", "floor"));
    row("  reading annotations.xml", value("loader.annotations", "%.0f ms"));
    row("  counting the lines of every source file", value("loader.lengths", "%.0f ms"));
    row("  aggregating counts, leaving bars to be made", value("loader.textures", "%.0f ms"));
    row("  project tree held after them (MB)", value("loader.treeMB", "%.1f"));
    row("  the same per MB of annotations.xml", [](const QMap<QByteArray, double>& f) {
        return QString::asprintf(
            "%.1f", f.value("loader.treeMB") / f.value("project.annotationsMB"));
    });
    row("  peak while reading, per MB of annotations.xml", [](const QMap<QByteArray, double>& f) {
        return QString::asprintf(
            "%.1f", f.value("loader.peakMB") / f.value("project.annotationsMB"));
    });
    row("first paint of the window", value("firstPaint", "%.0f ms"));
    row("start-up and first paint", [](const QMap<QByteArray, double>& f) {
        const double both = f.value("startup") + f.value("firstPaint");
        return QString::asprintf("%.0f ms = %.2f x", both, both / f.value("floor"));
    });
    row("peak memory after start-up (MB)", value("startup.peakMB", "%.0f"));
    row("peak memory after the first paint (MB)", value("painted.peakMB", "%.0f"));
    row("first page turn (goal < 100 ms)", value("pageTurn.first", "%.1f ms"));
    row("later page turns, worst (goal < 100 ms)", value("pageTurn.later", "%.1f ms"));
    row("search, whole words (goal <= 3 x read)", beside("search.wholeWords", "floor.read"));
    row("search, plain word (goal <= 2 x read)", beside("search.plain", "floor.read"));
    row("search, regular expression (<= 2 x read)", beside("search.regex", "floor.read"));
    row("  result rows: whole words / plain / regex", [](const QMap<QByteArray, double>& f) {
        return QString::asprintf("%.0f / %.0f / %.0f", f.value("search.wholeWords.rows"),
            f.value("search.plain.rows"), f.value("search.regex.rows"));
    });
    row("peak memory after the searches (MB)", value("searched.peakMB", "%.0f"));
    row("every folder opened, every row scrolled past", value("expandAll", "%.0f ms"));
    row("  page turn then", value("expandAll.pageTurn", "%.1f ms"));
    row("  peak memory then (MB)", value("expandAll.peakMB", "%.0f"));
}

// How the last column's figures compare with the first's: a step that grows
// linearly with the project grows as its size does.
void printGrowth(const QStringList& labels, const QList<QMap<QByteArray, double>>& columns)
{
    const QMap<QByteArray, double>& first = columns.first();
    const QMap<QByteArray, double>& last = columns.last();
    std::printf("\n%s over %s:\n", qPrintable(labels.last()), qPrintable(labels.first()));
    const auto ratio
        = [&](const char* label, const std::function<double(const QMap<QByteArray, double>&)>& of) {
              const double before = of(first);
              if (before > 0)
                  std::printf("  %-42s %6.2f x\n", label, of(last) / before);
          };
    const auto key = [](const char* name) {
        return [name](const QMap<QByteArray, double>& f) { return f.value(name); };
    };
    ratio("source files", key("project.files"));
    ratio("project-tree rows", key("project.rows"));
    ratio("features", key("project.features"));
    ratio("floor: read every source file", key("floor.read"));
    ratio("floor: both", key("floor"));
    ratio("start-up", key("startup"));
    ratio("  reading annotations.xml", key("loader.annotations"));
    ratio("  counting the lines of every source file", key("loader.lengths"));
    ratio("  aggregating counts", key("loader.textures"));
    ratio("first paint", key("firstPaint"));
    ratio("start-up and first paint", [](const QMap<QByteArray, double>& f) {
        return f.value("startup") + f.value("firstPaint");
    });
    ratio("first page turn", key("pageTurn.first"));
    ratio("later page turns, worst", key("pageTurn.later"));
    ratio("peak memory after the first paint", key("painted.peakMB"));
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    QList<double> scales { 0.25, 0.5, 1.0 };
    QList<int> joined { 1 };
    QString folder;
    QString writeTo;
    int hostileMegabytes = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, atoi(argv[++i]));
        } else if (arg == "--scales" && i + 1 < argc) {
            scales.clear();
            for (const QByteArray& s : QByteArray(argv[++i]).split(','))
                scales << s.toDouble();
        } else if (arg == "--joined" && i + 1 < argc) {
            joined.clear();
            for (const QByteArray& n : QByteArray(argv[++i]).split(','))
                joined << std::max(1, n.toInt());
        } else if (arg == "--startup-only") {
            startupOnly = true;
        } else if (arg == "--write" && i + 1 < argc) {
            writeTo = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--hostile" && i + 1 < argc) {
            hostileMegabytes = std::max(1, atoi(argv[++i]));
        } else if (!arg.startsWith('-')) {
            folder = QString::fromLocal8Bit(arg);
        } else {
            std::fprintf(stderr,
                "usage: %s [--runs N] [--scales 0.25,0.5,1] [--joined 1,4] [--startup-only] "
                "[--write folder] [project folder]\n",
                argv[0]);
            return 2;
        }
    }

    if (!writeTo.isEmpty()) {
        if (!QDir().mkpath(writeTo)
            || !SyntheticProject::write(
                writeTo, SyntheticProject::Profile::realShaped(scales.last(), joined.last()))) {
            std::fprintf(stderr, "cannot write the synthetic project\n");
            return 1;
        }
        return 0;
    }

    if (hostileMegabytes > 0) {
        std::printf(
            "reading annotations.xml of %d MB that try to exhaust memory:\n", hostileMegabytes);
        for (const char* shape : { "rows", "chain", "comb" }) {
            QTemporaryDir dir;
            if (!dir.isValid() || !writeHostile(dir.path(), shape, hostileMegabytes)) {
                std::fprintf(stderr, "cannot write the %s project\n", shape);
                return 1;
            }
            const QMap<QByteArray, double> f = runChild(dir.path(), argc, argv, true);
            std::printf("  %-6s %7.1f MB file: %6.0f ms, tree %7.1f MB = %5.1f x, peak %7.1f MB = "
                        "%5.1f x\n",
                shape, f.value("project.annotationsMB"), f.value("loader.annotations"),
                f.value("loader.treeMB"),
                f.value("loader.treeMB") / f.value("project.annotationsMB"),
                f.value("loader.peakMB"),
                f.value("loader.peakMB") / f.value("project.annotationsMB"));
        }
        return 0;
    }

    QStringList labels;
    QList<QMap<QByteArray, double>> columns;
    const auto measureFolder = [&](const QString& path, const QString& label) {
        QMap<QByteArray, double> figures;
        for (int r = 0; r < runs; ++r) {
            merge(&figures, runChild(path, argc, argv));
            merge(&figures, runChild(path, argc, argv, true));
        }
        labels << label;
        columns << figures;
    };
    if (!folder.isEmpty()) {
        measureFolder(folder, QFileInfo(folder).fileName());
    } else {
        for (double scale : std::as_const(scales)) {
            for (int copies : std::as_const(joined)) {
                QTemporaryDir dir;
                if (!dir.isValid()
                    || !SyntheticProject::write(
                        dir.path(), SyntheticProject::Profile::realShaped(scale, copies))) {
                    std::fprintf(stderr, "cannot write the synthetic project\n");
                    return 1;
                }
                measureFolder(dir.path(),
                    copies == 1 ? QStringLiteral("scale %1").arg(scale)
                                : QStringLiteral("scale %1 x %2").arg(scale).arg(copies));
            }
        }
    }
    std::printf("times: best of %d runs; memory: highest of them\n", runs);
    printTable(labels, columns);
    if (columns.size() > 1)
        printGrowth(labels, columns);
    return 0;
}

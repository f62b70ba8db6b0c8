// Figures for the finder: the project search beside the floor of reading the
// same files, and the current-file search in a 100,000-line file as the
// number of matches grows.
//
//   bench_finder [project folder]
//
// Without a folder the project is the real-shaped synthetic profile (about
// 9,400 files, 230 MB), written to a temporary folder and removed afterwards.
#include "bench/syntheticproject.h"
#include "codeview/codeview.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/textsearch.h"
#include "model/stnode.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Each generated current-file document has this many lines. `largeDocument` divides it by the
// wanted match count to space the matching lines.
constexpr int documentLines = 100000;
constexpr int runs = 3;

// Returns the shortest of `times` timings of `work`, in milliseconds. `best` starts at 1e300 so
// that the first run always replaces it, and with `times` at zero or below 1e300 comes back.
double bestOf(const std::function<void()>& work, int times = runs)
{
    double best = 1e300;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The paths are sorted so that the floor and every search go through the same files in the same
// order on each run.
QStringList sourcePaths(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, { "*.java", "*.c", "*.h" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    return paths;
}

// The floor is the time to read every file whole and nothing more. `bytes` is reset inside the
// timed step so that it holds one run's total, not the sum over the runs. The floor is returned so
// that the window searches can be given as multiples of it.
double projectSearch(const QStringList& paths)
{
    qint64 bytes = 0;
    const double floorMs = bestOf([&] {
        bytes = 0;
        for (const QString& path : paths) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll().size();
        }
    });
    std::printf(
        "project: %lld files, %.1f MB\n", static_cast<long long>(paths.size()), bytes / 1e6);
    std::printf("  floor (read the bytes)          %8.1f ms\n", floorMs);

    // `times` defaults to `runs`. The costly nested pattern sets it to 1 so that it is timed only
    // once.
    struct Case {
        const char* label;
        QString text;
        bool wholeWords;
        int times = runs;
    };
    const Case cases[] = {
        { "plain word \"return\"", "return", false },
        { "plain word, whole words", "buffer", true },
        { "regex \"read_\\w+\\(\"", "read_\\w+\\(", false },
        { "regex \"0x[0-9a-f]{8}\" (no match)", "0x[0-9a-f]{8}", false },
        { "regex \"lock.*flags\"", "lock.*flags", false },
        { "costly \"(\\w+\\s?)+;\"", "(\\w+\\s?)+;", false, 1 },
    };
    for (const Case& c : cases) {
        const TextSearch::ProjectSearch pattern(c.text, c.wholeWords, false);
        long long matches = 0;
        int rows = 0;
        // `countInFiles` sets this to false when it did not get through every file, and the report
        // line then says the search stopped at the time budget.
        bool complete = true;
        const double ms = bestOf(
            [&] {
                matches = 0;
                rows = 0;
                const QList<int> counts = TextSearch::countInFiles(pattern, paths, &complete);
                // `counts` holds one count per file. A file with at least one match adds one row,
                // as `n > 0` converts to 1.
                for (int n : counts) {
                    matches += n;
                    rows += n > 0;
                }
            },
            c.times);
        std::printf("  %-32s %8.1f ms  %5.2f x floor  (%d rows, %lld matches)%s\n", c.label, ms,
            ms / floorMs, rows, matches, complete ? "" : " stopped at the time budget");
    }
    return floorMs;
}

QString largeDocument(int matches)
{
    QString text;
    text.reserve(documentLines * 40);
    const int every = documentLines / matches;
    for (int line = 0; line < documentLines; ++line) {
        if (line % every == every / 2)
            text += QStringLiteral("        result += needleValue(offset);\n");
        else
            text += QStringLiteral("        result += item.length() % 7;\n");
    }
    return text;
}

void currentFileSearch()
{
    const QFont font("Courier", 9, QFont::Thin, false);
    std::printf("current file: %d lines\n", documentLines);
    for (int matches : { 500, 1000, 2000, 4000 }) {
        QGraphicsScene scene;
        auto* textItem = new QGraphicsTextItem;
        textItem->document()->setDefaultFont(font);
        textItem->document()->setPlainText(largeDocument(matches));
        // A code scene also holds the bands and their white under-rectangles.
        for (int i = 0; i < 1000; ++i)
            scene.addRect(QRectF(0, i * 100, 800, 60));
        scene.addItem(textItem);
        // Asking for the document size lays the text out before the timing starts, so the timed
        // search does not pay for the first layout.
        textItem->document()->documentLayout()->documentSize();

        int found = 0;
        // The marks are deleted after each run, so every run starts from a scene holding only the
        // text and the rectangles.
        const double ms = bestOf([&] {
            const QList<QGraphicsRectItem*> marks = TextSearch::markMatches(
                &scene, textItem, font, "needle", QTextDocument::FindFlags());
            found = marks.size();
            qDeleteAll(marks);
        });
        std::printf("  %5d matches                  %8.1f ms  (%.1f us per match)\n", found, ms,
            ms * 1000 / found);
    }
}

// The same search as the finder runs it: in a code view's scene, under its
// bands, with its font.
void currentFileInCodeView(const QString& folder)
{
    constexpr int matches = 2000;
    const QString path = folder + QStringLiteral("/Large.java");
    if (!SyntheticProject::writeFile(path, largeDocument(matches).toLatin1()))
        return;

    // The node is made with type 0, then set as a source file before the view is built from it.
    STNode node(nullptr, 0);
    node.setType(STNode::SourceFile);
    QElapsedTimer timer;
    timer.start();
    CodeView view(nullptr, &node, new QFile(path), 170);
    view.buildSideBar();
    view.buildLineNumbers();
    view.buildBackgrounds();
    // This build time covers the construction and all three builds, not the search.
    const double buildMs = timer.nsecsElapsed() / 1e6;

    int found = 0;
    const double ms = bestOf([&] {
        const QList<QGraphicsRectItem*> marks = TextSearch::markMatches(view.codeScene,
            view.textItem(), view.textEdit->font(), "needle", QTextDocument::FindFlags());
        found = marks.size();
        qDeleteAll(marks);
    });
    std::printf("  code view: %5d matches          %8.1f ms  (building the view: %.0f ms)\n", found,
        ms, buildMs);
}

// Once `chooseBenchProject` is assigned to `chooseProjectFolder`, the window's folder chooser
// returns this path.
QString benchProject;
QString chooseBenchProject(QWidget*)
{
    return benchProject;
}

// The whole press of "Find" with the scope "all project files", in the window.
void projectSearchInWindow(const QString& folder, double floorMs)
{
    benchProject = folder;
    chooseProjectFolder = chooseBenchProject;
    QElapsedTimer timer;
    timer.start();
    MainWindow window;
    const double startMs = timer.nsecsElapsed() / 1e6;
    // The scope is chosen by the radio button's object name, as a participant would pick "all
    // project files".
    window.findChild<QRadioButton*>("radioButton_project")->setChecked(true);
    auto* results = window.findChild<QListWidget*>("listWidget_results");
    std::printf("window (start-up on the project: %.0f ms)\n", startMs);
    for (const char* text : { "return", "read_\\w+\\(" }) {
        window.findChild<QLineEdit*>("lineEdit_find")->setText(text);
        // `results->count()` is read after the last of the runs, so it shows that run's rows.
        const double ms = bestOf([&] { window.search(); });
        std::printf("  search() for %-18s %8.1f ms  %5.2f x floor  (%d rows)\n", text, ms,
            ms / floorMs, results->count());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A project folder given on the command line is searched as it is;
    // otherwise the real-shaped synthetic profile is written and removed after.
    const QTemporaryDir dir;
    // An empty folder means the synthetic project could not be written.
    const QString folder = SyntheticProject::benchProject(argc, argv, dir);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "cannot write the synthetic project\n");
        return 1;
    }
    const double floorMs = projectSearch(sourcePaths(folder));
    projectSearchInWindow(folder, floorMs);
    currentFileSearch();
    // `Large.java` goes into the temporary folder when it exists, otherwise into the system's
    // temporary folder.
    currentFileInCodeView(dir.isValid() ? dir.path() : QDir::tempPath());
    return 0;
}

// Figures for the finder: the project search over a 5,000-file project beside
// the floor of reading the same files, and the current-file search in a
// 100,000-line file as the number of matches grows.
#include "bench/syntheticproject.h"
#include "mainwindow/textsearch.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int projectFiles = 5000;
constexpr int documentLines = 100000;
constexpr int runs = 3;

double bestOf(const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

QStringList sourcePaths(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, { "*.java" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    return paths;
}

void projectSearch(const QStringList& paths)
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

    struct Case {
        const char* label;
        QString text;
        bool wholeWords;
    };
    const Case cases[] = {
        { "plain word \"return\"", "return", false },
        { "plain word, whole words", "counter", true },
        { "regex \"get\\w+\\(\"", "get\\w+\\(", false },
        { "regex \"item.*length\"", "item.*length", false },
        { "costly \"(\\w+\\s?)+;\"", "(\\w+\\s?)+;", false },
    };
    for (const Case& c : cases) {
        const QRegularExpression pattern = TextSearch::projectPattern(c.text, c.wholeWords, false);
        long long matches = 0;
        int rows = 0;
        const double ms = bestOf([&] {
            matches = 0;
            rows = 0;
            const QDeadlineTimer deadline(TextSearch::projectSearchBudgetMs);
            for (const QString& path : paths) {
                const int n
                    = TextSearch::countMatches(pattern, TextSearch::framedFileText(path), deadline);
                matches += n;
                rows += n > 0;
            }
        });
        std::printf("  %-32s %8.1f ms  %5.2f x floor  (%d rows, %lld matches)\n", c.label, ms,
            ms / floorMs, rows, matches);
    }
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
        textItem->document()->documentLayout()->documentSize();

        int found = 0;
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !SyntheticProject::write(dir.path(), projectFiles)) {
        std::fprintf(stderr, "cannot write the synthetic project\n");
        return 1;
    }
    projectSearch(sourcePaths(dir.path()));
    currentFileSearch();
    return 0;
}

// Times the full colour refresh (MainWindow::updateAllColors) that runs on
// every press of the questionnaire's next button, with one code tab open,
// beside the bars repainted feature by feature, before and after every
// folder of the project tree has been opened (every bar made).
//
//   bench_colors [project folder]
//
// Without a folder it writes the real-shaped synthetic profile (about 9,400
// files, 1,600 features) and removes it afterwards.
#include "bench/syntheticproject.h"
#include "codeview/codeview.h"
#include "mainwindow/mainwindow.h"
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/palettecolor.h"
#include "model/projectloader.h"
#include "model/smvtreewidget.h"
#include "model/stnode.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int rounds = 9;

QString benchFolder;
QString chooseBenchFolder(QWidget*)
{
    return benchFolder;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

template<typename F> double timeMs(F&& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e6;
}

int rowCount(QTreeWidget* tree)
{
    int rows = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++rows;
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QTemporaryDir dir;
    benchFolder = SyntheticProject::benchProject(argc, argv, dir);
    if (benchFolder.isEmpty()) {
        std::fprintf(stderr, "could not write the synthetic project\n");
        return 1;
    }
    chooseProjectFolder = chooseBenchFolder;

    QElapsedTimer startUp;
    startUp.start();
    MainWindow window;
    const double startUpMs = startUp.nsecsElapsed() / 1e6;

    // Every other feature holds a palette colour (the palette has 100);
    // `offset` shifts which colour each of them holds, as loading another
    // saved assignment would.
    FeatureColorPairList* store = window.colorPairs;
    FeatureVector& features = *store->features;
    const int colors = int(store->colorArray.size());
    const auto recolor = [&](int offset) {
        for (Feature& feature : features)
            store->resetColor(&feature);
        for (PaletteColor* color : std::as_const(store->colorArray))
            color->setFree(true);
        for (int j = 0; j < colors && 2 * j < features.size(); ++j)
            store->assignColor(&features[2 * j], store->colorArray.at((j + offset) % colors));
    };
    recolor(0);

    // One code tab: the first file of the first folder.
    QTreeWidget* tree = window.ui->treeWidget_packageView;
    QTreeWidgetItem* fileRow = nullptr;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NoChildren); *it; ++it) {
        fileRow = *it;
        break;
    }
    if (fileRow)
        window.openFile(fileRow);
    app.processEvents();

    std::printf("project: %d features, %d project-tree rows, %d code tab(s); start-up %.0f ms\n",
        int(features.size()), rowCount(tree), window.ui->tabWidget->count(), startUpMs);

    const auto measure = [&](const char* when) {
        std::printf("%s\n", when);
        window.updateAllColors();
        QVector<double> unchanged;
        for (int round = 0; round < rounds; ++round)
            unchanged << timeMs([&] { window.updateAllColors(); });

        // One feature changes between refreshes: it loses its colour, then
        // gets it back.
        QVector<double> oneChanged;
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                store->resetColor(&features[0]);
            } else {
                store->colorArray.at(0)->setFree(true);
                store->assignColor(&features[0], store->colorArray.at(0));
            }
            oneChanged << timeMs([&] { window.updateAllColors(); });
        }

        // Every colour changes, as after loading a saved assignment.
        QVector<double> allChanged;
        for (int round = 0; round < rounds; ++round) {
            recolor(round + 1);
            allChanged << timeMs([&] { window.updateAllColors(); });
        }

        // The bars alone, feature by feature as ProjectLoader::paintFeatureTexture
        // does it, for comparison.
        QVector<double> literalBars;
        for (int round = 0; round < 3; ++round) {
            literalBars << timeMs([&] {
                for (Feature& feature : features)
                    window.loader->paintFeatureTexture(&feature);
            });
        }

        const auto report = [](const char* what, const QVector<double>& times) {
            std::printf("  updateAllColors, %s: median %.1f ms, worst %.1f ms over %d rounds\n",
                what, median(times), *std::max_element(times.begin(), times.end()),
                int(times.size()));
        };
        report("no colour changed since the last refresh (a page turn)", unchanged);
        report("one feature's colour changed", oneChanged);
        report("every colour changed (a loaded assignment)", allChanged);
        std::printf("  the bars alone repainted feature by feature (paintFeatureTexture for each "
                    "feature): median %.1f ms over 3 rounds\n",
            median(literalBars));
    };
    measure("the window as start-up leaves it");
    tree->expandAll();
    window.ui->treeWidget_packageView->updateTexture();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        (*it)->data(0, Qt::BackgroundRole);
    measure("every folder opened and every row's bar made");
    std::printf("goal: every page turn under 100 ms\n");
    return 0;
}

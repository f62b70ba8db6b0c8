// Times the full colour refresh (MainWindow::updateAllColors) that runs on
// every press of the questionnaire's next button, on a synthetic project of
// 5,000 files and 300 features with one code tab open, beside the same
// refresh with the bars repainted feature by feature.
#include "ui_mainwindow.h"
#include "codeview/codeview.h"
#include "mainwindow/mainwindow.h"
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/palettecolor.h"
#include "model/projectloader.h"
#include "model/smvtreewidget.h"
#include "model/stnode.h"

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

constexpr int fileCount = 5000;
constexpr int featureCount = 300;
constexpr int filesPerFolder = 50;
constexpr int fragmentsPerFile = 4;
constexpr int linesPerFile = 120;
constexpr int rounds = 9;

QString benchFolder;
QString chooseBenchFolder(QWidget*)
{
    return benchFolder;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size();
}

// Every file carries a few features; the features of a folder's files differ,
// so folder bars hold hundreds of runs and the project bar all 300.
bool writeProject(const QString& folder)
{
    QStringList features;
    for (int f = 0; f < featureCount; ++f)
        features << QStringLiteral("Feature%1").arg(f);
    if (!writeFile(folder + "/model.m", ("Root:" + features.join('|') + ";\n").toLatin1()))
        return false;

    QByteArray source;
    for (int line = 0; line < linesPerFile; ++line)
        source += "    int value" + QByteArray::number(line) + " = compute("
            + QByteArray::number(line) + ");\n";

    QString xml;
    QTextStream out(&xml);
    out << "<project name=\"Synthetic\">\n";
    for (int i = 0; i < fileCount; ++i) {
        const QString folderName = QStringLiteral("pkg%1").arg(i / filesPerFolder);
        if (i % filesPerFolder == 0) {
            if (i > 0)
                out << "  </folder>\n";
            out << "  <folder name=\"" << folderName << "\">\n";
            if (!QDir(folder).mkpath(folderName))
                return false;
        }
        const QString fileName = QStringLiteral("Class%1.java").arg(i);
        if (!writeFile(folder + '/' + folderName + '/' + fileName, source))
            return false;
        out << "    <file name=\"" << fileName << "\" length=\"" << linesPerFile << "\">\n";
        for (int k = 0; k < fragmentsPerFile; ++k) {
            const int start = 5 + k * 25;
            const QString feature = features.at((i * 7 + k * 53) % featureCount);
            out << "      <fragment startline=\"" << start << "\" endline=\"" << start + 10
                << "\"><feature>" << feature << "</feature></fragment>\n";
        }
        out << "    </file>\n";
    }
    out << "  </folder>\n</project>\n";
    out.flush();
    return writeFile(folder + "/annotations.xml", xml.toUtf8())
        && writeFile(folder + "/questions.txt", "Task|1~COLORED;");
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

    QTemporaryDir dir;
    if (!dir.isValid() || !writeProject(dir.path())) {
        std::fprintf(stderr, "could not write the synthetic project\n");
        return 1;
    }
    benchFolder = dir.path();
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
    const int colours = int(store->colorArray.size());
    const auto recolour = [&](int offset) {
        for (Feature& feature : features)
            store->resetColor(&feature);
        for (PaletteColor* color : std::as_const(store->colorArray))
            color->setFree(true);
        for (int j = 0; j < colours && 2 * j < features.size(); ++j)
            store->assignColor(&features[2 * j], store->colorArray.at((j + offset) % colours));
    };
    recolour(0);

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

    std::printf("synthetic project: %d files, %d features, %d project-tree rows, %d code tab(s); "
                "start-up %.0f ms\n",
        fileCount, int(features.size()), rowCount(tree), window.ui->tabWidget->count(), startUpMs);

    window.updateAllColors();
    QVector<double> unchanged;
    for (int round = 0; round < rounds; ++round)
        unchanged << timeMs([&] { window.updateAllColors(); });

    // One feature changes between refreshes: it loses its colour, then gets
    // it back.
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
        recolour(round + 1);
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
        std::printf("updateAllColors, %s: median %.1f ms, best %.1f ms over %d rounds\n", what,
            median(times), *std::min_element(times.begin(), times.end()), int(times.size()));
    };
    report("no colour changed since the last refresh (a page turn)", unchanged);
    report("one feature's colour changed", oneChanged);
    report("every colour changed (a loaded assignment)", allChanged);
    std::printf("goal: under 100 ms\n");
    std::printf("the bars alone repainted feature by feature (ProjectLoader::paintFeatureTexture "
                "for each feature): median %.1f ms over 3 rounds\n",
        median(literalBars));
    return 0;
}

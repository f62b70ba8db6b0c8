// Loads a generated project the way start-up does and prints how long each
// step takes, beside the floor: parsing the same annotations and reading
// every source file's bytes.
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/projectloader.h"
#include "model/smvtreewidget.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

namespace {

struct Settings {
    int files = 5000;
    int features = 300;
    int fragments = 20;
    int depth = 4;
};

constexpr int filesPerFolder = 25;
constexpr int baseFileLines = 200;
constexpr int expressionShare = 3; // of 10 feature entries

struct Project {
    QStringList sourceFiles;
    qint64 sourceBytes = 0;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

QByteArray featureName(int i)
{
    return "Feature_" + QByteArray::number(i);
}

Project generate(const QString& folder, const Settings& s)
{
    std::mt19937 random(42);
    Project project;

    // model.m: the features below a few groups.
    const int groups = std::max(1, int(std::sqrt(double(s.features))));
    QByteArray model = "Root:";
    for (int g = 0; g < groups; ++g)
        model += QByteArray(g ? "|" : "") + "Group" + QByteArray::number(g);
    model += ";\n";
    for (int g = 0; g < groups; ++g) {
        QByteArray children;
        for (int f = g; f < s.features; f += groups)
            children += QByteArray(children.isEmpty() ? "" : "|") + featureName(f);
        if (!children.isEmpty())
            model += "Group" + QByteArray::number(g) + ":" + children + ";\n";
    }
    writeFile(folder + "/model.m", model);

    // Folders nested `depth` deep, the files spread over the deepest ones.
    const int leafFolders = std::max(1, s.files / filesPerFolder);
    const int branch
        = std::max(2, int(std::ceil(std::pow(double(leafFolders), 1.0 / std::max(1, s.depth)))));
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project name=\"Bench\">\n";
    int nextFile = 0;
    int nextLeaf = 0;
    std::function<void(const QString&, int)> folderBody = [&](const QString& path, int level) {
        if (level == s.depth || nextLeaf >= leafFolders - 1) {
            const int count = (nextLeaf == leafFolders - 1)
                ? s.files - nextFile
                : std::min(filesPerFolder, s.files - nextFile);
            ++nextLeaf;
            for (int k = 0; k < count; ++k, ++nextFile) {
                const QString name = QStringLiteral("File%1.java").arg(nextFile);
                const int lines = baseFileLines + nextFile % 100;
                QByteArray text;
                for (int l = 1; l <= lines; ++l)
                    text += "    int value" + QByteArray::number(l) + " = compute("
                        + QByteArray::number(l) + ");\n";
                writeFile(folder + path + "/" + name, text);
                project.sourceFiles << folder + path + "/" + name;
                project.sourceBytes += text.size();

                xml += "<file name=\"" + name.toUtf8() + "\" length=\"" + QByteArray::number(lines)
                    + "\">\n";
                const int step = std::max(1, lines / std::max(1, s.fragments));
                for (int f = 0; f < s.fragments; ++f) {
                    const int start = 1 + f * step;
                    const int end = start + 2 + int(random() % 6);
                    xml += "  <fragment startline=\"" + QByteArray::number(start) + "\" endline=\""
                        + QByteArray::number(end) + "\"><feature>";
                    const int a = int(random() % s.features);
                    if (int(random() % 10) < expressionShare) {
                        const int b = int(random() % s.features);
                        const int c = int(random() % s.features);
                        xml += featureName(a) + " &amp;&amp; (" + featureName(b) + " || !"
                            + featureName(c) + ")";
                    } else {
                        xml += featureName(a);
                    }
                    xml += "</feature></fragment>\n";
                }
                xml += "</file>\n";
            }
            return;
        }
        for (int b = 0; b < branch && nextLeaf < leafFolders; ++b) {
            const QString name = QStringLiteral("dir%1_%2").arg(level).arg(b);
            xml += "<folder name=\"" + name.toUtf8() + "\">\n";
            folderBody(path + "/" + name, level + 1);
            xml += "</folder>\n";
        }
    };
    folderBody(QString(), 0);
    xml += "</project>\n";
    writeFile(folder + "/annotations.xml", xml);
    return project;
}

double floorParseMs = 0;

qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

double floorMs(const QString& folder, const Project& project)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(folder + "/annotations.xml");
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    QDomDocument document;
    document.setContent(file.readAll());
    floorParseMs = timer.nsecsElapsed() / 1e6;
    qint64 bytes = 0;
    for (const QString& path : project.sourceFiles) {
        QFile source(path);
        source.open(QIODevice::ReadOnly);
        bytes += source.readAll().size();
    }
    if (bytes != project.sourceBytes)
        qFatal("read %lld of %lld bytes", bytes, project.sourceBytes);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption filesOption("files", "Source files.", "n", "5000");
    const QCommandLineOption featuresOption("features", "Features.", "n", "300");
    const QCommandLineOption fragmentsOption("fragments", "Fragments per file.", "n", "20");
    const QCommandLineOption depthOption("depth", "Folder nesting depth.", "n", "4");
    parser.addOptions({ filesOption, featuresOption, fragmentsOption, depthOption });
    parser.process(app);
    Settings s;
    s.files = parser.value(filesOption).toInt();
    s.features = parser.value(featuresOption).toInt();
    s.fragments = parser.value(fragmentsOption).toInt();
    s.depth = parser.value(depthOption).toInt();

    QTemporaryDir dir;
    const QString folder = dir.path();
    const Project project = generate(folder, s);
    std::printf(
        "project: %d files, %d features, %d fragments per file, depth %d; %.1f MB of source, "
        "annotations.xml %.1f MB\n",
        s.files, s.features, s.fragments, s.depth, project.sourceBytes / 1e6,
        QFileInfo(folder + "/annotations.xml").size() / 1e6);

    const double floor = floorMs(folder, project);

    QElapsedTimer timer;
    QListWidget palette;
    timer.start();
    QFile modelFile(folder + "/model.m");
    FeatureTreeWidget featureTree(nullptr, &modelFile, &palette, nullptr, nullptr);
    featureTree.buildFeatureVector();
    const double modelMs = timer.nsecsElapsed() / 1e6;
    FeatureColorPairList store(featureTree.features(), featureTree.features()->size());

    SMVTreeWidget packageTree;
    SMVTreeWidget featureView;
    ProjectLoader loader(&packageTree, &featureView, featureTree.features());

    timer.restart();
    loader.loadAnnotations(folder + "/annotations.xml");
    const double annotationsMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    loader.computeFileLengths(folder);
    const double lengthsMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    loader.buildTextures(nullptr);
    const double texturesMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    loader.aggregateCounts();
    const double aggregateMs = timer.nsecsElapsed() / 1e6;

    const double load = annotationsMs + lengthsMs + texturesMs;
    std::printf("read model.m          %9.1f ms (%lld features)\n", modelMs,
        qint64(featureTree.features()->size()));
    std::printf("loadAnnotations       %9.1f ms\n", annotationsMs);
    std::printf("computeFileLengths    %9.1f ms\n", lengthsMs);
    std::printf("buildTextures         %9.1f ms\n", texturesMs);
    std::printf("  (aggregateCounts alone, repeated: %.1f ms)\n", aggregateMs);
    std::printf("whole load            %9.1f ms\n", load + modelMs);
    std::printf("floor (parse + read)  %9.1f ms\n", floor);
    std::printf("  of which parsing    %9.1f ms\n", floorParseMs);
    std::printf("load / floor          %9.2f\n", (load + modelMs) / floor);
    std::printf("peak memory           %9.1f MB\n", peakMemoryKiB() / 1024.0);
    return 0;
}

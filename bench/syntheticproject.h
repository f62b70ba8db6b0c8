#pragma once

#include "tests/filehelpers.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

// Writes a synthetic study project into a folder: "model.m", "annotations.xml",
// "questions.txt" and the C sources. The shape follows the product lines that
// studies use when they want to be realistic: about 9,400 source files of some
// 800 lines on average in folders up to 9 deep, 1,600 features and 14,000
// fragments, some of them feature expressions. `scale` shrinks files, folders,
// features and fragments alike, so that the benchmarks can show that every step
// grows linearly with the project; `copies` joins the project with itself, so
// that a larger one keeps exactly the shape of the real one.
namespace SyntheticProject {

using testutils::writeFile;

struct Profile {
    int files = 9400;
    int features = 1600;
    int fragments = 14000;
    // Folders per level below the project, from the first level down.
    QList<int> foldersPerLevel { 12, 60, 150, 150, 100, 60, 35, 20, 9 };
    int filesAtTop = 10; // beside the folders, directly under the project row
    int minLines = 40;
    int maxLines = 1620;
    int expressionPercent = 30; // fragments whose feature text is an expression
    // The project joined this many times with itself: each copy has every
    // folder, file, feature and fragment of the first, under names of its own.
    int copies = 1;

    static Profile realShaped(double scale = 1.0, int copies = 1)
    {
        Profile p;
        const auto scaled = [scale](int n) { return std::max(1, int(std::lround(n * scale))); };
        p.files = scaled(p.files);
        p.features = scaled(p.features);
        p.fragments = scaled(p.fragments);
        p.filesAtTop = scaled(p.filesAtTop);
        for (int& n : p.foldersPerLevel)
            n = scaled(n);
        p.copies = std::max(1, copies);
        return p;
    }
};

struct Written {
    QStringList sources; // absolute paths, in the order of annotations.xml
    qint64 sourceBytes = 0;
    qint64 sourceLines = 0;
    int folders = 0;
    qint64 annotationBytes = 0;
};

// A word that occurs in many files, for the project search.
inline const char* commonIdentifier()
{
    return "buffer";
}

inline QByteArray featureName(int i)
{
    return "CONFIG_SUBSYSTEM_" + QByteArray::number(i);
}

// C lines of 28 bytes on average.
inline QByteArray sourceText(int lines, std::mt19937& random)
{
    static const char* const shapes[] = {
        "",
        "{",
        "}",
        "\tint i, count = 0;",
        "\tbuffer[i] = value & mask;",
        "\tif (result < 0 || result > limit)",
        "\t\treturn result;",
        "#ifdef CONFIG_SUBSYSTEM_FEATURE",
        "#endif /* CONFIG_SUBSYSTEM */",
        "/* fill the buffer before the device reads it */",
        "static int compute_offset(struct context *ctx, int offset)",
        "\tresult = read_buffer(ctx, offset, sizeof(header));",
        "\tfor (i = 0; i < count; i++)",
        "\t\ttotal += table[i] * scale + bias;",
        "\tstruct device *dev = ctx->dev;",
        "\tspin_lock_irqsave(&dev->lock, flags);",
        "\tspin_unlock_irqrestore(&dev->lock, flags);",
        "\tmemset(&state, 0, sizeof(state));",
        "\treturn 0;",
        "\t/* the caller holds the lock of the device */",
    };
    constexpr int shapeCount = int(std::size(shapes));
    QByteArray text;
    text.reserve(lines * 30);
    for (int l = 0; l < lines; ++l) {
        text += shapes[random() % shapeCount];
        text += '\n';
    }
    return text;
}

inline bool write(const QString& folder, const Profile& profile, Written* written = nullptr)
{
    std::mt19937 random(20240613);
    Written result;
    QDir dir(folder);

    // model.m: the features below groups of about forty, the groups of
    // every copy under the root.
    const int copies = std::max(1, profile.copies);
    const int groups = std::max(1, profile.features / 40);
    QByteArray model = "Root:";
    for (int g = 0; g < groups * copies; ++g)
        model += QByteArray(g ? "|" : "") + "Group" + QByteArray::number(g);
    model += ";\n";
    for (int c = 0; c < copies; ++c) {
        for (int g = 0; g < groups; ++g) {
            QByteArray children;
            for (int f = g; f < profile.features; f += groups) {
                children += QByteArray(children.isEmpty() ? "" : "|")
                    + featureName(f + c * profile.features);
            }
            model += "Group" + QByteArray::number(g + c * groups) + ":" + children + ";\n";
        }
    }
    if (!writeFile(dir.filePath("model.m"), model))
        return false;
    if (!writeFile(dir.filePath("questions.txt"), "Task one|1~COLORED;Task two|1~COLORED;"))
        return false;

    // Folders level by level, each under a random folder of the level above.
    struct Folder {
        QByteArray name;
        int parent; // -1: the project
        QList<int> folders;
        QList<int> files;
    };
    QList<Folder> folders;
    QList<int> previousLevel { -1 };
    QList<int> topFiles;
    for (int level = 0; level < profile.foldersPerLevel.size(); ++level) {
        QList<int> thisLevel;
        for (int k = 0; k < profile.foldersPerLevel.at(level); ++k) {
            const int parent = previousLevel.at(int(random() % previousLevel.size()));
            Folder f;
            f.name = "dir" + QByteArray::number(level) + "_" + QByteArray::number(k);
            f.parent = parent;
            folders.append(f);
            if (parent >= 0)
                folders[parent].folders.append(folders.size() - 1);
            thisLevel.append(folders.size() - 1);
        }
        previousLevel = thisLevel;
    }
    QList<int> topFolders;
    for (int i = 0; i < folders.size(); ++i) {
        if (folders.at(i).parent < 0)
            topFolders.append(i);
    }

    // The files: a few under the project, the rest in random folders.
    struct Fragment {
        int start;
        int end;
        int feature;
        int other = -1; // the second feature of an expression
        bool conjunction = false;
    };
    struct File {
        QByteArray name;
        int lines;
        QList<Fragment> fragments;
    };
    QList<File> files(profile.files);
    for (int i = 0; i < profile.files; ++i) {
        files[i].name = "file" + QByteArray::number(i) + (i % 5 == 0 ? ".h" : ".c");
        files[i].lines
            = profile.minLines + int(random() % (profile.maxLines - profile.minLines + 1));
        if (i < profile.filesAtTop || folders.isEmpty())
            topFiles.append(i);
        else
            folders[int(random() % folders.size())].files.append(i);
    }

    // Fragments on random files, nested at times, a third of them expressions.
    for (int k = 0; k < profile.fragments; ++k) {
        File& file = files[int(random() % files.size())];
        Fragment fragment;
        fragment.start = 1 + int(random() % std::max(1, file.lines - 20));
        fragment.end = std::min(file.lines, fragment.start + 2 + int(random() % 40));
        fragment.feature = int(random() % profile.features);
        if (int(random() % 100) < profile.expressionPercent) {
            fragment.other = int(random() % profile.features);
            fragment.conjunction = random() % 2;
        }
        file.fragments.append(fragment);
    }

    // Each copy names its folders, its files and its features apart; the
    // first keeps the names a single project has.
    int copy = 0;
    const auto copyName = [&copy](const QByteArray& name) {
        return copy == 0 ? name : "c" + QByteArray::number(copy) + "_" + name;
    };
    const auto copyFeature
        = [&copy, &profile](int f) { return featureName(f + copy * profile.features); };

    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project name=\"Synthetic\">\n";
    const auto writeSource = [&](const QString& path, int index) {
        const File& file = files.at(index);
        const QByteArray text = sourceText(file.lines, random);
        if (!writeFile(dir.filePath(path.mid(1)), text))
            return false;
        result.sources << dir.filePath(path.mid(1));
        result.sourceBytes += text.size();
        result.sourceLines += file.lines;
        xml += "<file name=\"" + copyName(file.name) + "\" length=\""
            + QByteArray::number(file.lines) + "\">\n";
        for (const Fragment& fragment : file.fragments) {
            QByteArray expression = copyFeature(fragment.feature);
            if (fragment.other >= 0) {
                expression += fragment.conjunction ? " &amp;&amp; !" + copyFeature(fragment.other)
                                                   : " || " + copyFeature(fragment.other);
            }
            xml += "<fragment startline=\"" + QByteArray::number(fragment.start) + "\" endline=\""
                + QByteArray::number(fragment.end) + "\"><feature>" + expression
                + "</feature></fragment>\n";
        }
        xml += "</file>\n";
        return true;
    };
    std::function<bool(int, const QString&)> writeFolder = [&](int index, const QString& above) {
        const Folder& f = folders.at(index);
        const QString path = above + '/' + copyName(f.name);
        if (!dir.mkpath(path.mid(1)))
            return false;
        xml += "<folder name=\"" + copyName(f.name) + "\">\n";
        for (int child : f.folders) {
            if (!writeFolder(child, path))
                return false;
        }
        for (int file : f.files) {
            if (!writeSource(path + '/' + copyName(files.at(file).name), file))
                return false;
        }
        xml += "</folder>\n";
        return true;
    };
    for (copy = 0; copy < copies; ++copy) {
        for (int index : std::as_const(topFolders)) {
            if (!writeFolder(index, QString()))
                return false;
        }
        for (int file : std::as_const(topFiles)) {
            if (!writeSource('/' + copyName(files.at(file).name), file))
                return false;
        }
    }
    xml += "</project>\n";
    if (!writeFile(dir.filePath("annotations.xml"), xml))
        return false;

    result.folders = int(folders.size()) * copies;
    result.annotationBytes = xml.size();
    if (written)
        *written = result;
    return true;
}

// The project a benchmark measures: the folder named on its command line,
// or else the real-shaped profile written into `dir`. Empty when that
// cannot be written.
inline QString benchProject(int argc, char** argv, const QTemporaryDir& dir)
{
    if (argc > 1)
        return QString::fromLocal8Bit(argv[1]);
    if (!dir.isValid() || !write(dir.path(), Profile::realShaped()))
        return QString();
    return dir.path();
}

} // namespace SyntheticProject

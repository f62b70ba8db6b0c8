#pragma once

#include "model/feature.h"

#include <QList>
#include <QString>

#include <memory>

class BarRuns;
class FeatureIndex;
class MainWindow;
class QTreeWidget;
class QTreeWidgetItem;

// Reads "annotations.xml" into the project tree and paints the feature bars.
class ProjectLoader {
public:
    // The document being read: a stream over "annotations.xml" that refuses
    // what the project's readers refuse (projectloader.cpp).
    class Reader;

    ProjectLoader(QTreeWidget* packageTree, QTreeWidget* featureViewTree, FeatureVector* features);
    ~ProjectLoader();

    ProjectLoader(const ProjectLoader&) = delete;
    ProjectLoader& operator=(const ProjectLoader&) = delete;

    // What a feature entry needs of the element it stands in.
    struct Owner {
        int type = 0; // the node type of the owner's row
        // Of a fragment: its lines, the length of its file, the file row,
        // and its own row once an entry has to stay in the tree.
        QString startLine;
        QString endLine;
        QString fileLength;
        QTreeWidgetItem* fileRow = nullptr;
        QTreeWidgetItem* fragmentRow = nullptr;
    };

    bool loadAnnotations(const QString& path);
    // Each reads the element the reader has just started, to its end.
    void readProject(Reader& element, QTreeWidgetItem* parent);
    void readFolder(Reader& element, QTreeWidgetItem* parent);
    void readFile(Reader& element, QTreeWidgetItem* parent);
    void readFragment(Reader& element, Owner* fragment);
    void readFeature(Owner& owner, Reader& element, QTreeWidgetItem* parent);
    QList<Feature*> featuresInExpression(const QString& expression);
    Feature* featureByName(const QString& name);
    void pruneTree(QTreeWidgetItem* root);
    int countFileLines(const QString& path);
    void computeFileLengths(const QString& projectFolder);
    void aggregateCounts();
    void buildTextures(MainWindow* mainWindow);
    void paintFeatureTexture(Feature* feature);
    // paintFeatureTexture for every feature, in one pass over the rows.
    // Returns whether any row changed.
    bool paintAllFeatureTextures();

    // The path of a row below the project row: "/" and the name of every row
    // from below the project row down to this one.
    static QString sourcePath(const QTreeWidgetItem* row);
    // True when a path made by sourcePath() would lead out of the project
    // folder (a ".." step or an absolute name); such a file counts as missing.
    static bool leadsOutsideProject(const QString& path);

    // annotations.xml of a large product line takes two megabytes. The rows
    // read from a file can take some 30 times its size (many tiny rows, deep
    // nesting), so larger files are refused rather than read.
    static constexpr qint64 maxAnnotationBytes = 16 * 1024 * 1024;

    // How many rows keep their bars made at once (buildTextures).
    int keptBars;

    QTreeWidget* packageTree = nullptr; // not owned
    QTreeWidget* featureViewTree = nullptr; // not owned
    FeatureVector* features = nullptr; // not owned

private:
    // A project or folder row and everything inside it.
    void readContainer(Reader& element, QTreeWidgetItem* parent, int type);
    BarRuns* barRuns();

    const FeatureIndex& featureIndex();

    std::unique_ptr<FeatureIndex> index; // lookups by name, built on first use
    std::shared_ptr<BarRuns> runs; // made by buildTextures, shared with the rows
    int strayFeatureEntries = 0; // reported once the document has been read
    bool fileGotFragments = false; // the file being read has its uncovered lines to count
};

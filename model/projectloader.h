#pragma once

#include "model/feature.h"

#include <QList>
#include <QString>

#include <memory>

class MainWindow;
class QDomElement;
class QTreeWidget;
class QTreeWidgetItem;

// Reads "annotations.xml" into the project tree and paints the feature bars.
class ProjectLoader {
public:
    ProjectLoader(QTreeWidget* packageTree, QTreeWidget* featureViewTree, FeatureVector* features);
    ~ProjectLoader();

    ProjectLoader(const ProjectLoader&) = delete;
    ProjectLoader& operator=(const ProjectLoader&) = delete;

    bool loadAnnotations(const QString& path);
    void readProject(const QDomElement& element, QTreeWidgetItem* parent);
    void readFolder(const QDomElement& element, QTreeWidgetItem* parent);
    void readFile(const QDomElement& element, QTreeWidgetItem* parent);
    void readFragment(const QDomElement& element, QTreeWidgetItem* parent);
    void readFeature(const QDomElement& owner, const QDomElement& element, QTreeWidgetItem* parent);
    QList<Feature*> featuresInExpression(const QString& expression);
    Feature* featureByName(const QString& name);
    void pruneTree(QTreeWidgetItem* root);
    int countFileLines(const QString& path);
    void computeFileLengths(const QString& projectFolder);
    void aggregateCounts();
    void buildTextures(MainWindow* mainWindow);
    void paintFeatureTexture(Feature* feature);

    // The path of a row below the project row: "/" and the name of every row
    // from below the project row down to this one.
    static QString sourcePath(const QTreeWidgetItem* row);
    // True when a path made by sourcePath() would lead out of the project
    // folder (a ".." step or an absolute name); such a file counts as missing.
    static bool leadsOutsideProject(const QString& path);

    QTreeWidget* packageTree = nullptr; // not owned
    QTreeWidget* featureViewTree = nullptr; // not owned
    FeatureVector* features = nullptr; // not owned

private:
    // A project or folder row and everything inside it.
    void readContainer(const QDomElement& element, QTreeWidgetItem* parent, int type);

    class FeatureIndex;
    const FeatureIndex& featureIndex();

    std::unique_ptr<FeatureIndex> index; // lookups by name, built on first use
};

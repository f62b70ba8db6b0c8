#pragma once

#include "model/feature.h"

#include <QList>
#include <QString>

class MainWindow;
class QDomElement;
class QTreeWidget;
class QTreeWidgetItem;

// Reads "annotations.xml" into the project tree and paints the feature bars.
class ProjectLoader {
public:
    ProjectLoader(QTreeWidget* packageTree, QTreeWidget* featureViewTree, FeatureVector* features);
    ~ProjectLoader();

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

    QTreeWidget* packageTree = nullptr; // not owned
    QTreeWidget* featureViewTree = nullptr; // not owned
    FeatureVector* features = nullptr; // not owned
};

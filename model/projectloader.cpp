// Placeholder bodies until the annotations reader is built.
#include "model/projectloader.h"

#include <QDomElement>

ProjectLoader::ProjectLoader(
    QTreeWidget* packageTree, QTreeWidget* featureViewTree, FeatureVector* features)
    : packageTree(packageTree)
    , featureViewTree(featureViewTree)
    , features(features)
{
}

ProjectLoader::~ProjectLoader() = default;

bool ProjectLoader::loadAnnotations(const QString&) { return false; }
void ProjectLoader::readProject(const QDomElement&, QTreeWidgetItem*) { }
void ProjectLoader::readFolder(const QDomElement&, QTreeWidgetItem*) { }
void ProjectLoader::readFile(const QDomElement&, QTreeWidgetItem*) { }
void ProjectLoader::readFragment(const QDomElement&, QTreeWidgetItem*) { }
void ProjectLoader::readFeature(const QDomElement&, const QDomElement&, QTreeWidgetItem*) { }
QList<Feature*> ProjectLoader::featuresInExpression(const QString&) { return {}; }
Feature* ProjectLoader::featureByName(const QString& name)
{
    return findFeatureByName(features, name);
}
void ProjectLoader::pruneTree(QTreeWidgetItem*) { }
int ProjectLoader::countFileLines(const QString&) { return 0; }
void ProjectLoader::computeFileLengths(const QString&) { }
void ProjectLoader::aggregateCounts() { }
void ProjectLoader::buildTextures(MainWindow*) { }
void ProjectLoader::paintFeatureTexture(Feature*) { }

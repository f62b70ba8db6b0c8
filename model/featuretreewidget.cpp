// Placeholder bodies until the feature-model tree is built.
#include "model/featuretreewidget.h"

FeatureTreeWidget::FeatureTreeWidget(QWidget* parent, QFile*, QListWidget* palette,
    FeatureColorPairList* colorPairs, MainWindow* mainWindow)
    : QTreeWidget(parent)
    , palette(palette)
    , colorPairs(colorPairs)
    , mainWindow(mainWindow)
{
}

FeatureTreeWidget::~FeatureTreeWidget() = default;

void FeatureTreeWidget::buildFeatureVector() { }
void FeatureTreeWidget::deselectAll() { }
#ifndef COLORLESS_BUILD
void FeatureTreeWidget::setQuestionFlags(QList<bool>* flags) { colorFlags = flags; }
#endif
Feature* FeatureTreeWidget::featureByName(const QString& name)
{
    return findFeatureByName(&featureVector, name);
}
QTreeWidgetItem* FeatureTreeWidget::findItemByName(const QString&) { return nullptr; }
QList<QTreeWidgetItem*> FeatureTreeWidget::itemsWithColor(
    const QColor&, QTreeWidgetItem*, QList<QTreeWidgetItem*>* items)
{
    return items ? *items : QList<QTreeWidgetItem*>();
}
void FeatureTreeWidget::fillPalette() { }
void FeatureTreeWidget::updateCheckboxes(QTreeWidgetItem*) { }
void FeatureTreeWidget::dragMoveEvent(QDragMoveEvent*) { }

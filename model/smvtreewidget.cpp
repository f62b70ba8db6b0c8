// Placeholder bodies until the project tree widget is built.
#include "model/smvtreewidget.h"

#include "model/featurecolorpairlist.h"

SMVTreeWidget::SMVTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
    , colorPairs(new FeatureColorPairList)
    , ownsColorPairs(true)
{
}

SMVTreeWidget::~SMVTreeWidget()
{
    if (ownsColorPairs)
        delete colorPairs;
}

void SMVTreeWidget::setColorPairList(FeatureColorPairList* pairs)
{
    if (ownsColorPairs)
        delete colorPairs;
    ownsColorPairs = false;
    colorPairs = pairs;
}

void SMVTreeWidget::paintRowTextures(int, int) { }
void SMVTreeWidget::updateTexture() { }
void SMVTreeWidget::openFile(QTreeWidgetItem*, int) { }
void SMVTreeWidget::hoverEnter(QModelIndex) { }
void SMVTreeWidget::resizeRowHeight(QModelIndex) { }
void SMVTreeWidget::leaveEvent(QEvent* event) { QTreeWidget::leaveEvent(event); }
void SMVTreeWidget::resizeEvent(QResizeEvent* event) { QTreeWidget::resizeEvent(event); }
void SMVTreeWidget::dropEvent(QDropEvent*) { }

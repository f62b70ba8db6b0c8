/*
 * Draws a coloured band in the code scene behind one fragment's lines, and assigns a colour
 * dropped on it to that fragment's feature. The constructor places the rectangle and then paints
 * it through setAlpha, which recolours the brush and pen together.
 */
#include "codeview/backgroundfracture.h"

#include "model/feature.h"
#include "model/featuretreewidget.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QPen>

BackgroundFracture::BackgroundFracture(FeatureTreeWidget* featureTree, const QColor& color,
    Feature* feature, int x, int y, int rx, int ry, int w, int h, QGraphicsScene* scene)
    : featurePtr(feature)
{
    // A zero-width pen keeps the bounding rectangle equal to the band.
    setPen(QPen(Qt::black, 0));
    setRect(rx, ry, w, h);
    setPos(x, y);
    if (scene)
        scene->addItem(this);
    bandColor = color;
    this->featureTree = featureTree;
    // This must come after bandColor is set, because setAlpha does nothing while the colour is
    // still invalid.
    setAlpha(255);
    if (featureTree)
        setAcceptDrops(true);
}

BackgroundFracture::~BackgroundFracture() = default;

void BackgroundFracture::setAlpha(int alpha)
{
    // Without a feature or a valid colour, the band keeps the black zero-width pen and no brush.
    if (!featurePtr || !bandColor.isValid())
        return;
    bandColor.setAlpha(alpha);
    setBrush(QBrush(bandColor));
    setPen(QPen(bandColor, 0));
}

void BackgroundFracture::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    if (featurePtr && featureTree)
        featureTree->assignSelectedColorToFeature(featurePtr->name());
    // The drag source must not treat the colour as moved away.
    event->ignore();
}

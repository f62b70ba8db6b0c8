#include "codeview/sidebarfracture.h"

#include "codeview/backgroundfracture.h"
#include "codeview/markerindex.h"
#include "model/feature.h"
#include "model/palettecolor.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPen>
#include <QRegularExpression>
#include <QVector>

namespace {

constexpr qreal columnGap = 2.0;

QString operatorLabel(const QString& text)
{
    static const QRegularExpression comparison(QStringLiteral("[<>]"));
    QString label;
    if (text.contains(QLatin1Char('!')))
        label += QLatin1Char('!');
    if (text.contains(QLatin1Char('&')))
        label += QLatin1Char('&');
    if (text.contains(comparison))
        label += QLatin1Char('>');
    if (text.contains(QLatin1Char('|')))
        label += QLatin1Char('|');
    return label;
}

} // namespace

SideBarFracture::SideBarFracture(Feature* feature, int x, int y, int rx, int ry, int w, int h,
    QGraphicsScene* scene, int level, const QString& text)
    : text(text)
    , featurePtr(feature)
{
    // A zero-width pen keeps the bounding rectangle equal to the marker.
    setPen(QPen(Qt::black, 0));
    setRect(rx, ry, w, h);
    setPos(x, y);
    if (scene) {
        scene->addItem(this);
        index = MarkerIndex::of(scene);
        index->addMarker(this);
    }
    setFlag(ItemSendsGeometryChanges);
    setZValue(level);
    updateColor();
    resolveOverlap();
    if (featurePtr && !text.isEmpty())
        makeOperatorLabel();
}

SideBarFracture::~SideBarFracture()
{
    if (index)
        index->removeMarker(this);
}

QVariant SideBarFracture::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionHasChanged && index)
        index->markerMoved(this);
    return QGraphicsRectItem::itemChange(change, value);
}

void SideBarFracture::makeOperatorLabel()
{
    const QString label = operatorLabel(text);
    if (label.isEmpty())
        return;
    auto* item = new QGraphicsTextItem(label, this);
    item->setPos(rect().x() + rect().width(), rect().y());
    if (!index)
        return;
    index->addLabel(item);
    for (QGraphicsItem* older : index->labelsInStrip(scenePos().y(), item)) {
        index->removeLabel(older);
        delete older;
    }
}

void SideBarFracture::updateColor()
{
    if (!featurePtr)
        return;
    const PaletteColor* paletteColor = featurePtr->color();
    if (!paletteColor)
        return;
    QColor color = paletteColor->color();
    if (isNoColorGrey(color))
        color = (depth % 2 == 0) ? noColorGreyLight : noColorGreyDark;
    if (background)
        background->setColor(color);
    setBrush(QBrush(color));
    setPen(QPen(color, 0));
}

// Of two overlapping markers, the one whose fragment starts lower moves one
// column right of the other; of two that start level, the one met here moves
// right of this marker's column at entry. Every move is resolved again. The
// nesting is walked with an explicit stack, since thousands of overlapping
// fragments would otherwise nest calls as deep.
void SideBarFracture::resolveOverlap()
{
    if (!index)
        return;

    struct Step {
        SideBarFracture* marker;
        QVector<SideBarFracture*> colliding; // taken once, on entry
        int next;
        qreal target; // where a marker met here is pushed
        SideBarFracture* pushed; // its depth grows once its own overlaps are resolved
    };
    const auto enter = [this](SideBarFracture* marker) {
        const int x0 = int(marker->x());
        const int w0 = int(marker->rect().width());
        return Step { marker, index->collidingMarkers(marker), 0, qreal(x0 + w0 + columnGap),
            nullptr };
    };

    QVector<Step> stack;
    stack.append(enter(this));
    while (!stack.isEmpty()) {
        Step& step = stack.last();
        if (step.pushed) {
            ++step.pushed->depth;
            step.pushed = nullptr;
        }
        if (step.next == step.colliding.size()) {
            stack.removeLast();
            continue;
        }
        SideBarFracture* marker = step.marker;
        SideBarFracture* other = step.colliding.at(step.next++);
        if (other->rect().width() >= MarkerIndex::pushableWidth)
            continue;
        if (marker->y() > other->y()) {
            marker->setX(other->x() + other->rect().width() + columnGap);
            ++marker->depth;
            stack.append(enter(marker));
        } else {
            other->setX(step.target);
            step.pushed = other;
            stack.append(enter(other));
        }
    }
}

#include "codeview/sidebarfracture.h"

#include "codeview/backgroundfracture.h"
#include "model/feature.h"
#include "model/palettecolor.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHash>
#include <QPen>
#include <QPoint>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

// Markers at least this wide (the side-bar frame) are never pushed.
constexpr qreal pushableWidth = 20.0;
constexpr qreal columnGap = 2.0;
// A new label clears older labels reaching into this strip below its marker.
constexpr qreal labelStripHeight = 20.0;

const QColor greyLight(220, 220, 220);
const QColor greyDark(180, 180, 180);

// Items bucketed by their scene rectangle, so that finding the items that
// overlap a rectangle looks at its neighbourhood only.
class ItemGrid {
public:
    void insert(QGraphicsItem* item, const QRectF& rect)
    {
        rects.insert(item, rect);
        forEachCell(rect, [&](const QPoint& cell) { cells[cell].append(item); });
    }

    void remove(QGraphicsItem* item)
    {
        const auto it = rects.constFind(item);
        if (it == rects.constEnd())
            return;
        forEachCell(*it, [&](const QPoint& cell) {
            auto bucket = cells.find(cell);
            if (bucket == cells.end())
                return;
            bucket->removeOne(item);
            if (bucket->isEmpty())
                cells.erase(bucket);
        });
        rects.erase(it);
    }

    void move(QGraphicsItem* item, const QRectF& rect)
    {
        remove(item);
        insert(item, rect);
    }

    bool contains(QGraphicsItem* item) const { return rects.contains(item); }

    // The items whose rectangles share an area with `rect`; touching is not
    // enough.
    QVector<QGraphicsItem*> overlapping(const QRectF& rect) const
    {
        QVector<QGraphicsItem*> found;
        forEachCell(rect, [&](const QPoint& cell) {
            const auto bucket = cells.constFind(cell);
            if (bucket == cells.constEnd())
                return;
            for (QGraphicsItem* item : *bucket) {
                if (rects.value(item).intersects(rect))
                    found.append(item);
            }
        });
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

private:
    static constexpr qreal cellWidth = 32.0;
    static constexpr qreal cellHeight = 256.0;

    template<typename F> static void forEachCell(const QRectF& rect, F f)
    {
        const QRectF r = rect.normalized();
        const int left = int(std::floor(r.left() / cellWidth));
        const int right = int(std::floor(r.right() / cellWidth));
        const int top = int(std::floor(r.top() / cellHeight));
        const int bottom = int(std::floor(r.bottom() / cellHeight));
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x)
                f(QPoint(x, y));
        }
    }

    QHash<QPoint, QVector<QGraphicsItem*>> cells;
    QHash<QGraphicsItem*, QRectF> rects;
};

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

// The markers and labels of one side-bar scene, kept beside the scene as its
// child. Asking the scene itself which items collide would cost a pass over
// every item per marker, and it counts rectangles that only touch.
class MarkerIndex : public QObject {
    Q_OBJECT

public:
    explicit MarkerIndex(QGraphicsScene* scene)
        : QObject(scene)
    {
    }

    static MarkerIndex* of(QGraphicsScene* scene)
    {
        auto* index = scene->findChild<MarkerIndex*>(QString(), Qt::FindDirectChildrenOnly);
        return index ? index : new MarkerIndex(scene);
    }

    void addMarker(SideBarFracture* marker)
    {
        marker->order = nextOrder++;
        const QRectF rect = marker->sceneBoundingRect();
        grow(rect);
        if (isPushable(marker))
            markers.insert(marker, rect);
    }

    void markerMoved(SideBarFracture* marker)
    {
        const QRectF rect = marker->sceneBoundingRect();
        grow(rect);
        if (markers.contains(marker))
            markers.move(marker, rect);
        for (QGraphicsItem* child : marker->childItems()) {
            if (labels.contains(child)) {
                const QRectF labelRect = child->sceneBoundingRect();
                grow(labelRect);
                labels.move(child, labelRect);
            }
        }
    }

    void removeMarker(SideBarFracture* marker)
    {
        markers.remove(marker);
        for (QGraphicsItem* child : marker->childItems())
            labels.remove(child);
    }

    // The markers that overlap `marker`, topmost first: higher z first, and
    // of equal z the one added later.
    QVector<SideBarFracture*> collidingMarkers(SideBarFracture* marker) const
    {
        QVector<SideBarFracture*> found;
        for (QGraphicsItem* item : markers.overlapping(marker->sceneBoundingRect())) {
            if (item != marker)
                found.append(static_cast<SideBarFracture*>(item));
        }
        std::sort(found.begin(), found.end(), [](SideBarFracture* a, SideBarFracture* b) {
            if (a->zValue() != b->zValue())
                return a->zValue() > b->zValue();
            return a->order > b->order;
        });
        return found;
    }

    void addLabel(QGraphicsItem* label)
    {
        const QRectF rect = label->sceneBoundingRect();
        grow(rect);
        labels.insert(label, rect);
    }

    // Labels other than `keep` that reach into the strip below `y`, across
    // the scene's width.
    QVector<QGraphicsItem*> labelsInStrip(qreal y, const QGraphicsItem* keep) const
    {
        QVector<QGraphicsItem*> found;
        for (QGraphicsItem* label :
            labels.overlapping(QRectF(0, y, bounds.width(), labelStripHeight))) {
            if (label != keep && label->isVisible())
                found.append(label);
        }
        return found;
    }

    void removeLabel(QGraphicsItem* label) { labels.remove(label); }

private:
    static bool isPushable(const SideBarFracture* marker)
    {
        return marker->rect().width() < pushableWidth;
    }

    // The side-bar scene holds markers and labels only, so this is its
    // growing scene rectangle without a pass over all items.
    void grow(const QRectF& rect) { bounds = bounds.isNull() ? rect : bounds.united(rect); }

    ItemGrid markers;
    ItemGrid labels;
    QRectF bounds;
    int nextOrder = 0;
};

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
    if (color == greyLight || color == greyDark)
        color = (depth % 2 == 0) ? greyLight : greyDark;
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
        if (other->rect().width() >= pushableWidth)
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

#include "sidebarfracture.moc"

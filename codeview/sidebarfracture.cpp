#include "codeview/sidebarfracture.h"

#include "codeview/backgroundfracture.h"
#include "model/feature.h"
#include "model/palettecolor.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHash>
#include <QMap>
#include <QPen>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Markers at least this wide (the side-bar frame) are never pushed.
constexpr qreal pushableWidth = 20.0;
constexpr qreal columnGap = 2.0;
// A new label clears older labels reaching into this strip below its marker.
constexpr qreal labelStripHeight = 20.0;

// Items by the vertical extent of their rectangles. Items are kept by top
// edge in levels of doubling height, so that finding the items that overlap
// a rectangle looks at a short window of tops per level, however tall the
// items are.
class ExtentIndex {
public:
    void insert(QGraphicsItem* item, const QRectF& rect)
    {
        const QRectF r = rect.normalized();
        rects.insert(item, r);
        levels[levelOf(r.height())].emplace(r.top(), item);
    }

    void remove(QGraphicsItem* item)
    {
        const auto it = rects.constFind(item);
        if (it == rects.constEnd())
            return;
        std::multimap<qreal, QGraphicsItem*>& level = levels[levelOf(it->height())];
        auto [first, last] = level.equal_range(it->top());
        for (; first != last; ++first) {
            if (first->second == item) {
                level.erase(first);
                break;
            }
        }
        rects.remove(item);
    }

    bool contains(QGraphicsItem* item) const { return rects.contains(item); }

    // Appends the items whose rectangles share an area with `rect`; touching
    // is not enough.
    void overlapping(const QRectF& rect, QVector<QGraphicsItem*>* found) const
    {
        const QRectF r = rect.normalized();
        for (auto level = levels.cbegin(); level != levels.cend(); ++level) {
            const qreal tallest = std::ldexp(baseHeight, level.key());
            for (auto it = level->upper_bound(r.top() - tallest);
                 it != level->cend() && it->first < r.bottom(); ++it) {
                if (rects.value(it->second).intersects(rect))
                    found->append(it->second);
            }
        }
    }

private:
    static constexpr qreal baseHeight = 16.0;

    static int levelOf(qreal height)
    {
        int level = 0;
        while (std::ldexp(baseHeight, level) < height)
            ++level;
        return level;
    }

    QHash<QGraphicsItem*, QRectF> rects;
    QMap<int, std::multimap<qreal, QGraphicsItem*>> levels;
};

// Narrow items by column, a column being their left edge.
class ColumnIndex {
public:
    void insert(QGraphicsItem* item, const QRectF& rect)
    {
        const qreal left = rect.normalized().left();
        columnOf.insert(item, left);
        columns[left].insert(item, rect);
    }

    void remove(QGraphicsItem* item)
    {
        const auto it = columnOf.constFind(item);
        if (it == columnOf.constEnd())
            return;
        // Emptied columns stay: markers keep moving through the same few.
        columns[*it].remove(item);
        columnOf.remove(item);
    }

    void move(QGraphicsItem* item, const QRectF& rect)
    {
        remove(item);
        insert(item, rect);
    }

    bool contains(QGraphicsItem* item) const { return columnOf.contains(item); }

    // Items narrower than `maxWidth` only.
    QVector<QGraphicsItem*> overlapping(const QRectF& rect, qreal maxWidth) const
    {
        const QRectF r = rect.normalized();
        QVector<QGraphicsItem*> found;
        for (auto column = columns.lowerBound(r.left() - maxWidth);
             column != columns.cend() && column.key() < r.right(); ++column)
            column->overlapping(rect, &found);
        return found;
    }

private:
    QHash<QGraphicsItem*, qreal> columnOf;
    QMap<qreal, ExtentIndex> columns;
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
                labels.remove(child);
                labels.insert(child, labelRect);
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
        const QVector<QGraphicsItem*> overlapping
            = markers.overlapping(marker->sceneBoundingRect(), pushableWidth);
        for (QGraphicsItem* item : overlapping) {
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
        QVector<QGraphicsItem*> overlapping;
        labels.overlapping(QRectF(0, y, bounds.width(), labelStripHeight), &overlapping);
        QVector<QGraphicsItem*> found;
        for (QGraphicsItem* label : std::as_const(overlapping)) {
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

    ColumnIndex markers;
    ExtentIndex labels;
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

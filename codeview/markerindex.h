#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QVector>

#include <cmath>
#include <map>

class QGraphicsItem;
class QGraphicsScene;
class SideBarFracture;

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

// The markers and labels of one side-bar scene, kept beside the scene as its
// child. Asking the scene itself which items collide would cost a pass over
// every item per marker, and it counts rectangles that only touch.
class MarkerIndex : public QObject {
    Q_OBJECT

public:
    // Markers at least this wide (the side-bar frame) are never pushed.
    static constexpr qreal pushableWidth = 20.0;

    explicit MarkerIndex(QGraphicsScene* scene);

    // The scene's index, made on first use.
    static MarkerIndex* of(QGraphicsScene* scene);

    void addMarker(SideBarFracture* marker);
    void markerMoved(SideBarFracture* marker);
    void removeMarker(SideBarFracture* marker);
    // The markers that overlap `marker`, topmost first: higher z first, and
    // of equal z the one added later.
    QVector<SideBarFracture*> collidingMarkers(SideBarFracture* marker) const;

    void addLabel(QGraphicsItem* label);
    // Labels other than `keep` that reach into the strip below `y`, across
    // the scene's width.
    QVector<QGraphicsItem*> labelsInStrip(qreal y, const QGraphicsItem* keep) const;
    void removeLabel(QGraphicsItem* label);

private:
    static bool isPushable(const SideBarFracture* marker);
    // The side-bar scene holds markers and labels only, so this is its
    // growing scene rectangle without a pass over all items.
    void grow(const QRectF& rect);

    ColumnIndex markers;
    ExtentIndex labels;
    QRectF bounds;
    int nextOrder = 0;
};

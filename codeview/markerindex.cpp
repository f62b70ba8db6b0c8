/*
 * Keeps, for one side-bar scene, a column index of the narrow markers and an extent index of their
 * operator labels, so that overlap and label-strip queries look only at nearby items. Markers
 * register when built, report each position change through markerMoved and leave through
 * removeMarker. Every rectangle added or moved also widens bounds, whose width sets how far a
 * label strip reaches. Each added marker takes the next order number, which breaks ties of equal z
 * when colliding markers are sorted.
 */
#include "codeview/markerindex.h"

#include "codeview/sidebarfracture.h"

#include <QGraphicsScene>

#include <algorithm>

namespace {

// A new label clears older labels reaching into this strip below its marker.
constexpr qreal labelStripHeight = 20.0;

} // namespace

MarkerIndex::MarkerIndex(QGraphicsScene* scene)
    : QObject(scene)
{
}

MarkerIndex* MarkerIndex::of(QGraphicsScene* scene)
{
    // Only a direct child counts; a new index takes the scene as its QObject parent, so the next
    // call finds it instead of making another.
    auto* index = scene->findChild<MarkerIndex*>(QString(), Qt::FindDirectChildrenOnly);
    return index ? index : new MarkerIndex(scene);
}

void MarkerIndex::addMarker(SideBarFracture* marker)
{
    // Every marker, the frame included, takes an order number and widens bounds, but only markers
    // narrower than pushableWidth enter the column index, so wide ones never show up as colliding.
    marker->order = nextOrder++;
    const QRectF rect = marker->sceneBoundingRect();
    grow(rect);
    if (isPushable(marker))
        markers.insert(marker, rect);
}

void MarkerIndex::markerMoved(SideBarFracture* marker)
{
    const QRectF rect = marker->sceneBoundingRect();
    grow(rect);
    // A move removes and reinserts, since the column is keyed by the left edge, which may have
    // changed.
    if (markers.contains(marker))
        markers.move(marker, rect);
    // Labels are child items and moved with the marker; their entries are keyed by the old top, so
    // each is taken out and put back at its new rectangle.
    for (QGraphicsItem* child : marker->childItems()) {
        if (labels.contains(child)) {
            const QRectF labelRect = child->sceneBoundingRect();
            grow(labelRect);
            labels.remove(child);
            labels.insert(child, labelRect);
        }
    }
}

void MarkerIndex::removeMarker(SideBarFracture* marker)
{
    markers.remove(marker);
    for (QGraphicsItem* child : marker->childItems())
        labels.remove(child);
}

QVector<SideBarFracture*> MarkerIndex::collidingMarkers(SideBarFracture* marker) const
{
    QVector<SideBarFracture*> found;
    // Passing pushableWidth scans columns starting up to that far left of the marker, which covers
    // every indexed marker because each is narrower than that.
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

void MarkerIndex::addLabel(QGraphicsItem* label)
{
    const QRectF rect = label->sceneBoundingRect();
    grow(rect);
    labels.insert(label, rect);
}

QVector<QGraphicsItem*> MarkerIndex::labelsInStrip(qreal y, const QGraphicsItem* keep) const
{
    QVector<QGraphicsItem*> overlapping;
    // The strip runs from x 0 to the width of bounds and 20 down from y: for y 100, a label
    // spanning 95 to 110 reaches into 100 to 120 and is found.
    labels.overlapping(QRectF(0, y, bounds.width(), labelStripHeight), &overlapping);
    QVector<QGraphicsItem*> found;
    for (QGraphicsItem* label : std::as_const(overlapping)) {
        // Hidden labels are not returned, so the caller never deletes them.
        if (label != keep && label->isVisible())
            found.append(label);
    }
    return found;
}

void MarkerIndex::removeLabel(QGraphicsItem* label)
{
    labels.remove(label);
}

bool MarkerIndex::isPushable(const SideBarFracture* marker)
{
    // A rectangle exactly 20 wide is not pushable.
    return marker->rect().width() < pushableWidth;
}

void MarkerIndex::grow(const QRectF& rect)
{
    // The first rectangle replaces the null bounds outright; later ones are united into it.
    bounds = bounds.isNull() ? rect : bounds.united(rect);
}

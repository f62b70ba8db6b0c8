#include "model/barruns.h"

#include "model/palettecolor.h"
#include "model/stnode.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// The corner of a bar, right of the run area, that a repaint whitens.
constexpr int clearLeft = 250;
constexpr int clearRight = 499;
constexpr int clearBottom = 15;

QColor colourOf(const Feature& feature)
{
    const PaletteColor* held = feature.color();
    return held ? held->color() : QColor();
}

template<typename Visit> void forEachNode(QTreeWidget* tree, Visit visit)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (auto* node = dynamic_cast<STNode*>(*it))
            visit(node);
    }
}

} // namespace

BarRuns::BarRuns(FeatureVector* features, int kept)
    : features(features)
    , kept(std::max(1, kept))
{
    const int count = features ? int(features->size()) : 0;
    firstColours.reserve(count);
    for (int j = 0; j < count; ++j)
        firstColours.append(colourOf(features->at(j)));
    repainted.fill(false, count);
    repaintColours.resize(count);
    changedAt.fill(0, count);
}

QColor BarRuns::runColour(const QColor& colour, const Segment& segment)
{
    if (!isNoColorGrey(colour))
        return colour;
    return segment.flag ? noColorGreyLight : noColorGreyDark;
}

void BarRuns::paintRun(QPainter& painter, const Segment& segment, const QColor& colour)
{
    // The top row of pixels keeps the colour it was first drawn with.
    painter.fillRect(QRect(segment.x, 1, segment.width, painter.device()->height() - 1),
        runColour(colour, segment));
}

void BarRuns::clearCorner(QPainter& painter)
{
    painter.fillRect(QRect(QPoint(clearLeft, 0), QPoint(clearRight, clearBottom)), Qt::white);
}

void BarRuns::recordRepaint(int index, const QColor& colour)
{
    if (index < 0 || index >= repainted.size())
        return;
    if (!repainted.at(index) || repaintColours.at(index) != colour) {
        changedAt[index] = generation;
        lastChange = generation;
    }
    repainted[index] = true;
    repaintColours[index] = colour;
}

void BarRuns::makeBar(STNode* node)
{
    // Only a bar drawn on fresh segments can be made again the same.
    const bool fresh = node->segments.count() == 0 && !node->segments.toggle;
    node->bar = node->drawBar(barWidth, &firstColours);
    bool any = false;
    {
        QPainter painter(&node->bar);
        for (const FeatureLines::Entry& entry : node->featureLines.entries()) {
            const int j = entry.index;
            if (j >= repainted.size() || !repainted.at(j) || j >= node->segments.count())
                continue;
            const Segment& segment = node->segments.at(j);
            if (segment.width <= 0)
                continue;
            paintRun(painter, segment, repaintColours.at(j));
            any = true;
        }
        if (any)
            clearCorner(painter);
    }
    node->paintedBar = node->bar.cacheKey();
    node->paintedGeneration = generation;
    touch(node);
    if (fresh) {
        made.insert(node);
        if (int(made.size()) > kept)
            dropUnused();
    }
}

void BarRuns::dropUnused()
{
    std::vector<STNode*> nodes(made.begin(), made.end());
    // The older half goes, so that dropping is rare.
    const auto middle = nodes.begin() + std::ptrdiff_t(nodes.size() - size_t(kept) / 2);
    std::nth_element(nodes.begin(), middle, nodes.end(),
        [](const STNode* a, const STNode* b) { return a->barUse < b->barUse; });
    for (auto it = nodes.begin(); it != middle; ++it) {
        STNode* node = *it;
        // A bar changed from outside would not come back the same.
        if (node->paintedGeneration < 0 || node->paintedBar != node->bar.cacheKey())
            continue;
        made.erase(node);
        node->bar = QPixmap();
        node->segments = SegmentTable();
        node->texture = QPixmap();
        node->textureSource = 0;
        node->paintedBar = 0;
        node->paintedGeneration = -1;
    }
}

bool BarRuns::upToDate(const STNode* node) const
{
    if (node->barRuns.get() != this || node->paintedGeneration < 0
        || node->paintedBar != node->bar.cacheKey())
        return false;
    if (lastChange <= node->paintedGeneration)
        return true;
    for (const FeatureLines::Entry& entry : node->featureLines.entries()) {
        if (entry.index < changedAt.size() && changedAt.at(entry.index) > node->paintedGeneration)
            return false;
    }
    return true;
}

bool BarRuns::repaintFeature(QTreeWidget* tree, Feature* feature)
{
    if (!tree || !feature)
        return false;
    ++generation;
    const int j = feature->index;
    const QColor colour = colourOf(*feature);
    recordRepaint(j, colour);
    const bool known = j >= 0 && j < changedAt.size();

    bool changed = false;
    // One repaint at the end instead of a change notice per row.
    const QSignalBlocker blocker(tree->model());
    forEachNode(tree, [&](STNode* node) {
        if (node->bar.isNull()) {
            // Made later, with this repaint in it.
            if (node->barRuns.get() == this && j >= 0 && node->featureLines.at(j) > 0
                && node->hasRuns()) {
                node->showBar();
                changed = true;
            }
            return;
        }
        if (j < 0 || j >= node->segments.count())
            return;
        const Segment& segment = node->segments.at(j);
        if (segment.width <= 0)
            return;
        const bool consistent = node->barRuns.get() == this && node->paintedGeneration >= 0
            && node->paintedBar == node->bar.cacheKey();
        // A bar that already shows this colour would not change a pixel.
        if (!consistent || !known || node->paintedGeneration < changedAt.at(j)) {
            QPixmap picture = node->bar.copy();
            {
                QPainter painter(&picture);
                paintRun(painter, segment, colour);
                clearCorner(painter);
            }
            node->bar = picture;
            node->paintedBar = picture.cacheKey();
            // Other runs of a bar changed from outside are not known to be current.
            node->paintedGeneration = consistent ? generation : -1;
        }
        node->showBar();
        changed = true;
    });
    if (changed)
        tree->viewport()->update();
    return changed;
}

bool BarRuns::repaintAll(QTreeWidget* tree)
{
    if (!tree || !features)
        return false;
    ++generation;
    const int count = int(features->size());
    QVector<QColor> colours(count);
    for (int j = 0; j < count; ++j) {
        colours[j] = colourOf(features->at(j));
        recordRepaint(j, colours.at(j));
    }

    bool changed = false;
    const QSignalBlocker blocker(tree->model());
    forEachNode(tree, [&](STNode* node) {
        if (node->bar.isNull()) {
            if (node->barRuns.get() == this && node->hasRuns()) {
                node->showBar();
                changed = true;
            }
            return;
        }
        const SegmentTable& table = node->segments;
        const int runs = std::min(count, table.count());
        bool any = false;
        for (int j = 0; j < runs && !any; ++j)
            any = table.at(j).width > 0;
        if (!any)
            return;
        // The runs do not overlap and the corner ends white either way, so
        // one copy of the bar takes every run; a bar that already shows
        // every colour is left as it is.
        if (!upToDate(node)) {
            QPixmap picture = node->bar.copy();
            {
                QPainter painter(&picture);
                for (int j = 0; j < runs; ++j) {
                    if (table.at(j).width > 0)
                        paintRun(painter, table.at(j), colours.at(j));
                }
                clearCorner(painter);
            }
            node->bar = picture;
            node->paintedBar = picture.cacheKey();
            node->paintedGeneration = generation;
        }
        node->showBar();
        changed = true;
    });
    if (changed)
        tree->viewport()->update();
    return changed;
}

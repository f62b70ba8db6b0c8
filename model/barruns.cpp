#include "model/barruns.h"

#include "model/palettecolor.h"
#include "model/stnode.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// The corner that a repaint whitens: from the end of the runs' width to
// these edges, both included.
constexpr int clearRight = 499;
constexpr int clearBottom = 15;

QColor colorOf(const Feature& feature)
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
    firstColors.reserve(count);
    for (int j = 0; j < count; ++j)
        firstColors.append(colorOf(features->at(j)));
    repainted.fill(false, count);
    repaintColors.resize(count);
    changedAt.fill(0, count);
}

bool BarRuns::agrees(const STNode* node) const
{
    const STNode::BarState& state = node->barState;
    return state.runs.get() == this && state.generation >= 0
        && state.painted == node->bar.cacheKey();
}

void BarRuns::setPainted(const STNode* node, const QPixmap& picture, int painted)
{
    node->bar = picture;
    node->barState.painted = picture.cacheKey();
    node->barState.generation = painted;
}

void BarRuns::drop(const STNode* node)
{
    node->bar = QPixmap();
    STNode::BarState& state = node->barState;
    state.painted = 0;
    state.generation = -1;
    state.texture = QPixmap();
    state.textureSource = 0;
}

QColor BarRuns::runColor(const QColor& color, const Segment& segment)
{
    if (!isNoColorGrey(color))
        return color;
    return segment.flag ? noColorGreyLight : noColorGreyDark;
}

void BarRuns::paintRun(QPainter& painter, const Segment& segment, const QColor& color)
{
    // The top row of pixels keeps the color it was first drawn with.
    painter.fillRect(QRect(segment.x, 1, segment.width, painter.device()->height() - 1),
        runColor(color, segment));
}

void BarRuns::clearCorner(QPainter& painter)
{
    painter.fillRect(QRect(QPoint(barWidth, 0), QPoint(clearRight, clearBottom)), Qt::white);
}

void BarRuns::recordRepaint(int index, const QColor& color)
{
    if (index < 0 || index >= repainted.size())
        return;
    if (!repainted.at(index) || repaintColors.at(index) != color) {
        changedAt[index] = generation;
        lastChange = generation;
    }
    repainted[index] = true;
    repaintColors[index] = color;
}

void BarRuns::makeBar(const STNode* node)
{
    // Only a bar drawn on fresh segments can be made again the same.
    const bool fresh = node->segments.count() == 0 && !node->segments.toggle;
    QPixmap picture = node->drawBar(barWidth, &firstColors);
    {
        QPainter painter(&picture);
        bool any = false;
        for (const FeatureLines::Entry& entry : node->featureLines.entries()) {
            const int j = entry.index;
            if (j >= repainted.size() || !repainted.at(j) || j >= node->segments.count())
                continue;
            const Segment& segment = node->segments.at(j);
            if (segment.width <= 0)
                continue;
            paintRun(painter, segment, repaintColors.at(j));
            any = true;
        }
        if (any)
            clearCorner(painter);
    }
    setPainted(node, picture, generation);
    touch(node);
    if (fresh) {
        made.insert(node);
        if (int(made.size()) > kept)
            dropUnused();
    }
}

void BarRuns::dropUnused()
{
    std::vector<const STNode*> nodes(made.begin(), made.end());
    // The older half goes, so that dropping is rare.
    const auto middle = nodes.begin() + std::ptrdiff_t(nodes.size() - size_t(kept) / 2);
    std::nth_element(nodes.begin(), middle, nodes.end(),
        [](const STNode* a, const STNode* b) { return a->barState.lastUse < b->barState.lastUse; });
    for (auto it = nodes.begin(); it != middle; ++it) {
        const STNode* node = *it;
        // A bar changed from outside would not come back the same.
        if (!agrees(node))
            continue;
        made.erase(node);
        drop(node);
        node->segments = SegmentTable();
    }
}

bool BarRuns::showsRepaints(const STNode* node, const Repaint& repaint) const
{
    if (!agrees(node))
        return false;
    const int seen = node->barState.generation;
    if (!repaint.all())
        return repaint.only < changedAt.size() && changedAt.at(repaint.only) <= seen;
    if (lastChange <= seen)
        return true;
    for (const FeatureLines::Entry& entry : node->featureLines.entries()) {
        if (entry.index < changedAt.size() && changedAt.at(entry.index) > seen)
            return false;
    }
    return true;
}

bool BarRuns::repaintFeature(QTreeWidget* tree, Feature* feature)
{
    if (!tree || !feature || feature->index < 0)
        return false;
    ++generation;
    const QColor color = colorOf(*feature);
    recordRepaint(feature->index, color);
    return repaintRows(tree, Repaint { feature->index, color });
}

bool BarRuns::repaintAll(QTreeWidget* tree)
{
    if (!tree || !features)
        return false;
    ++generation;
    for (int j = 0; j < features->size(); ++j)
        recordRepaint(j, colorOf(features->at(j)));
    return repaintRows(tree, Repaint {});
}

bool BarRuns::repaintRows(QTreeWidget* tree, const Repaint& repaint)
{
    // The runs of a bar that the repaint covers, with their colors.
    const int count = int(repaintColors.size());
    const auto coveredRuns = [&](const STNode* node, auto visit) {
        const SegmentTable& table = node->segments;
        if (!repaint.all()) {
            if (repaint.only < table.count() && table.at(repaint.only).width > 0)
                return visit(table.at(repaint.only), repaint.onlyColor);
            return false;
        }
        const int runs = std::min(count, table.count());
        for (int j = 0; j < runs; ++j) {
            if (table.at(j).width > 0 && visit(table.at(j), repaintColors.at(j)))
                return true;
        }
        return false;
    };

    bool changed = false;
    // One repaint at the end instead of a change notice per row.
    const QSignalBlocker blocker(tree->model());
    forEachNode(tree, [&](STNode* node) {
        if (node->bar.isNull()) {
            // Made later, with this repaint in it.
            if (node->barState.runs.get() == this && node->hasRuns()
                && (repaint.all() || node->featureLines.at(repaint.only) > 0)) {
                node->showBar();
                changed = true;
            }
            return;
        }
        if (!coveredRuns(node, [](const Segment&, const QColor&) { return true; }))
            return;
        // A bar that already shows these colors would not change a pixel.
        if (!showsRepaints(node, repaint)) {
            // The runs do not overlap and the corner ends white either way,
            // so one copy of the bar takes every run.
            QPixmap picture = node->bar.copy();
            {
                QPainter painter(&picture);
                coveredRuns(node, [&painter](const Segment& segment, const QColor& color) {
                    paintRun(painter, segment, color);
                    return false;
                });
                clearCorner(painter);
            }
            // Other runs of a bar changed from outside are not known to be current.
            const bool allKnown = agrees(node) || repaint.all();
            setPainted(node, picture, allKnown ? generation : -1);
        }
        node->showBar();
        changed = true;
    });
    if (changed)
        tree->viewport()->update();
    return changed;
}

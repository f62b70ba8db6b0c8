/*
 * Holds the per-row data of the project tree: fragments, line counts per feature, uncovered lines
 * and the feature bar with its segments. The loader adds fragments to file rows and counts their
 * uncovered lines. computeFeatureTotals then sums the spans per feature into the row and each of
 * its ancestors, and sumChildTotals adds up total lines. FeatureLines stores only counts other
 * than 0, kept sorted by index, together with their running sum. data() serves column 0's
 * background as the bar or as a texture cut from it; BarRuns makes the bar when first needed, and
 * the texture is cut again only when the bar or the size changes.
 */
#include "model/stnode.h"

#include "model/barruns.h"
#include "model/palettecolor.h"
#include "model/smvtreewidget.h"

#include <QBrush>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The bar picture is 101 pixels wider than the width it is drawn for.
constexpr int barExtraWidth = 101;
constexpr int barHeight = 45;
constexpr int runHeight = 50;
// With the whole width uncovered, features are still drawn as if this much were free.
constexpr int minimumFeatureWidth = 2;

// Orders the fragments added to any row, so that a row above can list its
// subtree's fragments as they were added.
quint64 fragmentsAdded = 0;

// Counts come from hand-written annotations and may be absurd; they stay
// pinned at the int range instead of wrapping around.
int saturated(qint64 value)
{
    return int(std::clamp<qint64>(
        value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

void SegmentTable::set(int index, int x, int width)
{
    // Every set flips the toggle, so segments set one after another alternate their flag.
    const Segment segment { x, width, toggle };
    // An index past the end is appended at the end whatever its value, so indices line up only
    // when they are set in order from 0, as drawBar does first.
    if (index >= 0 && index < entries.size())
        entries[index] = segment;
    else
        entries.append(segment);
    toggle = !toggle;
}

FeatureLines::FeatureLines(const QList<int>& counts)
{
    for (int lines : counts)
        append(lines);
}

FeatureLines::FeatureLines(std::initializer_list<int> counts)
{
    for (int lines : counts)
        append(lines);
}

int FeatureLines::at(int index) const
{
    // Binary search: nonZero stays sorted by index with no duplicates, since append adds ascending
    // indices, set inserts at the lower bound and addAll merges in order.
    const auto it = std::lower_bound(nonZero.cbegin(), nonZero.cend(), index,
        [](const Entry& entry, int i) { return entry.index < i; });
    return it != nonZero.cend() && it->index == index ? it->lines : 0;
}

void FeatureLines::append(int lines)
{
    // A count of 0 only advances featureCount.
    if (lines != 0) {
        nonZero.append({ featureCount, lines });
        total += lines;
    }
    ++featureCount;
}

void FeatureLines::appendZeros(int count)
{
    featureCount += std::max(0, count);
}

void FeatureLines::set(int index, int lines)
{
    // Indices outside the counted features are ignored.
    if (index < 0 || index >= featureCount)
        return;
    const auto it = std::lower_bound(nonZero.begin(), nonZero.end(), index,
        [](const Entry& entry, int i) { return entry.index < i; });
    const bool present = it != nonZero.end() && it->index == index;
    // The sum is adjusted by the difference before the entry changes: an entry of 5 set to 2
    // lowers it by 3.
    total += qint64(lines) - (present ? it->lines : 0);
    if (lines == 0) {
        if (present)
            nonZero.erase(it);
    } else if (present) {
        it->lines = lines;
    } else {
        nonZero.insert(it, { index, lines });
    }
}

void FeatureLines::add(int index, qint64 lines)
{
    set(index, saturated(at(index) + lines));
}

void FeatureLines::addAll(const QVector<Entry>& counts)
{
    // A few counts into many go in place; many are merged in one pass.
    if (counts.size() * 16 < nonZero.size()) {
        // A factor of 16 decides the branch: 3 counts into 100 stored ones are added in place,
        // since 48 < 100.
        for (const Entry& entry : counts) {
            if (entry.index >= 0 && entry.index < featureCount)
                add(entry.index, entry.lines);
        }
        return;
    }
    // The merge needs `counts` sorted by index, each index once; indices out of range are skipped,
    // and sums that saturate to 0 are dropped so nonZero holds no zeros.
    QVector<Entry> merged;
    merged.reserve(nonZero.size() + counts.size());
    auto mine = nonZero.cbegin();
    for (const Entry& entry : counts) {
        if (entry.index < 0 || entry.index >= featureCount)
            continue;
        while (mine != nonZero.cend() && mine->index < entry.index)
            merged.append(*mine++);
        qint64 lines = entry.lines;
        if (mine != nonZero.cend() && mine->index == entry.index)
            lines += (mine++)->lines;
        if (saturated(lines) != 0)
            merged.append({ entry.index, saturated(lines) });
    }
    while (mine != nonZero.cend())
        merged.append(*mine++);
    nonZero = merged;
    // The sum is rebuilt from the merged entries rather than adjusted.
    total = 0;
    for (const Entry& entry : std::as_const(nonZero))
        total += entry.lines;
}

void FeatureLines::clear()
{
    // featureCount is kept, so size() is unchanged and every count reads as 0.
    nonZero.clear();
    total = 0;
}

QList<int> FeatureLines::toList() const
{
    // Expands to one count per feature, zeros included.
    QList<int> counts(featureCount, 0);
    for (const Entry& entry : nonZero)
        counts[entry.index] = entry.lines;
    return counts;
}

STNode::STNode(QTreeWidgetItem* parent, int type)
    : QTreeWidgetItem(parent, type)
{
}

STNode::STNode(const STNode& other)
    : QTreeWidgetItem(other)
    , uncoveredLines(other.uncoveredLines)
    , bar(other.bar.copy())
    , fragmentList(other.fragmentList)
    , featureLines(other.featureLines)
    , sortedFragments(other.sortedFragments)
    , segments(other.segments)
    , nodeType(other.nodeType)
    , totalLines(other.totalLines)
    , fileFeatures(other.fileFeatures)
    , filePath(other.filePath)
    , fragmentOrder(other.fragmentOrder)
    , subtreeCollected(other.subtreeCollected)
    // The copied bar is a picture of its own, which the runs never painted:
    // it does not agree with them (barruns.h).
    , barState(other.barState)
{
}

STNode::~STNode()
{
    // A row that was left to the runs is taken off their list before it goes.
    if (barState.runs)
        barState.runs->forget(this);
}

QTreeWidgetItem* STNode::clone() const
{
    // Each child clones itself, so the whole subtree is copied depth-first.
    auto* copy = new STNode(*this);
    for (int i = 0; i < childCount(); ++i)
        copy->addChild(child(i)->clone());
    return copy;
}

QVariant STNode::data(int column, int role) const
{
    // Only column 0's background is served by the row; a background the row stores, and every
    // other role, comes from the item.
    if (column != 0 || role != Qt::BackgroundRole || barState.shown == Background::Stored)
        return QTreeWidgetItem::data(column, role);
    // This may make the bar now, through the runs.
    const QPixmap& picture = barPicture();
    if (barState.shown == Background::Bar)
        return QBrush(picture);
    // The cache key changes whenever the bar is repainted or replaced; without such a change, or a
    // new size from showTexture, the cached texture is reused.
    if (barState.textureSource != picture.cacheKey()
        || barState.textureCut != barState.textureSize) {
        barState.texture = SMVTreeWidget::rowTexture(
            picture, barState.textureSize.width(), barState.textureSize.height());
        barState.textureSource = picture.cacheKey();
        barState.textureCut = barState.textureSize;
    }
    return QBrush(barState.texture);
}

void STNode::setData(int column, int role, const QVariant& value)
{
    // A background set from outside wins over the bar and the texture until showBar or showTexture
    // is called again.
    if (column == 0 && role == Qt::BackgroundRole)
        barState.shown = Background::Stored;
    QTreeWidgetItem::setData(column, role, value);
}

SegmentTable& STNode::barSegments()
{
    // Called for its side effect: making the bar also fills the segments.
    barPicture();
    return segments;
}

const QPixmap& STNode::barPicture() const
{
    // Without runs the bar is whatever was assigned to it; with runs a null bar is made now, and
    // an existing bar's use is reported to them.
    if (barState.runs) {
        if (bar.isNull())
            barState.runs->makeBar(this);
        else
            barState.runs->touch(this);
    }
    return bar;
}

void STNode::makeBarWhenShown(std::shared_ptr<BarRuns> runs)
{
    if (barState.runs)
        barState.runs->forget(this);
    // The old runs forget the row and its painting state is dropped before the new runs take over.
    BarRuns::drop(this);
    barState.runs = std::move(runs);
    showBar();
}

void STNode::showBar()
{
    barState.shown = Background::Bar;
}

bool STNode::showTexture(int width, int height)
{
    // A row without a bar keeps what it shows.
    if (bar.isNull() && !barState.runs)
        return false;
    const QSize size(width, height);
    // An unchanged size leaves the background as it is, so paintRowTextures need not repaint for
    // this row.
    if (barState.shown == Background::Texture && barState.textureSize == size)
        return false;
    barState.shown = Background::Texture;
    barState.textureSize = size;
    return true;
}

STNode* STNode::parentNode() const
{
    return dynamic_cast<STNode*>(parent());
}

void STNode::addFragment(Feature* feature, int span, int start)
{
    if (!feature)
        return;
    const Fragment fragment(feature, span, start);
    fragmentList.append(fragment);
    sortedFragments.append(fragment);
    // The counter is incremented before use, so orders start at 1; 0 marks fragments copied from
    // the rows below.
    fragmentOrder.append(++fragmentsAdded);
    // Rows above that have listed their subtree keep their lists whole.
    for (STNode* node = parentNode(); node; node = node->parentNode()) {
        // Ancestors that have not collected yet get nothing now: they pick the fragment up when
        // they do collect.
        if (node->subtreeCollected) {
            node->fragmentList.append(fragment);
            node->sortedFragments.append(fragment);
            // Order 0 makes a collecting ancestor further up take the fragment only from the row
            // it was added to, never twice.
            node->fragmentOrder.append(0);
        }
    }
}

QList<Fragment>& STNode::fragments()
{
    // Rows without children never collect; their list is their own.
    if (!subtreeCollected && childCount() > 0)
        collectSubtreeFragments();
    return fragmentList;
}

const QList<Fragment>& STNode::fragments() const
{
    // Collected when first asked.
    if (!subtreeCollected && childCount() > 0)
        collectSubtreeFragments();
    return fragmentList;
}

void STNode::collectSubtreeFragments() const
{
    // The rows below contribute each fragment as it was added to them:
    // without the text that the loader gives the file's own copy afterwards.
    struct Added {
        quint64 order;
        Fragment fragment;
    };
    QVector<Added> all;
    // value() returns 0 past the end, so a shorter order list counts those fragments as copies.
    for (qsizetype i = 0; i < fragmentList.size(); ++i)
        all.append({ fragmentOrder.value(i), fragmentList.at(i) });
    QList<const QTreeWidgetItem*> pending;
    for (int i = 0; i < childCount(); ++i)
        pending.append(child(i));
    while (!pending.isEmpty()) {
        const QTreeWidgetItem* row = pending.takeLast();
        for (int i = 0; i < row->childCount(); ++i)
            pending.append(row->child(i));
        const auto* node = dynamic_cast<const STNode*>(row);
        if (!node)
            continue;
        for (qsizetype i = 0; i < node->fragmentList.size(); ++i) {
            const quint64 order = node->fragmentOrder.value(i);
            const Fragment& f = node->fragmentList.at(i);
            // Copies collected by rows in between carry order 0 and are skipped, since the row
            // they were added to also supplies them.
            if (order > 0)
                all.append({ order, Fragment(f.feature(), f.span(), f.start()) });
        }
    }
    // The walk order does not matter: sorting by order restores the order in which fragments were
    // added across all rows.
    std::stable_sort(
        all.begin(), all.end(), [](const Added& a, const Added& b) { return a.order < b.order; });
    fragmentList.clear();
    fragmentOrder.clear();
    for (const Added& added : std::as_const(all)) {
        fragmentList.append(added.fragment);
        fragmentOrder.append(0);
    }
    // sortedFragments restarts in addition order; sortFragments orders it by start when that is
    // needed.
    sortedFragments = fragmentList;
    subtreeCollected = true;
}

void STNode::sortFragments()
{
    // Stable, so fragments with equal starts keep the order in which they were added.
    std::stable_sort(sortedFragments.begin(), sortedFragments.end(),
        [](const Fragment& a, const Fragment& b) { return a.start() < b.start(); });
}

void STNode::countUncoveredLines(int length)
{
    // Only source files count uncovered lines; other rows keep their value.
    if (nodeType != SourceFile)
        return;
    sortFragments();
    qint64 uncovered = 0;
    // d is the first line not yet known to be covered, numbering lines from 1. For length 10 with
    // fragments (start 3, span 2) and (4, 4): 2 lines are uncovered before 3, d becomes 5 and then
    // 8, and the tail adds 2, for 4 uncovered.
    qint64 d = 1;
    int processed = 0;
    for (const Fragment& fragment : std::as_const(sortedFragments)) {
        // Once d reaches the length, the remaining fragments and the tail are not counted.
        if (d >= length)
            break;
        const qint64 s = fragment.start();
        const qint64 p = fragment.span();
        if (d < s) {
            uncovered += s - d;
            d = s + p;
        } else {
            d = qMax(d, s + p);
        }
        ++processed;
    }
    // A file with no fragments keeps 0 uncovered lines.
    if (!sortedFragments.isEmpty() && processed == sortedFragments.size() && d < length)
        uncovered += length - d;
    uncoveredLines = saturated(uncovered);
}

void STNode::setFileFeatures(FeatureVector* features)
{
    fileFeatures = features;
    // A zero per feature, for every row: only the number of features is kept.
    if (features)
        featureLines.appendZeros(int(features->size()));
}

void STNode::addToAncestors(int n)
{
    // Each ancestor gains n, held within the int range.
    for (STNode* node = parentNode(); node; node = node->parentNode())
        node->uncoveredLines = saturated(qint64(node->uncoveredLines) + n);
}

QHash<QString, QList<int>> STNode::featureIndicesByName(const FeatureVector* features)
{
    QHash<QString, QList<int>> indices;
    if (features) {
        // A name that occurs at several indices lists them all, and each receives that name's sum.
        for (int j = 0; j < features->size(); ++j)
            indices[features->at(j).name()].append(j);
    }
    return indices;
}

void STNode::computeFeatureTotals()
{
    // Only leaf rows with features count; rows above get their counts from the leaves.
    if (childCount() > 0 || !fileFeatures || fileFeatures->isEmpty())
        return;
    computeFeatureTotals(featureIndicesByName(fileFeatures));
}

void STNode::computeFeatureTotals(const QHash<QString, QList<int>>& indicesByName)
{
    if (childCount() > 0 || !fileFeatures || fileFeatures->isEmpty())
        return;
    // Features are matched by name, so the spans are summed per name once.
    QHash<QString, qint64> spansByName;
    for (const Fragment& fragment : std::as_const(fragmentList)) {
        if (fragment.feature())
            spansByName[fragment.feature()->name()] += fragment.span();
    }
    // Clearing keeps the number of features, so the sums can be merged by index.
    featureLines.clear();
    QVector<FeatureLines::Entry> sums;
    for (auto it = spansByName.cbegin(); it != spansByName.cend(); ++it) {
        for (int j : indicesByName.value(it.key()))
            sums.append({ j, saturated(it.value()) });
    }
    // addAll's merge needs its entries ascending by index.
    std::sort(
        sums.begin(), sums.end(), [](const FeatureLines::Entry& a, const FeatureLines::Entry& b) {
            return a.index < b.index;
        });
    featureLines.addAll(sums);
    // Transient rows above a stray leaf carry no counts; addAll passes them over.
    for (STNode* node = parentNode(); node; node = node->parentNode())
        node->featureLines.addAll(sums);
}

void STNode::sumChildTotals()
{
    qint64 sum = 0;
    for (int i = 0; i < childCount(); ++i) {
        // Children that are not STNode add nothing.
        if (auto* node = dynamic_cast<STNode*>(child(i)))
            sum += node->totalLines;
    }
    totalLines = saturated(sum);
}

QPixmap STNode::featureBar(int a)
{
    return drawBar(a, nullptr);
}

// The rule's own names: a the bar's width, c the width of the uncovered
// lines' share, d the width left for the features' runs.
QPixmap STNode::drawBar(int a, const QVector<QColor>* colors) const
{
    double c = 0.0;
    if (totalLines >= 1) {
        // The uncovered share of the width: 50 uncovered of 200 lines at a = 100 gives c = 25 and
        // d = 75. A share above 0 but below 1 is widened to a whole pixel.
        c = double(uncoveredLines) / double(totalLines) * a;
        if (c > 0.0 && c < 1.0)
            c = 1.0;
    }
    // If c exceeds a, d stays the whole width.
    int d = (c <= a) ? a - int(c) : a;

    QPixmap picture(a + barExtraWidth, barHeight);
    picture.fill(Qt::white);

    const qint64 sum = featureLines.sum();
    const int n = featureLines.size();

    const int featureCount = fileFeatures ? fileFeatures->size() : 0;
    // Every feature's segment is reset to zero width first, so features without a run show none.
    for (int i = 0; i < featureCount; ++i)
        segments.set(i, 0, 0);

    // With the whole width uncovered, features that have lines are still drawn, 2 pixels wide in
    // all.
    if (d == 0) {
        if (sum > 0)
            d = minimumFeatureWidth;
        else
            return picture;
    }
    // Negative spans can make the sum zero or negative; the shares would be
    // meaningless, so nothing is drawn.
    if (n == 0 || sum <= 0)
        return picture;

    // Runs narrower than a pixel are drawn 1 pixel wide, so d shrinks by their number to leave
    // room for them. At d = 75 and a sum of 1000, a feature with 5 lines has a share of 0.375 and
    // counts here.
    int small = 0;
    for (const FeatureLines::Entry& entry : featureLines.entries()) {
        if (entry.lines > 0) {
            const double share = double(entry.lines) / sum * d;
            if (share < 1.0 && share >= 0.0)
                ++small;
        }
    }
    d -= small;
    if (d < 1)
        d = 1;

    QPainter painter(&picture);
    // Runs start at x = 1 and follow one another in index order.
    int x = 1;
    int drawn = 0;
    for (const FeatureLines::Entry& entry : featureLines.entries()) {
        const int j = entry.index;
        if (entry.lines <= 0)
            continue;
        QColor color;
        if (colors) {
            // A feature without a color in the list gets an invalid QColor.
            color = colors->value(j);
        } else if (fileFeatures && j < fileFeatures->size()) {
            if (PaletteColor* held = fileFeatures->at(j).color())
                color = held->color();
        }
        double w = double(entry.lines) / sum * d;
        if (w >= 0.0 && w < 1.0)
            w = 1.0;
        // Grey runs alternate light and dark, by the number of runs drawn before them.
        if (isNoColorGrey(color))
            color = (drawn % 2 == 0) ? noColorGreyLight : noColorGreyDark;
        ++drawn;
        // The run's width is rounded to the nearest pixel and capped at the picture's width.
        const int runWidth = int(std::min(w + 0.5, double(a + barExtraWidth)));
        painter.fillRect(QRect(x, 0, runWidth, runHeight), color);
        segments.set(j, x, runWidth);
        x += runWidth;
    }
    return picture;
}

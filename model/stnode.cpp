#include "model/stnode.h"

#include "model/palettecolor.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int barExtraWidth = 101;
constexpr int barHeight = 45;
constexpr int runHeight = 50;
// With the whole width uncovered, features are still drawn as if this much were free.
constexpr int minimumFeatureWidth = 2;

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
    const Segment segment { x, width, toggle };
    if (index >= 0 && index < entries.size())
        entries[index] = segment;
    else
        entries.append(segment);
    toggle = !toggle;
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
{
}

STNode::~STNode() = default;

QTreeWidgetItem* STNode::clone() const
{
    auto* copy = new STNode(*this);
    for (int i = 0; i < childCount(); ++i)
        copy->addChild(child(i)->clone());
    return copy;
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
    for (STNode* node = this; node; node = node->parentNode()) {
        node->fragmentList.append(fragment);
        node->sortedFragments.append(fragment);
    }
}

void STNode::sortFragments()
{
    std::stable_sort(sortedFragments.begin(), sortedFragments.end(),
        [](const Fragment& a, const Fragment& b) { return a.start() < b.start(); });
}

void STNode::countUncoveredLines(int length)
{
    if (nodeType != SourceFile)
        return;
    sortFragments();
    qint64 uncovered = 0;
    qint64 d = 1;
    int processed = 0;
    for (const Fragment& fragment : std::as_const(sortedFragments)) {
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
    if (!sortedFragments.isEmpty() && processed == sortedFragments.size() && d < length)
        uncovered += length - d;
    uncoveredLines = saturated(uncovered);
}

void STNode::setFileFeatures(FeatureVector* features)
{
    fileFeatures = features;
    if (!features)
        return;
    for (int i = 0; i < features->size(); ++i)
        featureLines.append(0);
}

void STNode::addToAncestors(int n)
{
    for (STNode* node = parentNode(); node; node = node->parentNode())
        node->uncoveredLines = saturated(qint64(node->uncoveredLines) + n);
}

void STNode::computeFeatureTotals()
{
    if (childCount() > 0 || !fileFeatures || fileFeatures->isEmpty())
        return;
    // Features are matched by name, so the spans are summed per name once.
    QHash<QString, qint64> spansByName;
    for (const Fragment& fragment : std::as_const(fragmentList)) {
        if (fragment.feature())
            spansByName[fragment.feature()->name()] += fragment.span();
    }
    for (int j = 0; j < fileFeatures->size(); ++j) {
        const int sum = saturated(spansByName.value(fileFeatures->at(j).name()));
        if (j < featureLines.size())
            featureLines[j] = sum;
        if (sum == 0)
            continue;
        // Transient rows above a stray leaf carry no counts; skip them.
        for (STNode* node = parentNode(); node; node = node->parentNode()) {
            if (j < node->featureLines.size())
                node->featureLines[j] = saturated(qint64(node->featureLines[j]) + sum);
        }
    }
}

void STNode::sumChildTotals()
{
    qint64 sum = 0;
    for (int i = 0; i < childCount(); ++i) {
        if (auto* node = dynamic_cast<STNode*>(child(i)))
            sum += node->totalLines;
    }
    totalLines = saturated(sum);
}

QPixmap STNode::featureBar(int a)
{
    double c = 0.0;
    if (totalLines >= 1) {
        c = double(uncoveredLines) / double(totalLines) * a;
        if (c > 0.0 && c < 1.0)
            c = 1.0;
    }
    int d = (c <= a) ? a - int(c) : a;

    QPixmap picture(a + barExtraWidth, barHeight);
    picture.fill(Qt::white);

    qint64 sum = 0;
    for (int lines : std::as_const(featureLines))
        sum += lines;
    const int n = featureLines.size();

    const int featureCount = fileFeatures ? fileFeatures->size() : 0;
    for (int i = 0; i < featureCount; ++i)
        segments.set(i, 0, 0);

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

    int small = 0;
    for (int lines : std::as_const(featureLines)) {
        if (lines > 0) {
            const double share = double(lines) / sum * d;
            if (share < 1.0 && share >= 0.0)
                ++small;
        }
    }
    d -= small;
    if (d < 1)
        d = 1;

    QPainter painter(&picture);
    int x = 1;
    int drawn = 0;
    for (int j = 0; j < n; ++j) {
        const int lines = featureLines.at(j);
        if (lines <= 0)
            continue;
        QColor colour;
        if (fileFeatures && j < fileFeatures->size()) {
            if (PaletteColor* held = (*fileFeatures)[j].color())
                colour = held->color();
        }
        double w = double(lines) / sum * d;
        if (w >= 0.0 && w < 1.0)
            w = 1.0;
        if (isNoColorGrey(colour))
            colour = (drawn % 2 == 0) ? noColorGreyLight : noColorGreyDark;
        ++drawn;
        const int runWidth = int(std::min(w + 0.5, double(a + barExtraWidth)));
        painter.fillRect(QRect(x, 0, runWidth, runHeight), colour);
        segments.set(j, x, runWidth);
        x += runWidth;
    }
    return picture;
}

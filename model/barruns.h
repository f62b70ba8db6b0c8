#pragma once

#include "model/feature.h"
#include "model/stnode.h"

#include <QColor>
#include <QVector>

#include <unordered_set>

class QPainter;
class QPixmap;
class QTreeWidget;

// The feature runs of a project tree's bars. A row's bar is made when the row
// is first needed, so this keeps what a bar made at start-up would show by
// then: the colours the bars were first drawn with, and the colour each
// feature's run was last repainted with. Repaints touch only the bars that
// exist. A bar, its segments and its texture cost some 100 KB on a large
// product line, so only the bars used last are kept; the others are made
// again, the same, when their rows are shown again.
class BarRuns {
public:
    // The width the program asks of every bar.
    static constexpr int barWidth = 250;
    static constexpr int keptBars = 1000;

    // The features' current colours become the colours bars are first drawn with.
    explicit BarRuns(FeatureVector* features, int kept = keptBars);

    // Makes `node`'s bar and its segments.
    void makeBar(STNode* node);
    // `node`'s bar was just used.
    void touch(STNode* node) { node->barUse = ++clock; }
    // `node` goes away.
    void forget(STNode* node) { made.erase(node); }
    // Repaints `feature`'s run in every bar of `tree`; the rows holding that
    // run show their bars again. Returns whether any row changed.
    bool repaintFeature(QTreeWidget* tree, Feature* feature);
    // The same for every feature, one pass over the rows.
    bool repaintAll(QTreeWidget* tree);

private:
    // The colour a repainted run takes: an unassigned feature's grey is the
    // one its segment's flag picks.
    static QColor runColour(const QColor& colour, const Segment& segment);
    static void paintRun(QPainter& painter, const Segment& segment, const QColor& colour);
    // The corner of the bar that every repaint whitens.
    static void clearCorner(QPainter& painter);
    void recordRepaint(int index, const QColor& colour);
    // Whether `node`'s bar already shows every repaint of its runs.
    bool upToDate(const STNode* node) const;
    // Drops the bars used longest ago, beyond the ones kept.
    void dropUnused();

    FeatureVector* features; // not owned
    QVector<QColor> firstColours;
    // Per feature: whether its run was repainted, with which colour, and
    // the generation at which that colour last changed.
    QVector<bool> repainted;
    QVector<QColor> repaintColours;
    QVector<int> changedAt;
    int generation = 0;
    int lastChange = 0;

    // The bars made and not dropped; each can be made again as it is.
    std::unordered_set<STNode*> made;
    int kept;
    quint64 clock = 0;
};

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
// then: the colors the bars were first drawn with, and the color each
// feature's run was last repainted with. Repaints touch only the bars that
// exist. A bar, its segments and its texture cost some 100 KB on a large
// product line, so only the bars used last are kept; the others are made
// again, the same, when their rows are shown again.
//
// What a row keeps about its bar (STNode::BarState) is written here only,
// in three words: a bar agrees with the runs, is set as painted, or is dropped.
class BarRuns {
public:
    // The width the program asks of every bar. A repaint also whitens the
    // bar's corner right of it, on the part beyond the runs' width.
    static constexpr int barWidth = 250;
    static constexpr int keptBars = 1000;

    // The features' current colors become the colors bars are first drawn with.
    explicit BarRuns(FeatureVector* features, int kept = keptBars);

    // Makes `node`'s bar and its segments.
    void makeBar(const STNode* node);
    // `node`'s bar was just used.
    void touch(const STNode* node) { node->barState.lastUse = ++clock; }
    // `node` goes away.
    void forget(const STNode* node) { made.erase(node); }
    // `node`'s bar goes, with all that was known of its painting; whoever
    // makes its bar next starts afresh.
    static void drop(const STNode* node);
    // Repaints `feature`'s run in every bar of `tree`; the rows holding that
    // run show their bars again. Returns whether any row changed.
    bool repaintFeature(QTreeWidget* tree, Feature* feature);
    // The same for every feature, one pass over the rows.
    bool repaintAll(QTreeWidget* tree);

private:
    // The runs one repaint covers: one feature's, or every feature's.
    struct Repaint {
        int only = -1; // the feature index, or -1 for every feature
        QColor onlyColor;

        bool all() const { return only < 0; }
    };

    // Whether `node`'s bar is the picture these runs last painted on it.
    bool agrees(const STNode* node) const;
    // `picture` becomes `node`'s bar, painted with the repaints up to
    // `painted` (-1: which is not known).
    static void setPainted(const STNode* node, const QPixmap& picture, int painted);
    // Whether `node`'s bar already shows the runs of `repaint` as they are now.
    bool showsRepaints(const STNode* node, const Repaint& repaint) const;
    // The one repaint loop of both repaints.
    bool repaintRows(QTreeWidget* tree, const Repaint& repaint);

    // The color a repainted run takes: an unassigned feature's grey is the
    // one its segment's flag picks.
    static QColor runColor(const QColor& color, const Segment& segment);
    static void paintRun(QPainter& painter, const Segment& segment, const QColor& color);
    // The corner of the bar that every repaint whitens.
    static void clearCorner(QPainter& painter);
    void recordRepaint(int index, const QColor& color);
    // Drops the bars used longest ago, beyond the ones kept.
    void dropUnused();

    FeatureVector* features; // not owned
    QVector<QColor> firstColors;
    // Per feature: whether its run was repainted, with which color, and
    // the generation at which that color last changed.
    QVector<bool> repainted;
    QVector<QColor> repaintColors;
    QVector<int> changedAt;
    int generation = 0;
    int lastChange = 0;

    // The bars made and not dropped; each can be made again as it is.
    std::unordered_set<const STNode*> made;
    int kept;
    quint64 clock = 0;
};

#pragma once

#include "model/feature.h"

#include <QColor>
#include <QVector>

class QPainter;
class QPixmap;
class QTreeWidget;
class STNode;
struct Segment;

// The feature runs of a project tree's bars. A row's bar is made when the row
// is first needed, so this keeps what a bar made at start-up would show by
// then: the colours the bars were first drawn with, and the colour each
// feature's run was last repainted with. Repaints touch only the bars that
// exist.
class BarRuns {
public:
    // The width the program asks of every bar.
    static constexpr int barWidth = 250;

    // The features' current colours become the colours bars are first drawn with.
    explicit BarRuns(FeatureVector* features);

    // Makes `node`'s bar and its segments.
    void makeBar(STNode* node);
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

    FeatureVector* features; // not owned
    QVector<QColor> firstColours;
    // Per feature: whether its run was repainted, with which colour, and
    // the generation at which that colour last changed.
    QVector<bool> repainted;
    QVector<QColor> repaintColours;
    QVector<int> changedAt;
    int generation = 0;
    int lastChange = 0;
};

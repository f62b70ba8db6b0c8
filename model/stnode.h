#pragma once

#include "model/feature.h"
#include "model/fragment.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QTreeWidgetItem>
#include <QVector>

// Where one feature's run lies in a row's feature bar.
struct Segment {
    int x = 0;
    int width = 0;
    // The table's toggle when the segment was set; picks the grey on repaint.
    bool flag = false;
};

// One segment per feature index.
class SegmentTable {
public:
    void set(int index, int x, int width);
    int count() const { return entries.size(); }
    const Segment& at(int index) const { return entries.at(index); }

    QVector<Segment> entries;
    bool toggle = false;
};

// A row of the project tree: project (1), folder (2), source file (3), and
// while loading feature (4) and fragment (5) entries.
class STNode : public QTreeWidgetItem {
public:
    enum NodeType { Project = 1, Folder = 2, SourceFile = 3, FeatureEntry = 4, FragmentEntry = 5 };

    STNode(QTreeWidgetItem* parent, int type);
    ~STNode() override;

    QTreeWidgetItem* clone() const override;

    int type() const { return nodeType; }
    void setType(int type) { nodeType = type; }
    QList<Fragment>& fragments() { return fragmentList; }
    const QList<Fragment>& fragments() const { return fragmentList; }
    void setTotalLines(int lines) { totalLines = lines; }
    SegmentTable& barSegments() { return segments; }
    QString path() const { return filePath; }
    void setPath(const QString& path) { filePath = path; }

    void addFragment(Feature* feature, int span, int start);
    void sortFragments();
    void countUncoveredLines(int length);
    void setFileFeatures(FeatureVector* features);
    void addToAncestors(int n);
    void computeFeatureTotals();
    void sumChildTotals();
    QPixmap featureBar(int width);

    int uncoveredLines = 0;
    QPixmap bar;
    QList<Fragment> fragmentList;
    QList<int> featureLines;
    QList<Fragment> sortedFragments;
    SegmentTable segments;
    int nodeType = 0;
    int totalLines = 0;
    FeatureVector* fileFeatures = nullptr; // not owned
    QString filePath;

private:
    STNode(const STNode& other);
    STNode* parentNode() const;
};

#pragma once

#include "model/feature.h"
#include "model/fragment.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTreeWidgetItem>
#include <QVector>

#include <initializer_list>
#include <memory>

class BarRuns;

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

// Lines per feature index, one count for each feature of the vector. Only the
// counts other than 0 are stored: a row of a large product line holds few of
// its features, and a count per feature and row would grow with their product.
class FeatureLines {
public:
    struct Entry {
        int index;
        int lines;
    };

    FeatureLines() = default;
    // Every count of `counts`, 0 included, in feature order.
    FeatureLines(const QList<int>& counts);
    FeatureLines(std::initializer_list<int> counts);

    // The number of features counted, whatever their counts.
    int size() const { return featureCount; }
    int at(int index) const;
    void append(int lines);
    // Counts `count` more features, each with no lines; as cheap for many as for one.
    void appendZeros(int count);
    void set(int index, int lines);
    // Adds, staying within the int range.
    void add(int index, qint64 lines);
    // Adds every count of `counts`, which are by feature index, each index
    // once; in one pass, however many there are.
    void addAll(const QVector<Entry>& counts);
    // Every count becomes 0.
    void clear();
    // The counts other than 0, by feature index.
    const QVector<Entry>& entries() const { return nonZero; }
    // Kept as the counts change: every repaint asks it of every row, and
    // the counts themselves lie elsewhere in memory.
    qint64 sum() const { return total; }
    QList<int> toList() const;

    bool operator==(const FeatureLines& other) const
    {
        return featureCount == other.featureCount && toList() == other.toList();
    }

private:
    int featureCount = 0;
    QVector<Entry> nonZero;
    qint64 total = 0; // of nonZero's counts
};

// A row of the project tree: project (1), folder (2), source file (3), and
// while loading feature (4) and fragment (5) entries.
//
// The bar of a row that the project loader counted is made when something
// first needs it (the row is painted, its background or segments are read),
// as start-up and the repaints since would have left it; its texture is cut
// when it is first painted. Rows never shown cost no picture.
class STNode : public QTreeWidgetItem {
public:
    enum NodeType { Project = 1, Folder = 2, SourceFile = 3, FeatureEntry = 4, FragmentEntry = 5 };

    STNode(QTreeWidgetItem* parent, int type);
    ~STNode() override;

    QTreeWidgetItem* clone() const override;
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

    int type() const { return nodeType; }
    void setType(int type) { nodeType = type; }
    // Every fragment of the subtree, in the order they were added. A row
    // without children holds its own; a row above collects its list when
    // first asked, since a copy in every ancestor would grow with the
    // nesting, and keeps it whole from then on.
    QList<Fragment>& fragments();
    const QList<Fragment>& fragments() const;
    void setTotalLines(int lines) { totalLines = lines; }
    // The segments of the row's bar (the bar is made first, if need be).
    SegmentTable& barSegments();
    QString path() const { return filePath; }
    void setPath(const QString& path) { filePath = path; }

    void addFragment(Feature* feature, int span, int start);
    void sortFragments();
    void countUncoveredLines(int length);
    void setFileFeatures(FeatureVector* features);
    void addToAncestors(int n);
    void computeFeatureTotals();
    // The same with the features' indices looked up by name, made once for
    // all rows by featureIndicesByName.
    void computeFeatureTotals(const QHash<QString, QList<int>>& indicesByName);
    static QHash<QString, QList<int>> featureIndicesByName(const FeatureVector* features);
    void sumChildTotals();
    QPixmap featureBar(int width);

    // The row's bar, made now if it has not been made yet.
    const QPixmap& barPicture() const;
    // Whether the bar has any run.
    bool hasRuns() const { return featureLines.sum() > 0; }
    // Leaves the bar to be made when first needed, by `runs`; the row's
    // background becomes the bar.
    void makeBarWhenShown(std::shared_ptr<BarRuns> runs);
    // The row's background becomes its bar.
    void showBar();
    // The row's background becomes the texture cut from its bar at this
    // size; it is cut when first read. Returns whether the background changed.
    bool showTexture(int width, int height);

    int uncoveredLines = 0;
    // The bar and its segments are made when first needed, also when a
    // const look-up (the row's background) needs them.
    mutable QPixmap bar;
    // The row's fragments; in a row above the files, only those added to
    // itself until fragments() first collects the subtree's.
    mutable QList<Fragment> fragmentList;
    FeatureLines featureLines;
    mutable QList<Fragment> sortedFragments;
    mutable SegmentTable segments;
    int nodeType = 0;
    int totalLines = 0;
    FeatureVector* fileFeatures = nullptr; // not owned
    QString filePath;

private:
    // Writes the painting part of `barState`, in its own words (barruns.h);
    // the row itself keeps what column 0 shows.
    friend class BarRuns;

    STNode(const STNode& other);
    STNode* parentNode() const;
    // The bar drawn with the given colors, one per feature, or with the
    // features' current colors when there are none.
    QPixmap drawBar(int width, const QVector<QColor>* colors) const;

    // When each fragment of fragmentList was added to this row, on one
    // count for all rows; 0 for those collected from the rows below.
    mutable QVector<quint64> fragmentOrder;
    mutable bool subtreeCollected = false;
    void collectSubtreeFragments() const;

    // What column 0's background shows: the item's own data, the bar, or the
    // texture cut from the bar.
    enum class Background { Stored, Bar, Texture };

    // Everything the row keeps about its bar besides the picture and its
    // segments: who makes it, what the runs last painted, and what column 0
    // shows of it, with the texture last cut.
    struct BarState {
        std::shared_ptr<BarRuns> runs; // null unless the loader leaves the bar to be made
        // The bar as the runs last painted it, and the repaints it shows
        // (-1: not known).
        qint64 painted = 0;
        int generation = -1;
        quint64 lastUse = 0; // on the runs' clock
        Background shown = Background::Stored;
        QSize textureSize; // asked by showTexture
        // The texture last cut, the bar it was cut from and the size it was cut at.
        QPixmap texture;
        qint64 textureSource = 0;
        QSize textureCut;
    };
    mutable BarState barState;
};

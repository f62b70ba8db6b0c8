/*
 * Tests STNode, the tree item that holds a file's feature fragments, line counts and feature bar,
 * together with Fragment, findFeatureByName, FeatureLines and SegmentTable. Before each case, init
 * builds three features A, B and C, a colour store over them and a parentless root item under
 * which every node of the case is made; cleanup frees them. Fragments added at a node appear in
 * its ancestors too. Line counts are computed at the files and carried upward by addToAncestors
 * and sumChildTotals. featureBar turns the counts into a pixmap plus one SegmentTable entry per
 * feature, and the cases check this arithmetic with worked numbers, including saturation at the
 * int limits.
 */
#include "model/featurecolorpairlist.h"
#include "model/palettecolor.h"
#include "model/stnode.h"

#include <QTest>

#include <memory>

namespace {

// These are the two greys that barGreysFollowDrawnOrder expects for features with no assigned
// colour.
const QColor light(220, 220, 220);
const QColor dark(180, 180, 180);

// Lists fragment starts in list order, so a single comparison checks both order and position.
QList<int> starts(const QList<Fragment>& fragments)
{
    QList<int> result;
    for (const Fragment& f : fragments)
        result << f.start();
    return result;
}

// Colours of the runs along row 10, left to right, as (colour, width) pairs.
QList<QPair<QColor, int>> runs(const QPixmap& bar)
{
    const QImage image = bar.toImage();
    QList<QPair<QColor, int>> result;
    // Adjacent pixels of equal colour merge into one run, so a bar with a white column, two
    // feature runs and a white tail gives four runs.
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, 10);
        if (!result.isEmpty() && result.last().first == c)
            ++result.last().second;
        else
            result.append({ c, 1 });
    }
    return result;
}

} // namespace

class TestSTNode : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fragmentFields();
    void findsFirstFeatureByName();
    void fragmentsGoUpToTheTopLevelRow();
    void sortIsStable();
    void uncoveredLines_data();
    void uncoveredLines();
    void totalsAddUpTheTree();
    void absurdCountsSaturate();
    void countsKeepTheirSum();
    void segmentTableReplacesOrAppends();
    void barShares_data();
    void barShares();
    void barGreysFollowDrawnOrder();
    void barOfNodeWithoutFragments();
    void barGivesFeaturesAPictureWidthWhenFileIsMissing();
    void barOfAssignedColor();
    void cloneCopiesTheSubtree();

private:
    FeatureVector features;
    // Held by pointer so that init can rebuild it over the fresh feature vector for each case.
    std::unique_ptr<FeatureColorPairList> store;
    // Every node of a case is made under this item, so resetting it in cleanup deletes that case's
    // whole tree.
    std::unique_ptr<QTreeWidgetItem> root;
    STNode* makeNode(QTreeWidgetItem* parent, int type);
};

void TestSTNode::init()
{
    features = FeatureVector { Feature("A"), Feature("B"), Feature("C") };
    store = std::make_unique<FeatureColorPairList>(&features, features.size());
    root = std::make_unique<QTreeWidgetItem>();
}

void TestSTNode::cleanup()
{
    root.reset();
    store.reset();
}

STNode* TestSTNode::makeNode(QTreeWidgetItem* parent, int type)
{
    auto* node = new STNode(parent, 0);
    node->setType(type);
    // Each node gets the case's three features, and the tests expect three per-feature counts and
    // three bar segments to match.
    node->setFileFeatures(&features);
    return node;
}

void TestSTNode::fragmentFields()
{
    // The arguments are feature, span and start, and a negative span is stored as given.
    Fragment reversed(&features[1], -4, 14);
    QCOMPARE(reversed.start(), 14);
    QCOMPARE(reversed.span(), -4);
    QCOMPARE(reversed.feature(), &features[1]);
    QVERIFY(reversed.text.isEmpty());
    const Fragment copy = reversed;
    QCOMPARE(copy.span(), -4);
}

void TestSTNode::findsFirstFeatureByName()
{
    FeatureVector twins { Feature("X"), Feature("Y"), Feature("X") };
    // With duplicate names the first match is returned. The match is case-sensitive, and a null
    // vector gives null.
    QCOMPARE(findFeatureByName(&twins, "X"), &twins[0]);
    QCOMPARE(findFeatureByName(&twins, "Y"), &twins[1]);
    QCOMPARE(findFeatureByName(&twins, "x"), nullptr);
    QCOMPARE(findFeatureByName(nullptr, "X"), nullptr);
}

void TestSTNode::fragmentsGoUpToTheTopLevelRow()
{
    STNode* project = makeNode(root.get(), STNode::Project);
    STNode* folder = makeNode(project, STNode::Folder);
    STNode* file = makeNode(folder, STNode::SourceFile);
    file->addFragment(&features[0], 4, 10);
    // A fragment with no feature is not kept, so each list below still holds one entry.
    file->addFragment(nullptr, 4, 20);
    file->fragments().last().text = "A && B";
    QCOMPARE(file->fragments().size(), 1);
    QCOMPARE(folder->fragments().size(), 1);
    QCOMPARE(project->fragments().size(), 1);
    QCOMPARE(project->fragments().first().start(), 10);
    // Only the file's own copy carries the expression.
    QCOMPARE(file->fragments().first().text, QStringLiteral("A && B"));
    QVERIFY(project->fragments().first().text.isEmpty());
    // Adding fragments does not count lines, so featureLines stays at zero here.
    QCOMPARE(file->featureLines.toList(), QList<int>({ 0, 0, 0 }));

    // The rows above list the fragments in the order they were added,
    // whichever row they went to.
    STNode* second = makeNode(folder, STNode::SourceFile);
    second->addFragment(&features[1], 1, 30);
    file->addFragment(&features[2], 1, 40);
    folder->addFragment(&features[0], 1, 50);
    folder->fragments().last().text = "folder's own";
    // Starts 10 and 40 came from the first file, 30 from the second file and 50 from the folder
    // itself. Each ancestor holds all four, while a row holds only what was added at it or below
    // it.
    QCOMPARE(starts(project->fragments()), QList<int>({ 10, 30, 40, 50 }));
    QCOMPARE(starts(folder->fragments()), QList<int>({ 10, 30, 40, 50 }));
    QCOMPARE(folder->fragments().last().text, QStringLiteral("folder's own"));
    QVERIFY(project->fragments().last().text.isEmpty());
    QCOMPARE(starts(file->fragments()), QList<int>({ 10, 40 }));
}

void TestSTNode::sortIsStable()
{
    STNode* file = makeNode(root.get(), STNode::SourceFile);
    file->addFragment(&features[0], 1, 9);
    file->addFragment(&features[1], 2, 3);
    file->addFragment(&features[2], 3, 3);
    file->addFragment(&features[0], 4, 1);
    file->sortFragments();
    // Sorted by start, ascending, with the two fragments at 3 kept in the order they were added: B
    // before C.
    QCOMPARE(starts(file->sortedFragments), QList<int>({ 1, 3, 3, 9 }));
    QCOMPARE(file->sortedFragments.at(1).feature(), &features[1]);
    QCOMPARE(file->sortedFragments.at(2).feature(), &features[2]);
    // The original order stays in the other list.
    QCOMPARE(starts(file->fragments()), QList<int>({ 9, 3, 3, 1 }));
}

void TestSTNode::uncoveredLines_data()
{
    QTest::addColumn<QList<QPoint>>("fragments"); // (start, span)
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("uncovered");
    QTest::newRow("one fragment in the middle") << QList<QPoint> { { 10, 4 } } << 20 << 15;
    // Lengths 0 and 1 leave no line to count and give 0, not a negative number.
    QTest::newRow("length 0") << QList<QPoint> { { 10, 4 } } << 0 << 0;
    QTest::newRow("length 1") << QList<QPoint> { { 10, 4 } } << 1 << 0;
    QTest::newRow("nested counted once") << QList<QPoint> { { 5, 10 }, { 7, 2 } } << 30 << 19;
    QTest::newRow("overlapping counted once") << QList<QPoint> { { 5, 4 }, { 7, 6 } } << 20 << 11;
    QTest::newRow("from line 1 to the end") << QList<QPoint> { { 1, 9 } } << 10 << 0;
    QTest::newRow("order of adding does not matter")
        << QList<QPoint> { { 12, 2 }, { 2, 2 } } << 20 << 15;
    QTest::newRow("walk stops at length") << QList<QPoint> { { 2, 30 }, { 40, 2 } } << 20 << 1;
}

void TestSTNode::uncoveredLines()
{
    QFETCH(QList<QPoint>, fragments);
    QFETCH(int, length);
    QFETCH(int, uncovered);
    STNode* file = makeNode(root.get(), STNode::SourceFile);
    // x is the start and y the span, as the column's comment says.
    for (const QPoint& f : fragments)
        file->addFragment(&features[0], f.y(), f.x());
    file->countUncoveredLines(length);
    QCOMPARE(file->uncoveredLines, uncovered);

    STNode* folder = makeNode(root.get(), STNode::Folder);
    folder->uncoveredLines = 7;
    // Only file nodes count, so a folder's value set by hand stays as it was.
    folder->countUncoveredLines(length);
    QCOMPARE(folder->uncoveredLines, 7);
}

void TestSTNode::totalsAddUpTheTree()
{
    STNode* project = makeNode(root.get(), STNode::Project);
    STNode* folder = makeNode(project, STNode::Folder);
    STNode* one = makeNode(folder, STNode::SourceFile);
    STNode* two = makeNode(project, STNode::SourceFile);
    one->addFragment(&features[0], 5, 1);
    one->addFragment(&features[1], 5, 3); // overlaps A: both count in full
    two->addFragment(&features[0], 2, 1);
    one->uncoveredLines = 4;
    two->uncoveredLines = 6;
    one->setTotalLines(12);
    two->setTotalLines(8);

    // Each file adds its own uncovered lines to every ancestor: the folder gets 4 from one, and
    // the project gets 4 + 6 = 10.
    for (STNode* leaf : { one, two }) {
        leaf->addToAncestors(leaf->uncoveredLines);
        leaf->computeFeatureTotals();
    }
    // Called bottom-up, folder before project. The project's expected 7 for A is the folder's 5
    // plus two's 2, and its 20 total lines are 12 + 8.
    folder->sumChildTotals();
    project->sumChildTotals();

    QCOMPARE(one->featureLines.toList(), QList<int>({ 5, 5, 0 }));
    QCOMPARE(two->featureLines.toList(), QList<int>({ 2, 0, 0 }));
    QCOMPARE(folder->featureLines.toList(), QList<int>({ 5, 5, 0 }));
    QCOMPARE(project->featureLines.toList(), QList<int>({ 7, 5, 0 }));
    QCOMPARE(one->uncoveredLines, 4);
    QCOMPARE(folder->uncoveredLines, 4);
    QCOMPARE(project->uncoveredLines, 10);
    QCOMPARE(folder->totalLines, 12);
    QCOMPARE(project->totalLines, 20);

    // Inner rows take no part in the per-feature counting.
    folder->computeFeatureTotals();
    QCOMPARE(folder->featureLines.toList(), QList<int>({ 5, 5, 0 }));
}

void TestSTNode::absurdCountsSaturate()
{
    // 1 << 24 is 16,777,216. 300 fragments of that span give A about 5.03e9 lines, beyond the int
    // range, and 300 of the negative span push B below it.
    constexpr int huge = 1 << 24;
    STNode* project = makeNode(root.get(), STNode::Project);
    STNode* file = makeNode(project, STNode::SourceFile);
    for (int i = 0; i < 300; ++i) {
        file->addFragment(&features[0], huge, 1);
        file->addFragment(&features[1], -huge, huge * (i % 3));
    }
    file->countUncoveredLines(huge);
    QVERIFY(file->uncoveredLines >= 0);
    // Two adds of INT_MAX would overflow, so the project's count is expected to stop at INT_MAX.
    file->addToAncestors(std::numeric_limits<int>::max());
    file->addToAncestors(std::numeric_limits<int>::max());
    QCOMPARE(project->uncoveredLines, std::numeric_limits<int>::max());
    file->computeFeatureTotals();
    // A stops at the largest int and B at the smallest, and the project's A count is expected to
    // be saturated as well.
    QCOMPARE(file->featureLines.at(0), std::numeric_limits<int>::max());
    QCOMPARE(file->featureLines.at(1), std::numeric_limits<int>::min());
    QCOMPARE(project->featureLines.at(0), std::numeric_limits<int>::max());
    // These calls have no checks; they must draw bars from saturated counts without failing.
    file->featureBar(250);
    project->featureBar(250);
}

void TestSTNode::countsKeepTheirSum()
{
    // The sum is kept as the counts change, not added up when asked.
    const auto added = [](const FeatureLines& lines) {
        // Recomputes the sum in 64 bits from the listed counts, to compare against the kept sum.
        qint64 total = 0;
        for (int n : lines.toList())
            total += n;
        return total;
    };
    FeatureLines lines { 0, 3, 0, -2 };
    lines.appendZeros(60);
    // 0 + 3 + 0 - 2, plus sixty zeros, is 1.
    QCOMPARE(lines.sum(), 1);
    lines.set(1, 7); // replaced
    lines.set(3, 0); // gone
    lines.set(5, 4); // new
    // Index 0 reaches INT_MAX and adding 1 leaves it there, so the kept sum must match the
    // saturated count.
    lines.add(0, std::numeric_limits<int>::max());
    lines.add(0, 1); // saturates
    QCOMPARE(lines.sum(), added(lines));
    // A few counts go in place, many are merged.
    for (int i = 0; i < 40; ++i)
        lines.set(10 + i, i + 1);
    // Pairs are (index, delta): index 5 goes from 4 to 0 and index 12 from 3 to 4.
    lines.addAll({ { 5, -4 }, { 12, 1 } });
    QCOMPARE(lines.sum(), added(lines));
    lines.addAll({ { 0, -1 }, { 2, 6 }, { 10, -1 } });
    QCOMPARE(lines.sum(), added(lines));
    // After clear the sum starts again from zero, so the later set counts only itself.
    lines.clear();
    QCOMPARE(lines.sum(), 0);
    lines.set(2, 9);
    QCOMPARE(lines.sum(), 9);
}

void TestSTNode::segmentTableReplacesOrAppends()
{
    SegmentTable table;
    // set takes index, x and width. An index past the end appends, the new entry's flag takes the
    // toggle's value before the call (false), and the toggle flips.
    table.set(5, 1, 2); // beyond the end: appended
    QCOMPARE(table.count(), 1);
    QCOMPARE(table.at(0).flag, false);
    QVERIFY(table.toggle);
    // Index 0 exists, so it is replaced in place, takes the toggle's current true as its flag, and
    // the toggle flips back.
    table.set(0, 7, 3);
    QCOMPARE(table.count(), 1);
    QCOMPARE(table.at(0).x, 7);
    QCOMPARE(table.at(0).width, 3);
    QCOMPARE(table.at(0).flag, true);
    QVERIFY(!table.toggle);
}

void TestSTNode::barShares_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("uncovered");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QList<QPoint>>("segments"); // (x, width) per feature

    // Width 100 with 1 of 100 lines uncovered leaves 99 pixels. Each half is 49.5 and rounds up to
    // 50, so A covers x 1 to 50 and B covers 51 to 100.
    QTest::newRow("two equal halves of 99 round up")
        << 100 << 1 << 100 << QList<int> { 10, 10, 0 }
        << QList<QPoint> { { 1, 50 }, { 51, 50 }, { 0, 0 } };
    QTest::newRow("whole width uncovered, one feature")
        << 10 << 50 << 50 << QList<int> { 0, 3, 0 }
        << QList<QPoint> { { 0, 0 }, { 1, 2 }, { 0, 0 } };
    QTest::newRow("whole width uncovered, three equal features")
        << 10 << 50 << 50 << QList<int> { 3, 3, 3 }
        << QList<QPoint> { { 1, 1 }, { 2, 1 }, { 3, 1 } };
    // B's 1 line out of 1001 still gets 1 pixel, and A gets the other 99.
    QTest::newRow("tiny share still gets a pixel")
        << 100 << 0 << 100 << QList<int> { 1000, 1, 0 }
        << QList<QPoint> { { 1, 99 }, { 100, 1 }, { 0, 0 } };
    QTest::newRow("uncovered share at least one pixel")
        << 100 << 1 << 1000 << QList<int> { 5, 0, 0 }
        << QList<QPoint> { { 1, 99 }, { 0, 0 }, { 0, 0 } };
    // With more uncovered lines than the total, the features get the whole 40 pixels, 20 each.
    QTest::newRow("more uncovered than total gives the full width")
        << 40 << 90 << 30 << QList<int> { 5, 5, 0 }
        << QList<QPoint> { { 1, 20 }, { 21, 20 }, { 0, 0 } };
}

void TestSTNode::barShares()
{
    QFETCH(int, width);
    QFETCH(int, uncovered);
    QFETCH(int, total);
    QFETCH(QList<int>, lines);
    QFETCH(QList<QPoint>, segments);
    // Each feature gets a palette colour in order, so every non-empty segment is drawn in colour
    // rather than white.
    for (int i = 0; i < features.size(); ++i)
        QVERIFY(store->assignColor(&features[i], store->colorArray.at(i)));
    STNode* node = makeNode(root.get(), STNode::Folder);
    node->uncoveredLines = uncovered;
    node->totalLines = total;
    node->featureLines = lines;
    const QPixmap bar = node->featureBar(width);
    // The bar is 45 high and 101 pixels wider than the width asked for.
    QCOMPARE(bar.size(), QSize(width + 101, 45));
    QCOMPARE(node->barSegments().count(), features.size());
    for (int i = 0; i < segments.size(); ++i) {
        QCOMPARE(node->barSegments().at(i).x, segments.at(i).x());
        QCOMPARE(node->barSegments().at(i).width, segments.at(i).y());
    }
    const QImage image = bar.toImage();
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    int end = 1;
    for (const QPoint& s : segments) {
        if (s.y() > 0) {
            // The first column of each run is checked on the top row and its last column on the
            // bottom row, 44.
            QVERIFY(image.pixelColor(s.x(), 0) != QColor(Qt::white));
            QVERIFY(image.pixelColor(s.x() + s.y() - 1, 44) != QColor(Qt::white));
            end = qMax(end, s.x() + s.y());
        }
    }
    // Right of the coloured runs the uncovered share stays white.
    QCOMPARE(image.pixelColor(end, 20), QColor(Qt::white));
}

void TestSTNode::barGreysFollowDrawnOrder()
{
    STNode* node = makeNode(root.get(), STNode::Folder);
    // With a total of 0 and no uncovered lines, B and C share the 20 pixels, 10 each, and neither
    // has an assigned colour.
    node->totalLines = 0;
    node->featureLines = { 0, 10, 10 };
    // The store gave B dark and C light grey; the bar alternates by drawn runs.
    const QPixmap bar = node->featureBar(20);
    const auto found = runs(bar);
#ifdef COLORLESS_BUILD
    // Built without colour, the whole bar is white, one run.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().first, QColor(Qt::white));
#else
    // Four runs: the white column at 0, the two grey runs, then the white tail.
    QCOMPARE(found.size(), 4);
    QCOMPARE(found.at(1), qMakePair(light, 10));
    QCOMPARE(found.at(2), qMakePair(dark, 10));
#endif
    // Flags: the reset flips once per feature (3 times), then B and C are set.
    QCOMPARE(node->barSegments().at(1).flag, true);
    QCOMPARE(node->barSegments().at(2).flag, false);
}

void TestSTNode::barOfNodeWithoutFragments()
{
    STNode* node = makeNode(root.get(), STNode::Folder);
    node->totalLines = 40;
    node->uncoveredLines = 40;
    // With all lines uncovered and no feature counts, the bar is one white run, yet it still holds
    // one zero-width segment per feature.
    const QPixmap bar = node->featureBar(250);
    QCOMPARE(runs(bar).size(), 1);
    QCOMPARE(node->barSegments().count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(node->barSegments().at(i).width, 0);
}

void TestSTNode::barGivesFeaturesAPictureWidthWhenFileIsMissing()
{
    STNode* node = makeNode(root.get(), STNode::SourceFile);
    node->totalLines = 0; // unreadable file
    node->uncoveredLines = 30;
    node->featureLines = { 4, 0, 0 };
    // With a total of 0, A's 4 lines take the whole 250-pixel width from x 1, even though 30 lines
    // are marked uncovered.
    node->featureBar(250);
    QCOMPARE(node->barSegments().at(0).x, 1);
    QCOMPARE(node->barSegments().at(0).width, 250);
}

void TestSTNode::barOfAssignedColor()
{
    PaletteColor* red = store->colorArray.at(0);
    QVERIFY(store->assignColor(&features[0], red));
    STNode* node = makeNode(root.get(), STNode::Folder);
    node->totalLines = 20;
    node->uncoveredLines = 10;
    node->featureLines = { 10, 0, 0 };
    // 10 of 20 lines are A's, so at width 20 A's red run is 10 pixels wide, after the white first
    // column.
    const auto found = runs(node->featureBar(20));
    QCOMPARE(found.at(1).first, red->color().toRgb());
    QCOMPARE(found.at(1).second, 10);
    // Negative spans that cancel out must not produce garbage runs.
    node->featureLines = { 5, -5, 0 };
    // The counts 5 and -5 add up to 0 and draw nothing, leaving a single white run.
    QCOMPARE(runs(node->featureBar(20)).size(), 1);
}

void TestSTNode::cloneCopiesTheSubtree()
{
    STNode* project = makeNode(root.get(), STNode::Project);
    project->setText(0, "shop");
    STNode* file = makeNode(project, STNode::SourceFile);
    file->setText(0, "Main.java");
    file->setPath("/p/Main.java");
    file->addFragment(&features[2], 3, 4);
    file->setTotalLines(9);
    file->featureBar(250);

    // clone returns a parentless item, so the unique_ptr owns the copy and its children.
    std::unique_ptr<QTreeWidgetItem> copy(project->clone());
    auto* copiedProject = dynamic_cast<STNode*>(copy.get());
    QVERIFY(copiedProject);
    QCOMPARE(copiedProject->text(0), QStringLiteral("shop"));
    QCOMPARE(copiedProject->type(), int(STNode::Project));
    QCOMPARE(copiedProject->childCount(), 1);
    auto* copiedFile = dynamic_cast<STNode*>(copiedProject->child(0));
    QVERIFY(copiedFile);
    QCOMPARE(copiedFile->path(), QStringLiteral("/p/Main.java"));
    QCOMPARE(copiedFile->totalLines, 9);
    QCOMPARE(copiedFile->fragments().size(), 1);
    QCOMPARE(copiedFile->barSegments().count(), 3);
    // Not shared: changing the copy leaves the original alone.
    copiedFile->fragments().clear();
    QCOMPARE(file->fragments().size(), 1);
}

QTEST_MAIN(TestSTNode)
#include "tst_stnode.moc"

/*
 * Exercises SMVTreeWidget, which turns the bar pixmap of each row it visits into a brush texture
 * in that row's background role. Rows are STNode items whose public bar field addRow fills with
 * one solid colour. Because of that, every texture pixel that is not white or frame grey must be
 * that colour, and textureOf reads the texture back, or returns a null image for a row never
 * visited. Cases call paintRowTextures directly or reach it through expand, collapse and resize.
 * The last case sends drag-enter and drop events to the viewport and checks that a palette colour
 * reaches the matching feature of a FeatureTreeWidget.
 */
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/mylistwidgetitem.h"
#include "model/mytreewidgetitem.h"
#include "model/palettecolor.h"
#include "model/smvtreewidget.h"
#include "model/stnode.h"
#include "tests/filehelpers.h"

#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Every test bar is filled with this colour and the frame is expected in grey, so the pixel checks
// can tell bar, frame and white margin apart.
const QColor barColor(200, 30, 40);
const QColor frameColor(Qt::gray);

STNode* addRow(QTreeWidgetItem* parent, const QString& text)
{
    auto* node = new STNode(parent, 0);
    node->setText(0, text);
    QPixmap bar(351, 45);
    bar.fill(barColor);
    // The bar is set directly; paintRowTextures reads it but, as the first texture case checks,
    // leaves it unchanged.
    node->bar = bar;
    return node;
}

QImage textureOf(const QTreeWidgetItem* row)
{
    // A row that paintRowTextures has not reached has no background data, which the tests see as a
    // null image.
    const QVariant value = row->data(0, Qt::BackgroundRole);
    if (!value.isValid())
        return QImage();
    return value.value<QBrush>().texture().toImage();
}

} // namespace

class TestSMVTreeWidget : public QObject {
    Q_OBJECT

private slots:
    void construction();
    void paintRowTextures_data();
    void paintRowTextures();
    void rowHeight_data();
    void rowHeight();
    void onlyExpandedRowsAreVisited();
    void resizeRebuildsAtNewWidth();
    void emptyTree();
    void dropHandsTopLevelNameToFeatureTree();
};

void TestSMVTreeWidget::construction()
{
    SMVTreeWidget tree;
    QVERIFY(tree.colorPairList());
    QVERIFY(tree.colorPairList()->colorArray.isEmpty());
    QVERIFY(!tree.fixedRowHeight);
    // 29 is the row height the texture cases expect when the height given is 0 or the row height
    // is fixed.
    QCOMPARE(tree.itemDelegate()->sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(29, 29));

    FeatureVector features { Feature("A") };
    FeatureColorPairList store(&features, 1);
    tree.setColorPairList(&store);
    QCOMPARE(tree.colorPairList(), &store);
}

void TestSMVTreeWidget::paintRowTextures_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<int>("whiteLeft");
    // left is where the widget itself starts its cut for that width; it is never passed in. For
    // 250, left is -1, so origin is 0, the texture is 249 wide, the frame's left edge at -1 falls
    // outside it, its right edge is at 176 and white begins at 178.
    QTest::newRow("300") << 300 << 0 << 213 << 214;
    QTest::newRow("250") << 250 << -1 << 177 << 178;
    QTest::newRow("1000") << 1000 << 2 << 707 << 711;
}

void TestSMVTreeWidget::paintRowTextures()
{
    QFETCH(int, width);
    QFETCH(int, left);
    QFETCH(int, frameWidth);
    QFETCH(int, whiteLeft);

    SMVTreeWidget tree;
    STNode* row = addRow(tree.invisibleRootItem(), "p");
    const QPixmap bar = row->bar;
    tree.paintRowTextures(width, 0);
    QCOMPARE(row->bar.toImage(), bar.toImage()); // the bar itself is never changed

    // The texture is cut from (left, 0) of the painted picture; a cut that
    // starts left of it keeps only the part inside.
    const QImage texture = textureOf(row);
    const int origin = std::max(left, 0);
    // Traced widths: 300 gives 300, 250 gives 249 and 1000 gives 998, all 29 high.
    QCOMPARE(texture.size(), QSize(width - std::abs(left), 29));
    const int frameLeft = left - origin;
    const int frameRight = left + frameWidth - origin;
    const int white = whiteLeft - origin;

    for (int x = 0; x < texture.width(); ++x) {
        for (int y = 0; y < 29; ++y) {
            // The rules run in order, so a later one overrides an earlier one: white top and
            // bottom margins, then the frame's sides from row 2 to 26, then its top and bottom
            // lines, then white from whiteLeft onward whatever was set before.
            QColor expected = barColor;
            if (y < 3 || y >= 26)
                expected = Qt::white;
            if ((x == frameLeft || x == frameRight) && y >= 2 && y <= 26)
                expected = frameColor;
            if ((y == 2 || y == 26) && x >= frameLeft && x <= frameRight)
                expected = frameColor;
            if (x >= white)
                expected = Qt::white;
            QCOMPARE(texture.pixelColor(x, y), expected);
        }
    }
}

void TestSMVTreeWidget::rowHeight_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<int>("expected");
    // A height of 0 falls back to 29, and fixedRowHeight makes the widget ignore a given height.
    QTest::newRow("height 0") << 0 << false << 29;
    QTest::newRow("given height") << 40 << false << 40;
    QTest::newRow("fixed height") << 40 << true << 29;
}

void TestSMVTreeWidget::rowHeight()
{
    QFETCH(int, height);
    QFETCH(bool, fixed);
    QFETCH(int, expected);
    SMVTreeWidget tree;
    tree.fixedRowHeight = fixed;
    STNode* row = addRow(tree.invisibleRootItem(), "p");
    tree.paintRowTextures(300, height);
    const QImage texture = textureOf(row);
    QCOMPARE(texture.height(), expected);
    // For both 29 and 40, the frame's bottom line sits three rows above the texture's bottom, with
    // white below it.
    QCOMPARE(texture.pixelColor(100, expected - 3), frameColor); // the frame's bottom line
    QCOMPARE(texture.pixelColor(100, expected - 2), QColor(Qt::white));
}

void TestSMVTreeWidget::onlyExpandedRowsAreVisited()
{
    SMVTreeWidget tree;
    tree.resize(400, 300);
    STNode* project = addRow(tree.invisibleRootItem(), "p");
    STNode* folder = addRow(project, "f");
    STNode* file = addRow(folder, "x.c");
    STNode* second = addRow(tree.invisibleRootItem(), "q");
    STNode* hidden = addRow(second, "y.c");
    project->setExpanded(true);

    // Visited rows are the top-level ones and the children of expanded rows. The folder is reached
    // through the expanded project, while the file under the collapsed folder and the row under
    // the collapsed second top-level row get nothing.
    tree.paintRowTextures(300, 0);
    QCOMPARE(textureOf(project).width(), 300);
    QCOMPARE(textureOf(folder).width(), 300);
    QCOMPARE(textureOf(second).width(), 300);
    QVERIFY(textureOf(file).isNull());
    QVERIFY(textureOf(hidden).isNull());

    // Expanding rebuilds every visited row at the tree's width, the new children included.
    tree.expandItem(folder);
    QCOMPARE(textureOf(file).width(), 400);
    QCOMPARE(textureOf(project).width(), 400);
    QVERIFY(textureOf(hidden).isNull());

    // Collapsing rebuilds nothing.
    tree.paintRowTextures(300, 0);
    // The textures were just reset to 300, so a width of 400 here would show that collapsing had
    // rebuilt them.
    tree.collapseItem(folder);
    QCOMPARE(textureOf(file).width(), 300);
}

void TestSMVTreeWidget::resizeRebuildsAtNewWidth()
{
    SMVTreeWidget tree;
    STNode* row = addRow(tree.invisibleRootItem(), "p");
    tree.resize(500, 200);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    // The viewport's resize reaches the tree's handler too, and comes last.
    QCOMPARE(textureOf(row).width(), tree.viewport()->width());
    tree.resize(600, 200);
    QCoreApplication::processEvents();
    // The viewport is the tree's width minus its frame on both sides, and the texture follows the
    // viewport rather than the tree.
    QCOMPARE(tree.viewport()->width(), 600 - 2 * tree.frameWidth());
    QCOMPARE(textureOf(row).width(), tree.viewport()->width());
}

void TestSMVTreeWidget::emptyTree()
{
    SMVTreeWidget tree;
    // Both calls must return without failing when the tree has no rows.
    tree.paintRowTextures(300, 0);
    tree.updateTexture();
    QCOMPARE(tree.topLevelItemCount(), 0);
}

void TestSMVTreeWidget::dropHandsTopLevelNameToFeatureTree()
{
    QTemporaryDir dir;
    // The model names a root with two features, Demo and Other, and the tree's top-level row is
    // named Demo so that a drop can find that feature.
    QVERIFY(testutils::writeFile(dir.filePath("model.m"), "Root:Demo|Other;"));
    QFile model(dir.filePath("model.m"));
    QListWidget palette;
    FeatureTreeWidget featureTree(nullptr, &model, &palette, nullptr, nullptr);
    featureTree.buildFeatureVector();
    FeatureColorPairList store(featureTree.features(), featureTree.features()->size());
    featureTree.setColorPairList(&store);
    featureTree.fillPalette();
    // The first palette item is selected and its colour kept, so the test can check that the drop
    // hands over this exact colour.
    palette.item(0)->setSelected(true);
    PaletteColor* color = dynamic_cast<MyListWidgetItem*>(palette.item(0))->color();
    auto* leaf = dynamic_cast<MyTreeWidgetItem*>(featureTree.findItemByName("Demo"));

    SMVTreeWidget tree;
    tree.setAcceptDrops(true);
    tree.setDragDropMode(QAbstractItemView::DropOnly);
    tree.resize(300, 300);
    STNode* project = addRow(tree.invisibleRootItem(), "Demo");
    STNode* file = addRow(project, "x.c");
    project->setExpanded(true);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    // A palette row's drag, as the user makes it: the drag enters first,
    // which makes the viewport the drop's target.
    std::unique_ptr<QMimeData> data(palette.model()->mimeData({ palette.model()->index(0, 0) }));
    // Returns -1 if the enter event is refused, otherwise 1 or 0 by whether the drop event is
    // still accepted. It is accepted before sending, so 0 means the handler ignored it.
    auto drop = [&](const QPoint& position) {
        QDragEnterEvent enter(position, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.viewport(), &enter);
        if (!enter.isAccepted())
            return -1;
        QDropEvent event(position, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        event.accept();
        QCoreApplication::sendEvent(tree.viewport(), &event);
        return event.isAccepted() ? 1 : 0;
    };

    // Without a feature tree, and where there is no row, nothing happens.
    QCOMPARE(drop(tree.visualItemRect(file).center()), 0);
    // With no feature tree set, the drop does nothing, so Demo still has no valid colour.
    QCOMPARE(leaf->color()->color().isValid(), false);
    tree.setFeatureTree(&featureTree);
    // Five pixels above the viewport's bottom lies below both rows in a 300-high tree, so no row
    // is under the drop.
    QCOMPARE(drop(QPoint(10, tree.viewport()->height() - 5)), 0);
    QCOMPARE(leaf->color()->color().isValid(), false);

    // A drop on a file row gives the colour to the feature its top-level row names.
    QCOMPARE(drop(tree.visualItemRect(file).center()), 0);
    // The drop is still reported as ignored, yet the Demo feature takes the selected palette
    // colour, which is then no longer free.
    QCOMPARE(leaf->color(), color);
    QVERIFY(!color->isFree());
}

QTEST_MAIN(TestSMVTreeWidget)
#include "tst_smvtreewidget.moc"

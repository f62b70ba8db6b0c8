/*
 * Checks ItemDelegate by painting one model cell into an image and inspecting its pixels. Cell
 * holds a one-row QStandardItemModel with the given display and background data, shown in a
 * QTreeView. Its paint() runs either the delegate or plain QItemDelegate::paint on a white 160×20
 * image, so the two results can be compared. Both projectTreeMode values are covered: size hints,
 * falling back to the base painting, and how a selected cell with or without a background is
 * drawn.
 */
#include "model/itemdelegate.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

namespace {

// Background used by most cases; pixels are compared with it exactly.
const QColor fill(40, 160, 90);
constexpr int cellWidth = 160;
constexpr int cellHeight = 20;

struct Cell {
    explicit Cell(const QVariant& text, const QVariant& background)
    {
        // appendRow gives the model ownership of the item.
        auto* item = new QStandardItem;
        item->setData(text, Qt::DisplayRole);
        item->setData(background, Qt::BackgroundRole);
        model.appendRow(item);
        // model is declared before view, so it is built before the view takes it and destroyed
        // after the view.
        view.setModel(&model);
    }

    QImage paint(bool projectTreeMode, QStyle::State state, bool showDecorationSelected = true,
        bool baseOnly = false)
    {
        // A new delegate is made on each call, so successive paints share no delegate state.
        ItemDelegate delegate(&view, projectTreeMode, 0);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = QRect(0, 0, cellWidth, cellHeight);
        option.state = QStyle::State_Enabled | state;
        option.showDecorationSelected = showDecorationSelected;
        QImage image(cellWidth, cellHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // A non-zero brush origin lets the tests check that the delegate puts it back after
        // painting.
        painter.setBrushOrigin(7, 9);
        // The qualified call skips the virtual override and yields the base rendering to compare
        // with.
        if (baseOnly)
            delegate.QItemDelegate::paint(&painter, option, model.index(0, 0));
        else
            delegate.paint(&painter, option, model.index(0, 0));
        brushOriginAfter = painter.brushOrigin();
        return image;
    }

    QStandardItemModel model;
    QTreeView view;
    QPointF brushOriginAfter;
};

// A pixel inside area, edges included, counts as dark when all three channels are below 70, as
// with black text.
bool hasDarkPixel(const QImage& image, const QRect& area)
{
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 70 && c.green() < 70 && c.blue() < 70)
                return true;
        }
    }
    return false;
}

// Gives the channel value after black at alpha 80 is blended over it; for the fill's red of 40
// this is 40 * 175 / 255 = 27 with integer division.
int darkened(int channel)
{
    return channel * (255 - 80) / 255;
}

} // namespace

class TestItemDelegate : public QObject {
    Q_OBJECT

private slots:
    void sizeHint_data();
    void sizeHint();
    void unselectedCellsGetOnlyTheBasePainting_data();
    void unselectedCellsGetOnlyTheBasePainting();
    void featureTreeDrawsRoundedBox();
    void featureTreeWithoutBackgroundDrawsOutline();
    void explorerKeepsTexture();
};

void TestItemDelegate::sizeHint_data()
{
    QTest::addColumn<bool>("projectTreeMode");
    QTest::addColumn<QSize>("size");
    QTest::newRow("Explorer tree") << true << QSize(29, 29);
    QTest::newRow("feature tree") << false << QSize(20, 20);
}

void TestItemDelegate::sizeHint()
{
    QFETCH(bool, projectTreeMode);
    QFETCH(QSize, size);
    Cell cell("a long text that would need more room than this", QVariant());
    ItemDelegate delegate(&cell.view, projectTreeMode, 13);
    QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), cell.model.index(0, 0)), size);
    // The hint ignores the text and even the index: an invalid index gives the same size as the
    // long-text cell.
    QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), size);
}

void TestItemDelegate::unselectedCellsGetOnlyTheBasePainting_data()
{
    QTest::addColumn<bool>("projectTreeMode");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("showDecorationSelected");
    QTest::addColumn<QVariant>("background");
    // Selected cells appear here too: without decoration selection, or with no background, the
    // delegate must still match the base painting.
    QTest::newRow("feature tree, not selected") << false << false << true << QVariant(fill);
    QTest::newRow("Explorer, not selected") << true << false << true << QVariant(QBrush(fill));
    QTest::newRow("selected, no decoration") << false << true << false << QVariant(fill);
    QTest::newRow("Explorer, no background") << true << true << true << QVariant();
}

void TestItemDelegate::unselectedCellsGetOnlyTheBasePainting()
{
    QFETCH(bool, projectTreeMode);
    QFETCH(bool, selected);
    QFETCH(bool, showDecorationSelected);
    QFETCH(QVariant, background);
    Cell cell("Feature", background);
    const QStyle::State state = selected ? QStyle::State_Selected : QStyle::State_None;
    // QImage comparison goes pixel by pixel, so any extra stroke or fill makes the row fail.
    QCOMPARE(cell.paint(projectTreeMode, state, showDecorationSelected),
        cell.paint(projectTreeMode, state, showDecorationSelected, true));
}

void TestItemDelegate::featureTreeDrawsRoundedBox()
{
    Cell cell("W", fill);
    const QImage image = cell.paint(false, QStyle::State_Selected);
    // The delegate must leave the brush origin where it found it.
    QCOMPARE(cell.brushOriginAfter, QPointF(7, 9));

    // The centre shows the item's background colour, not the style's selection colour.
    QCOMPARE(image.pixelColor(cellWidth / 2, cellHeight / 2), fill);
    // Outline: black at alpha 80, two pixels wide, over the box.
    const QColor edge = image.pixelColor(cellWidth / 2, 0);
    // A tolerance of 1 absorbs rounding in the blend; for green 160 the expected value is 28000 /
    // 255 = 109.
    QVERIFY2(qAbs(edge.red() - darkened(fill.red())) <= 1
            && qAbs(edge.green() - darkened(fill.green())) <= 1,
        qPrintable(edge.name()));
    QCOMPARE(image.pixelColor(cellWidth / 2, 2), fill);
    // The text starts two pixels in and is black.
    QVERIFY(hasDarkPixel(image, QRect(2, 2, 20, cellHeight - 4)));
    // A single "W" ends before x = 30, so no dark pixel appears in the rest of the cell.
    QVERIFY(!hasDarkPixel(image, QRect(30, 2, 100, cellHeight - 4)));
}

void TestItemDelegate::featureTreeWithoutBackgroundDrawsOutline()
{
    Cell cell("", QVariant());
    const QImage base = cell.paint(false, QStyle::State_Selected, true, true);
    const QImage image = cell.paint(false, QStyle::State_Selected);
    // With empty text and no background, the centre matches the base painting while the top edge
    // differs, so the delegate adds only the outline.
    QCOMPARE(image.pixelColor(cellWidth / 2, cellHeight / 2),
        base.pixelColor(cellWidth / 2, cellHeight / 2));
    QVERIFY(image.pixelColor(cellWidth / 2, 0) != base.pixelColor(cellWidth / 2, 0));
}

void TestItemDelegate::explorerKeepsTexture()
{
    QPixmap texture(cellWidth, cellHeight);
    texture.fill(fill);
    Cell cell("src", QBrush(texture));
    const QImage image = cell.paint(true, QStyle::State_Selected);
    QCOMPARE(cell.brushOriginAfter, QPointF(7, 9));
    // The texture instead of the selection colour, with black text three pixels in.
    QCOMPARE(image.pixelColor(cellWidth - 5, cellHeight / 2), fill);
    // Both the left edge and a point near the right edge show the texture, so it fills the whole
    // width of the cell.
    QCOMPARE(image.pixelColor(0, cellHeight / 2), fill);
    QVERIFY(hasDarkPixel(image, QRect(3, 0, 30, cellHeight)));
}

QTEST_MAIN(TestItemDelegate)
#include "tst_itemdelegate.moc"

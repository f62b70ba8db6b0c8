/*
 * A tree view whose rows show textures cut from their feature bars. The constructor sends presses
 * to the main window and re-cuts textures when a row expands; resize events re-cut them at the new
 * width. paintRowTextures walks every visible row and asks each STNode to show its texture, while
 * rowTexture builds the picture that STNode::data later reads. A drop on a row hands the name of
 * its top-level row to the feature tree.
 */
#include "model/smvtreewidget.h"

#include "mainwindow/mainwindow.h"
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/itemdelegate.h"
#include "model/stnode.h"

#include <QDropEvent>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>
#include <deque>

namespace {

constexpr int fixedHeight = 29;
constexpr int bandHeight = 3;
constexpr int frameInset = 2;
constexpr int frameHeightCut = 5;
constexpr int barSourceHeight = 50;
constexpr double barScale = 250.0;
constexpr double frameScale = 300.0;
constexpr double frameWidthFactor = 212.0;

int textureLeft(double a)
{
    // Truncates toward zero: a width of 1000 gives 1000/250 - 2 = 2, and 300 gives -0.8, truncated
    // to 0.
    return int(std::trunc(a / barScale - 2.0));
}

} // namespace

SMVTreeWidget::SMVTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
    , placeholder(std::make_unique<FeatureColorPairList>())
{
    // colorPairs is never null after construction: it points at the placeholder until
    // setColorPairList hands over another list.
    colorPairs = placeholder.get();
    connect(this, &QTreeWidget::itemPressed, this, &SMVTreeWidget::openFile);
    connect(this, &QTreeWidget::itemExpanded, this, &SMVTreeWidget::updateTexture);
    setItemDelegate(new ItemDelegate(this, true, 0));
}

SMVTreeWidget::~SMVTreeWidget() = default;

void SMVTreeWidget::setColorPairList(FeatureColorPairList* pairs)
{
    colorPairs = pairs;
    // Handing back the placeholder itself keeps it alive; any other list frees it.
    if (pairs != placeholder.get())
        placeholder.reset();
}

// The rule's own name: c the row height the textures are cut at.
void SMVTreeWidget::paintRowTextures(int width, int height)
{
    // A height of 0, which updateTexture and resizeEvent always pass, or fixedRowHeight selects
    // the fixed height of 29.
    const int c = (height != 0 && !fixedRowHeight) ? height : fixedHeight;

    // The rows take their textures when they are painted; a row whose bar
    // and size are unchanged keeps the one it has.
    bool changed = false;
    // Breadth-first over each top-level row; children of collapsed rows are never queued, so
    // hidden rows keep their old backgrounds.
    std::deque<QTreeWidgetItem*> queue;
    for (int top = 0; top < topLevelItemCount(); ++top) {
        queue.push_back(topLevelItem(top));
        while (!queue.empty()) {
            QTreeWidgetItem* row = queue.front();
            queue.pop_front();
            if (row->isExpanded()) {
                for (int i = 0; i < row->childCount(); ++i)
                    queue.push_back(row->child(i));
            }
            // Rows that are not STNode are walked through but take no texture.
            if (auto* node = dynamic_cast<STNode*>(row))
                changed = node->showTexture(width, c) || changed;
        }
    }
    if (changed)
        viewport()->update();
}

// The rule's own name: a the width the bar is stretched to, as a double, so
// that the texture's edges are computed as the rule computes them.
QPixmap SMVTreeWidget::rowTexture(const QPixmap& bar, int width, int height)
{
    const double a = width;
    const int left = textureLeft(a);
    // For a width of 300: frameWidth = trunc(212 + 1) = 213, whiteLeft = trunc(1.2 + 212 + 1) =
    // 214, whiteWidth = trunc(300 - 212) = 88, and left = 0.
    const int frameWidth = int(std::trunc(a / frameScale * frameWidthFactor + 1.0));
    const int whiteLeft = int(std::trunc(a / barScale + a / frameScale * frameWidthFactor + 1.0));
    const int whiteWidth = int(std::trunc(a - a / frameScale * frameWidthFactor));

    QPixmap picture = bar.copy(0, 0, bar.width(), barSourceHeight)
                          .scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A null or empty bar yields a null picture, returned without painting.
    if (picture.isNull())
        return picture;
    {
        // The painter lives in its own scope so that it has finished with the picture before the
        // picture is copied.
        QPainter painter(&picture);
        painter.fillRect(QRect(0, 0, width, bandHeight), Qt::white);
        painter.fillRect(QRect(0, height - bandHeight, width, bandHeight), Qt::white);
        painter.setPen(QPen(Qt::gray, 0));
        painter.setBrush(Qt::NoBrush);
        const QRect frame(left, frameInset, frameWidth, height - frameHeightCut);
        painter.drawRects(&frame, 1);
        painter.fillRect(QRect(whiteLeft, 0, whiteWidth, height), Qt::white);
    }
    return picture.copy(QRect(left, 0, width, height));
}

void SMVTreeWidget::updateTexture()
{
    paintRowTextures(width(), 0);
}

void SMVTreeWidget::openFile(QTreeWidgetItem*, int)
{
    if (mainWindowInstance)
        mainWindowInstance->explorerItemPressed();
}

void SMVTreeWidget::hoverEnter(QModelIndex) { }

void SMVTreeWidget::resizeRowHeight(QModelIndex) { }

void SMVTreeWidget::leaveEvent(QEvent* event)
{
    QTreeWidget::leaveEvent(event);
}

void SMVTreeWidget::resizeEvent(QResizeEvent* event)
{
    paintRowTextures(event->size().width(), 0);
    QTreeWidget::resizeEvent(event);
}

void SMVTreeWidget::dropEvent(QDropEvent* event)
{
    // The dropped data is not used, and the drop is never accepted.
    event->ignore();
    QTreeWidgetItem* row = itemAt(event->position().toPoint());
    if (!row || !featureTree)
        return;
    // Climbs to the top-level row, whose column-0 text is the name passed as the feature.
    while (row->parent())
        row = row->parent();
    featureTree->assignSelectedColorToFeature(row->data(0, Qt::DisplayRole).toString());
}

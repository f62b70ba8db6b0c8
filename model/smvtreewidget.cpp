#include "model/smvtreewidget.h"

#include "mainwindow/mainwindow.h"
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/itemdelegate.h"
#include "model/stnode.h"

#include <QDropEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>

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

// What a row's texture was cut from: its bar, the size, and the texture
// itself, so a row whose background was replaced since is cut again.
QList<qint64> textureSource(const QPixmap& bar, int width, int height, const QVariant& background)
{
    return { bar.cacheKey(), width, height, background.value<QBrush>().texture().cacheKey() };
}

} // namespace

SMVTreeWidget::SMVTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
    , placeholder(std::make_unique<FeatureColorPairList>())
{
    colorPairs = placeholder.get();
    connect(this, SIGNAL(itemPressed(QTreeWidgetItem*, int)), this,
        SLOT(openFile(QTreeWidgetItem*, int)));
    connect(this, SIGNAL(itemExpanded(QTreeWidgetItem*)), this, SLOT(updateTexture()));
    setItemDelegate(new ItemDelegate(this, true, 0));
}

SMVTreeWidget::~SMVTreeWidget() = default;

void SMVTreeWidget::setColorPairList(FeatureColorPairList* pairs)
{
    colorPairs = pairs;
    if (pairs != placeholder.get())
        placeholder.reset();
}

void SMVTreeWidget::paintRowTextures(int width, int height)
{
    const int c = (height != 0 && !fixedRowHeight) ? height : fixedHeight;
    const double a = width;
    const int left = int(std::trunc(a / barScale - 2.0));
    const int frameWidth = int(std::trunc(a / frameScale * frameWidthFactor + 1.0));
    const int whiteLeft = int(std::trunc(a / barScale + a / frameScale * frameWidthFactor + 1.0));
    const int whiteWidth = int(std::trunc(a - a / frameScale * frameWidthFactor));

    // Each row's change notice makes the view look the row up from the top;
    // on large trees one repaint at the end is far cheaper.
    bool changed = false;
    const QSignalBlocker blocker(model());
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
            auto* node = dynamic_cast<STNode*>(row);
            if (!node)
                continue;
            const auto source = textureSources.constFind(row);
            if (source != textureSources.constEnd()
                && *source == textureSource(node->bar, width, c, row->data(0, Qt::BackgroundRole)))
                continue;

            QPixmap picture = node->bar.copy(0, 0, node->bar.width(), barSourceHeight)
                                  .scaled(width, c, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            if (picture.isNull())
                continue;
            {
                QPainter painter(&picture);
                painter.fillRect(QRect(0, 0, width, bandHeight), Qt::white);
                painter.fillRect(QRect(0, c - bandHeight, width, bandHeight), Qt::white);
                painter.setPen(QPen(Qt::gray, 0));
                painter.setBrush(Qt::NoBrush);
                const QRect frame(left, frameInset, frameWidth, c - frameHeightCut);
                painter.drawRects(&frame, 1);
                painter.fillRect(QRect(whiteLeft, 0, whiteWidth, c), Qt::white);
            }
            const QPixmap texture = picture.copy(QRect(left, 0, width, c));
            const QBrush brush(texture);
            row->setData(0, Qt::BackgroundRole, brush);
            textureSources.insert(row, textureSource(node->bar, width, c, QVariant(brush)));
            changed = true;
        }
    }
    if (changed)
        viewport()->update();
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
    while (row->parent())
        row = row->parent();
    featureTree->assignSelectedColorToFeature(row->data(0, Qt::DisplayRole).toString());
}

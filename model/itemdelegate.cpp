/*
 * Draws the rows of an item view in one of two modes chosen at construction: project-tree rows or
 * feature-tree rows. sizeHint gives a fixed square hint for each mode, and paint lets
 * QItemDelegate draw each row before paintRow draws over a selected one: a project-tree row as its
 * own background brush with black text, a feature row as an outlined rounded box filled with its
 * background.
 */
#include "model/itemdelegate.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {

constexpr int explorerRowHeight = 29;
constexpr int featureRowHeight = 20;
constexpr int explorerTextIndent = 3;
constexpr int featureTextIndent = 2;
constexpr int outlineAlpha = 80;
constexpr int outlineWidth = 2;
constexpr qreal boxRadius = 2.0;

} // namespace

ItemDelegate::ItemDelegate(QAbstractItemView* view, bool projectTreeMode, int iconWidth)
    : QItemDelegate(view)
    , view(view)
    , projectTreeMode(projectTreeMode)
    , iconWidth(iconWidth)
    , rowHeight(explorerRowHeight)
{
}

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Width and height are the same value; rowHeight starts at explorerRowHeight.
    if (projectTreeMode)
        return QSize(rowHeight, rowHeight);
    return QSize(featureRowHeight, featureRowHeight);
}

void ItemDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QItemDelegate::paint(painter, option, index);
    paintRow(painter, option, index);
}

void ItemDelegate::paintRow(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Unselected rows, and views that leave showDecorationSelected unset, keep only
    // QItemDelegate's drawing.
    if (!option.showDecorationSelected || !(option.state & QStyle::State_Selected))
        return;

    const QVariant background = index.data(Qt::BackgroundRole);
    const QVariant text = index.data(Qt::DisplayRole);
    const QRect& rect = option.rect;

    const QPointF savedOrigin = painter->brushOrigin();
    // Anchors a texture brush at the row's corner so its pattern starts the same on every row; the
    // old origin is restored at the end.
    painter->setBrushOrigin(rect.topLeft());

    if (projectTreeMode) {
        // A selected Explorer row keeps its texture instead of the selection colour.
        if (background.canConvert<QBrush>() && text.canConvert<QString>()) {
            painter->fillRect(rect, background.value<QBrush>());
            painter->setPen(Qt::black);
            painter->drawText(QRectF(rect.x() + explorerTextIndent, rect.y(),
                                  rect.width() - explorerTextIndent, rect.height()),
                text.toString(), QTextOption(Qt::AlignVCenter));
        }
    } else if (text.canConvert<QString>()) {
        // The outline is black at alpha 80 of 255, two pixels wide, around a box one pixel
        // narrower than the row with 2-pixel corner radii.
        painter->setPen(QPen(QColor(0, 0, 0, outlineAlpha), outlineWidth));
        if (background.canConvert<QBrush>())
            painter->setBrush(background.value<QBrush>());
        else
            painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(rect.x(), rect.y(), rect.width() - 1, rect.height()),
            boxRadius, boxRadius, Qt::AbsoluteSize);
        painter->setPen(Qt::black);
        // The text starts 2 pixels in and ends where the box ends.
        painter->drawText(QRectF(rect.x() + featureTextIndent, rect.y(),
                              rect.width() - featureTextIndent - 1, rect.height()),
            text.toString(), QTextOption(Qt::AlignVCenter));
    }

    painter->setBrushOrigin(savedOrigin);
}

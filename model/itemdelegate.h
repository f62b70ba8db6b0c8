#pragma once

#include <QItemDelegate>

class QAbstractItemView;

// Row delegate of the Explorer trees and the feature tree: fixes the row
// height and draws selected cells in its own way.
class ItemDelegate : public QItemDelegate {
public:
    ItemDelegate(QAbstractItemView* view, bool projectTreeMode, int iconWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void paintRow(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

private:
    QAbstractItemView* view; // the view that owns this delegate
    bool projectTreeMode;
    int iconWidth;
    int rowHeight;
};

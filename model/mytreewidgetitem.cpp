#include "model/mytreewidgetitem.h"

#include "model/palettecolor.h"

#include <QPalette>
#include <QTreeWidget>

namespace {

#ifndef COLORLESS_BUILD
void setTreeBase(QTreeWidget* tree, const QColor& color)
{
    if (!tree)
        return;
    QPalette palette = tree->palette();
    palette.setBrush(QPalette::All, QPalette::Base, QBrush(color));
    tree->setPalette(palette);
}
#endif

} // namespace

MyTreeWidgetItem::MyTreeWidgetItem(const QStringList& strings)
    : QTreeWidgetItem(strings, 0)
    , placeholder(std::make_unique<PaletteColor>())
{
    paletteColor = placeholder.get();
}

MyTreeWidgetItem::~MyTreeWidgetItem() = default;

void MyTreeWidgetItem::setColor(PaletteColor* color)
{
    if (!color)
        return;
    if (placeholder && color != placeholder.get())
        placeholder.reset();
    paletteColor = color;

#ifndef COLORLESS_BUILD
    if (colorFlags && !colorFlags->isEmpty()) {
        if (colorFlags->first()) {
            setData(0, Qt::BackgroundRole, color->color());
            setTreeBase(treeWidget(), Qt::white);
        } else {
            // Colours are switched off for this page: the row shows none.
            setData(0, Qt::BackgroundRole, QBrush());
            setTreeBase(treeWidget(), uncolouredTreeBase);
        }
    } else {
        setData(0, Qt::BackgroundRole, color->color());
    }
#else
    setData(0, Qt::BackgroundRole, color->color());
#endif

    color->setFree(false);
}

void MyTreeWidgetItem::removeColor()
{
    if (paletteColor)
        paletteColor->setFree(true);
    auto fresh = std::make_unique<PaletteColor>();
    PaletteColor* freshColor = fresh.get();
    placeholder = std::move(fresh);
    setColor(freshColor);
    setData(0, Qt::BackgroundRole, QBrush());
}

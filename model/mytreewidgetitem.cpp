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
    // Every row of a refresh asks for the same Base: setting a palette the
    // tree already holds would change nothing, yet costs a palette resolution.
    const QBrush brush(color);
    const QPalette& current = tree->palette();
    const auto holds = [&](QPalette::ColorGroup group) {
        return current.isBrushSet(group, QPalette::Base)
            && current.brush(group, QPalette::Base) == brush;
    };
    if (tree->testAttribute(Qt::WA_SetPalette) && holds(QPalette::Active)
        && holds(QPalette::Inactive) && holds(QPalette::Disabled))
        return;
    QPalette palette = current;
    palette.setBrush(QPalette::All, QPalette::Base, brush);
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
    if (color)
        showColor(color, color->color());
}

void MyTreeWidgetItem::removeColor()
{
    if (paletteColor)
        paletteColor->setFree(true);
    auto fresh = std::make_unique<PaletteColor>();
    PaletteColor* freshColor = fresh.get();
    placeholder = std::move(fresh);
    // setColor with the placeholder, except that the row ends without any
    // colour; set once, so that a row that already shows none is not changed.
    showColor(freshColor, QBrush());
}

void MyTreeWidgetItem::showColor(PaletteColor* color, const QVariant& background)
{
    if (placeholder && color != placeholder.get())
        placeholder.reset();
    paletteColor = color;

#ifndef COLORLESS_BUILD
    if (colorFlags && !colorFlags->isEmpty()) {
        if (colorFlags->first()) {
            setData(0, Qt::BackgroundRole, background);
            setTreeBase(treeWidget(), Qt::white);
        } else {
            // Colours are switched off for this page: the row shows none.
            setData(0, Qt::BackgroundRole, QBrush());
            setTreeBase(treeWidget(), uncoloredTreeBase);
        }
    } else {
        setData(0, Qt::BackgroundRole, background);
    }
#else
    setData(0, Qt::BackgroundRole, background);
#endif

    color->setFree(false);
}

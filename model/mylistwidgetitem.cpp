/*
 * A palette row owns a placeholder colour until setColor gives it another; the placeholder is then
 * freed and the row's background shows that colour.
 */
#include "model/mylistwidgetitem.h"

#include "model/palettecolor.h"

MyListWidgetItem::MyListWidgetItem(const QString& text)
    : QListWidgetItem(text)
    , placeholder(std::make_unique<PaletteColor>())
{
    paletteColor = placeholder.get();
}

MyListWidgetItem::~MyListWidgetItem() = default;

void MyListWidgetItem::setColor(PaletteColor* color)
{
    if (!color)
        return;
    if (placeholder && color != placeholder.get())
        placeholder.reset();
    paletteColor = color;
    setData(Qt::BackgroundRole, color->color());
}

#pragma once

#include "model/buildvariant.h"

#include <QList>
#include <QTreeWidgetItem>

#include <memory>

class PaletteColor;

// A row of the feature tree; remembers the palette colour it shows.
class MyTreeWidgetItem : public QTreeWidgetItem {
public:
    explicit MyTreeWidgetItem(const QStringList& strings);
    ~MyTreeWidgetItem() override;

    PaletteColor* color() const { return paletteColor; }
#ifndef COLORLESS_BUILD
    void setColorFlags(QList<bool>* flags)
    {
        colorFlags = flags;
    }
#endif
    void setColor(PaletteColor* color);
    void removeColor();

private:
    // `color` becomes the row's, its background `background` unless this
    // page shows no colours.
    void showColor(PaletteColor* color, const QVariant& background);

    PaletteColor* paletteColor = nullptr; // the store's, or `placeholder`
#ifndef COLORLESS_BUILD
    QList<bool>* colorFlags = nullptr; // the questionnaire's, not owned
#endif
    // The row's own colour while it shows none; never one of the store's.
    std::unique_ptr<PaletteColor> placeholder;
};

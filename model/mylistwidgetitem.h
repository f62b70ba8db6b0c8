#pragma once

#include <QListWidgetItem>

#include <memory>

class PaletteColor;

// A row of the palette list; remembers the palette colour it offers.
class MyListWidgetItem : public QListWidgetItem {
public:
    explicit MyListWidgetItem(const QString& text);
    ~MyListWidgetItem() override;

    PaletteColor* color() const { return paletteColor; }
    void setColor(PaletteColor* color);

private:
    PaletteColor* paletteColor = nullptr; // the store's, or `placeholder`
    std::unique_ptr<PaletteColor> placeholder;
};

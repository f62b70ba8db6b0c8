#pragma once

#include <QListWidgetItem>

#include <memory>

class PaletteColor;

// The icon of every palette row: transparent, so that the row's colour shows.
inline const QString paletteRowIcon = QStringLiteral(":/images/leer.png");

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

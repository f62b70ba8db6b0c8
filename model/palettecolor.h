#pragma once

#include <QColor>

// A palette colour; always handled by pointer. The colour store owns it.
class PaletteColor {
public:
    PaletteColor() = default;
    explicit PaletteColor(const QColor& color)
        : colorValue(color)
    {
    }

    QColor color() const { return colorValue; }
    bool isFree() const { return free; }
    void setFree(bool isFree) { free = isFree; }
    bool isCustom() const { return custom; }
    void setCustom(bool isCustom) { custom = isCustom; }

private:
    QColor colorValue;
    bool free = true;
    bool custom = false;
};

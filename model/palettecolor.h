#pragma once

#include <QColor>

// The two greys that stand for a feature without an assigned colour; every
// no-colour test compares with them.
inline const QColor noColorGreyLight(220, 220, 220);
inline const QColor noColorGreyDark(180, 180, 180);

inline bool isNoColorGrey(const QColor& color)
{
    return color == noColorGreyLight || color == noColorGreyDark;
}

// The feature tree's background while a questionnaire page switches its
// colours off.
inline const QColor uncoloredTreeBase(245, 245, 245);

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

#pragma once

// What many tests need alike: a fixed log clock, a stand-in for the
// project-folder dialog, the file helpers, and the colours an unassigned
// feature shows in this build.

#include "tests/filehelpers.h"

#include <QColor>
#include <QString>

class QWidget;

namespace testutils {

// The log clock's reading; a test may move it.
inline qint64 clockTime = 1700000000;
inline qint64 fixedClock()
{
    return clockTime;
}

// The folder the project-folder dialog "chooses".
inline QString chosenFolder;
inline QString chooseFolder(QWidget*)
{
    return chosenFolder;
}

// The two greys of a feature without a colour; the colourless build shows white.
#ifdef COLORLESS_BUILD
inline const QColor unassignedLight(255, 255, 255);
inline const QColor unassignedDark(255, 255, 255);
#else
inline const QColor unassignedLight(220, 220, 220);
inline const QColor unassignedDark(180, 180, 180);
#endif

// The grey a run drawn with this flag (or a marker at this depth parity) shows.
inline QColor unassignedGrey(bool light)
{
    return light ? unassignedLight : unassignedDark;
}

} // namespace testutils

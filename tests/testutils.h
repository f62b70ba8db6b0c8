#pragma once

// What many tests need alike: a fixed log clock, a stand-in for the
// project-folder dialog, file helpers, and the colours an unassigned
// feature shows in this build.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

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

// Empty when the file is missing or cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the folders on the way.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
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

#pragma once

#include <QList>
#include <QString>

class QFont;

// Qt lays a line out in 26.6 fixed point: a line wider than 2^31-1 / 64
// pixels overflows, and from there on it is cut off on screen where nothing
// can scroll to it. The code view puts into its document only as much of each
// line as Qt can place, which is every character Qt could ever show of it.
class LineCap {
public:
    // The widest line Qt can lay out, in pixels.
    static constexpr qreal fixedPointLimit = 2147483647.0 / 64;

    // Lines of text in `font` may be `room` pixels wide; tabs stop every
    // `tabStop` pixels.
    LineCap(const QFont& font, qreal tabStop, qreal room);

    // A line that was cut: the block that shows its start, and all of it.
    struct Cut {
        int block;
        QString line;
    };

    // The most that a line of `length` characters, `tabs` of them tabs, can
    // be wide when laid out.
    qreal widest(qsizetype length, qsizetype tabs) const
    {
        return overhang + qreal(length - tabs) * advance + qreal(tabs) * tabStop;
    }

    // How many characters from the start of `line` fit into the room.
    qsizetype fit(QStringView line) const;

    // `text` with each of its lines cut to what fits, the lines breaking where
    // a document breaks them. Unless a line is cut, `text` itself comes back.
    QString apply(const QString& text, QList<Cut>* cuts) const;

    // The widest advance of a character a source file can hold (a byte read as
    // Latin-1, other than a line break or a tab), fallback fonts included.
    qreal advance = 0;
    // How far the last character's glyph may reach beyond its advance: Qt
    // counts that into the line's width.
    qreal overhang = 0;
    // A tab advances to the next stop: at most this far.
    qreal tabStop = 0;
    qreal room = 0;
};

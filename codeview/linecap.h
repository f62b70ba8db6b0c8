#pragma once

#include <QFont>
#include <QList>
#include <QString>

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
    qreal widest(qsizetype length, qsizetype tabs) const;

    // How many characters from the start of `line` fit into the room.
    qsizetype fit(QStringView line) const;

    // `text` with each of its lines cut to what fits, the lines breaking where
    // a document breaks them. Unless a line is cut, `text` itself comes back.
    QString apply(const QString& text, QList<Cut>* cuts) const;

private:
    bool surelyFits(qsizetype length) const;
    void measure() const;

    QFont font;
    qreal tabStop;
    qreal room;
    // Measured when a line first needs it: the widest advance of a character
    // a source file can hold (a byte read as Latin-1, other than a line break
    // or a tab), and how much further than that the last one of a line may
    // reach.
    mutable bool measured = false;
    mutable qreal advance = 0;
    mutable qreal overhang = 0;
};

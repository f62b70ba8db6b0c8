#pragma once

#include <QDeadlineTimer>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <memory>
#include <unordered_map>

class QPainter;
class QTextBlock;
class QTextDocument;

// Qt shapes and draws the whole of a line to paint any part of it, and keeps
// none of it for the next line: a screen of lines of thousands of characters
// took well over 100 ms each time it came into view. A long line is drawn
// here from a window of it around what is exposed. Qt shapes a line run by
// run and places each run after the ones before it; a window starts and ends
// where the whole line's runs do, at a place whose offset is known, and is
// split into the same runs, so that every glyph lands where Qt puts it.
// Whatever cannot be drawn so is left to Qt.
class LineWindows {
public:
    explicit LineWindows(QTextDocument* document);
    ~LineWindows();

    // Lines up to this many characters are drawn whole, as Qt draws them.
    static constexpr int wholeLength = 1000;
    static bool isLong(const QTextBlock& block);
    // False once `block` turned out not to be drawable from windows.
    bool mayDraw(const QTextBlock& block) const;

    // Gets ready to draw what `clip` (in document coordinates) shows of
    // `block`; false when that cannot be drawn as Qt draws the whole line.
    bool prepare(const QTextBlock& block, const QRectF& clip);
    // Draws the prepared window as the document's layout draws the block:
    // `selections` in the block's positions, `clip` as for prepare().
    void draw(QPainter* painter, const QTextBlock& block,
        const QList<QTextLayout::FormatRange>& selections, const QRectF& clip) const;

    // Only blocks `first` to `last` keep their windows; the rest keep only
    // the offsets found in them.
    void keep(int first, int last);

    // Finds the offsets along the long lines, from block `from` on, until
    // `deadline`; true while some are left to find. A window then starts
    // near what it shows wherever the view jumps to.
    bool findAhead(int from, const QDeadlineTimer& deadline);

private:
    // A place in the line where a window may start, and its offset from the
    // line's start in Qt's fixed-point unit (1/64 pixel).
    struct Checkpoint {
        int position;
        qint64 x;
    };

    struct Line {
        QList<QTextLayout::FormatRange> formats; // of the whole line, as seen last
        QList<Checkpoint> checkpoints; // by position, from {0, 0}
        // Read from the block while it is in view.
        QString text;
        QList<int> boundaries; // where the whole line's runs start, and its end
        QList<int> tabs;
        bool hasLatin = false;
        qint64 tabStop = 0; // 0: a window with a tab cannot be made exact
        bool refused = false; // cannot be drawn from windows
        bool complete = false; // offsets found along all of it
        std::unique_ptr<QTextLayout> window;
        int start = 0;
        int end = 0;
        qint64 left = 0; // the window's start, 1/64 pixel from the line's start
        qint64 right = 0; // where its text ends
    };

    bool suits(const QTextBlock& block) const;
    Line* ready(const QTextBlock& block);
    void forgetIfChanged();
    void learn(Line& line, const QTextBlock& block) const;
    qint64 tabStopOf(const QTextOption& option) const;
    bool isNatural(const Line& line, int position) const;
    bool exact(const Line& line, const Checkpoint& from, int end) const;
    int scriptEnd(const Line& line, int start, int end) const;
    int boundaryFrom(const Line& line, int position) const;
    std::unique_ptr<QTextLayout> layOut(
        const Line& line, const QTextBlock& block, const Checkpoint& from, int end) const;
    void note(Line& line, const QTextLayout& layout, const Checkpoint& from, int end) const;
    bool makeWindow(Line& line, const QTextBlock& block, qint64 from, qint64 to) const;
    int charsFor(qint64 dx) const;
    static int lastBefore(const Line& line, qint64 x);
    bool reach(Line& line, const QTextBlock& block, qint64 x) const;

    static void forgetText(Line& line);

    QTextDocument* document;
    std::unordered_map<int, Line> lines; // by block number
    // What the lines were read with: the document's edits, font and options.
    int revision = -1;
    QFont font;
    QTextOption option;
    qreal averageWidth = 1; // of a character in the font
    QList<int> longBlocks; // numbers of the blocks of long lines
    bool allFound = false;
    int shownFirst = 0;
    int shownLast = -1;
};

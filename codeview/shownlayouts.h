#pragma once

#include <functional>

class QTextBlock;
class QTextDocument;

// Qt shapes the text of a line anew on every paint unless its layout keeps
// it: for a line of thousands of characters that is milliseconds per line
// and paint, and a screen of such lines took well over 100 ms for every
// repaint and every sideways scroll. The lines in view keep theirs; a line
// that leaves the view gives it up, so memory follows the view, not the file.
class ShownLayouts {
public:
    // Blocks for which `drawnElsewhere` holds are left alone: what draws
    // them keeps what it needs.
    ShownLayouts(QTextDocument* document, std::function<bool(const QTextBlock&)> drawnElsewhere)
        : document(document)
        , drawnElsewhere(std::move(drawnElsewhere))
    {
    }

    // Blocks `first` to `last` of the document are in view (none if `last`
    // is below `first`).
    void follow(int first, int last);

private:
    struct Range {
        int first = 0;
        int last = -1;
        bool contains(int block) const { return block >= first && block <= last; }
    };

    void keep(int block, bool on) const;

    QTextDocument* document;
    std::function<bool(const QTextBlock&)> drawnElsewhere;
    Range kept;
};

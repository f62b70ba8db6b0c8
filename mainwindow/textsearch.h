#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QTextDocument>

class QFont;
class QFontMetrics;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsTextItem;
class QTextCursor;

// The text work behind the finder, kept apart from the window so that it can
// be measured and tested on plain documents.
namespace TextSearch {

// A whole project search stops once it has taken this long, so that a costly
// pattern cannot freeze a study session.
constexpr int projectSearchBudgetMs = 10000;

// Width of the visual line's text before the cursor's anchor, plus 3.
int lineOffsetX(QTextCursor cursor, const QFontMetrics& metrics);

// The 0-based visual line of a document position; a position at the very start
// of a line belongs to that line.
int visualLineOf(const QTextCursor& cursor, int position);

// Marks every match of `text` (a plain string) in the document of `textItem`
// with a yellow rectangle in `scene`, in match order. A match is extended to
// the end of the word it ends in, and the next search starts after that.
QList<QGraphicsRectItem*> markMatches(QGraphicsScene* scene, QGraphicsTextItem* textItem,
    const QFont& font, const QString& text, QTextDocument::FindFlags options);

// A source file as the project search sees it: the bytes before the first NUL
// as Latin-1, with one space in front and one behind. A missing file gives two
// spaces.
QString framedFileText(const QString& path);

// A project search as the participant sets it. The text is a pattern with
// the meaning Qt 4's regular expressions gave it: Unicode word classes and a
// dot that matches line ends, framed by "[\W\n\r]" on both sides for whole
// words. A word of ASCII letters, digits and underscores is counted on the
// file's bytes instead, with the results its pattern gives; both ways are set
// up here from the same options, so that neither can drift from the other.
class ProjectSearch {
public:
    ProjectSearch(const QString& text, bool wholeWords, bool caseSensitive);

    const QRegularExpression& pattern() const { return regex; }
    bool isValid() const { return regex.isValid(); }
    // Whether the files are counted on their bytes rather than by the pattern.
    bool countsBytes() const { return !word.isEmpty(); }

    // The matches in the file at `path`, as countMatches counts them on its
    // framedFileText; stops early once `deadline` has expired.
    int count(const QString& path, const QDeadlineTimer& deadline) const;

private:
    QRegularExpression regex;
    QByteArray word; // lower case when the search ignores case; empty: counted by `regex`
    bool wholeWords;
    bool caseSensitive;
};

// Matches of `pattern` in `text`, counted overlapping: each search starts one
// character after the start of the previous match. Stops early, with the count
// so far, once `deadline` has expired. `text` must be valid UTF-16 (Latin-1
// text always is).
int countMatches(
    const QRegularExpression& pattern, const QString& text, const QDeadlineTimer& deadline);

// The number of matches of `search` in each of `paths`, in order. Stops once
// the project search budget is spent; `complete` then becomes false and the
// counts so far are returned.
QList<int> countInFiles(
    const ProjectSearch& search, const QStringList& paths, bool* complete = nullptr);

} // namespace TextSearch

#pragma once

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

// The participant's text as a pattern with the meaning Qt 4's regular
// expressions gave it: Unicode word classes and a dot that matches line ends.
QRegularExpression projectPattern(const QString& text, bool wholeWords, bool caseSensitive);

// Matches of `pattern` in `text`, counted overlapping: each search starts one
// character after the start of the previous match. Stops early, with the count
// so far, once `deadline` has expired. `text` must be valid UTF-16 (Latin-1
// text always is).
int countMatches(
    const QRegularExpression& pattern, const QString& text, const QDeadlineTimer& deadline);

// The number of matches in each of `paths`, in order, each file read with
// framedFileText and counted with countMatches. Stops once the project search
// budget is spent; `complete` then becomes false and the counts so far are
// returned.
QList<int> countInFiles(
    const QRegularExpression& pattern, const QStringList& paths, bool* complete = nullptr);

} // namespace TextSearch

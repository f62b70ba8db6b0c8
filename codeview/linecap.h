#pragma once

#include <QList>
#include <QString>

// Qt lays a line out as a whole and shapes all of it again on every paint;
// with many colour changes on one line its work grows with their square, so
// one line of megabytes froze the window for seconds at every paint. The code
// view puts into its document only the first `shownLength` characters of a
// longer line, as editors commonly stop drawing a line there.
namespace LineCap {

// The most characters of a line that are shown; a line break is not counted.
constexpr qsizetype shownLength = 10000;

// A line that was cut: the block that shows its start, and all of it.
struct Cut {
    int block;
    QString line;
};

// `text` with each of its lines cut to `shownLength` characters, the lines
// breaking where a document breaks them. Unless a line is cut, `text` itself
// comes back.
QString apply(const QString& text, QList<Cut>* cuts);

} // namespace LineCap

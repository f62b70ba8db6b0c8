#include "mainwindow/textsearch.h"

#include "model/projectfile.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPen>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace TextSearch {

namespace {
    constexpr int matchOffsetX = 3;
    constexpr int matchOffsetY = 2;
}

int lineOffsetX(QTextCursor cursor, const QFontMetrics& metrics)
{
    cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    return metrics.horizontalAdvance(cursor.selectedText()) + matchOffsetX;
}

namespace {

    // Where the last call of visualLineOf stopped: matches come in document order,
    // so each call walks on from the previous one and a whole search touches every
    // block once.
    struct LineWalk {
        QPointer<QTextDocument> document;
        int revision = -1;
        QSizeF size;
        QTextBlock block;
        int linesBefore = 0; // visual lines above `block`
    };

    thread_local LineWalk lastWalk;

    int visualLines(const QTextBlock& block)
    {
        const QTextLayout* layout = block.layout();
        return layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }

} // namespace

int visualLineOf(const QTextCursor& cursor, int position)
{
    QTextDocument* document = cursor.document();
    if (!document || position <= 0)
        return 0;
    position = qMin(position, document->characterCount() - 1);
    // Finishes a lazy layout, so that every block knows its visual lines.
    const QSizeF size = document->documentLayout()->documentSize();
    const QTextBlock target = document->findBlock(position);
    if (!target.isValid())
        return 0;

    LineWalk& walk = lastWalk;
    if (walk.document != document || walk.revision != document->revision() || walk.size != size
        || !walk.block.isValid() || walk.block.blockNumber() > target.blockNumber()) {
        walk.document = document;
        walk.revision = document->revision();
        walk.size = size;
        walk.block = document->begin();
        walk.linesBefore = 0;
    }
    while (walk.block.isValid() && walk.block != target) {
        walk.linesBefore += visualLines(walk.block);
        walk.block = walk.block.next();
    }

    int line = walk.linesBefore;
    if (const QTextLayout* layout = target.layout(); layout && layout->lineCount() > 0) {
        const QTextLine textLine = layout->lineForTextPosition(position - target.position());
        if (textLine.isValid())
            line += textLine.lineNumber();
    }
    return line;
}

QList<QGraphicsRectItem*> markMatches(QGraphicsScene* scene, QGraphicsTextItem* textItem,
    const QFont& font, const QString& text, QTextDocument::FindFlags options)
{
    QList<QGraphicsRectItem*> marks;
    QTextDocument* document = textItem->document();
    const QFontMetrics metrics(font);
    const int lineSpacing = metrics.lineSpacing();
    const int descent = metrics.descent();
    const QPen pen(Qt::yellow, 0);
    const QBrush brush(Qt::yellow, Qt::SolidPattern);

    QTextCursor cursor(document);
    while (!cursor.isNull()) {
        cursor = document->find(text, cursor, options);
        if (cursor.isNull())
            break;
        cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        const int width = metrics.horizontalAdvance(cursor.selectedText());
        const int x = lineOffsetX(cursor, metrics);
        const int y = visualLineOf(cursor, cursor.anchor()) * lineSpacing;
        QGraphicsRectItem* mark = scene->addRect(QRectF(0, 0, width, lineSpacing), pen, brush);
        marks.append(mark);
        mark->setPos(x, y + descent + matchOffsetY);
        mark->stackBefore(textItem);
    }
    return marks;
}

QString framedFileText(const QString& path)
{
    const QByteArray bytes = ProjectFile::read(path, ProjectFile::maxSourceFileBytes).bytes;
    // One conversion straight into the framed string: no second copy.
    QString text;
    text.reserve(bytes.size() + 2);
    text += QLatin1Char(' ');
    text += QLatin1String(bytes);
    text += QLatin1Char(' ');
    return text;
}

QRegularExpression projectPattern(const QString& text, bool wholeWords, bool caseSensitive)
{
    const QString pattern
        = wholeWords ? QStringLiteral("[\\W\\n\\r]") + text + QStringLiteral("[\\W\\n\\r]") : text;
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption
        | QRegularExpression::DotMatchesEverythingOption;
    if (!caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

int countMatches(
    const QRegularExpression& pattern, const QString& text, const QDeadlineTimer& deadline)
{
    int count = 0;
    const qsizetype lastCharacter = text.size() - 1;
    qsizetype from = 0;
    for (;;) {
        // Each call is bounded by the engine's own match limit; a call that
        // reaches it reports no match, which ends the count like a failed search.
        const QRegularExpressionMatch match = pattern.match(text, from,
            QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch())
            break;
        ++count;
        const qsizetype start = match.capturedStart();
        if (start >= lastCharacter || deadline.hasExpired())
            break;
        from = start + 1;
    }
    return count;
}

QList<int> countInFiles(const QRegularExpression& pattern, const QStringList& paths, bool* complete)
{
    QList<int> counts;
    counts.reserve(paths.size());
    const QDeadlineTimer deadline(projectSearchBudgetMs);
    for (const QString& path : paths) {
        counts.append(countMatches(pattern, framedFileText(path), deadline));
        if (deadline.hasExpired())
            break;
    }
    if (complete)
        *complete = counts.size() == paths.size() && !deadline.hasExpired();
    return counts;
}

} // namespace TextSearch

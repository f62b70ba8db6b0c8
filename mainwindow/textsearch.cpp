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

#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

namespace {

    QByteArray sourceBytes(const QString& path)
    {
        const ProjectFile::Result file = ProjectFile::read(path, ProjectFile::maxSourceFileBytes);
        ProjectFile::reportRefused(path, file);
        return file.bytes;
    }

} // namespace

QString framedFileText(const QString& path)
{
    const QByteArray bytes = sourceBytes(path);
    // One conversion straight into the framed string: no second copy.
    QString text;
    text.reserve(bytes.size() + 2);
    text += QLatin1Char(' ');
    text += QLatin1String(bytes);
    text += QLatin1Char(' ');
    return text;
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

namespace {

    const QString frameClass = QStringLiteral("[\\W\\n\\r]");
    // Longer words go through the regular expression.
    constexpr qsizetype maxWordLength = 256;

    // The options of a search's pattern, and of the frame around a whole word.
    QRegularExpression::PatternOptions patternOptions(bool caseSensitive)
    {
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption;
        if (!caseSensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        return options;
    }

    bool isAsciiWord(QStringView text)
    {
        if (text.isEmpty())
            return false;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                    || u == '_'))
                return false;
        }
        return true;
    }

    // The Latin-1 characters that the frame of a whole word matches, as the
    // regular expression engine decides it.
    std::array<bool, 256> frameTable(bool caseSensitive)
    {
        const QRegularExpression frame(frameClass, patternOptions(caseSensitive));
        std::array<bool, 256> table {};
        for (int c = 0; c < 256; ++c)
            table[size_t(c)] = frame.match(QString(QChar(c))).hasMatch();
        return table;
    }

    const std::array<bool, 256>& frameCharacters(bool caseSensitive)
    {
        static const std::array<bool, 256> sensitive = frameTable(true);
        static const std::array<bool, 256> insensitive = frameTable(false);
        return caseSensitive ? sensitive : insensitive;
    }

    bool isAsciiLetter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    // Setting bit 5 turns an ASCII letter into its lower case; for a letter
    // in the word, no other byte turns into it.
    char folded(char c, bool fold)
    {
        return fold ? char(c | 0x20) : c;
    }

    // The matches in a file's bytes up to its first NUL: every occurrence
    // of the word, overlapping, as the regular expression counts them; in
    // whole words only those with a frame character (or the file's start
    // or end, where the text has a space) on both sides. ASCII letters are
    // the only Latin-1 characters that match another case of an ASCII word.
    int countWord(
        const QByteArray& wordBytes, bool wholeWords, bool caseSensitive, const QByteArray& bytes)
    {
        const char* word = wordBytes.constData();
        const qsizetype length = wordBytes.size();
        const char* data = bytes.constData();
        const qsizetype size = bytes.size();
        if (length > size)
            return 0;
        bool fold[maxWordLength];
        for (qsizetype k = 0; k < length; ++k)
            fold[k] = !caseSensitive && isAsciiLetter(word[k]);
        const auto& frames = frameCharacters(caseSensitive);
        int count = 0;
        const auto check = [&](qsizetype at) {
            for (qsizetype k = 1; k + 1 < length; ++k) {
                if (folded(data[at + k], fold[k]) != word[k])
                    return;
            }
            if (wholeWords) {
                if (at > 0 && !frames[uchar(data[at - 1])])
                    return;
                if (at + length < size && !frames[uchar(data[at + length])])
                    return;
            }
            ++count;
        };

        const char first = word[0];
        const char last = word[length - 1];
        const bool foldFirst = fold[0];
        const bool foldLast = fold[length - 1];
        qsizetype at = 0;
#ifdef __SSE2__
        // Sixteen places at a time: those whose first and last characters
        // fit are checked in full.
        const __m128i firstBytes = _mm_set1_epi8(first);
        const __m128i lastBytes = _mm_set1_epi8(last);
        const __m128i firstFold = _mm_set1_epi8(foldFirst ? 0x20 : 0);
        const __m128i lastFold = _mm_set1_epi8(foldLast ? 0x20 : 0);
        for (; at + length - 1 + 16 <= size; at += 16) {
            const __m128i head = _mm_or_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), firstFold);
            const __m128i tail = _mm_or_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + length - 1)),
                lastFold);
            unsigned mask = unsigned(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(head, firstBytes), _mm_cmpeq_epi8(tail, lastBytes))));
            while (mask) {
                check(at + qCountTrailingZeroBits(mask));
                mask &= mask - 1;
            }
        }
#endif
        for (; at + length <= size; ++at) {
            if (folded(data[at], foldFirst) == first
                && folded(data[at + length - 1], foldLast) == last)
                check(at);
        }
        return count;
    }

} // namespace

ProjectSearch::ProjectSearch(const QString& text, bool wholeWords, bool caseSensitive)
    : regex(wholeWords ? frameClass + text + frameClass : text, patternOptions(caseSensitive))
    , wholeWords(wholeWords)
    , caseSensitive(caseSensitive)
{
    if (isAsciiWord(text) && text.size() <= maxWordLength)
        word = caseSensitive ? text.toLatin1() : text.toLatin1().toLower();
}

int ProjectSearch::count(const QString& path, const QDeadlineTimer& deadline) const
{
    if (countsBytes()) {
        return countWord(word, wholeWords, caseSensitive, sourceBytes(path));
    }
    return countMatches(regex, framedFileText(path), deadline);
}

QList<int> countInFiles(const ProjectSearch& search, const QStringList& paths, bool* complete)
{
    QList<int> counts;
    counts.reserve(paths.size());
    const QDeadlineTimer deadline(projectSearchBudgetMs);
    for (const QString& path : paths) {
        counts.append(search.count(path, deadline));
        if (deadline.hasExpired())
            break;
    }
    if (complete)
        *complete = counts.size() == paths.size() && !deadline.hasExpired();
    return counts;
}

} // namespace TextSearch

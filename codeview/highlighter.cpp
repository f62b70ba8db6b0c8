#include "codeview/highlighter.h"

namespace {

// Word boundaries must treat non-ASCII letters as word characters, and "."
// must match any character, as the patterns were written for.
constexpr QRegularExpression::PatternOptions patternOptions
    = QRegularExpression::UseUnicodePropertiesOption
    | QRegularExpression::DotMatchesEverythingOption;

QRegularExpression pattern(const QString& text)
{
    return QRegularExpression(text, patternOptions);
}

QTextCharFormat foreground(Qt::GlobalColor color)
{
    QTextCharFormat format;
    format.setForeground(QBrush(color));
    return format;
}

enum BlockState { OutsideComment = 0, InsideComment = 1 };

} // namespace

Highlighter::Highlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
    keywordFormat = foreground(Qt::darkMagenta);
    classNameFormat = foreground(Qt::darkMagenta);
    lineCommentFormat = foreground(Qt::darkGreen);
    blockCommentFormat = foreground(Qt::darkGreen);
    quotationFormat = foreground(Qt::darkGreen);
    functionFormat = foreground(Qt::blue);

    const QStringList keywords { "ifdef", "if", "endif", "define", "include", "else", "ifndef",
        "case", "while", "until", "switch", "for", "char", "class", "const", "double", "enum",
        "explicit", "friend", "inline", "int", "long", "namespace", "operator", "private",
        "protected", "public", "short", "signals", "signed", "slots", "static", "struct",
        "template", "typedef", "typename", "union", "unsigned", "virtual", "void", "volatile" };
    // One rule per keyword would give the same colours, since whole words
    // never overlap and every keyword shares one format; one alternation
    // spares forty searches of every line.
    rules.append({ pattern(QStringLiteral("\\b(?:") + keywords.join(QLatin1Char('|'))
                       + QStringLiteral(")\\b")),
        keywordFormat });
    rules.append({ pattern(QStringLiteral("\\bQ[A-Za-z]+\\b")), classNameFormat });
    // The bracket holds a literal line feed, not the escape sequence.
    rules.append({ pattern(QStringLiteral("//[^") + QChar(u'\n') + QStringLiteral("]*")),
        lineCommentFormat });
    rules.append({ pattern(QStringLiteral("\".*\"")), quotationFormat });
    rules.append({ pattern(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\()")), functionFormat });

    commentStart = pattern(QStringLiteral("/\\*"));
    commentEnd = pattern(QStringLiteral("\\*/"));
}

void Highlighter::highlightBlock(const QString& shown)
{
    // A match or a comment may run across the end of a cut block, and the
    // next block starts in the state in which the whole line ends.
    const auto* whole = dynamic_cast<const WholeLine*>(currentBlockUserData());
    const QString& text = whole ? whole->text : shown;
    const int shownLength = shown.size();
    const auto color = [this, shownLength](int start, int length, const QTextCharFormat& format) {
        if (start < shownLength)
            setFormat(start, qMin(length, shownLength - start), format);
    };

    // Each search from an offset would check the whole line for valid UTF-16
    // again, which makes a long line take time in the square of its length;
    // the line is checked once here instead.
    const QRegularExpression::MatchOptions options = text.isValidUtf16()
        ? QRegularExpression::DontCheckSubjectStringMatchOption
        : QRegularExpression::NoMatchOption;
    const auto find = [&text, options](const QRegularExpression& pattern, qsizetype from) {
        return pattern.match(text, from, QRegularExpression::NormalMatch, options);
    };

    for (const HighlightRule& rule : std::as_const(rules)) {
        QRegularExpressionMatch match = find(rule.pattern, 0);
        // Matches that begin past the cut colour nothing shown.
        while (match.hasMatch() && match.capturedStart() < shownLength) {
            const int index = match.capturedStart();
            const int length = match.capturedLength();
            color(index, length, rule.format);
            match = find(rule.pattern, index + qMax(length, 1));
        }
    }

    setCurrentBlockState(OutsideComment);

    int start = 0;
    if (previousBlockState() != InsideComment) {
        const QRegularExpressionMatch open = find(commentStart, 0);
        start = open.hasMatch() ? open.capturedStart() : -1;
    }
    while (start >= 0) {
        // The closing is searched from the opening itself, so "/*/" closes.
        const QRegularExpressionMatch close = find(commentEnd, start);
        int length;
        if (!close.hasMatch()) {
            setCurrentBlockState(InsideComment);
            length = text.length() - start;
        } else {
            length = close.capturedStart() - start + close.capturedLength();
        }
        color(start, length, blockCommentFormat);
        const QRegularExpressionMatch next = find(commentStart, start + length);
        start = next.hasMatch() ? next.capturedStart() : -1;
    }
}

#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlockUserData>
#include <QTextCharFormat>
#include <QVector>

class QTextDocument;

// The whole line of a block that shows only its start: the block is coloured
// as the start of this line is, and ends in the state this line ends in.
class WholeLine : public QTextBlockUserData {
public:
    explicit WholeLine(const QString& text)
        : text(text)
    {
    }

    const QString text;
};

// Colours keywords, Qt class names, comments, quotations and function names
// of every source file the code view shows.
class Highlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    explicit Highlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    struct HighlightRule {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

    QVector<HighlightRule> rules;
    QRegularExpression commentStart;
    QRegularExpression commentEnd;
    QTextCharFormat keywordFormat;
    QTextCharFormat classNameFormat;
    QTextCharFormat lineCommentFormat;
    QTextCharFormat blockCommentFormat;
    QTextCharFormat quotationFormat;
    QTextCharFormat functionFormat;
};

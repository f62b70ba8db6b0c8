#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

class QTextDocument;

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

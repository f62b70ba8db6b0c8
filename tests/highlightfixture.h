#pragma once

#include "codeview/highlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// The foreground the highlighter gave each character of a block, as one
// letter per character: '.' none, 'm' dark magenta, 'g' dark green, 'b' blue.
inline QString colorMap(const QTextBlock& block)
{
    QString map(block.length() - 1, QLatin1Char('.'));
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        const QBrush brush = range.format.foreground();
        QChar letter = QLatin1Char('?');
        if (brush.style() == Qt::NoBrush)
            letter = QLatin1Char('.');
        else if (brush.color() == QColor(Qt::darkMagenta))
            letter = QLatin1Char('m');
        else if (brush.color() == QColor(Qt::darkGreen))
            letter = QLatin1Char('g');
        else if (brush.color() == QColor(Qt::blue))
            letter = QLatin1Char('b');
        for (int i = range.start; i < range.start + range.length && i < map.size(); ++i)
            map[i] = letter;
    }
    return map;
}

// A document of `text` coloured by a highlighter of its own.
struct Highlighted {
    QTextDocument document;
    Highlighter* highlighter;

    explicit Highlighted(const QString& text)
    {
        document.setPlainText(text);
        // Edits reach the highlighter only once the document has a layout,
        // as it has in a code view.
        document.documentLayout();
        highlighter = new Highlighter(&document);
        // The highlighter colours the whole document once control returns
        // to the event loop, and follows edits from then on.
        QCoreApplication::processEvents();
    }
    QTextBlock block(int n) const { return document.findBlockByNumber(n); }
};

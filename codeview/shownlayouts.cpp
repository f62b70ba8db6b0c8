#include "codeview/shownlayouts.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

void ShownLayouts::follow(int first, int last)
{
    first = qMax(first, 0);
    last = qMin(last, document->blockCount() - 1);
    const Range wanted { first, last };
    for (int block = kept.first; block <= kept.last; ++block) {
        if (!wanted.contains(block))
            keep(block, false);
    }
    for (int block = wanted.first; block <= wanted.last; ++block) {
        if (!kept.contains(block))
            keep(block, true);
    }
    kept = wanted;
}

void ShownLayouts::keep(int number, bool on) const
{
    const QTextBlock block = document->findBlockByNumber(number);
    QTextLayout* layout = block.isValid() && !drawnElsewhere(block) ? block.layout() : nullptr;
    if (!layout || layout->cacheEnabled() == on)
        return;
    layout->setCacheEnabled(on);
    if (on)
        return;
    // Without its cache a layout lets go of the shaped text at the end of a
    // draw; this one reaches no line, so it shapes and paints nothing.
    QImage nowhere(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&nowhere);
    layout->draw(&painter, QPointF(), {}, QRectF(0, layout->position().y() - 1e6, 1, 1));
}

#include "codeview/codetextitem.h"

#include "codeview/linewindows.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace {

// The offsets along long lines are found in slices of this many ms while
// nothing else is to be done (a long line takes one or two)...
constexpr int aheadSlice = 4;
// ...once the view has stood still this long, so as not to hold up the
// paints of a scroll.
constexpr int aheadPause = 50;

// Where the document's layout draws a block, and the test by which it
// draws it at all.
QRectF drawnRect(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    return layout->boundingRect().translated(layout->position());
}

bool drawnIn(const QRectF& rect, const QRectF& clip)
{
    return !(rect.bottom() < clip.top() || rect.top() > clip.bottom());
}

} // namespace

// The text control takes the palette when the item gets its document.
CodeTextItem::CodeTextItem()
    : controlPalette(QApplication::palette("QWidgetTextControl"))
{
    ahead.setSingleShot(true);
    QObject::connect(&ahead, &QTimer::timeout, this, &CodeTextItem::findAhead);
}

CodeTextItem::~CodeTextItem() = default;

LineWindows* CodeTextItem::windowsOf(QTextDocument* text)
{
    if (!windows || windowsDocument != text) {
        windows = std::make_unique<LineWindows>(text);
        windowsDocument = text;
    }
    return windows.get();
}

bool CodeTextItem::drawsFromWindows(const QTextBlock& block) const
{
    return LineWindows::isLong(block) && (!windows || windows->mayDraw(block));
}

void CodeTextItem::keepWindows(int first, int last)
{
    if (QTextDocument* text = document()) {
        windowsOf(text)->keep(first, last);
        aheadFrom = qMax(first, 0);
        ahead.start(aheadPause);
    }
}

void CodeTextItem::findAhead()
{
    QTextDocument* text = document();
    if (text && windowsOf(text)->findAhead(aheadFrom, QDeadlineTimer(aheadSlice)))
        ahead.start(0);
}

void CodeTextItem::focusInEvent(QFocusEvent* event)
{
    QGraphicsTextItem::focusInEvent(event);
    controlHasFocus = true;
}

void CodeTextItem::focusOutEvent(QFocusEvent* event)
{
    QGraphicsTextItem::focusOutEvent(event);
    controlHasFocus = false;
}

QList<QTextBlock> CodeTextItem::blocksIn(const QRectF& rect) const
{
    QTextDocument* text = document();
    // Lays out what is not yet: the positions of the blocks are read below.
    text->documentLayout()->documentSize();
    int low = 0;
    int high = text->blockCount() - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (drawnRect(text->findBlockByNumber(middle)).bottom() < rect.top())
            low = middle + 1;
        else
            high = middle;
    }
    QList<QTextBlock> shown;
    for (QTextBlock block = text->findBlockByNumber(low); block.isValid(); block = block.next()) {
        const QRectF drawn = drawnRect(block);
        if (drawn.top() > rect.bottom())
            break;
        if (block.isVisible() && drawnIn(drawn, rect))
            shown.append(block);
    }
    return shown;
}

// The selection as the text control hands it to the layout of `block`.
QList<QTextLayout::FormatRange> CodeTextItem::selectionIn(const QTextBlock& block) const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return {};
    const int start = cursor.selectionStart() - block.position();
    const int end = cursor.selectionEnd() - block.position();
    if (start >= block.length() || end <= 0 || end <= start)
        return {};
    const QPalette::ColorGroup group = controlHasFocus ? QPalette::Active : QPalette::Inactive;
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = end - start;
    range.format.setBackground(controlPalette.brush(group, QPalette::Highlight));
    range.format.setForeground(controlPalette.brush(group, QPalette::HighlightedText));
    QStyleOption option;
    if (QApplication::style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option))
        range.format.setProperty(QTextFormat::FullWidthSelection, true);
    return { range };
}

// QGraphicsTextItem's own paint, for the blocks of `shown` from `first` up
// to `last` only: the others are hidden from the layout meanwhile.
void CodeTextItem::paintByQt(QPainter* painter, const QStyleOptionGraphicsItem* option,
    QWidget* widget, const QList<QTextBlock>& shown, int first, int last)
{
    QList<QTextBlock> hidden;
    for (int i = 0; i < shown.size(); ++i) {
        if (i < first || i >= last) {
            QTextBlock block = shown.at(i);
            block.setVisible(false);
            hidden.append(block);
        }
    }
    QGraphicsTextItem::paint(painter, option, widget);
    for (QTextBlock& block : hidden)
        block.setVisible(true);
}

void CodeTextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QTextDocument* text = document();
    const QRectF exposed = option->exposedRect;
    if (!text || exposed.isEmpty()) {
        QGraphicsTextItem::paint(painter, option, widget);
        return;
    }
    LineWindows* lineWindows = windowsOf(text);
    const QList<QTextBlock> shown = blocksIn(exposed);

    // The layout clips each block to the text's frame as well, which spans
    // the item in a text that does not wrap.
    const QSizeF size = text->documentLayout()->documentSize();
    const QTextFrameFormat frame = text->rootFrame()->frameFormat();
    const QRectF clip = exposed
        & QRectF(QPointF(), QSizeF(qMax(size.width(), boundingRect().right()), size.height()))
              .adjusted(qRound(frame.leftMargin()), 0, -qRound(frame.rightMargin()), 0);
    // With the focus, the control may draw the text cursor: Qt draws the
    // line it is on itself.
    const int cursorBlock = controlHasFocus ? textCursor().blockNumber() : -1;
    QList<bool> windowed(shown.size(), false);
    bool anyWindowed = false;
    for (int i = 0; i < shown.size(); ++i) {
        const QTextBlock& block = shown.at(i);
        windowed[i] = block.blockNumber() != cursorBlock && LineWindows::isLong(block)
            && lineWindows->prepare(block, clip);
        anyWindowed = anyWindowed || windowed.at(i);
    }
    if (!anyWindowed) {
        QGraphicsTextItem::paint(painter, option, widget);
        return;
    }

    // Line after line, as the layout draws them: where glyphs reach into the
    // next line, the later line is drawn over the earlier one.
    QStyleOptionGraphicsItem textOnly(*option);
    textOnly.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    int run = -1;
    for (int i = 0; i <= shown.size(); ++i) {
        if (i < shown.size() && !windowed.at(i)) {
            if (run < 0)
                run = i;
            continue;
        }
        if (run >= 0) {
            paintByQt(painter, &textOnly, widget, shown, run, i);
            run = -1;
        }
        if (i == shown.size())
            break;
        painter->save();
        painter->setClipRect(exposed, Qt::IntersectClip);
        painter->setPen(defaultTextColor());
        lineWindows->draw(painter, shown.at(i), selectionIn(shown.at(i)), clip);
        painter->restore();
    }
    // What the item draws over its text when it has the focus.
    if (option->state & (QStyle::State_Selected | QStyle::State_HasFocus))
        paintByQt(painter, option, widget, shown, 0, 0);
}

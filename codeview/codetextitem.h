#pragma once

#include <QGraphicsTextItem>
#include <QPalette>
#include <QTextLayout>
#include <QTimer>

#include <memory>

class LineWindows;
class QTextBlock;

// The text of a code view. Its long lines are drawn from windows around
// what is exposed (LineWindows), the rest as QGraphicsTextItem draws them,
// in the order of the lines, so that the view looks as if Qt had drawn it
// all.
class CodeTextItem : public QGraphicsTextItem {
public:
    CodeTextItem();
    ~CodeTextItem() override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Whether `block` is drawn from windows of it, as far as is known.
    bool drawsFromWindows(const QTextBlock& block) const;

    // Blocks `first` to `last` are in view; the windows of the others go,
    // and the offsets along the lines are looked for from there on.
    void keepWindows(int first, int last);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QList<QTextBlock> blocksIn(const QRectF& rect) const;
    void paintByQt(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget,
        const QList<QTextBlock>& shown, int first, int last);
    QList<QTextLayout::FormatRange> selectionIn(const QTextBlock& block) const;
    LineWindows* windowsOf(QTextDocument* text);
    void findAhead();

    std::unique_ptr<LineWindows> windows;
    QTextDocument* windowsDocument = nullptr; // what `windows` was made for
    QTimer ahead; // while the event loop is idle
    int aheadFrom = 0;
    // What the item's text control paints a selection with: the palette it
    // takes when it is made, and whether it has the focus.
    QPalette controlPalette;
    bool controlHasFocus = false;
};

#include "codeview/linewindows.h"
#include "tests/codeviewfixture.h"

#include <QTest>

#include <QApplication>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>

namespace {

// C joined into one line, as a tool that drops line feeds leaves it, with
// its indenting tabs: keywords, calls, quotations and comments, a colour
// change every few characters.
QByteArray joinedC(int length)
{
    static const char* const shapes[] = {
        "#ifdef FEATURE_%1",
        "static int counter_%1 = 0; /* shared state */",
        "int handle_%1(struct request* r, const char* name) {",
        "\tif (r->flags & 0x%1) return process(r, \"name %1\");",
        "\t// keep going with the next entry %1",
        "\tfor (int i = 0; i < %1; ++i) buffer[i] = lookup(i);",
        "}",
    };
    QByteArray line;
    for (int k = 0; line.size() < length; ++k)
        line
            += QByteArray(shapes[k % std::size(shapes)]).replace("%1", QByteArray::number(k)) + ' ';
    line.truncate(length);
    return line;
}

// Every byte a source file can hold on a line, in a scrambled order, among
// words the highlighter colours.
QByteArray everyByte(int length)
{
    QByteArray bytes;
    for (int b = 1; b < 256; ++b) {
        if (b != '\n' && b != '\r')
            bytes += char(b);
    }
    QRandomGenerator random(11);
    QByteArray line;
    while (line.size() < length) {
        std::shuffle(bytes.begin(), bytes.end(), random);
        line += bytes + " int QString f(x) \"a\" /* b */ ";
    }
    line.truncate(length);
    return line;
}

// A line whose parts each test one way in which Qt splits a line into
// runs, or gives it a script.
QByteArray runsOf(const char* kind)
{
    const QByteArray name(kind);
    if (name == "one quotation")
        return '"' + QByteArray(9000, 'x') + '"';
    if (name == "tab, then a long run")
        return "int a;\t" + QByteArray(6000, 'y') + '\t' + QByteArray(3000, 'z');
    if (name == "tabs far apart")
        return (QByteArray(700, 'w') + "\tif (w) ").repeated(12);
    if (name == "kerning pairs across a run Qt starts after 4096 characters") {
        // No tab: the run starts at 4096; calls coloured up to it.
        QByteArray line = QByteArray("f(x); ").repeated(660);
        line.truncate(4096 - 151);
        line += QByteArray("AV").repeated(150) + ' ';
        return line + QByteArray("f(x); ").repeated(1000);
    }
    if (name == "no letter for a while")
        return QByteArray("(1 + 2) * [3]; ").repeated(250) + joinedC(4000);
    if (name == "no letter at all")
        return QByteArray("{ (1 + 2) * 3; } // \xd7\xf7 ").repeated(400);
    return joinedC(12000);
}

QImage blank(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// What `paint` draws of the scene rectangle `rect`.
QImage drawn(const QRectF& rect, const std::function<void(QPainter*)>& paint)
{
    QImage image = blank(rect.size().toSize());
    QPainter painter(&image);
    painter.translate(-rect.topLeft());
    painter.setClipRect(rect);
    paint(&painter);
    return image;
}

// What the scene tells the item when it draws it.
QStyleOptionGraphicsItem optionFor(QGraphicsTextItem* item, const QRectF& rect)
{
    QStyleOptionGraphicsItem option;
    option.exposedRect = rect;
    if (item->hasFocus())
        option.state |= QStyle::State_HasFocus;
    return option;
}

// The item as QGraphicsTextItem draws it, and as it draws itself.
QImage byQt(QGraphicsTextItem* item, const QRectF& rect)
{
    const QStyleOptionGraphicsItem option = optionFor(item, rect);
    return drawn(rect, [&](QPainter* p) { item->QGraphicsTextItem::paint(p, &option, nullptr); });
}

QImage byItem(QGraphicsTextItem* item, const QRectF& rect)
{
    const QStyleOptionGraphicsItem option = optionFor(item, rect);
    return drawn(rect, [&](QPainter* p) { item->paint(p, &option, nullptr); });
}

// Places along a line of `width` pixels, in an order that goes right by
// steps, jumps far right and back.
QList<qreal> placesAlong(qreal width)
{
    return { 0, 300, width / 2, width / 2 + 40, width - 700, width - 30, 2000, 0 };
}

} // namespace

class TestLineWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CodeFixture::checkCodeFont(); }
    void windowsDrawAsTheWholeLine_data();
    void windowsDrawAsTheWholeLine();
    void itemDrawsAsQt_data();
    void itemDrawsAsQt();
    void scrollingShowsWhatQtShows();
};

void TestLineWindows::windowsDrawAsTheWholeLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("C with tabs, a colour change every few characters") << joinedC(12000);
    QTest::newRow("every byte, 10,000 characters") << everyByte(10000);
    QTest::newRow("every byte, 2,000 characters") << everyByte(2000);
    for (const char* kind : { "one quotation", "tab, then a long run", "tabs far apart",
             "kerning pairs across a run Qt starts after 4096 characters", "no letter for a while",
             "no letter at all" })
        QTest::newRow(kind) << runsOf(kind);
}

// A long line drawn from windows, wherever the clip lies along it, with or
// without a selection, is the line as Qt draws it whole.
void TestLineWindows::windowsDrawAsTheWholeLine()
{
    QFETCH(QByteArray, line);
    CodeFixture fixture;
    CodeView* view = fixture.openText("int x;\n" + line + "\nint y;");
    QCoreApplication::processEvents(); // the highlighter's first pass
    QTextDocument* document = view->textItem()->document();
    const QTextBlock block = document->findBlockByNumber(1);
    QVERIFY(LineWindows::isLong(block));
    // Qt shapes the whole line once for all the comparisons.
    block.layout()->setCacheEnabled(true);
    const QRectF lineRect = block.layout()->boundingRect().translated(block.layout()->position());
    const qreal width = block.layout()->lineAt(0).naturalTextWidth();

    // A selection from the line before into this one, one within it, and
    // one that takes in the line break.
    QTextLayout::FormatRange selection;
    selection.format.setBackground(Qt::darkBlue);
    selection.format.setForeground(Qt::white);
    const int length = block.length() - 1;
    const QList<QPair<int, int>> selected
        = { { -1, -1 }, { -3, length / 2 }, { 700, 2600 }, { length / 3, length + 1 } };

    // Windows found as the view goes, and from offsets found beforehand.
    LineWindows asTheyCome(document);
    LineWindows foundAhead(document);
    QVERIFY(!foundAhead.findAhead(0, QDeadlineTimer(QDeadlineTimer::Forever)));
    for (const QPair<int, int>& range : selected) {
        QList<QTextLayout::FormatRange> selections;
        if (range.first != -1 || range.second != -1) {
            selection.start = range.first;
            selection.length = range.second - range.first;
            selections = { selection };
        }
        for (const qreal x : placesAlong(width)) {
            for (const qreal w : { 800.0, 24.0 }) {
                const QRectF clip(x, lineRect.top() - 2, w, lineRect.height() + 4);
                const QImage whole = drawn(clip, [&](QPainter* p) {
                    p->setPen(Qt::black);
                    block.layout()->draw(p, QPointF(), selections, clip);
                });
                for (LineWindows* windows : { &asTheyCome, &foundAhead }) {
                    const QString where = QStringLiteral("at %1, %2 wide, selected %3 to %4%5")
                                              .arg(x)
                                              .arg(w)
                                              .arg(range.first)
                                              .arg(range.second)
                                              .arg(windows == &foundAhead ? ", found ahead" : "");
                    QVERIFY2(windows->prepare(block, clip), qPrintable(where));
                    const QImage window = drawn(clip, [&](QPainter* p) {
                        p->setPen(Qt::black);
                        windows->draw(p, block, selections, clip);
                    });
                    QVERIFY2(window == whole, qPrintable(where));
                }
            }
        }
    }
}

void TestLineWindows::itemDrawsAsQt_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("focused");
    QTest::newRow("nothing selected") << false << false;
    QTest::newRow("a selection") << true << false;
    QTest::newRow("a selection, with the focus") << true << true;
}

// The code view's text, long and short lines mixed, looks in any part as
// QGraphicsTextItem draws it: the same lines, the same selection, the same
// frame of the focus.
void TestLineWindows::itemDrawsAsQt()
{
    QFETCH(bool, selected);
    QFETCH(bool, focused);
    // A selection looks otherwise with the focus than without.
    const QPalette before = QApplication::palette();
    QPalette palette = before;
    palette.setColor(QPalette::Active, QPalette::Highlight, Qt::darkBlue);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::lightGray);
    palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::yellow);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::darkRed);
    QApplication::setPalette(palette);
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    CodeFixture fixture;
    fixture.tabs.resize(600, 400);
    fixture.tabs.show();
    QByteArray text;
    for (int k = 0; k < 40; ++k)
        text += (k % 3 == 0 ? CodeFixture::mixedLines(2) : joinedC(3000 + 500 * k)) + '\n';
    CodeView* view = fixture.openText(text);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tabs));
    QGraphicsTextItem* item = view->textItem();
    QTextDocument* document = item->document();
    if (selected) {
        QTextCursor cursor(document);
        cursor.setPosition(document->findBlockByNumber(4).position() + 1500);
        // The text cursor, drawn while the item has the focus, on a long line.
        cursor.setPosition(document->findBlockByNumber(9).position() + 60, QTextCursor::KeepAnchor);
        item->setTextCursor(cursor);
    }
    if (focused) {
        fixture.tabs.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fixture.tabs));
        item->setFocus();
        QTRY_VERIFY(item->hasFocus());
    }
    const int pitch = QFontMetrics(view->textEdit->font()).lineSpacing();
    const qreal width = item->boundingRect().width();
    for (const qreal x : { 0.0, 300.0, width / 2, width - 30 }) {
        // Many lines, and part of one.
        for (const QRectF rect :
            { QRectF(x, 0, 700, 30 * pitch), QRectF(x, 7 * pitch, 700, pitch / 2) }) {
            QVERIFY2(byItem(item, rect) == byQt(item, rect),
                qPrintable(QStringLiteral("at %1, %2").arg(rect.x()).arg(rect.y())));
        }
    }
}

// Paging, jumping and scrolling sideways through long lines in a code view
// shows what Qt would show there.
void TestLineWindows::scrollingShowsWhatQtShows()
{
    CodeFixture fixture;
    fixture.tabs.resize(700, 500);
    fixture.tabs.show();
    QByteArray text;
    for (int k = 0; k < 120; ++k)
        text += (k % 7 == 3 ? QByteArray("int short_line;") : joinedC(10000 + 37 * k)) + '\n';
    CodeView* view = fixture.openText(text);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tabs));
    QGraphicsView* code = view->codeSceneView;
    QScrollBar* down = code->verticalScrollBar();
    QScrollBar* across = code->horizontalScrollBar();
    QWidget* viewport = code->viewport();
    const auto compare = [&](const char* what) {
        QCoreApplication::processEvents();
        const QImage shown = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRectF rect(code->mapToScene(QPoint(0, 0)), QSizeF(viewport->size()));
        QImage qt = blank(viewport->size());
        {
            QPainter painter(&qt);
            painter.drawImage(0, 0, byQt(view->textItem(), rect));
        }
        QVERIFY2(shown == qt, what);
    };
    compare("first shown");
    down->setValue(down->value() + viewport->height());
    compare("a page down");
    across->setValue(across->maximum() / 2);
    compare("a jump sideways to the middle");
    for (int i = 0; i < 5; ++i)
        across->setValue(across->value() + across->singleStep());
    compare("steps sideways");
    down->setValue(down->maximum() * 3 / 4);
    compare("a jump down");
    across->setValue(across->maximum());
    down->setValue(down->value() - 3 * QFontMetrics(view->textEdit->font()).lineSpacing());
    compare("the line ends, three lines up");
}

QTEST_MAIN(TestLineWindows)
#include "tst_linewindows.moc"

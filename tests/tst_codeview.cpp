/*
 * Tests the code view that a tab shows. It covers the line-number labels in their own scene, the
 * read-only text item holding the file read as Latin-1 up to its first NUL, the hidden side-bar
 * frame, and the row of views that share one vertical scroll bar. CodeFixture writes files and
 * opens them into views. Highlighted highlights a whole uncut text, as a reference against which
 * lines cut at LineCap::shownLength are compared. Tests that check scrolling, screen positions or
 * pixels show the fixture's tab widget and wait for it to be exposed, since these need real
 * geometry.
 */
#include "codeview/linecap.h"
#include "codeview/sidebarfracture.h"
#include "tests/codeviewfixture.h"
#include "tests/highlightfixture.h"

#include <QTest>

#include <QClipboard>
#include <QFrame>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace {

// The line-number labels, lowest line first.
QList<QGraphicsTextItem*> labelsOf(CodeView* view)
{
    // Ascending stacking order is line order, since each label's z value is its line number, as
    // lineNumbers checks.
    QList<QGraphicsTextItem*> labels;
    for (QGraphicsItem* item : view->lineNumberScene->items(Qt::AscendingOrder))
        labels.append(qgraphicsitem_cast<QGraphicsTextItem*>(item));
    return labels;
}

// The number column's width is measured in widths of a space in the code font.
int spaceWidth(CodeView* view)
{
    return QFontMetrics(view->textEdit->font()).horizontalAdvance(QLatin1Char(' '));
}

int lineSpacing(CodeView* view)
{
    return QFontMetrics(view->textEdit->font()).lineSpacing();
}

// Takes the height of whichever label comes first in the scene. All labels are taken to be the
// same height, since the scene's bottom is checked as the last label's top plus this.
qreal shownLabelsHeight(CodeView* view)
{
    return view->lineNumberScene->items().first()->boundingRect().height();
}

} // namespace

// Views are checked through their public members: the scenes, the graphics views, the text edit
// and the text item.
class TestCodeView : public QObject {
    Q_OBJECT

private slots:
    // Runs the fixture's font check once, before any test.
    void initTestCase() { CodeFixture::checkCodeFont(); }
    void lineNumbers_data();
    void lineNumbers();
    void lineNumbersOfALongFileFollowTheView();
    void readsLatin1UpToNul_data();
    void readsLatin1UpToNul();
    void codeFontAndDocument();
    void widgetsOfTheRow();
    void longLineScrollsCodeOnly();
    void oneScrollBarMovesLinesAndCode();
    void labelsLevelWithTheirLines_data();
    void labelsLevelWithTheirLines();
    void selectableButNotEditable();
    void resizeKeepsTopLeft();
    void highlightsTheCode();
    void badInputNeverCrashes_data();
    void badInputNeverCrashes();
    void longLinesShowTheirStart_data();
    void longLinesShowTheirStart();
    void shownLinesKeepTheirLayouts();
};

// Labels are right-justified to the digit count of the highest line number. With 10 lines they run
// from " 1" to "10"; with 100 lines they run from "  1" to "100".
void TestCodeView::lineNumbers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QStringList>("labels");

    QStringList nine, ten, hundred;
    for (int k = 1; k <= 100; ++k) {
        if (k <= 9)
            nine << QString::number(k);
        if (k <= 10)
            ten << QString::number(k).rightJustified(2);
        hundred << QString::number(k).rightJustified(3);
    }
    QTest::newRow("9 lines") << CodeFixture::numberedLines(9) << true << nine;
    QTest::newRow("10 lines") << CodeFixture::numberedLines(10) << true << ten;
    QTest::newRow("100 lines") << CodeFixture::numberedLines(100) << true << hundred;
    // Text ending in a line feed has an empty last line, so "a\nb\n" gets three labels.
    QTest::newRow("final line feed starts a line")
        << QByteArray("a\nb\n") << true << QStringList { "1", "2", "3" };
    // An empty file and a missing one both show a single empty line, and so a single label.
    QTest::newRow("empty file") << QByteArray() << true << QStringList { "1" };
    QTest::newRow("missing file") << QByteArray() << false << QStringList { "1" };
}

// Each label's top sits (k - 1) line spacings down. The column is one space wider than the widest
// label: with 100 lines, 3 digits + 1 gives 4 space widths. Its width is fixed, since its minimum
// and maximum are equal.
void TestCodeView::lineNumbers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(QStringList, labels);
    CodeFixture fixture;
    if (exists)
        QVERIFY(fixture.writeFile(bytes));
    CodeView* view = fixture.open(fixture.path(exists ? "a.c" : "missing.c"));

    const QList<QGraphicsTextItem*> shown = labelsOf(view);
    QCOMPARE(shown.size(), labels.size());
    for (int k = 1; k <= shown.size(); ++k) {
        QGraphicsTextItem* label = shown[k - 1];
        QCOMPARE(label->toPlainText(), labels[k - 1]);
        QCOMPARE(label->zValue(), qreal(k));
        QCOMPARE(label->pos(), QPointF(0, (k - 1) * lineSpacing(view)));
        QCOMPARE(label->font(), CodeView::codeFont());
    }
    const int digits = labels.last().size();
    QCOMPARE(view->lineNumberView->width(), spaceWidth(view) * (digits + 1));
    QCOMPARE(view->lineNumberView->minimumWidth(), view->lineNumberView->maximumWidth());
}

// The labels in the shown part of the column, read as the activity log reads
// them: topmost first.
QStringList shownLabels(CodeView* view)
{
    // Maps the column's viewport rectangle into the scene and collects every label touching it.
    // items() defaults to descending stacking order, and z is the line number, so the list runs
    // from the highest line shown down to the lowest.
    const QPolygonF area = view->lineNumberView->mapToScene(
        QRect(0, 0, view->lineNumberView->width(), view->lineNumberView->height()));
    QStringList texts;
    for (QGraphicsItem* item : view->lineNumberScene->items(area, Qt::IntersectsItemShape))
        texts << qgraphicsitem_cast<QGraphicsTextItem*>(item)->toPlainText();
    return texts;
}

// Only the labels actually in the scene are checked one by one, while the scene rectangle alone
// must span all 4000 lines from the start.
void TestCodeView::lineNumbersOfALongFileFollowTheView()
{
    constexpr int lines = 4000;
    CodeFixture fixture;
    fixture.tabs.resize(400, 300);
    fixture.tabs.show();
    CodeView* view = fixture.openLines(lines);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tabs));
    const int ls = lineSpacing(view);
    const int shownLines = view->lineNumberView->height() / ls;
    QScrollBar* bar = view->codeSceneView->verticalScrollBar();

    for (const int firstLine : { 1, 2500, 1700, lines - shownLines }) {
        bar->setValue((firstLine - 1) * ls);
        // Consecutive labels, topmost first, from the line above the first
        // shown (its label's margin reaches into view) to the last shown.
        const QStringList shown = shownLabels(view);
        QVERIFY(!shown.isEmpty());
        const int lowest = shown.last().toInt();
        QVERIFY(lowest == firstLine || lowest == firstLine - 1);
        // The highest label must reach at least the last line that fits in the column's height.
        QVERIFY(shown.first().toInt() >= firstLine + shownLines - 1);
        // The run of labels must be unbroken and right-justified to four digits, as 4000 needs.
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown[shown.size() - 1 - i], QString::number(lowest + i).rightJustified(4));
    }
    // Every label there is has its line's number, height and stacking.
    for (QGraphicsItem* item : view->lineNumberScene->items()) {
        auto* label = qgraphicsitem_cast<QGraphicsTextItem*>(item);
        const int k = label->toPlainText().toInt();
        QCOMPARE(label->zValue(), qreal(k));
        QCOMPARE(label->pos(), QPointF(0, (k - 1) * ls));
    }
    // The column is as tall as the file from the start.
    QCOMPARE(
        view->lineNumberScene->sceneRect().bottom(), (lines - 1) * ls + shownLabelsHeight(view));
}

// Each byte becomes the character with the same code, so 0xE9 shows as é and a two-byte UTF-8
// sequence as two characters. The explicit lengths 12 and 4 make QByteArray keep the bytes past
// the embedded NUL.
void TestCodeView::readsLatin1UpToNul_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("high bytes") << QByteArray("a\x80\xe9\xff z")
                                << QString::fromUtf16(u"a\u0080\u00e9\u00ff z");
    QTest::newRow("utf-8 is not decoded")
        << QByteArray("\xc3\xa9") << QString::fromUtf16(u"\u00c3\u00a9");
    QTest::newRow("nul ends the text") << QByteArray("int a;\nb\0c\nd", 12) << QString("int a;\nb");
    QTest::newRow("nul first") << QByteArray("\0abc", 4) << QString();
}

void TestCodeView::readsLatin1UpToNul()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    CodeFixture fixture;
    CodeView* view = fixture.openText(bytes);
    QCOMPARE(view->textItem()->toPlainText(), text);
    // The view reads the file once and leaves it closed.
    QVERIFY(!view->file->isOpen());
}

void TestCodeView::codeFontAndDocument()
{
    CodeFixture fixture;
    CodeView* view = fixture.openLines(3);
    // The text edit owns the document and carries the font; the text item
    // shows the document without wrapping its lines.
    QTextDocument* document = view->textItem()->document();
    QCOMPARE(document->parent(), view->textEdit);
    // A negative text width means the document is laid out with no width to wrap at.
    QVERIFY(document->textWidth() < 0);
    const QFont font = view->textEdit->font();
    QCOMPARE(font.family(), QString("Courier"));
    QCOMPARE(font.pointSize(), 9);
    QCOMPARE(font.weight(), QFont::Thin);
    QVERIFY(!font.italic());
    QCOMPARE(document->defaultFont(), font);
    QCOMPARE(view->textEdit->lineWrapMode(), QTextEdit::NoWrap);
    QCOMPARE(view->textItem()->pos(), QPointF(0, 0));
    QCOMPARE(view->textItem()->zValue(), 0.0);
    QCOMPARE(view->justOpened, true);
    QCOMPARE(view->opacity, CodeFixture::defaultOpacity);

    // The hidden frame gives the side bar its width and the document's height.
    SideBarFracture* frame = view->sideBarFrame;
    QVERIFY(!frame->isVisible());
    QCOMPARE(frame->feature(), nullptr);
    // The height is the document's height truncated to an int.
    QCOMPARE(frame->rect(), QRectF(0, 0, 35, int(document->size().height())));
    QCOMPARE(frame->zValue(), 3.0);
}

// The row holds five items: the number column, the side bar, a raised separator, the code and a
// plain separator. The text edit owns the document but is not laid out.
void TestCodeView::widgetsOfTheRow()
{
    CodeFixture fixture;
    CodeView* view = fixture.openLines(3);
    auto* row = qobject_cast<QHBoxLayout*>(view->layout());
    QVERIFY(row);
    QCOMPARE(row->contentsMargins(), QMargins());
    QCOMPARE(row->spacing(), 0);
    QCOMPARE(row->count(), 5);
    QCOMPARE(row->itemAt(0)->widget(), view->lineNumberView);
    QCOMPARE(row->itemAt(1)->widget(), view->sideBarView);
    QCOMPARE(row->itemAt(3)->widget(), view->codeSceneView);
    auto* raised = qobject_cast<QFrame*>(row->itemAt(2)->widget());
    auto* plain = qobject_cast<QFrame*>(row->itemAt(4)->widget());
    QCOMPARE(raised->frameShape(), QFrame::VLine);
    QCOMPARE(raised->frameShadow(), QFrame::Raised);
    QCOMPARE(plain->frameShape(), QFrame::VLine);
    QCOMPARE(plain->frameShadow(), QFrame::Plain);
    QCOMPARE(row->indexOf(view->textEdit), -1);
    QCOMPARE(view->sideBarView->isHidden(), true);
    QCOMPARE(view->lineNumberView->backgroundBrush(), QBrush(QColor(230, 230, 230)));
    QCOMPARE(view->lineNumberView->frameShape(), QFrame::NoFrame);
    QCOMPARE(view->codeSceneView->frameShape(), QFrame::NoFrame);
    QCOMPARE(view->sideBarView->frameShape(), QFrame::NoFrame);
    // Only the code view gets a horizontal bar, so the number column never scrolls sideways.
    QCOMPARE(view->lineNumberView->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view->lineNumberView->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view->codeSceneView->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// A 3000-character line makes the code scroll sideways while the number column stays at scene x 0.
void TestCodeView::longLineScrollsCodeOnly()
{
    CodeFixture fixture;
    fixture.tabs.resize(400, 300);
    fixture.tabs.show();
    QByteArray bytes = "int a;\n" + QByteArray(3000, 'x') + "\nint b;";
    CodeView* view = fixture.openText(bytes);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tabs));
    QCOMPARE(view->textItem()->document()->lineCount(), 3);
    // The bar appears only once the layout knows the widths, so the check polls for it.
    QTRY_VERIFY(view->codeSceneView->horizontalScrollBar()->isVisible());
    view->codeSceneView->horizontalScrollBar()->setValue(500);
    QCOMPARE(view->codeSceneView->mapToScene(0, 0).x(), 500.0);
    QCOMPARE(view->lineNumberView->mapToScene(0, 0).x(), 0.0);
}

void TestCodeView::oneScrollBarMovesLinesAndCode()
{
    CodeFixture fixture;
    fixture.tabs.resize(400, 300);
    fixture.tabs.show();
    CodeView* view = fixture.openLines(200);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tabs));
    QScrollBar* bar = view->codeSceneView->verticalScrollBar();
    // The column and the side bar use the code view's own scroll bar object, so one value moves
    // all three.
    QCOMPARE(view->lineNumberView->verticalScrollBar(), bar);
    QCOMPARE(view->sideBarView->verticalScrollBar(), bar);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->maximum() > 0);
    const int ls = lineSpacing(view);
    bar->setValue(40 * ls);
    QCOMPARE(view->codeSceneView->mapToScene(0, 0).y(), qreal(40 * ls));
    QCOMPARE(view->lineNumberView->mapToScene(0, 0).y(), qreal(40 * ls));
    // The label level with the top of the code is line 41.
    const QPointF top = view->lineNumberView->mapToScene(QPoint(2, ls / 2 + 4));
    auto* label = qgraphicsitem_cast<QGraphicsTextItem*>(view->lineNumberScene->itemAt(top, {}));
    QVERIFY(label);
    QCOMPARE(label->toPlainText(), QString(" 41"));
    // Label and line are drawn at the same height.
    const QTextBlock block = view->textItem()->document()->findBlockByNumber(40);
    // A label's text starts one document margin below the label's position, so that position plus
    // the margin must equal the block's layout y.
    QCOMPARE(
        block.layout()->position().y(), label->pos().y() + label->document()->documentMargin());
}

void TestCodeView::labelsLevelWithTheirLines_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("longEvery");
    QTest::newRow("first") << 1 << 0;
    QTest::newRow("middle") << 1500 << 0;
    QTest::newRow("last") << 3000 << 0;
    // The second column is passed to CodeFixture::mixedLines as it stands; a value of 0 is used
    // where no long lines are wanted.
    QTest::newRow("a long line among long lines") << 1500 << 50;
}

// On any font the text keeps the pitch the labels are placed by, and a
// label's digits stand on the baseline of its line, however far down, and
// however long the lines before it are.
void TestCodeView::labelsLevelWithTheirLines()
{
    QFETCH(int, line);
    QFETCH(int, longEvery);
    CodeFixture fixture;
    fixture.tabs.resize(400, 300);
    fixture.tabs.show();
    CodeView* view = fixture.openText(CodeFixture::mixedLines(3000, longEvery));
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tabs));
    const int ls = lineSpacing(view);
    const qreal margin = view->textItem()->document()->documentMargin();
    QCOMPARE(CodeFixture::lineRect(view, line).top(), margin + (line - 1) * ls);

    view->codeSceneView->verticalScrollBar()->setValue((line - 1) * ls);
    QGraphicsTextItem* label = nullptr;
    // The label is found by its z value, since z is the line number.
    for (QGraphicsItem* item : view->lineNumberScene->items()) {
        if (item->zValue() == line)
            label = qgraphicsitem_cast<QGraphicsTextItem*>(item);
    }
    QVERIFY(label);
    QCOMPARE(label->toPlainText().toInt(), line);
    const qreal labelBaseline = CodeFixture::baseline(label, 0);
    const qreal codeBaseline = CodeFixture::baseline(view->textItem(), line - 1);
    QCOMPARE(labelBaseline, codeBaseline);
    // Level on the screen too, where both views show them.
    const QPoint labelShown = view->lineNumberView->viewport()->mapTo(
        view, view->lineNumberView->mapFromScene(QPointF(0, labelBaseline)));
    const QPoint codeShown = view->codeSceneView->viewport()->mapTo(
        view, view->codeSceneView->mapFromScene(QPointF(0, codeBaseline)));
    // Both baselines are mapped through their own views into the CodeView's coordinates, so an
    // equal y means they line up on the screen.
    QCOMPARE(labelShown.y(), codeShown.y());
    QVERIFY(view->codeSceneView->viewport()->rect().contains(
        view->codeSceneView->mapFromScene(QPointF(0, codeBaseline))));
    // The log reads the lines in view from the labels.
    const QStringList shown = shownLabels(view);
    // Four digits, as 3000 lines need.
    QVERIFY(shown.contains(QString::number(line).rightJustified(4)));
}

// The item accepts mouse and keyboard selection but no editing. Typing, Delete and Return must
// leave the text unchanged, while Shift+Right still selects and Ctrl+C still copies.
void TestCodeView::selectableButNotEditable()
{
    CodeFixture fixture;
    fixture.tabs.resize(400, 300);
    fixture.tabs.show();
    CodeView* view = fixture.openText("int alpha;\nint beta;");
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tabs));
    QGraphicsTextItem* text = view->textItem();
    QCOMPARE(
        text->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QCOMPARE(text->cursor().shape(), Qt::IBeamCursor);
    // Selecting text is separate from selecting the item, and the item itself stays unselectable.
    QVERIFY(!(text->flags() & QGraphicsItem::ItemIsSelectable));

    QWidget* viewport = view->codeSceneView->viewport();
    const QPoint lineStart
        = view->codeSceneView->mapFromScene(QPointF(5, 4 + lineSpacing(view) / 2));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, lineStart);
    // Focus arrives through events, so the check polls for it.
    QTRY_VERIFY(text->hasFocus());
    QTest::keyClicks(viewport, "zz");
    QTest::keyClick(viewport, Qt::Key_Delete);
    QTest::keyClick(viewport, Qt::Key_Return);
    QCOMPARE(text->toPlainText(), QString("int alpha;\nint beta;"));

    QTest::keyClick(viewport, Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(viewport, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(text->textCursor().selectedText(), QString("int"));
    QTest::keyClick(viewport, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("int"));
}

// Growing the window from 300x200 to 700x600 must keep scene point (0, 0) at each view's top-left
// corner rather than centring the short content.
void TestCodeView::resizeKeepsTopLeft()
{
    CodeFixture fixture;
    fixture.tabs.resize(300, 200);
    fixture.tabs.show();
    CodeView* view = fixture.openLines(
        5, { { 1, 4, 0, {} }, { 2, 3, 1, {} }, { 3, 2, 2, {} }, { 4, 1, 3, {} }, { 5, 0, 4, {} } });
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tabs));
    fixture.tabs.resize(700, 600);
    QTRY_COMPARE(view->width(), fixture.tabs.currentWidget()->width());
    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    QCOMPARE(view->codeSceneView->alignment(), topLeft);
    QCOMPARE(view->lineNumberView->alignment(), topLeft);
    QCOMPARE(view->sideBarView->alignment(), topLeft);
    QCOMPARE(view->codeSceneView->mapToScene(0, 0), QPointF(0, 0));
    QCOMPARE(view->lineNumberView->mapToScene(0, 0), QPointF(0, 0));
    // The side bar is as wide as its scene, markers pushed right included.
    QVERIFY(view->sideBarScene->sceneRect().width() > 35);
    QCOMPARE(view->sideBarView->width(), int(view->sideBarScene->sceneRect().width()));
}

// Once events have run, the highlighter has coloured the three characters of "int" dark magenta
// and left the rest of the line without a format.
void TestCodeView::highlightsTheCode()
{
    CodeFixture fixture;
    CodeView* view = fixture.openText("int x;");
    QCoreApplication::processEvents();
    const QTextBlock block = view->textItem()->document()->firstBlock();
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    QCOMPARE(formats.size(), 1);
    QCOMPARE(formats.first().start, 0);
    QCOMPARE(formats.first().length, 3);
    QCOMPARE(formats.first().format.foreground().color(), QColor(Qt::darkMagenta));
}

void TestCodeView::badInputNeverCrashes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("directory");
    QTest::addColumn<int>("shown"); // characters of the text

    // Seed 7 gives the same bytes on every run. The bytes start at 1, so the only NUL is the one
    // at 15000, which is where the text must end.
    QByteArray binary(20000, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& byte : binary)
        byte = char(random.bounded(1, 256));
    binary[15000] = '\0';
    QTest::newRow("binary") << binary << false << 15000;
    // Two lines each cut to LineCap::shownLength characters, plus the line feed between them, give
    // 2 * shownLength + 1.
    QTest::newRow("very long lines") << QByteArray(200000, 'a') + "\n/*" + QByteArray(50000, '"')
                                     << false << int(2 * LineCap::shownLength + 1);
    // 5000 line feeds make 5001 empty lines, and the text's size is just the 5000 separators.
    QTest::newRow("only line feeds") << QByteArray(5000, '\n') << false << 5000;
    // A directory cannot be read as a file, so the text stays empty.
    QTest::newRow("unreadable: a directory") << QByteArray() << true << 0;
}

void TestCodeView::badInputNeverCrashes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, directory);
    QFETCH(int, shown);
    CodeFixture fixture;
    fixture.tabs.resize(400, 300);
    fixture.tabs.show();
    QVERIFY(fixture.writeFile(bytes));
    const QString path = directory ? fixture.dir.path() : fixture.path();
    // Fragments beyond the end of the text and one with a negative span.
    CodeView* view = fixture.open(path,
        { { 1, 3, 0, "!A" }, { 2, 100000, 1, "A|B" }, { 90000, 2, 2, {} }, { 5, -3, 3, {} } });
    // Events are processed so highlighting and layout run before the grab.
    QCoreApplication::processEvents();
    const QImage image = view->grab().toImage();
    QVERIFY(!image.isNull());
    QCOMPARE(view->textItem()->toPlainText().size(), shown);
    // Recolouring and zero opacity run over the same bad fragments and must not crash either.
    view->recolorAll();
    view->setOpacity(0);
}

// A line of `shown` characters, of which the last are `before`, that goes on
// with `after`.
QString lineCutAt(const QString& before, const QString& after)
{
    // Pads with spaces so that before ends exactly at column shownLength and after starts just
    // past the cut.
    return QString(LineCap::shownLength - before.size(), QLatin1Char(' ')) + before + after;
}

void TestCodeView::longLinesShowTheirStart_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("breaks"); // between the lines
    QTest::addColumn<QStringList>("shown");

    // Each line's expected text is its first shownLength characters; shorter lines stay as they
    // are.
    const auto row = [](const char* name, const QStringList& lines, const QString& breaks = "\n") {
        QStringList shown;
        for (const QString& line : lines)
            shown << line.left(LineCap::shownLength);
        QTest::newRow(name) << lines << breaks << shown;
    };
    // Lines of up to 10,000 characters show whole, as they always did.
    QString full;
    // Repeats a line mixing code, a string and comments, then truncates it to exactly 10,000
    // characters. The next row, one character longer, is then the first that gets cut.
    while (full.size() < 10000)
        full += QStringLiteral("if (a) s = \"x\"; QString f(b); /* c */ // d ");
    full.truncate(10000);
    QTest::newRow("10,000 characters: whole") << QStringList { "int a;", full, "int b;" } << "\n"
                                              << QStringList { "int a;", full, "int b;" };
    row("one character more", { "int a;", full + QLatin1Char('x'), "int b;" });
    row("words and a quotation across the cut",
        { "int a;", lineCutAt("x = \"a\" + fn(y); QWidget", "s1; \""), "int b;" });
    row("comment opened before the cut, closed past it",
        { "int a;", lineCutAt("int a; /* an open commen", "t */ int b;"), "int c;" });
    row("comment closed across the cut",
        { "/* open", lineCutAt("still inside the commen*", "/ int h;"), "int i;" });
    row("comment opened past the cut, closed past the next cut",
        { lineCutAt("int a; int", " b; /* open"), "int e;",
            lineCutAt("inside the comment still", " */ int f;"), "int g;" });
    row("comment opened past the cut, last line",
        { "int d;", lineCutAt("int a = 1;", " /* int b = 2;") });
    row("tabs count one character each",
        { QString(LineCap::shownLength, QLatin1Char('\t')) + "if (a) f(b);", "int f;" });
    // The same cut with CR LF and with lone CR breaks: line count and colours must not depend on
    // the kind of line break.
    row("lines end in CR LF",
        { "int a;", lineCutAt("int a; /* an open commen", "t */ int b;"), "int c;", "int d;" },
        "\r\n");
    row("lines end in CR",
        { "int a;", lineCutAt("int a; /* an open commen", "t */ int b;"), "int c;" }, "\r");
}

// A line longer than the view shows is shown up to the bound; the lines keep
// their places, and every shown character its colour, as if the whole line
// were there: a comment opened or closed past the cut colours the lines after
// it as it always did.
void TestCodeView::longLinesShowTheirStart()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, breaks);
    QFETCH(QStringList, shown);
    const QByteArray bytes = lines.join(breaks).toLatin1();
    CodeFixture fixture;
    CodeView* view = fixture.openText(bytes);
    QTextDocument* document = view->textItem()->document();
    // Highlights the whole uncut text. Each shown block must carry the colours of the prefix of
    // its whole block, and the same user state, which is what lets a comment opened past a cut
    // colour the next line.
    const Highlighted whole(QString::fromLatin1(bytes));
    QCOMPARE(document->blockCount(), lines.size());
    // lineCount equals blockCount only if no line wraps.
    QCOMPARE(document->lineCount(), lines.size());
    QCOMPARE(whole.document.blockCount(), lines.size());
    QCOMPARE(labelsOf(view).size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QTextBlock block = document->findBlockByNumber(i);
        QCOMPARE(block.text(), shown[i]);
        QCOMPARE(colorMap(block), colorMap(whole.block(i)).left(shown[i].size()));
        QCOMPARE(block.userState(), whole.block(i).userState());
    }
}

// Lines in view keep what Qt worked out to draw them, and give it up when
// they leave the view; either way they are drawn alike. (Every third line is
// long and drawn from windows of it, which keep their own.)
void TestCodeView::shownLinesKeepTheirLayouts()
{
    CodeFixture fixture;
    fixture.tabs.resize(400, 300);
    fixture.tabs.show();
    CodeView* view = fixture.openText(CodeFixture::mixedLines(400, 3));
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tabs));
    QTextDocument* document = view->textItem()->document();
    QScrollBar* down = view->codeSceneView->verticalScrollBar();
    QScrollBar* across = view->codeSceneView->horizontalScrollBar();
    // cacheEnabled reports whether a block keeps its layout.
    const auto kept = [document](int block) {
        return document->findBlockByNumber(block).layout()->cacheEnabled();
    };
    // Events are processed first so the viewport is painted before it is grabbed.
    const auto shownNow = [view] {
        QCoreApplication::processEvents();
        return view->codeSceneView->viewport()->grab().toImage();
    };

    down->setValue(100 * lineSpacing(view));
    across->setValue(300);
    const QImage first = shownNow();
    QVERIFY(kept(100) && kept(103));
    QVERIFY(!kept(0) && !kept(300) && !kept(101));

    down->setValue(down->maximum());
    QVERIFY(!kept(101) && kept(399));
    QVERIFY(shownNow() != first);
    down->setValue(100 * lineSpacing(view));
    QCOMPARE(shownNow(), first);
}

QTEST_MAIN(TestCodeView)
#include "tst_codeview.moc"

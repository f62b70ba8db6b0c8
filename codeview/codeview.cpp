#include "codeview/codeview.h"

#include "codeview/backgroundfracture.h"
#include "codeview/codetextitem.h"
#include "codeview/highlighter.h"
#include "codeview/linecap.h"
#include "codeview/shownlayouts.h"
#include "codeview/sidebarfracture.h"
#include "model/projectfile.h"
#include "model/stnode.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace {

constexpr int codeFontSize = 9;
constexpr int sideBarFrameWidth = 35;
constexpr int markerX = 3;
constexpr int markerWidth = 5;
constexpr int columnStep = markerWidth + 2;
constexpr int stripWidth = 5;
const QColor lineNumberBackground(230, 230, 230);
// Line-number labels are kept ready this many lines above and below the
// shown ones; more than any screen shows at once.
constexpr int lineNumberReserve = 500;

// Qt lays the lines of a font with a line gap out further apart than its
// lineSpacing(), by which the labels, markers, bands and finder marks are
// placed: a fixed line height makes the text keep that pitch on any font.
// The labels get it too, so that their digits sit at the height of the code.
QTextBlockFormat fixedLinePitch(const QFont& font)
{
    QTextBlockFormat format;
    format.setLineHeight(QFontMetrics(font).lineSpacing(), QTextBlockFormat::FixedHeight);
    return format;
}

int decimalDigits(int n)
{
    return QString::number(n).size();
}

} // namespace

QFont CodeView::codeFont()
{
    // Weight 4 on the old 0-99 scale sits next to its thinnest weight.
    return QFont(QStringLiteral("Courier"), codeFontSize, QFont::Thin, false);
}

CodeView::CodeView(FeatureTreeWidget* featureTree, STNode* node, QFile* file, int opacity)
    : file(file)
    , featureTree(featureTree)
    , opacity(opacity)
    , node(node)
{
    justOpened = true;
    createLayout();
    createTextEdit();
    createSideBarView();
    createLineNumberView();
    createCodeSceneView();
    shareVerticalScrollBar();
    styleViews();
    fillRow();
    createTextItem(loadText());
    fixLineNumberWidth();
    createSideBarFrame();
}

void CodeView::createLayout()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
}

// Never placed in the row: it carries the code font and owns the document.
void CodeView::createTextEdit()
{
    textEdit = new QTextEdit(this);
    textEdit->setLineWrapMode(QTextEdit::NoWrap);
}

void CodeView::createSideBarView()
{
    sideBarScene = new QGraphicsScene;
    // Markers keep their own index of overlaps; the scene's would be rebuilt
    // for every push only to serve the four scans for bands.
    sideBarScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    sideBarView = new QGraphicsView(sideBarScene, this);
    sideBarView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideBarView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideBarView->setFrameShape(QFrame::NoFrame);
    sideBarView->hide();
}

void CodeView::createLineNumberView()
{
    lineNumberScene = new QGraphicsScene;
    lineNumberView = new QGraphicsView(lineNumberScene, this);
    lineNumberView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lineNumberView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CodeView::createCodeSceneView()
{
    codeScene = new QGraphicsScene;
    codeSceneView = new QGraphicsView(codeScene, this);
}

// One scroll bar moves the line numbers, the side bar and the code.
void CodeView::shareVerticalScrollBar()
{
    lineNumberView->setVerticalScrollBar(sideBarView->verticalScrollBar());
    codeSceneView->setVerticalScrollBar(sideBarView->verticalScrollBar());
    connect(codeSceneView->verticalScrollBar(), &QScrollBar::valueChanged, this,
        &CodeView::followShownLines);
}

void CodeView::styleViews()
{
    codeSceneView->setFrameShape(QFrame::NoFrame);
    lineNumberView->setBackgroundBrush(QBrush(lineNumberBackground));
    lineNumberView->setFrameShape(QFrame::NoFrame);
}

// Line numbers, a raised line, the code with its scroll bar, a plain line.
void CodeView::fillRow()
{
    auto* raisedLine = new QFrame(this);
    raisedLine->setFrameShape(QFrame::VLine);
    raisedLine->setFrameShadow(QFrame::Raised);
    auto* plainLine = new QFrame(this);
    plainLine->setFrameShape(QFrame::VLine);
    plainLine->setFrameShadow(QFrame::Plain);

    auto* row = qobject_cast<QHBoxLayout*>(layout());
    row->addWidget(lineNumberView, 0);
    row->addWidget(sideBarView, 0);
    row->addWidget(raisedLine, 0);
    row->addWidget(codeSceneView, 0);
    row->addWidget(plainLine, 0);
}

// The text edit carries the code font and owns the document, which only the
// text item shows and lays out. Shown by the text edit as well, the text
// would be laid out and painted twice: seconds for a long file.
QTextDocument* CodeView::loadText()
{
    textEdit->setFont(codeFont());
    auto* document = new QTextDocument(textEdit);
    document->setDefaultFont(textEdit->font());
    // The text is read-only: no second copy of it for undoing.
    document->setUndoRedoEnabled(false);
    // The document is filled before it has a layout. When the text item gives
    // it one, the highlighter colours the whole text at once; filled with a
    // layout, the text would be laid out again for every line it colours.
    new Highlighter(document);
    // Every block inherits the line height of the first.
    QTextCursor cursor(document);
    cursor.setBlockFormat(fixedLinePitch(textEdit->font()));
    // A long line shows its start only; it keeps its place, and the shown
    // part and the lines after it their colours, since the highlighter reads
    // it whole. The search in the current file searches the document, so it
    // cannot find what lies past a cut.
    QList<LineCap::Cut> cuts;
    cursor.insertText(LineCap::apply(readFile(), &cuts));
    for (const LineCap::Cut& cut : std::as_const(cuts))
        document->findBlockByNumber(cut.block).setUserData(new WholeLine(cut.line));
    return document;
}

QGraphicsTextItem* CodeView::textItem() const
{
    return textItemPtr;
}

void CodeView::createTextItem(QTextDocument* document)
{
    textItemPtr = new CodeTextItem;
    codeScene->addItem(textItemPtr);
    textItemPtr->setPos(0, 0);
    textItemPtr->setZValue(0);
    textItemPtr->setDocument(document);
    textItemPtr->setCursor(Qt::IBeamCursor);
    textItemPtr->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textItemPtr->setFlag(QGraphicsItem::ItemIsSelectable, false);
    // A long line is drawn from windows of it, which keep their own.
    shownLayouts = std::make_unique<ShownLayouts>(document,
        [item = textItemPtr](const QTextBlock& block) { return item->drawsFromWindows(block); });
}

// One space wider than the widest line number.
void CodeView::fixLineNumberWidth()
{
    const int spaceWidth = QFontMetrics(textEdit->font()).horizontalAdvance(QLatin1Char(' '));
    lineNumberView->setFixedWidth(
        spaceWidth * (decimalDigits(textItemPtr->document()->lineCount()) + 1));
}

// Hidden, without feature: it gives the side bar its width and bounds the
// scan for bands.
void CodeView::createSideBarFrame()
{
    QTextDocument* document = textItemPtr->document();
    sideBarFrame = new SideBarFracture(nullptr, 0, 0, 0, 0, sideBarFrameWidth,
        int(document->size().height()), sideBarScene, document->lineCount(), QString());
    sideBarFrame->hide();
}

CodeView::~CodeView()
{
    // The views are still alive here and let go of their scenes, which moves
    // the scroll bar: the text is gone by then.
    disconnect(codeSceneView->verticalScrollBar(), nullptr, this, nullptr);
    delete codeScene;
    delete lineNumberScene;
    delete sideBarScene;
    delete file;
}

QString CodeView::readFile() const
{
    // A file that cannot be read shows as an empty text.
    if (!file)
        return QString();
    const QString path = file->fileName();
    const ProjectFile::Result text = ProjectFile::read(path, ProjectFile::maxSourceFileBytes);
    ProjectFile::reportRefused(path, text);
    return QString::fromLatin1(text.bytes);
}

void CodeView::buildLineNumbers()
{
    lineNumberCount = textItemPtr->document()->lineCount();
    lineNumberMade.fill(false, lineNumberCount + 1);
    // The last label gives the scene its full height from the start.
    makeLineNumbers(lineNumberCount, lineNumberCount);
    makeLineNumbers(1, lineNumberReserve);
    followShownLines();
}

void CodeView::makeLineNumbers(int first, int last)
{
    first = qMax(first, 1);
    last = qMin(last, lineNumberCount);
    if (first > last)
        return;
    const int width = decimalDigits(lineNumberCount);
    const QFont font = codeFont();
    const int lineSpacing = QFontMetrics(textEdit->font()).lineSpacing();
    const QTextBlockFormat pitch = fixedLinePitch(font);
    for (int k = first; k <= last; ++k) {
        if (lineNumberMade.testBit(k))
            continue;
        lineNumberMade.setBit(k);
        auto* label
            = new QGraphicsTextItem(QString::number(k).rightJustified(width, QLatin1Char(' ')));
        label->setFont(font);
        QTextCursor(label->document()).setBlockFormat(pitch);
        label->setZValue(k);
        label->setPos(0, qreal(k - 1) * lineSpacing);
        lineNumberScene->addItem(label);
    }
}

// A label costs a text document of its own, and a long file would take
// seconds and gigabytes for labels nobody looks at. Labels are made once
// they come within reach of the shown lines, and then stay. The lines of
// code in view keep their shaped text for the next paint.
void CodeView::followShownLines()
{
    const int lineSpacing = QFontMetrics(textEdit->font()).lineSpacing();
    if (lineNumberCount > 0) {
        const QRectF shown
            = lineNumberView->mapToScene(lineNumberView->viewport()->rect()).boundingRect();
        const int top = int(shown.top() / lineSpacing) + 1;
        const int bottom = int(shown.bottom() / lineSpacing) + 1;
        makeLineNumbers(top - lineNumberReserve, bottom + lineNumberReserve);
    }
    // Every line has the same height, after the document's margin; a line
    // more on either side spares the edges any doubt.
    const QRectF code = codeSceneView->mapToScene(codeSceneView->viewport()->rect()).boundingRect();
    const qreal margin = textItemPtr->document()->documentMargin();
    const int first = int(std::floor((code.top() - margin) / lineSpacing)) - 1;
    const int last = int(std::floor((code.bottom() - margin) / lineSpacing)) + 1;
    shownLayouts->follow(first, last);
    textItemPtr->keepWindows(first, last);
}

void CodeView::buildSideBar()
{
    if (node) {
        const QFontMetrics metrics(textEdit->font());
        const int lineSpacing = metrics.lineSpacing();
        const int descent = metrics.descent();
        for (const Fragment& fragment : std::as_const(node->fragments())) {
            markers.append(new SideBarFracture(fragment.feature(), markerX,
                (fragment.start() - 1) * lineSpacing + descent, 0, 0, markerWidth,
                (fragment.span() + 1) * lineSpacing, sideBarScene, fragment.span(), fragment.text));
        }
    }
    // Pushes change depths, and with them the greys.
    for (SideBarFracture* marker : std::as_const(markers))
        marker->updateColor();
}

void CodeView::buildBackgrounds()
{
    // One strip per marker column within the frame's width: the first four.
    for (int x = markerX; sideBarFrame->rect().width() > x + columnStep; x += columnStep) {
        const qreal height = codeScene->sceneRect().height();
        // Bands start at the left edge and span the text, so they never widen
        // the scene: reading its width once per strip gives every band of it
        // the same width as reading it per band.
        const int width = int(codeScene->sceneRect().width());
        const QList<QGraphicsItem*> found = sideBarScene->items(
            QRectF(x, 0, stripWidth, height), Qt::IntersectsItemBoundingRect, Qt::DescendingOrder);
        for (QGraphicsItem* item : found) {
            auto* marker = qgraphicsitem_cast<SideBarFracture*>(item);
            if (!marker || item->parentItem() || marker == sideBarFrame || !marker->feature())
                continue;
            const int top = int(marker->y());
            const int bandHeight = int(marker->rect().height());
            // Each band lies on its white rectangle, over the bands made
            // before it; the text goes back on top below.
            auto* under = codeScene->addRect(
                QRectF(0, 0, width, bandHeight), QPen(Qt::white, 0), QBrush(Qt::white));
            under->setPos(0, top);
            auto* band = new BackgroundFracture(featureTree, marker->brush().color(),
                marker->feature(), 0, top, 0, 0, width, bandHeight, codeScene);
            marker->setBackground(band);
            bands.append(band);
        }
        if (found.isEmpty())
            break;
    }
    // Stacking every band and rectangle directly beneath the text as it is
    // made would give this order too, at a pass over all items per band.
    if (!bands.isEmpty()) {
        codeScene->removeItem(textItemPtr);
        codeScene->addItem(textItemPtr);
    }
    layout()->update();
}

void CodeView::recolorFeature(Feature* feature)
{
    for (SideBarFracture* marker : std::as_const(markers)) {
        if (marker->feature() == feature)
            marker->updateColor();
    }
    for (BackgroundFracture* band : std::as_const(bands)) {
        if (band->feature() == feature)
            band->setAlpha(opacity);
    }
}

void CodeView::recolorAll()
{
    for (SideBarFracture* marker : std::as_const(markers))
        marker->updateColor();
    applyOpacity();
}

void CodeView::setOpacity(int value)
{
    opacity = value;
    applyOpacity();
}

void CodeView::applyOpacity()
{
    // Everything that begins at the left edge: the bands, their white
    // under-rectangles, the finder's marks and the text.
    const QRectF leftEdge(0, 0, stripWidth, codeScene->sceneRect().height());
    for (BackgroundFracture* band : std::as_const(bands)) {
        if (!band->sceneBoundingRect().intersects(leftEdge))
            continue;
        const QColor shown = band->brush().color();
        if (shown == QColor(Qt::white) || shown == QColor(Qt::yellow))
            continue;
        band->setAlpha(opacity);
    }
}

void CodeView::resizeEvent(QResizeEvent* event)
{
    sideBarView->setFixedWidth(int(sideBarScene->sceneRect().width()));
    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    codeSceneView->setAlignment(topLeft);
    lineNumberView->setAlignment(topLeft);
    sideBarView->setAlignment(topLeft);
    QWidget::resizeEvent(event);
    followShownLines();
}

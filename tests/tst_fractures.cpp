/*
 * Tests the side-bar markers (SideBarFracture) and code-area bands (BackgroundFracture) that
 * CodeFixture draws for spans of lines tied to features. A span is {start line, lines after the
 * start, feature index, expression}, and its marker is (span + 1) line spacings tall. Overlapping
 * markers move into columns 7 units apart from x 3 and count a depth; the tests compare this
 * against ReferenceLayout's recursive rule. Other tests check greys by depth, operator labels,
 * bands stacked under the text over white rectangles, and the colours on screen, read from a grab
 * of the viewport. They also check opacity after a recolour and which items a drop reaches.
 */
#include "codeview/backgroundfracture.h"
#include "codeview/sidebarfracture.h"
#include "tests/codeviewfixture.h"
#include "tests/testutils.h"

#include <QTest>

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTextEdit>

namespace {

using Spans = QList<CodeFixture::Span>;

// A marker in column n has x = 3 + 7 * n: its width of 5 plus a gap of 2, as ReferenceLayout
// steps.
constexpr int firstColumnX = 3;
constexpr int columnStep = 7;

const QColor lightGrey = testutils::unassignedLight;
const QColor darkGrey = testutils::unassignedDark;

// For example, x 17 gives (17 - 3) / 7 = column 2.
int columnOf(const SideBarFracture* marker)
{
    return (int(marker->x()) - firstColumnX) / columnStep;
}

// The marker of each span, in the order of the spans; every span has a
// feature of its own.
QList<SideBarFracture*> markersOf(CodeView* view, CodeFixture& fixture, const Spans& spans)
{
    QList<SideBarFracture*> markers;
    for (const CodeFixture::Span& span : spans) {
        SideBarFracture* found = nullptr;
        for (QGraphicsItem* item : view->sideBarScene->items()) {
            auto* marker = qgraphicsitem_cast<SideBarFracture*>(item);
            if (marker && marker->feature() == &fixture.features[span.feature])
                found = marker;
        }
        markers.append(found);
    }
    return markers;
}

// Bands are returned bottom first, as they are stacked.
QList<BackgroundFracture*> bandsOf(CodeView* view)
{
    QList<BackgroundFracture*> bands;
    for (QGraphicsItem* item : view->codeScene->items(Qt::AscendingOrder)) {
        if (auto* band = qgraphicsitem_cast<BackgroundFracture*>(item))
            bands.append(band);
    }
    return bands;
}

// Returns the text of the first text child, or an empty string when the marker has no label.
QString labelOf(const SideBarFracture* marker)
{
    for (QGraphicsItem* child : marker->childItems()) {
        if (auto* label = qgraphicsitem_cast<QGraphicsTextItem*>(child))
            return label->toPlainText();
    }
    return QString();
}

// The colour a band of `color` at `alpha` shows over white.
QColor overWhite(const QColor& color, int alpha)
{
    // Adding 127 before dividing rounds to the nearest value: at alpha 60 a channel of 0 gives (0
    // + 255 * 195 + 127) / 255 = 195.
    const auto mix = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

// A difference of up to 2 per channel allows for rounding in blending; alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2
        && qAbs(a.blue() - b.blue()) <= 2;
}

// What the code area shows at the left margin of line `line` (counted from
// 1), where no glyph is drawn, halfway down the line as the text lies;
// scrolled into view when it is not shown.
QColor shownBehindLine(CodeView* view, int line)
{
    const int lineSpacing = QFontMetrics(view->textEdit->font()).lineSpacing();
    // Scene x 1 lies in the left margin, where no glyph is drawn.
    const QPointF scenePoint(1, CodeFixture::lineRect(view, line).top() + lineSpacing / 2);
    QGraphicsView* code = view->codeSceneView;
    if (!code->viewport()->rect().contains(code->mapFromScene(scenePoint)))
        code->centerOn(scenePoint);
    const QImage image = code->viewport()->grab().toImage();
    // The grab is in device pixels, so the point is scaled by the device pixel ratio.
    return image.pixelColor(code->mapFromScene(scenePoint) * image.devicePixelRatio());
}

// The layout as the recursive rule gives it, on plain rectangles and the
// scene's own collision test with touching rectangles left out.
class ReferenceLayout {
public:
    // A wide, full-height rectangle above all markers, matching the first marker
    // layoutMatchesRecursiveRule makes. resolve skips anything 20 or more wide, so this rectangle
    // never moves.
    ReferenceLayout() { scene.addRect(0, 0, 35, 100000, QPen(Qt::black, 0))->setZValue(100000); }

    // The zValue is the span, as the real markers take it.
    void add(int y, int height, int level)
    {
        auto* marker = scene.addRect(0, 0, 5, height, QPen(Qt::black, 0));
        marker->setPos(firstColumnX, y);
        marker->setZValue(level);
        markers.append(marker);
        resolve(marker);
    }

    // value() gives 0 for a marker that was never pushed.
    int depth(int i) const { return depths.value(markers.at(i)); }
    qreal x(int i) const { return markers.at(i)->x(); }

private:
    // Of two overlapping markers, the one that starts lower moves right of the other and gains one
    // depth; on equal starts the marker already there moves. Each moved marker is resolved again,
    // so a push cascades along a chain.
    void resolve(QGraphicsRectItem* marker)
    {
        QList<QGraphicsRectItem*> colliding;
        for (QGraphicsItem* item : scene.collidingItems(marker, Qt::IntersectsItemBoundingRect)) {
            if (item->sceneBoundingRect().intersects(marker->sceneBoundingRect()))
                colliding.append(static_cast<QGraphicsRectItem*>(item));
        }
        // Fixed before any move. x 3 with width 5 gives 10, the next column.
        const qreal target = int(marker->x()) + int(marker->rect().width()) + 2;
        for (QGraphicsRectItem* other : colliding) {
            if (other->rect().width() >= 20.0)
                continue;
            if (marker->y() > other->y()) {
                marker->setX(other->x() + other->rect().width() + 2.0);
                ++depths[marker];
                resolve(marker);
            } else {
                other->setX(target);
                resolve(other);
                ++depths[other];
            }
        }
    }

    QGraphicsScene scene;
    QList<QGraphicsRectItem*> markers;
    QHash<QGraphicsRectItem*, int> depths;
};

} // namespace

class TestFractures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CodeFixture::checkCodeFont(); }
    void layout_data();
    void layout();
    void layoutMatchesRecursiveRule_data();
    void layoutMatchesRecursiveRule();
    void deepOverlapIsLaidOutWithoutRecursion();
    void greysFollowDepth();
    void labels_data();
    void labels();
    void newerLabelRemovesOlderLabelsInItsStrip();
    void bandsStackUnderTheText();
    void bandsShowTheDeeperColor_data();
    void bandsShowTheDeeperColor();
    void levelWithTheirLinesInALongFile_data();
    void levelWithTheirLinesInALongFile();
    void opacityOnRecolorNotOnFirstBuild();
    void recolorFeature();
    void opacitySkipsWhiteAndYellow();
    void dropOnBand_data();
    void dropOnBand();
};

void TestFractures::layout_data()
{
    QTest::addColumn<Spans>("spans");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QList<int>>("depths");

    QTest::newRow("adjacent") << Spans { { 1, 4, 0, {} }, { 6, 3, 1, {} } } << QList<int> { 0, 0 }
                              << QList<int> { 0, 0 };
    QTest::newRow("nested") << Spans { { 1, 9, 0, {} }, { 3, 1, 1, {} } } << QList<int> { 0, 1 }
                            << QList<int> { 0, 1 };
    QTest::newRow("inner listed first")
        << Spans { { 3, 1, 1, {} }, { 1, 9, 0, {} } } << QList<int> { 1, 0 } << QList<int> { 1, 0 };
    QTest::newRow("same start, longer first")
        << Spans { { 2, 5, 0, {} }, { 2, 2, 1, {} } } << QList<int> { 1, 0 } << QList<int> { 1, 0 };
    QTest::newRow("five deep") << Spans { { 1, 20, 0, {} }, { 2, 16, 1, {} }, { 3, 12, 2, {} },
        { 4, 8, 3, {} }, { 5, 4, 4, {} } }
                               << QList<int> { 0, 1, 2, 3, 4 } << QList<int> { 0, 1, 2, 3, 4 };
    QTest::newRow("siblings in a parent")
        << Spans { { 1, 20, 0, {} }, { 2, 3, 1, {} }, { 8, 3, 2, {} }, { 9, 1, 3, {} } }
        << QList<int> { 0, 1, 1, 2 } << QList<int> { 0, 1, 1, 2 };
    QTest::newRow("last line of one is first of next")
        << Spans { { 1, 4, 0, {} }, { 5, 3, 1, {} } } << QList<int> { 0, 1 } << QList<int> { 0, 1 };
}

void TestFractures::layout()
{
    QFETCH(Spans, spans);
    QFETCH(QList<int>, columns);
    QFETCH(QList<int>, depths);
    CodeFixture fixture;
    CodeView* view = fixture.openLines(30, spans);
    const QList<SideBarFracture*> markers = markersOf(view, fixture, spans);
    QCOMPARE(markers.size(), spans.size());
    const int lineSpacing = QFontMetrics(view->textEdit->font()).lineSpacing();
    const int descent = QFontMetrics(view->textEdit->font()).descent();
    for (int i = 0; i < markers.size(); ++i) {
        QCOMPARE(columnOf(markers[i]), columns[i]);
        QCOMPARE(markers[i]->x(), qreal(firstColumnX + columnStep * columns[i]));
        QCOMPARE(markers[i]->depth, depths[i]);
        // For example, start 3 gives y = 2 * lineSpacing + descent, and the marker is (span + 1)
        // lines tall.
        QCOMPARE(markers[i]->y(), qreal((spans[i].start - 1) * lineSpacing + descent));
        QCOMPARE(markers[i]->rect(), QRectF(0, 0, 5, (spans[i].span + 1) * lineSpacing));
        QCOMPARE(markers[i]->zValue(), qreal(spans[i].span));
    }
}

void TestFractures::layoutMatchesRecursiveRule_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("count");
    // Counts grow from 15 for seed 1 to 70 for seed 12.
    for (quint32 seed = 1; seed <= 12; ++seed)
        QTest::addRow("seed %u", seed) << seed << int(10 + seed * 5);
}

// Random overlaps, including fragments listed out of order, must end in the
// columns and depths of the recursive rule.
void TestFractures::layoutMatchesRecursiveRule()
{
    QFETCH(quint32, seed);
    QFETCH(int, count);
    QRandomGenerator random(seed);
    // A fixed line spacing and descent let the markers be built in a bare scene without a view.
    constexpr int lineSpacing = 14;
    constexpr int descent = 4;
    QGraphicsScene scene;
    // The same wide, full-height item as the reference's first rectangle, so both layouts avoid it
    // alike.
    new SideBarFracture(nullptr, 0, 0, 0, 0, 35, 100000, &scene, 100000, QString());
    ReferenceLayout reference;
    FeatureVector features { Feature("F") };
    QList<SideBarFracture*> markers;
    for (int i = 0; i < count; ++i) {
        const int start = random.bounded(1, 50);
        const int span = random.bounded(0, 12);
        const int y = (start - 1) * lineSpacing + descent;
        const int height = (span + 1) * lineSpacing;
        markers.append(new SideBarFracture(
            &features[0], firstColumnX, y, 0, 0, 5, height, &scene, span, QString()));
        reference.add(y, height, span);
    }
    // Positions are compared only after all markers exist, so later markers may still have moved
    // earlier ones.
    for (int i = 0; i < count; ++i) {
        QCOMPARE(markers[i]->x(), reference.x(i));
        QCOMPARE(markers[i]->depth, reference.depth(i));
    }
}

void TestFractures::deepOverlapIsLaidOutWithoutRecursion()
{
    // Every new marker starts level with all others and pushes the whole
    // chain one column further.
    constexpr int count = 400;
    QGraphicsScene scene;
    FeatureVector features { Feature("F") };
    QList<SideBarFracture*> markers;
    // All start at y 4 with heights shrinking by one line: marker 0 is 400 lines tall and ends in
    // column 399, while the last ends in column 0.
    for (int i = 0; i < count; ++i)
        markers.append(new SideBarFracture(&features[0], firstColumnX, 4, 0, 0, 5, 14 * (count - i),
            &scene, count - i, QString()));
    for (int i = 0; i < count; ++i) {
        QCOMPARE(columnOf(markers[i]), count - 1 - i);
        QCOMPARE(markers[i]->depth, count - 1 - i);
    }
}

void TestFractures::greysFollowDepth()
{
    // The store pairs feature 0 with the light grey and feature 1 with the
    // dark one; the markers take their greys from their depths instead.
    CodeFixture fixture;
    QCOMPARE(fixture.colorOf(0), lightGrey);
    QCOMPARE(fixture.colorOf(1), darkGrey);
    // Feature 2 has a colour assigned, and its marker shows that colour instead of a grey.
    fixture.assign(2, 0);
    const Spans spans { { 1, 20, 1, {} }, { 2, 10, 0, {} }, { 3, 5, 3, {} }, { 4, 1, 2, {} },
        { 25, 1, 5, {} } };
    CodeView* view = fixture.openLines(30, spans);
    const QList<SideBarFracture*> markers = markersOf(view, fixture, spans);
    const QList<QColor> expected { lightGrey, darkGrey, lightGrey, fixture.colorOf(2), lightGrey };
    for (int i = 0; i < markers.size(); ++i) {
        QCOMPARE(markers[i]->brush().color(), expected[i]);
        QCOMPARE(markers[i]->pen().color(), expected[i]);
        QCOMPARE(markers[i]->background->color(), expected[i]);
    }
    QCOMPARE(view->sideBarFrame->brush().style(), Qt::NoBrush);
}

void TestFractures::labels_data()
{
    // The label holds one character per operator kind in the fixed order ! & > |. A '<' shows as
    // '>', and "||" gives a single '|'.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("label");

    QTest::newRow("negation and disjunction") << "!A || B"
                                              << "!|";
    QTest::newRow("less than") << "A < 2"
                               << ">";
    QTest::newRow("greater than") << "A>B"
                                  << ">";
    QTest::newRow("all four, fixed order") << "A | B > C & !D"
                                           << "!&>|";
    QTest::newRow("no operator") << "A_B"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFractures::labels()
{
    QFETCH(QString, expression);
    QFETCH(QString, label);
    CodeFixture fixture;
    const Spans spans { { 2, 3, 0, expression } };
    CodeView* view = fixture.openLines(10, spans);
    SideBarFracture* marker = markersOf(view, fixture, spans).first();
    QCOMPARE(labelOf(marker), label);
    QCOMPARE(marker->childItems().size(), label.isEmpty() ? 0 : 1);
    if (!label.isEmpty()) {
        // The label sits just right of the 5-wide marker, in the default font; with no operator no
        // child is made.
        QCOMPARE(marker->childItems().first()->pos(), QPointF(5, 0));
        auto* item = qgraphicsitem_cast<QGraphicsTextItem*>(marker->childItems().first());
        QCOMPARE(item->font(), QFont());
    }
}

void TestFractures::newerLabelRemovesOlderLabelsInItsStrip()
{
    CodeFixture fixture;
    // Lines 2 and 3 lie one line apart, closer than the 20-unit strip;
    // line 10 lies far below.
    const Spans spans { { 2, 15, 0, "!A" }, { 10, 1, 1, "A|B" }, { 3, 4, 2, "A&B" },
        { 4, 0, 3, "" } };
    CodeView* view = fixture.openLines(30, spans);
    const QList<SideBarFracture*> markers = markersOf(view, fixture, spans);
    QCOMPARE(columnOf(markers[2]), 1);
    QCOMPARE(labelOf(markers[0]), QString());
    QCOMPARE(labelOf(markers[1]), QString("|"));
    QCOMPARE(labelOf(markers[2]), QString("&"));
    QCOMPARE(markers[3]->childItems().size(), 0);
}

void TestFractures::bandsStackUnderTheText()
{
    CodeFixture fixture;
    // Only features 0 and 1 get colours, yet four bands are made.
    fixture.assign(0, 0);
    fixture.assign(1, 3);
    const Spans spans { { 1, 20, 0, {} }, { 2, 16, 1, {} }, { 3, 12, 2, {} }, { 4, 8, 3, {} },
        { 5, 4, 4, {} } };
    CodeView* view = fixture.openLines(30, spans);
    const QList<QGraphicsItem*> items = view->codeScene->items(Qt::AscendingOrder);
    // White under-rectangle and band, per band, then the text on top.
    QCOMPARE(items.size(), 2 * 4 + 1);
    QCOMPARE(items.last(), view->textItem());
    // Every band spans the whole scene width, from x 0.
    const int width = int(view->codeScene->sceneRect().width());
    const QList<SideBarFracture*> markers = markersOf(view, fixture, spans);
    for (int i = 0; i < 4; ++i) {
        auto* under = qgraphicsitem_cast<QGraphicsRectItem*>(items[2 * i]);
        auto* band = qgraphicsitem_cast<BackgroundFracture*>(items[2 * i + 1]);
        QVERIFY(under && band);
        QCOMPARE(band->feature(), &fixture.features[i]);
        QCOMPARE(markers[i]->background, band);
        QCOMPARE(band->pos(), QPointF(0, int(markers[i]->y())));
        QCOMPARE(band->rect(), QRectF(0, 0, width, int(markers[i]->rect().height())));
        QCOMPARE(band->zValue(), 0.0);
        QCOMPARE(under->pos(), band->pos());
        QCOMPARE(under->rect(), band->rect());
        QCOMPARE(under->brush(), QBrush(Qt::white));
        QCOMPARE(under->pen().color(), QColor(Qt::white));
        // acceptDrops is false because no feature tree is set in this view.
        QVERIFY(band->acceptDrops() == false); // no feature tree in this view
    }
    // The marker in column 4 gets no band.
    QCOMPARE(markers[4]->background, nullptr);
    QCOMPARE(columnOf(markers[4]), 4);
}

void TestFractures::bandsShowTheDeeperColor_data()
{
    QTest::addColumn<Spans>("spans");
    QTest::addColumn<QList<int>>("featureBehindLine"); // -1: no band

    QTest::newRow("nested") << Spans { { 1, 9, 0, {} }, { 3, 1, 1, {} } }
                            << QList<int> { 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, -1 };
    QTest::newRow("same start, longer first")
        << Spans { { 2, 5, 0, {} }, { 2, 2, 1, {} } } << QList<int> { -1, 0, 0, 0, 0, 0, 0, -1 };
    QTest::newRow("five deep") << Spans { { 1, 9, 0, {} }, { 2, 7, 1, {} }, { 3, 5, 2, {} },
        { 4, 3, 3, {} }, { 5, 1, 4, {} } }
                               << QList<int> { 0, 1, 2, 3, 3, 3, 3, 2, 1, 0, -1 };
    QTest::newRow("adjacent") << Spans { { 1, 1, 0, {} }, { 3, 1, 1, {} } }
                              << QList<int> { 0, 0, 1, 1, -1 };
}

// What the user sees: the colour behind each line, opaque right after the
// file is opened.
void TestFractures::bandsShowTheDeeperColor()
{
    QFETCH(Spans, spans);
    QFETCH(QList<int>, featureBehindLine);
    CodeFixture fixture;
    // Feature f gets colour 2 * f, so neighbouring depths differ.
    for (int f = 0; f < 5; ++f)
        fixture.assign(f, 2 * f);
    // The tabs must be shown for the viewport grab to hold pixels.
    fixture.tabs.resize(500, 400);
    fixture.tabs.show();
    CodeView* view = fixture.openLines(20, spans);
    for (int line = 1; line <= featureBehindLine.size(); ++line) {
        const int feature = featureBehindLine[line - 1];
        // toRgb lets near compare channels of a colour that may be held in another spec.
        const QColor expected = feature < 0 ? QColor(Qt::white) : fixture.colorOf(feature).toRgb();
        const QColor shown = shownBehindLine(view, line);
        QVERIFY2(near(shown, expected),
            qPrintable(QStringLiteral("line %1 shows %2, not %3")
                           .arg(line)
                           .arg(shown.name(), expected.name())));
    }
}

void TestFractures::levelWithTheirLinesInALongFile_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("longEvery");
    QTest::newRow("first lines") << 1 << 2 << 0;
    QTest::newRow("middle lines") << 1500 << 2 << 0;
    QTest::newRow("last line") << 3000 << 0 << 0;
    QTest::newRow("long lines among them") << 1498 << 4 << 50;
}

// A fragment's marker and band cover its lines as the text lies, however far
// down the file and however long the lines, on any font.
void TestFractures::levelWithTheirLinesInALongFile()
{
    QFETCH(int, start);
    QFETCH(int, span);
    QFETCH(int, longEvery);
    constexpr int lines = 3000;
    CodeFixture fixture;
    fixture.assign(0, 0);
    fixture.tabs.resize(500, 400);
    fixture.tabs.show();
    const Spans spans { { start, span, 0, {} } };
    CodeView* view = fixture.openText(CodeFixture::mixedLines(lines, longEvery), spans);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.tabs));
    const int last = start + span;
    QVERIFY(CodeFixture::levelWithLines(
        view, markersOf(view, fixture, spans).first()->sceneBoundingRect(), start, last));
    QVERIFY(
        CodeFixture::levelWithLines(view, bandsOf(view).first()->sceneBoundingRect(), start, last));

    const QColor color = fixture.colorOf(0).toRgb();
    QVERIFY(near(shownBehindLine(view, start), color));
    QVERIFY(near(shownBehindLine(view, last), color));
    // The lines just outside the span must be white, which shows the band does not spill onto
    // them.
    if (start > 1)
        QCOMPARE(shownBehindLine(view, start - 1), QColor(Qt::white));
    if (last < lines)
        QCOMPARE(shownBehindLine(view, last + 1), QColor(Qt::white));
}

void TestFractures::opacityOnRecolorNotOnFirstBuild()
{
    CodeFixture fixture;
    fixture.assign(0, 0);
    fixture.tabs.resize(500, 400);
    fixture.tabs.show();
    CodeView* view = fixture.openLines(20, { { 2, 3, 0, {} } });
    BackgroundFracture* band = bandsOf(view).first();
    const QColor color = fixture.colorOf(0);
    // Right after the file is opened the band is fully opaque.
    QCOMPARE(band->brush().color().alpha(), 255);
    QVERIFY(near(shownBehindLine(view, 3), color.toRgb()));

    // Another tab becomes current, then this one again.
    auto* other = fixture.openLines(5);
    fixture.tabs.setCurrentWidget(other);
    fixture.tabs.setCurrentWidget(view);
    view->recolorAll();
    QCOMPARE(band->brush().color().alpha(), CodeFixture::defaultOpacity);
    QVERIFY(near(shownBehindLine(view, 3), overWhite(color.toRgb(), CodeFixture::defaultOpacity)));

    view->setOpacity(60);
    QCOMPARE(view->opacity, 60);
    QVERIFY(near(shownBehindLine(view, 3), overWhite(color.toRgb(), 60)));
    QCOMPARE(shownBehindLine(view, 8), QColor(Qt::white));
}

void TestFractures::recolorFeature()
{
    CodeFixture fixture;
    fixture.assign(0, 0);
    fixture.assign(1, 5);
    const Spans spans { { 1, 9, 0, {} }, { 3, 1, 1, {} } };
    CodeView* view = fixture.openLines(20, spans);
    const QList<BackgroundFracture*> bands = bandsOf(view);
    // Feature 0's colour is reset and replaced by colour 7 before the recolour.
    fixture.store->resetColor(&fixture.features[0]);
    fixture.assign(0, 7);
    view->recolorFeature(&fixture.features[0]);
    QColor expected = fixture.colorOf(0);
    expected.setAlpha(CodeFixture::defaultOpacity);
    // Only the band takes the opacity; the marker shows the full colour.
    QCOMPARE(bands[0]->brush().color(), expected);
    QCOMPARE(markersOf(view, fixture, spans)[0]->brush().color(), fixture.colorOf(0));
    // The other feature's band keeps its colour and stays opaque.
    QCOMPARE(bands[1]->brush().color(), fixture.colorOf(1));
}

void TestFractures::opacitySkipsWhiteAndYellow()
{
    CodeFixture fixture;
    // Only feature 1 gets a colour; feature 0 stays unassigned.
    fixture.assign(1, 4);
    CodeView* view = fixture.openLines(20, { { 1, 2, 0, {} }, { 5, 2, 1, {} } });
    const auto bandOf = [&](int feature) {
        for (BackgroundFracture* band : bandsOf(view)) {
            if (band->feature() == &fixture.features[feature])
                return band;
        }
        return static_cast<BackgroundFracture*>(nullptr);
    };
    // A solid yellow rectangle under the text, like a finder mark.
    auto* mark = view->codeScene->addRect(0, 0, 30, 10, QPen(Qt::yellow), QBrush(Qt::yellow));
    mark->setPos(0, 30);
    mark->stackBefore(view->textItem());

    // setOpacity reaches the feature bands but not the yellow mark or the white rectangles under
    // the bands.
    view->setOpacity(100);
#ifdef COLORLESS_BUILD
    // An unassigned feature is white here, and its band keeps full strength.
    QCOMPARE(bandOf(0)->brush().color(), QColor(Qt::white));
#else
    QCOMPARE(bandOf(0)->brush().color().alpha(), 100);
#endif
    QCOMPARE(bandOf(1)->brush().color().alpha(), 100);
    QCOMPARE(mark->brush().color(), QColor(Qt::yellow));
    // The white rectangles under the bands stay opaque white.
    for (QGraphicsItem* item : view->codeScene->items()) {
        auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item);
        if (rect && rect != mark)
            QCOMPARE(rect->brush().color(), QColor(Qt::white));
    }
    // A recolour of the feature reaches a white band all the same.
    view->recolorFeature(&fixture.features[0]);
    QCOMPARE(bandOf(0)->brush().color().alpha(), 100);
}

namespace {

// Notes which items receive a drop, and lets the drop go on to them.
class DropWatcher : public QGraphicsRectItem {
public:
    // Returning false lets the drop go on to the watched item, so the real handling runs as well.
    bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override
    {
        if (event->type() == QEvent::GraphicsSceneDrop)
            dropped.append(watched);
        return false;
    }
    QList<QGraphicsItem*> dropped;
};

} // namespace

void TestFractures::dropOnBand_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("onBand");
    QTest::newRow("band") << 4 << true;
    QTest::newRow("no band") << 9 << false;
}

void TestFractures::dropOnBand()
{
    QFETCH(int, line);
    QFETCH(bool, onBand);
    CodeFixture fixture;
    // A tree attached to the fixture's store, with no file, so the bands made afterwards accept
    // drops.
    FeatureTreeWidget tree(nullptr, nullptr, nullptr, fixture.store.get(), nullptr);
    // This must be set before the file is opened, since bands made earlier are built with drops
    // off.
    fixture.featureTree = &tree;
    fixture.tabs.resize(500, 400);
    fixture.tabs.show();
    CodeView* view = fixture.openLines(20, { { 3, 2, 1, {} } });
    BackgroundFracture* band = bandsOf(view).first();
    QVERIFY(band->acceptDrops());
    // Hidden, so it adds nothing to what the scene shows.
    auto* watcher = new DropWatcher;
    watcher->hide();
    // A scene event filter must be in the same scene as the items it watches.
    view->codeScene->addItem(watcher);
    band->installSceneEventFilter(watcher);
    view->textItem()->installSceneEventFilter(watcher);

    QWidget* viewport = view->codeSceneView->viewport();
    const int lineSpacing = QFontMetrics(view->textEdit->font()).lineSpacing();
    const QPoint at = view->codeSceneView->mapFromScene(
        QPointF(20, 4 + (line - 1) * lineSpacing + lineSpacing / 2));
    QMimeData data;
    data.setText(QStringLiteral("anything"));
    // Enter, move and drop are sent straight to the viewport, the order a real drag delivers them
    // in.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);

    QCOMPARE(watcher->dropped, onBand ? QList<QGraphicsItem*> { band } : QList<QGraphicsItem*> {});
    // The drag source must see a drop on a band as not taken.
    if (onBand)
        QVERIFY(!drop.isAccepted());
    // The drop must not insert the mime text into the code.
    QCOMPARE(view->textItem()->toPlainText(), QString(CodeFixture::numberedLines(20)));
}

QTEST_MAIN(TestFractures)
#include "tst_fractures.moc"

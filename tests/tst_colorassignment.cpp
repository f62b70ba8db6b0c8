// Giving palette colours to features in the feature tree and taking them
// back: drops, assignment by name, automatic spreading and removal.
#include "tests/capture.h"
#include "tests/colorfixture.h"
#include "ui_mainwindow.h"

#include <QListWidget>
#include <QMimeData>

#include <cstdlib>

using colors::Window;

namespace {

// Drags what the palette list's own drag carries onto the feature tree's
// viewport and drops it at `pos`: the drag enters first, which makes the
// viewport the drop's target. Returns whether the drop came back accepted,
// or -1 when the viewport refused the drag.
int dropAt(Window& w, const QPoint& pos)
{
    // The drag's data is built from the palette list's own model, so it carries the same MIME
    // content a real drag from that list would.
    QListWidget* palette = w.ui()->listWidget;
    QModelIndexList dragged = palette->selectionModel()->selectedIndexes();
    // With no palette row selected, row 0 is dragged anyway. The "nothing selected" case therefore
    // still drops real data, and the test expects it to change nothing.
    if (dragged.isEmpty())
        dragged << palette->model()->index(0, 0);
    // QAbstractItemModel::mimeData returns a new object owned by the caller. It has to outlive
    // both events, which share the one pointer.
    std::unique_ptr<QMimeData> data(palette->model()->mimeData(dragged));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(pos, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.tree()->viewport(), &enter);
    if (!enter.isAccepted())
        return -1;
    QDropEvent drop(QPointF(pos), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
    // The drop is sent already accepted. A result of 0 then means the viewport's handler ignored
    // it.
    drop.accept();
    QCoreApplication::sendEvent(w.tree()->viewport(), &drop);
    return drop.isAccepted() ? 1 : 0;
}

// Returns a null QPoint when no row has exactly this text, as for the empty target. The drop test
// replaces that point with one in empty space.
QPoint centreOf(Window& w, const QString& text)
{
    const QList<QTreeWidgetItem*> found
        = w.tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QPoint() : w.tree()->visualItemRect(found.first()).center();
}

// Clears the selection first, so rows selected by an earlier step don't join the new set. Every
// name must belong to an existing row.
void selectRows(Window& w, const QStringList& names)
{
    w.tree()->clearSelection();
    for (const QString& name : names)
        w.row(name)->setSelected(true);
}

// Colours a feature as a drop does, without its log record.
void colorShown(Window& w, const QString& name, int paletteIndex)
{
    // The store gets the assignment first, then the row and the feature's views are updated.
    // fillPalette comes last, so it rebuilds the palette list after the colour is taken.
    w.give(name, paletteIndex);
    w.row(name)->setColor(w.palette(paletteIndex));
    w->updateFeatureColor(w.feature(name));
    w.tree()->fillPalette();
}

} // namespace

class TestColorAssignment : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { colors::initColorTests(); }

    void drop_data();
    void drop();
    void assignByName();
    void assignAutomatically_data();
    void assignAutomatically();
    void randomPick_data();
    void randomPick();
    void removeFromSelection();
#ifndef COLORLESS_BUILD
    void pageWithoutColorsLosesNoColor();
#endif
};

void TestColorAssignment::drop_data()
{
    QTest::addColumn<QString>("target"); // a row's text, or empty for empty space
    QTest::addColumn<int>("heldBefore"); // palette index the target holds, or -1
    QTest::addColumn<int>("paletteRow"); // selected palette row, or -1
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("changes");

    const QByteArray assign = Window::record("assignColor<1>");
    QTest::newRow("uncoloured leaf") << "B" << -1 << 0 << assign << true;
    // A coloured leaf logs the assignment first, then one deleteColor record for the colour it
    // gives back.
    QTest::newRow("coloured leaf")
        << "B" << 5 << 0 << assign + Window::record("deleteColor<1>") << true;
    // Row 0 is still dragged here; an assignColor record is expected, but B keeps its colour.
    QTest::newRow("leaf, nothing selected in the palette") << "B" << -1 << -1 << assign << false;
    // A row with children takes no colour and writes no record.
    QTest::newRow("row with children") << "Root" << -1 << 0 << QByteArray() << false;
    QTest::newRow("empty space") << QString() << -1 << 0 << QByteArray() << false;
}

void TestColorAssignment::drop()
{
    QFETCH(QString, target);
    QFETCH(int, heldBefore);
    QFETCH(int, paletteRow);
    QFETCH(QByteArray, log);
    QFETCH(bool, changes);
    Window w;
    if (heldBefore >= 0)
        colorShown(w, "B", heldBefore);
    PaletteColor* old = heldBefore >= 0 ? w.palette(heldBefore) : nullptr;
    // Row rectangles are only meaningful once the window is on screen, and dropAt works from them.
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    if (paletteRow >= 0)
        w.ui()->listWidget->setCurrentRow(paletteRow);
    PaletteColor* chosen = paletteRow >= 0 ? w.paletteList().at(paletteRow) : nullptr;
    PaletteColor* colorBefore = w.feature("B")->color();

    QPoint pos = centreOf(w, target);
    if (target.isEmpty()) {
        const QList<QTreeWidgetItem*> leaves
            = w.tree()->findItems("F", Qt::MatchExactly | Qt::MatchRecursive);
        // Aims at 5 pixels right of and 20 below the bottom-left corner of F's row. The next check
        // makes sure no row lies there, so the case really drops on empty space.
        pos = w.tree()->visualItemRect(leaves.first()).bottomLeft() + QPoint(5, 20);
        QVERIFY(!w.tree()->itemAt(pos));
    }
    const int accepted = dropAt(w, pos);
    // A result of -1 would mean the viewport refused the drag on entry. Every case expects the
    // drag to enter.
    QVERIFY(accepted >= 0);
    QCOMPARE(w.log(), log);
    // On a row the drop comes back ignored (0), even when it colours the feature.
    if (!target.isEmpty())
        QCOMPARE(accepted, 0);

    if (!changes) {
        QCOMPARE(w.feature("B")->color(), colorBefore);
        return;
    }
    QCOMPARE(w.feature("B")->color(), chosen);
    QVERIFY(!chosen->isFree());
    QCOMPARE(w.row("B")->color(), chosen);
    QCOMPARE(Window::background(w.row("B")), chosen->color());
    // After a change, the palette list offers exactly the free colours and nothing else.
    QCOMPARE(w.paletteList(), w.freeColors());
    if (old) {
        QVERIFY(old->isFree());
        QVERIFY(w.paletteList().contains(old));
    }
    // The project tree's bar shows the new colour.
    STNode* one = nullptr;
    // Looks for the One.java node in the project tree. Its bar has one segment per feature,
    // indexed by the feature's index.
    for (STNode* node : w.nodes()) {
        if (node->text(0) == "One.java")
            one = node;
    }
    const Segment& run = one->barSegments().at(w.feature("B")->index);
    // Samples the bar at the start of B's segment, 20 pixels down.
    QCOMPARE(one->bar.toImage().pixelColor(run.x, 20).rgb(), chosen->color().rgb());
}

void TestColorAssignment::assignByName()
{
    Window w;
    w.ui()->listWidget->setCurrentRow(2);
    PaletteColor* chosen = w.paletteList().at(2);
    // An unknown name and a row with children are both ignored and write no record. Only then is a
    // leaf tried.
    w.tree()->assignSelectedColorToFeature("Zed");
    w.tree()->assignSelectedColorToFeature("Root");
    QCOMPARE(w.log(), QByteArray());

    w.tree()->assignSelectedColorToFeature("E");
    QCOMPARE(w.log(), Window::record("assignColor<1>"));
    QCOMPARE(w.feature("E")->color(), chosen);
    QCOMPARE(w.row("E")->color(), chosen);
    QVERIFY(!w.paletteList().contains(chosen));
}

void TestColorAssignment::assignAutomatically_data()
{
    QTest::addColumn<int>("paletteSize");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<int>("aHolds"); // palette index A holds before, or -1
    QTest::addColumn<QList<int>>("expected"); // palette index per selected row, -1 for grey

    // The expected rows step by 4 across the ten entries, and by 1 when the counts match.
    QTest::newRow("3 of 10: rows 0, 4, 8")
        << 10 << QStringList { "A", "B", "C" } << -1 << QList<int> { 0, 4, 8 };
    QTest::newRow("6 of 6") << 6 << QStringList { "F", "E", "D", "C", "B", "A" } << -1
                            << QList<int> { 0, 1, 2, 3, 4, 5 };
    // Three colours for five rows: the first three rows take them in order, and the last two stay
    // grey.
    QTest::newRow("more features than colours")
        << 3 << QStringList { "A", "B", "C", "D", "E" } << -1 << QList<int> { 0, 1, 2, -1, -1 };
    // A gives entry 2 back to the end of the list: 0, 1, 3, ..., 9, 2; stride 9.
    QTest::newRow("given back to the end of the list")
        << 10 << QStringList { "A", "B" } << 2 << QList<int> { 0, 2 };
    // A gives its colour back but is beyond the colours there are.
    QTest::newRow("given back, then left grey")
        << 1 << QStringList { "B", "A" } << 0 << QList<int> { 0, -1 };
}

void TestColorAssignment::assignAutomatically()
{
    QFETCH(int, paletteSize);
    QFETCH(QStringList, selected);
    QFETCH(int, aHolds);
    QFETCH(QList<int>, expected);
    Window w;
    w.store()->generatePalette(paletteSize);
    // The palette list is rebuilt from the new palette before A takes a colour, so A's colour
    // leaves that list.
    w.tree()->fillPalette();
    if (aHolds >= 0)
        colorShown(w, "A", aHolds);
    selectRows(w, selected);

    w.tree()->assignAutomatically();
    // A single record counts every selected row, including rows left grey.
    QCOMPARE(w.log(), Window::record("assignColor<" + QByteArray::number(selected.size()) + ">"));
    for (int i = 0; i < selected.size(); ++i) {
        const QString& name = selected.at(i);
        if (expected.at(i) < 0) {
            QVERIFY2(w.isGrey(name), qPrintable(name));
#ifndef COLORLESS_BUILD
            QVERIFY(!Window::background(w.row(name)).isValid());
#endif
            continue;
        }
        PaletteColor* color = w.palette(expected.at(i));
        QCOMPARE(w.feature(name)->color(), color);
        QCOMPARE(w.row(name)->color(), color);
        QCOMPARE(Window::background(w.row(name)), color->color());
        QVERIFY(!color->isFree());
    }
    QCOMPARE(w.paletteList(), w.freeColors());
}

void TestColorAssignment::randomPick_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<int>("paletteSize");
    QTest::addColumn<int>("draws");
    QTest::newRow("one selected") << QStringList { "C" } << 6 << 1;
    // Nothing selected still uses one draw, yet logs assignColor<0> and leaves C grey.
    QTest::newRow("nothing selected") << QStringList() << 6 << 1;
    // An empty palette uses no draw at all.
    QTest::newRow("empty palette") << QStringList { "C" } << 0 << 0;
}

void TestColorAssignment::randomPick()
{
    QFETCH(QStringList, selected);
    QFETCH(int, paletteSize);
    QFETCH(int, draws);
    Window w;
    w.store()->generatePalette(paletteSize);
    w.tree()->fillPalette();
    selectRows(w, selected);

    // The program never seeds the generator; the test does, to know the draws.
    constexpr unsigned seed = 7;
    std::srand(seed);
    const int first = std::rand();
    const int second = std::rand();
    std::srand(seed);
    w.tree()->assignAutomatically();
    QCOMPARE(std::rand(), draws == 1 ? second : first);

    QCOMPARE(w.log(), Window::record("assignColor<" + QByteArray::number(selected.size()) + ">"));
    if (!selected.isEmpty() && paletteSize > 0)
        QCOMPARE(w.feature("C")->color(), w.palette(first % paletteSize));
    else
        QVERIFY(w.isGrey("C"));
}

void TestColorAssignment::removeFromSelection()
{
    Window w;
    colorShown(w, "A", 1);
    colorShown(w, "C", 3);
    // B is selected while grey. The record still counts all three rows.
    selectRows(w, { "A", "B", "C" });
    w.tree()->removeColorAssignmentFromSelection();
    QCOMPARE(w.log(), Window::record("deleteColor<3>"));
    for (const char* name : { "A", "B", "C" })
        QVERIFY(w.isGrey(name));
    QVERIFY(w.palette(1)->isFree() && w.palette(3)->isFree());
    // With every colour freed, the list holds the whole palette in the store's order.
    QCOMPARE(w.paletteList(), w.store()->colorArray);

    // Nothing selected: a record and a refilled palette list.
    w.tree()->clearSelection();
    // The list is emptied by hand, so the refill done by a removal with nothing selected can be
    // seen.
    w.ui()->listWidget->clear();
    w.tree()->removeColorAssignmentFromSelection();
    // Records accumulate, and the empty selection writes deleteColor<0>.
    QCOMPARE(w.log(), Window::record("deleteColor<3>") + Window::record("deleteColor<0>"));
    QCOMPARE(w.paletteList(), w.store()->colorArray);
}

#ifndef COLORLESS_BUILD
void TestColorAssignment::pageWithoutColorsLosesNoColor()
{
    // While the page shows no colours the rows have no background, so nothing
    // gives the old colour back before the new one is assigned.
    Window w;
    QList<bool>* flags = w->questionDialog->colorFlags();
    (*flags)[0] = false;
    colorShown(w, "B", 3);
    colorShown(w, "D", 4);
    QVERIFY(!Window::background(w.row("B")).isValid());
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));

    w.ui()->listWidget->setCurrentRow(0);
    PaletteColor* chosen = w.paletteList().at(0);
    // B's old colour 3 must be freed even though its row showed no background.
    QCOMPARE(dropAt(w, centreOf(w, "B")), 0);
    QCOMPARE(w.log(), Window::record("assignColor<1>"));
    QCOMPARE(w.feature("B")->color(), chosen);
    QVERIFY(w.palette(3)->isFree());
    QVERIFY(w.paletteList().contains(w.palette(3)));

    selectRows(w, { "D" });
    w.tree()->assignAutomatically();
    // D gives colour 4 back before taking another one.
    QVERIFY(w.feature("D")->color() != w.palette(4));
    QVERIFY(w.palette(4)->isFree());
    QCOMPARE(w.paletteList(), w.freeColors());
}
#endif

QTEST_MAIN(TestColorAssignment)
#include "tst_colorassignment.moc"

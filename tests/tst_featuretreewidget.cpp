/*
 * Tests FeatureTreeWidget by writing model text to a temporary "model.m", building the tree from
 * it, and checking the result. The tests read the rows through dumpTree, which prints each
 * top-level row as name[children] and joins rows with ';'. They also read the feature vector,
 * which holds the childless rows in pre-order, along with item flags, view settings, lookups by
 * name, colour searches, the palette list and selection. The colour tests attach a
 * FeatureColorPairList or a PaletteColor and read the background role and the widget palette back.
 * Tests that show the widget process events before they check it.
 */
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/mylistwidgetitem.h"
#include "model/mytreewidgetitem.h"
#include "model/palettecolor.h"

#include "tests/filehelpers.h"
#include "tests/treedump.h"
#include <QHeaderView>
#include <QListWidget>
#include <QTemporaryDir>

#include <QTest>

namespace {

// Returns the names in feature-vector order, so a comparison checks the order as well as the
// content.
QStringList featureNames(FeatureTreeWidget& tree)
{
    QStringList names;
    for (const Feature& feature : *tree.features())
        names << feature.name();
    return names;
}

// A feature tree read from the given bytes of "model.m".
class Model {
public:
    // The QFile is destroyed when the constructor returns, so the tree must read everything it
    // needs during construction and buildFeatureVector.
    explicit Model(const QByteArray& bytes)
    {
        testutils::writeFileOrStop(dir.filePath("model.m"), bytes);
        QFile file(dir.filePath("model.m"));
        // The palette list is the Model's own member, so fillPalette tests can read what the tree
        // puts into it.
        tree = std::make_unique<FeatureTreeWidget>(nullptr, &file, &palette, nullptr, nullptr);
        tree->buildFeatureVector();
    }

    // Members are destroyed in reverse order, so the tree goes first, before the palette it points
    // at and before the temporary directory is removed.
    QTemporaryDir dir;
    QListWidget palette;
    std::unique_ptr<FeatureTreeWidget> tree;
};

// Flags of rows that cannot be selected: rows with children, and top-level rows even when they
// have none.
const Qt::ItemFlags parentFlags = Qt::ItemIsEnabled;
// Flags of childless rows under a parent; only these can be selected or take drops.
const Qt::ItemFlags childFlags = Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;

// The colour tests compare this value before and after setColorFlags and setColor to see whether
// the widget background changed.
QColor baseColor(const QWidget& widget)
{
    return widget.palette().color(QPalette::Active, QPalette::Base);
}

} // namespace

class TestFeatureTreeWidget : public QObject {
    Q_OBJECT

private slots:
    void readsModel_data();
    void readsModel();
    void parentsAreFoundInPreOrder();
    void flagsOfParentsAndChildren();
    void missingModelGivesEmptyRow();
    void veryDeepModelIsCut();
    void viewSettings();
    void lookupsByName();
    void itemsWithColorStaysBelowStart();
    void fillPaletteListsFreeColors();
    void setAndRemoveColor_data();
    void setAndRemoveColor();
    void deselectAllKeepsRowsOutOfView();
};

// Each rule reads as "parent:child|child;". A parent name that is not found starts a new top-level
// row. In "parent named late", A is made first, and Root then gets a new A child while the
// top-level A stays where it is. Brackets, blanks, CR, LF and tabs are dropped even inside a name.
// An empty child still counts as a feature. Anything after a second colon is ignored, and so are
// empty rules. Duplicate children are both kept.
void TestFeatureTreeWidget::readsModel_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("features");

    QTest::newRow("nested") << QByteArray("Root:A|B;A:A1|A2;") << "Root[A[A1,A2],B]"
                            << QStringList { "A1", "A2", "B" };
    QTest::newRow("parent named late")
        << QByteArray("A:A1;Root:A;") << "A[A1];Root[A]" << QStringList { "A1", "A" };
    QTest::newRow("brackets and blanks")
        << QByteArray("Root : [Opt] | My Feature\r\n\t;") << "Root[Opt,MyFeature]"
        << QStringList { "Opt", "MyFeature" };
    QTest::newRow("empty child") << QByteArray("A:") << "A[]" << QStringList { "" };
    QTest::newRow("trailing bar") << QByteArray("A:B|;") << "A[B,]" << QStringList { "B", "" };
    QTest::newRow("third part ignored") << QByteArray("A:B:C;;;") << "A[B]" << QStringList { "B" };
    QTest::newRow("children never looked up")
        << QByteArray("R:X|X;") << "R[X,X]" << QStringList { "X", "X" };
    QTest::newRow("lone name") << QByteArray("A;") << "A" << QStringList { "A" };
    // The explicit length 7 keeps the NUL inside the QByteArray, and reading stops at that byte,
    // so "|B;" is lost.
    QTest::newRow("NUL ends the text")
        << QByteArray("R:A\0|B;", 7) << "R[A]" << QStringList { "A" };
    // Each byte above 0x7F becomes the character with the same code, as the expected QString
    // shows.
    QTest::newRow("Latin-1 bytes")
        << QByteArray("R:Gr\xfc\xdf"
                      "e;")
        << QString("R[Gr\u00fc\u00dfe]") << QStringList { QString("Gr\u00fc\u00dfe") };
    // Text with no rule gives a single row named "empty", and that row is also the only feature.
    QTest::newRow("only separators") << QByteArray(" ;;\n;") << "empty" << QStringList { "empty" };
}

void TestFeatureTreeWidget::readsModel()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, tree);
    QFETCH(QStringList, features);
    Model model(bytes);
    QCOMPARE(dumpTree(*model.tree), tree);
    QCOMPARE(featureNames(*model.tree), features);
    // root must point at the first top-level row even when the model names other top-level parents
    // later.
    QCOMPARE(model.tree->root, model.tree->topLevelItem(0));
    // Each feature's index field must equal its position in the vector.
    for (int i = 0; i < model.tree->features()->size(); ++i)
        QCOMPARE(model.tree->features()->at(i).index, i);
    // The checks that follow cast every row to MyTreeWidgetItem, so no plain QTreeWidgetItem may
    // be created.
    for (QTreeWidgetItemIterator it(model.tree.get()); *it; ++it)
        QVERIFY(dynamic_cast<MyTreeWidgetItem*>(*it));
}

// The tree grows from "Root:A|B;B:C;A:C;" to Root[A[C],B[C]]. "C:X" looks up C in pre-order (Root,
// A, the C under A), so X goes under that C. "B:Y" and "Y:Z" then put Z under B's Y. The childless
// rows in pre-order are X, the C under B, and Z.
void TestFeatureTreeWidget::parentsAreFoundInPreOrder()
{
    // C under A comes before C under B in pre-order, though it was made later.
    Model model("Root:A|B;B:C;A:C;C:X;B:Y;Y:Z;");
    QCOMPARE(dumpTree(*model.tree), QString("Root[A[C[X]],B[C,Y[Z]]]"));
    QCOMPARE(featureNames(*model.tree), QStringList({ "X", "C", "Z" }));
}

// A begins as a childless, selectable child of Root and must change to parent flags once "A:A1"
// gives it a child.
void TestFeatureTreeWidget::flagsOfParentsAndChildren()
{
    Model model("Root:A|B;A:A1;X;");
    const QTreeWidgetItem* root = model.tree->topLevelItem(0);
    QCOMPARE(root->flags(), parentFlags);
    QCOMPARE(root->child(0)->flags(), parentFlags); // a child that later became a parent
    QCOMPARE(root->child(1)->flags(), childFlags);
    QCOMPARE(root->child(0)->child(0)->flags(), childFlags);
    QCOMPARE(
        model.tree->topLevelItem(1)->flags(), parentFlags); // a feature that cannot be selected
}

// The directory in this path does not exist, so the file cannot be read.
void TestFeatureTreeWidget::missingModelGivesEmptyRow()
{
    QListWidget palette;
    QFile missing(QDir::temp().filePath("no-such-dir-orvanta/model.m"));
    FeatureTreeWidget tree(nullptr, &missing, &palette, nullptr, nullptr);
    tree.buildFeatureVector();
    QCOMPARE(dumpTree(tree), QString("empty"));
    QCOMPARE(featureNames(tree), QStringList({ "empty" }));
    // The "empty" row keeps the default QTreeWidgetItem flags, not parentFlags.
    QCOMPARE(tree.root->flags(), QTreeWidgetItem().flags());

    // With no file at all, construction alone produces the "empty" row; buildFeatureVector is
    // never called here.
    FeatureTreeWidget noFile(nullptr, nullptr, nullptr, nullptr, nullptr);
    QCOMPARE(dumpTree(noFile), QString("empty"));
}

// Makes 3000 rules n0:n1, n1:n2 and so on, so each new child becomes the parent in the next rule,
// which would give a single chain 3001 rows deep.
void TestFeatureTreeWidget::veryDeepModelIsCut()
{
    QByteArray chain;
    for (int i = 0; i < 3000; ++i)
        chain += "n" + QByteArray::number(i) + ":n" + QByteArray::number(i + 1) + ";";
    Model model(chain);
    // The widget is shown and events are processed so the view lays out the deep tree and does not
    // crash doing it.
    model.tree->resize(300, 300);
    model.tree->show();
    QCoreApplication::processEvents();
    // Counts the rows down the first-child chain from the first top-level row.
    int depth = 0;
    for (QTreeWidgetItem* row = model.tree->topLevelItem(0); row; row = row->child(0))
        ++depth;
    QCOMPARE(depth, 256);
    // The chain goes on from new top-level rows once a row cannot take children.
    QVERIFY(model.tree->topLevelItemCount() > 1);
}

void TestFeatureTreeWidget::viewSettings()
{
    Model model("R:A|B;");
    FeatureTreeWidget& tree = *model.tree;
    QCOMPARE(tree.columnCount(), 2);
    QVERIFY(!tree.header()->stretchLastSection());
    QCOMPARE(tree.header()->sectionResizeMode(0), QHeaderView::Stretch);
    QCOMPARE(tree.header()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    QVERIFY(tree.uniformRowHeights());
    QCOMPARE(tree.selectionMode(), QAbstractItemView::ExtendedSelection);
    // The first top-level row must start expanded.
    QVERIFY(tree.isExpanded(tree.model()->index(0, 0)));
    QCOMPARE(tree.indentation(), 12);
    QCOMPARE(tree.minimumSize(), QSize(200, 200));
    QCOMPARE(tree.frameStyle(), int(QFrame::StyledPanel | QFrame::Sunken));
    QVERIFY(tree.acceptDrops());
    QCOMPARE(tree.dragDropMode(), QAbstractItemView::DropOnly);
    QCOMPARE(tree.defaultDropAction(), Qt::TargetMoveAction);
    QVERIFY(tree.autoFillBackground());
    QVERIFY(tree.isHeaderHidden());
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        QCOMPARE(tree.QWidget::palette().color(group, QPalette::Highlight), QColor(Qt::white));
    QCOMPARE(tree.itemDelegate()->sizeHint(QStyleOptionViewItem(), tree.model()->index(0, 0)),
        QSize(20, 20));
}

void TestFeatureTreeWidget::lookupsByName()
{
    // Builds A[A1];Root[A,B[A1]], so A and A1 each occur twice.
    Model model("A:A1;Root:A|B;B:A1;");
    FeatureTreeWidget& tree = *model.tree;
    QCOMPARE(featureNames(tree), QStringList({ "A1", "A", "A1" }));
    // The childless A under Root, not the top-level A.
    QCOMPARE(tree.findItemByName("A"), tree.topLevelItem(1)->child(0));
    // Only childless rows are found: B has a child, and a search for "a1" fails because names are
    // matched by case.
    QCOMPARE(tree.findItemByName("B"), nullptr);
    QCOMPARE(tree.findItemByName("a1"), nullptr);
    // The first match in the vector wins: the A1 under the top-level A, at index 0.
    QCOMPARE(tree.featureByName("A1"), &(*tree.features())[0]);
    QCOMPARE(tree.featureByName("A"), &(*tree.features())[1]);
    QCOMPARE(tree.featureByName("Root"), nullptr);
}

void TestFeatureTreeWidget::itemsWithColorStaysBelowStart()
{
    // Builds R[A[A1],B];S[C]. The search starts at root R, so C under S lies outside it even
    // though C is red.
    Model model("R:A|B;A:A1;S:C;");
    FeatureTreeWidget& tree = *model.tree;
    const QColor red(255, 0, 0);
    QTreeWidgetItem* r = tree.topLevelItem(0);
    QTreeWidgetItem* a1 = r->child(0)->child(0);
    QTreeWidgetItem* b = r->child(1);
    QTreeWidgetItem* c = tree.topLevelItem(1)->child(0);
    r->setData(0, Qt::BackgroundRole, red); // the start row itself is not tested
    b->setData(0, Qt::BackgroundRole, QBrush(red)); // a solid brush counts
    a1->setData(0, Qt::BackgroundRole, red);
    c->setData(0, Qt::BackgroundRole, red);
    // A patterned brush does not count as a colour, so A is skipped, and backgroundColor returns
    // an invalid colour for it.
    r->child(0)->setData(0, Qt::BackgroundRole, QBrush(red, Qt::Dense4Pattern));

    // The list is appended to, not replaced: it starts with r, and the search adds a1 and b in
    // pre-order without adding r a second time.
    QList<QTreeWidgetItem*> found { r };
    const QList<QTreeWidgetItem*> copy = tree.itemsWithColor(red, tree.root, &found);
    QCOMPARE(found, QList<QTreeWidgetItem*>({ r, a1, b }));
    QCOMPARE(copy, found);
    // An HSV colour never equals the same colour in RGB.
    QVERIFY(tree.itemsWithColor(red.toHsv(), tree.root, nullptr).isEmpty());
    QCOMPARE(FeatureTreeWidget::backgroundColor(r->child(0)), QColor());
}

void TestFeatureTreeWidget::fillPaletteListsFreeColors()
{
    Model model("R:A|B|C;");
    FeatureTreeWidget& tree = *model.tree;
    // One colour pair is made for each of the three features A, B and C.
    FeatureColorPairList store(tree.features(), tree.features()->size());
    tree.setColorPairList(&store);
    // This stale entry must be cleared by fillPalette.
    model.palette.addItem("stale");

    // With colour 1 taken, only colours 0 and 2 are listed, in store order.
    store.colorArray.at(1)->setFree(false);
    tree.fillPalette();
    QCOMPARE(model.palette.count(), 2);
    const PaletteColor* expected[] = { store.colorArray.at(0), store.colorArray.at(2) };
    for (int i = 0; i < 2; ++i) {
        auto* item = dynamic_cast<MyListWidgetItem*>(model.palette.item(i));
        QVERIFY(item);
        QCOMPARE(item->color(), expected[i]);
        QCOMPARE(item->text(), QString());
        QCOMPARE(item->data(Qt::BackgroundRole).value<QColor>(), expected[i]->color());
    }

    // Once every colour is taken, the palette ends up empty.
    for (PaletteColor* color : std::as_const(store.colorArray))
        color->setFree(false);
    tree.fillPalette();
    QCOMPARE(model.palette.count(), 0);
}

void TestFeatureTreeWidget::setAndRemoveColor_data()
{
    // flags is handed to the tree and the row; shown says whether the row background shows the
    // colour; base is the expected base colour after setColor, and an invalid base means it does
    // not change.
    QTest::addColumn<QList<bool>>("flags");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QColor>("base");
    QTest::newRow("no flags") << QList<bool>() << true << QColor();
#ifndef COLORLESS_BUILD
    QTest::newRow("colours on") << QList<bool> { true, false } << true << QColor(Qt::white);
    QTest::newRow("colours off") << QList<bool> { false, true } << false << QColor(245, 245, 245);
#endif
}

// With {false, true} the base turns the grey 245,245,245 as soon as setColorFlags runs, and the
// row does not show its colour. With {true, false} the row shows its colour and setColor sets a
// white base. With no flags the colour is shown and the base stays as it was.
void TestFeatureTreeWidget::setAndRemoveColor()
{
    QFETCH(QList<bool>, flags);
    QFETCH(bool, shown);
    QFETCH(QColor, base);

    Model model("R:A|B;");
    FeatureTreeWidget& tree = *model.tree;
    const QColor initialBase = baseColor(tree);
    auto* row = dynamic_cast<MyTreeWidgetItem*>(tree.findItemByName("A"));
#ifndef COLORLESS_BUILD
    tree.setQuestionFlags(&flags);
    row->setColorFlags(&flags);
    QCOMPARE(
        baseColor(tree), !flags.isEmpty() && !flags.first() ? QColor(245, 245, 245) : initialBase);
#endif
    // Before any setColor the row already holds a PaletteColor, whose colour is invalid.
    QVERIFY(!row->color()->color().isValid());

    PaletteColor color(QColor::fromHsv(120, 170, 255));
    row->setColor(&color);
    QCOMPARE(row->color(), &color);
    QVERIFY(!color.isFree());
    QCOMPARE(FeatureTreeWidget::backgroundColor(row), shown ? color.color() : QColor());
    QCOMPARE(baseColor(tree), base.isValid() ? base : initialBase);

    // removeColor frees the colour and gives the row another PaletteColor with an invalid colour;
    // the base colour stays as setColor left it.
    row->removeColor();
    QVERIFY(color.isFree());
    QVERIFY(row->color() != &color);
    QVERIFY(!row->color()->color().isValid());
    QCOMPARE(FeatureTreeWidget::backgroundColor(row), QColor());
    QCOMPARE(row->data(0, Qt::BackgroundRole).value<QBrush>().style(), Qt::NoBrush);
    QCOMPARE(baseColor(tree), base.isValid() ? base : initialBase);
}

void TestFeatureTreeWidget::deselectAllKeepsRowsOutOfView()
{
    // Makes 60 children F0 to F59 under R; chop(1) drops the trailing '|' that would otherwise add
    // an empty child.
    QByteArray text = "R:";
    for (int i = 0; i < 60; ++i)
        text += "F" + QByteArray::number(i) + "|";
    text.chop(1);
    Model model(text);
    FeatureTreeWidget& tree = *model.tree;
    // At 220x220 not all 60 rows fit, so scrolling to F59 leaves F0 out of view.
    tree.resize(220, 220);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    QTreeWidgetItem* first = tree.findItemByName("F0");
    QTreeWidgetItem* last = tree.findItemByName("F59");
    first->setSelected(true);
    last->setSelected(true);
    tree.scrollToItem(last);
    QCoreApplication::processEvents();
    // Only the row in view is deselected; F0, scrolled out, stays selected.
    tree.deselectAll();
    QVERIFY(!last->isSelected());
    QVERIFY(first->isSelected());
}

QTEST_MAIN(TestFeatureTreeWidget)
#include "tst_featuretreewidget.moc"

/*
 * Tests the finder dock of a TabsWindow fixture by typing into its named form widgets and clicking
 * them. A search in the current tab draws solid yellow rectangles under the text and steps through
 * them on repeated presses of the same text. A project search fills a results list with "Nx at
 * .../path" rows and a parallel resultNodes list, and a click on a row opens or selects that file.
 * A feature search selects rows of the feature tree. Before a search, each test calls newRecords
 * once to drop earlier records, then checks the records the search logs.
 */
#include "tests/codeviewfixture.h"
#include "tests/tabsfixture.h"

#include "codeview/linecap.h"
#include "model/featuretreewidget.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QListWidget>
#include <QRadioButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

using namespace tabs;

namespace {

// Marks are told apart from other items by their solid yellow brush, and the tests index them in
// the order of the matches in the text.
QList<QGraphicsRectItem*> yellowMarks(CodeView* view)
{
    QList<QGraphicsRectItem*> marks;
    const QList<QGraphicsItem*> items = view->codeScene->items(Qt::AscendingOrder);
    for (QGraphicsItem* item : items) {
        auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item);
        if (rect && rect->brush() == QBrush(Qt::yellow, Qt::SolidPattern))
            marks << rect;
    }
    return marks;
}

// A mark counts as shown only when its whole scene rectangle lies inside the viewport, so a mark
// cut off at the edge does not count.
bool isShown(CodeView* view, QGraphicsItem* item)
{
    const QRectF visible
        = view->codeSceneView->mapToScene(view->codeSceneView->viewport()->rect()).boundingRect();
    return visible.contains(item->sceneBoundingRect());
}

} // namespace

class TestFinder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CodeFixture::checkCodeFont(); }
    void currentFileMarksMatchesToWordEnd();
    void repeatedPressesStepThroughMatches();
    void notFound_data();
    void notFound();
    void marksGoOnTabSwitchAndFinderHide();
    void optionsStartANewSearch();
    void projectSearch_data();
    void projectSearch();
    void textPastWhatATabShows();
    void resultRowOpensOrSelectsFile();
    void resultRowPathMayHoldTheSeparator();
    void featureSearchContinuesAndWraps();

private:
    // keyClicks appends to the field, so it is cleared first. Pressing find again with the same
    // text steps to the next match.
    void find(TabsWindow& w, const QString& text)
    {
        auto* edit = w.form<QLineEdit>("lineEdit_find");
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::mouseClick(w.form<QPushButton>("pushButton_find"), Qt::LeftButton);
    }
    void showFinder(TabsWindow& w)
    {
        QTest::mouseClick(w.form<QToolButton>("toolButton_finder"), Qt::LeftButton);
        QVERIFY(w.form<QDockWidget>("dockWidget_finder")->isVisible());
    }
};

void TestFinder::currentFileMarksMatchesToWordEnd()
{
    TabsWindow w;
    w.open("/src/Main.java");
    showFinder(w);
    w.newRecords();
    find(w, "ab");

    CodeView* view = w.currentView();
    const QList<QGraphicsRectItem*> marks = yellowMarks(view);
    QCOMPARE(marks.size(), 5);
    const QFontMetrics metrics(view->textEdit->font());
    const int ls = metrics.lineSpacing();
    const int top = metrics.descent() + 2;
    // "foo xx abcd ab": the first covers the word "abcd", the second "ab".
    QCOMPARE(marks.at(0)->rect(), QRectF(0, 0, metrics.horizontalAdvance("abcd"), ls));
    QCOMPARE(marks.at(0)->pos(), QPointF(metrics.horizontalAdvance("foo xx ") + 3, top));
    QCOMPARE(marks.at(1)->rect(), QRectF(0, 0, metrics.horizontalAdvance("ab"), ls));
    QCOMPARE(marks.at(1)->pos(), QPointF(metrics.horizontalAdvance("foo xx abcd ") + 3, top));
    QCOMPARE(marks.at(2)->pos(), QPointF(3, 2 * ls + top));
    QCOMPARE(marks.at(4)->pos(), QPointF(metrics.horizontalAdvance("foo(") + 3, 4 * ls + top));
    // Drawn under the text.
    const QList<QGraphicsItem*> order = view->codeScene->items(Qt::AscendingOrder);
    QVERIFY(order.indexOf(marks.last()) < order.indexOf(view->textItem()));
    QCOMPARE(w.newRecords(),
        QList<QByteArray> { record("/src/Main.java", "search<current>(ab)", "1$6") });
}

// The view must be shorter than the file so that the second match starts out of view and stepping
// has to scroll to it.
void TestFinder::repeatedPressesStepThroughMatches()
{
    TabsWindow w;
    w.open("/src/Long.java");
    showFinder(w);
    CodeView* view = w.currentView();
    QVERIFY(view->codeSceneView->viewport()->height()
        < 100 * QFontMetrics(view->textEdit->font()).lineSpacing());

    find(w, "ab");
    const QList<QGraphicsRectItem*> marks = yellowMarks(view);
    QCOMPARE(marks.size(), 2);
    QVERIFY(isShown(view, marks.at(0)));
    QVERIFY(!isShown(view, marks.at(1)));
    // Each press scrolls to the next match and wraps to the first after the last. The same
    // rectangles stay in place instead of being redrawn.
    find(w, "ab");
    QVERIFY(isShown(view, marks.at(1)));
    QVERIFY(!isShown(view, marks.at(0)));
    find(w, "ab");
    QVERIFY(isShown(view, marks.at(0)));
    find(w, "ab");
    QVERIFY(isShown(view, marks.at(1)));
    QCOMPARE(yellowMarks(view), marks);
    QCOMPARE(w.newRecords().size(), 5); // "fileOpened" and one record per press
}

void TestFinder::notFound_data()
{
    // records counts what both presses log. Empty text shows the message but logs nothing. With no
    // tab nothing is shown, but both presses are still logged.
    QTest::addColumn<bool>("withTab");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("records");
    QTest::newRow("no match") << true << "zzz" << QStringList { "zzz not found!", "zzz not found!" }
                              << 2;
    QTest::newRow("empty text") << true << "" << QStringList { " not found!", " not found!" } << 0;
    QTest::newRow("no tab") << false << "zzz" << QStringList {} << 2;
}

void TestFinder::notFound()
{
    QFETCH(bool, withTab);
    QFETCH(QString, text);
    QFETCH(QStringList, messages);
    QFETCH(int, records);
    TabsWindow w;
    if (withTab)
        w.open("/src/Main.java");
    showFinder(w);
    w.newRecords();
    // The catcher collects the message boxes; every one must have an empty title.
    MessageCatcher catcher;
    find(w, text);
    find(w, text);
    QCOMPARE(catcher.texts, messages);
    for (const QString& title : catcher.titles)
        QCOMPARE(title, QString());
    QCOMPARE(w.newRecords().size(), records);
    if (withTab)
        QVERIFY(yellowMarks(w.currentView()).isEmpty());
}

void TestFinder::marksGoOnTabSwitchAndFinderHide()
{
    TabsWindow w;
    // Two tabs are opened, and Main.java in index 1 becomes current.
    w.open("/a/Same.java");
    w.open("/src/Main.java");
    showFinder(w);
    find(w, "ab");
    CodeView* main = w.currentView();
    QCOMPARE(yellowMarks(main).size(), 5);

    // Switching tabs removes the marks from the tab that loses focus.
    w.tabs()->setCurrentIndex(0);
    QVERIFY(yellowMarks(main).isEmpty());
    w.tabs()->setCurrentIndex(1);
    // Because the marks were removed, this press starts a new search; after it nextFinderMarker is
    // 1.
    find(w, "ab"); // a new search, not a step
    QCOMPARE(yellowMarks(main).size(), 5);
    QCOMPARE(w.window->nextFinderMarker, 1);

    // Hiding the finder dock removes the marks as well.
    w.form<QDockWidget>("dockWidget_finder")->close();
    QVERIFY(yellowMarks(main).isEmpty());
}

void TestFinder::optionsStartANewSearch()
{
    TabsWindow w;
    w.open("/src/Main.java");
    showFinder(w);
    find(w, "ab");
    QCOMPARE(yellowMarks(w.currentView()).size(), 5);
    // Whole words drops the matches inside longer words such as "abcd", leaving 3 of the 5.
    QTest::mouseClick(w.form<QCheckBox>("checkBox_wholeWords"), Qt::LeftButton);
    find(w, "ab");
    QCOMPARE(yellowMarks(w.currentView()).size(), 3);
    MessageCatcher catcher;
    // A changed text starts a new search, and by default case is ignored.
    find(w, "AB");
    QCOMPARE(yellowMarks(w.currentView()).size(), 3); // found regardless of case
    // With case sensitivity on, "AB" no longer matches, the message is shown, and no marks remain.
    QTest::mouseClick(w.form<QCheckBox>("checkBox_caseSensitive"), Qt::LeftButton);
    find(w, "AB");
    QCOMPARE(catcher.texts, QStringList { "AB not found!" });
    QVERIFY(yellowMarks(w.currentView()).isEmpty());
}

void TestFinder::projectSearch_data()
{
    // Each row reads "Nx at .../path", where the path is relative to the project folder and files
    // are listed in search order. The text is a regular expression, so "a.c" finds 3 matches and
    // "a\\.c" only 1. An invalid pattern gives no rows and no message. Empty text lists every file
    // with a count.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("plain") << "ab" << false << false
                           << QStringList { "1x at .../a/Same.java", "5x at .../src/Main.java",
                                  "2x at .../src/Long.java" };
    QTest::newRow("regex") << "a.c" << false << false << QStringList { "3x at .../src/Main.java" };
    QTest::newRow("escaped") << "a\\.c" << false << false
                             << QStringList { "1x at .../src/Main.java" };
    QTest::newRow("whole words at start and end")
        << "foo" << true << false << QStringList { "3x at .../src/Main.java" };
    QTest::newRow("whole words") << "ab" << true << false
                                 << QStringList { "1x at .../a/Same.java",
                                        "3x at .../src/Main.java", "2x at .../src/Long.java" };
    QTest::newRow("case folded") << "CLASS" << false << false
                                 << QStringList { "1x at .../a/Same.java",
                                        "1x at .../b/Same.java" };
    QTest::newRow("case sensitive") << "CLASS" << false << true << QStringList {};
    QTest::newRow("empty text") << "" << false << false
                                << QStringList { "24x at .../a/Same.java", "14x at .../b/Same.java",
                                       "52x at .../src/Main.java", "2x at .../src/Missing.java",
                                       "2900x at .../src/Long.java", "6x at .../src/util/Text.c",
                                       "13x at .../box at sea/Cargo.java" };
    QTest::newRow("invalid pattern") << "ab(" << false << false << QStringList {};
}

void TestFinder::projectSearch()
{
    QFETCH(QString, text);
    QFETCH(bool, wholeWords);
    QFETCH(bool, caseSensitive);
    QFETCH(QStringList, rows);
    TabsWindow w;
    showFinder(w);
    // Project scope is picked before the options are set, and the options are set without
    // clicking.
    QTest::mouseClick(w.form<QRadioButton>("radioButton_project"), Qt::LeftButton);
    w.form<QCheckBox>("checkBox_wholeWords")->setChecked(wholeWords);
    w.form<QCheckBox>("checkBox_caseSensitive")->setChecked(caseSensitive);
    auto* results = w.form<QListWidget>("listWidget_results");
    // A row left from before must be cleared by the search.
    results->addItem("stale row");
    MessageCatcher catcher;
    find(w, text);

    QStringList shown;
    for (int i = 0; i < results->count(); ++i)
        shown << results->item(i)->text();
    QCOMPARE(shown, rows);
    QCOMPARE(w.window->resultNodes->size(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(
            w.window->resultNodes->at(i)->path(), w.folder() + rows.at(i).section("x at ...", 1));
    // A project search logs one record with an empty file, except when the text is empty.
    const QList<QByteArray> expected = text.isEmpty()
        ? QList<QByteArray> {}
        : QList<QByteArray> { record("", "search<project>(" + text.toLatin1() + ')', "$") };
    QCOMPARE(w.newRecords(), expected);
    QVERIFY(catcher.texts.isEmpty());
}

// What a code tab does not show of a long line is still in the file: the
// project search counts it, while the search in the current file searches
// the tab's text and finds only the part of a match before the cut.
void TestFinder::textPastWhatATabShows()
{
    TabsWindow w;
    const int shown = int(LineCap::shownLength);
    QByteArray longLine = "int zebra;";
    longLine += QByteArray(shown - 3 - longLine.size(), ' ') + "zebra zebra;";
    QVERIFY(writeFile(w.folder() + "/src/util/Text.c", longLine + "\nzebra();"));
    showFinder(w);
    QTest::mouseClick(w.form<QRadioButton>("radioButton_project"), Qt::LeftButton);
    find(w, "zebra");
    QCOMPARE(w.form<QListWidget>("listWidget_results")->item(0)->text(),
        QStringLiteral("4x at .../src/util/Text.c"));

    w.open("/src/util/Text.c");
    QTest::mouseClick(w.form<QRadioButton>("radioButton_current"), Qt::LeftButton);
    CodeView* view = w.currentView();
    QCOMPARE(view->textItem()->document()->firstBlock().text(), QString(longLine.left(shown)));
    find(w, "zebra");
    QCOMPARE(yellowMarks(view).size(), 2);
    QVERIFY(CodeFixture::levelWithLines(view, yellowMarks(view).at(1)->sceneBoundingRect(), 2, 2));
    MessageCatcher catcher;
    find(w, "zeb");
    QCOMPARE(yellowMarks(view).size(), 3);
    find(w, "ra zebra");
    QCOMPARE(catcher.texts, QStringList { "ra zebra not found!" });
}

void TestFinder::resultRowOpensOrSelectsFile()
{
    TabsWindow w;
    w.open("/a/Same.java");
    showFinder(w);
    QTest::mouseClick(w.form<QRadioButton>("radioButton_project"), Qt::LeftButton);
    find(w, "ab");
    auto* results = w.form<QListWidget>("listWidget_results");
    QCOMPARE(results->count(), 3);
    w.newRecords();
    // Press and release are sent separately at the centre of the row, as a click on the viewport
    // would send them.
    const auto press = [&](int row) {
        QTest::mousePress(results->viewport(), Qt::LeftButton, {},
            results->visualItemRect(results->item(row)).center());
        QTest::mouseRelease(results->viewport(), Qt::LeftButton, {},
            results->visualItemRect(results->item(row)).center());
    };

    // Clicking a file that is not open opens it in a new tab tied to the row's node, switches the
    // scope back to the current file, and shows a wait cursor until justOpened clears.
    press(1); // not open yet
    QCOMPARE(w.tabs()->count(), 2);
    QCOMPARE(w.tabs()->tabText(1), QStringLiteral("Main.java"));
    QCOMPARE(w.currentView()->file->fileName(), w.folder() + "/src/Main.java");
    QCOMPARE(w.currentView()->node, w.window->resultNodes->at(1));
    QVERIFY(w.form<QRadioButton>("radioButton_current")->isChecked());
    QCOMPARE(w.form<QListWidget>("listWidget_results")->cursor().shape(), Qt::WaitCursor);
    QTRY_VERIFY(!w.currentView()->justOpened);
    QCOMPARE(w.form<QListWidget>("listWidget_results")->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(w.newRecords(), QList<QByteArray> { record("/src/Main.java", "fileOpened", "1$6") });

    // Clicking a file that is already open only makes its tab current; this logs selectionChanged,
    // not fileOpened.
    press(0); // open already: its tab becomes current
    QCOMPARE(w.tabs()->count(), 2);
    QCOMPARE(w.tabs()->currentIndex(), 0);
    QCOMPARE(
        w.newRecords(), QList<QByteArray> { record("/a/Same.java", "selectionChanged", "1$4") });
}

void TestFinder::resultRowPathMayHoldTheSeparator()
{
    TabsWindow w;
    showFinder(w);
    QTest::mouseClick(w.form<QRadioButton>("radioButton_project"), Qt::LeftButton);
    find(w, "cargo");
    auto* results = w.form<QListWidget>("listWidget_results");
    QCOMPARE(results->count(), 1);
    // The folder name "box at sea" holds " at ", but the path is still read correctly.
    QCOMPARE(results->item(0)->text(), QStringLiteral("1x at .../box at sea/Cargo.java"));
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
        results->visualItemRect(results->item(0)).center());
    QCOMPARE(w.tabs()->count(), 1);
    QCOMPARE(w.tabs()->tabText(0), QStringLiteral("Cargo.java"));
    QCOMPARE(w.view(0)->file->fileName(), w.folder() + "/box at sea/Cargo.java");
    QCOMPARE(w.view(0)->textItem()->document()->toPlainText(), QStringLiteral("int cargo;\n"));

    // A folder whose name holds the whole separator.
    results->addItem(QStringLiteral("2x at .../tax at ...2024/Cargo.java"));
    w.window->resultNodes->append(w.window->resultNodes->first());
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
        results->visualItemRect(results->item(1)).center());
    QCOMPARE(w.tabs()->count(), 2);
    QCOMPARE(w.tabs()->tabText(1), QStringLiteral("Cargo.java"));
    QCOMPARE(w.view(1)->file->fileName(), w.folder() + "/tax at ...2024/Cargo.java");
}

void TestFinder::featureSearchContinuesAndWraps()
{
    TabsWindow w;
    FeatureTreeWidget* tree = w.window->featureTree;
    auto* edit = w.form<QLineEdit>("lineEdit_featureSearch");
    auto* button = w.form<QToolButton>("toolButton_featureSearch");
    // Returns the text of the only selected row, or the number of selected rows as a string when
    // there is not exactly one.
    const auto searchFor = [&](const QString& text) {
        edit->setText(text);
        QTest::mouseClick(button, Qt::LeftButton);
        const QList<QTreeWidgetItem*> selected = tree->selectedItems();
        return selected.size() == 1 ? selected.first()->text(0) : QString::number(selected.size());
    };
    // Inner rows match too, but cannot be selected: the selection is cleared.
    QCOMPARE(searchFor("net"), QStringLiteral("0")); // Net
    QCOMPARE(searchFor("net"), QStringLiteral("Network"));
    QCOMPARE(searchFor("net"), QStringLiteral("NetTools"));
    QCOMPARE(searchFor("net"), QStringLiteral("0")); // wrapped to Net
    QCOMPARE(searchFor("net"), QStringLiteral("Network"));
    QCOMPARE(searchFor("TOOLS"), QStringLiteral("NetTools"));
    // Disk is the only match, so each later press wraps back to the same row.
    QCOMPARE(searchFor("disk"), QStringLiteral("Disk"));
    QCOMPARE(searchFor("disk"), QStringLiteral("Disk")); // the last row: wraps to the top
    // When nothing matches, the selection stays as it was, and all nine presses are still logged.
    QCOMPARE(searchFor("zzz"), QStringLiteral("Disk")); // nothing found, nothing changed
    QCOMPARE(w.window->featureSearchStart, tree->topLevelItem(0));
    QCOMPARE(w.newRecords().size(), 9);

    // Empty text logs nothing.
    edit->setText(QString());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(w.newRecords(), QList<QByteArray>());

    w.open("/src/Main.java");
    w.newRecords();
    // With a file open, the feature-search record names that file.
    QCOMPARE(searchFor("work"), QStringLiteral("Network"));
    QCOMPARE(w.newRecords(),
        QList<QByteArray> { record("/src/Main.java", "search<feature>(work)", "1$6") });
}

QTEST_MAIN(TestFinder)
#include "tst_finder.moc"

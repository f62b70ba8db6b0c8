/*
 * Tests the tab widget that opens code views from the package tree. Double-clicking a file row
 * opens a tab or selects the one already open, closing tabs writes records, and the opacity slider
 * and explorer toggle act on the current view. Each test builds a fresh TabsWindow, acts on its
 * rows, tabs or form widgets, and then compares the records written since the previous newRecords
 * call. Calling newRecords on its own skips the records already written, so each comparison sees
 * only what its step caused.
 */
#include "tests/tabsfixture.h"

#include <QFile>
#include <QGraphicsTextItem>
#include <QPointer>
#include <QSlider>
#include <QStackedWidget>
#include <QTextDocument>

using namespace tabs;

// Each slot builds its own TabsWindow, so no tab, record or cursor carries over from one test to
// the next.
class TestCodeTabs : public QObject {
    Q_OBJECT

private slots:
    void onlyFileRowsOpen();
    void openingLogsLaterAndEndsWaitCursor();
    void missingFileOpensEmptyTab();
    void reopeningSelectsTheOpenTab();
    void sameNameInTwoFolders();
    void closingTabs();
    void closedViewIsDestroyedAndLeavesTheFinder();
    void opacityReachesOnlyTheCurrentTab();
    void explorerPageRecords();
};

// The project row (empty path) and two folder rows are double-clicked first. They must open no
// tab, write no record and leave the arrow cursor. A file row then opens one tab named by its file
// name alone, whose file lies under the fixture's folder.
void TestCodeTabs::onlyFileRowsOpen()
{
    TabsWindow w;
    w.doubleClick(w.row(""));
    w.doubleClick(w.row("/src"));
    w.doubleClick(w.row("/src/util"));
    // The wait lets any work deferred by the double-clicks run, so the checks below also see what
    // that work did.
    QTest::qWait(30);
    QCOMPARE(w.tabs()->count(), 0);
    QCOMPARE(w.newRecords(), QList<QByteArray>());
    QCOMPARE(w.packageView()->cursor().shape(), Qt::ArrowCursor);

    w.open("/src/util/Text.c");
    QCOMPARE(w.tabs()->tabText(0), QStringLiteral("Text.c"));
    QCOMPARE(w.view(0)->file->fileName(), w.folder() + "/src/util/Text.c");
}

// Opening happens in two steps. Right after the double-click the tab exists, both views show the
// wait cursor and nothing is logged. A later event clears justOpened, writes fileOpened and gives
// both views back the arrow.
void TestCodeTabs::openingLogsLaterAndEndsWaitCursor()
{
    TabsWindow w;
    // The slider is set before opening, so the new view must take 90 from it rather than the
    // default.
    w.form<QSlider>("horizontalSlider")->setValue(90);
    w.doubleClick(w.row("/a/Same.java"));
    QCOMPARE(w.tabs()->count(), 1);
    QCOMPARE(w.tabs()->currentIndex(), 0);
    CodeView* view = w.view(0);
    QVERIFY(view->justOpened);
    QCOMPARE(view->opacity, 90);
    QCOMPARE(w.packageView()->cursor().shape(), Qt::WaitCursor);
    QCOMPARE(w.featureView()->cursor().shape(), Qt::WaitCursor);
    QCOMPARE(w.newRecords(), QList<QByteArray>());

    // QTRY_VERIFY keeps processing events until the deferred step has run, up to its timeout.
    QTRY_VERIFY(!view->justOpened);
    QCOMPARE(w.newRecords(), QList<QByteArray> { record("/a/Same.java", "fileOpened", "1$4") });
    QCOMPARE(w.packageView()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(w.featureView()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(w.window->findChildren<QTimer*>().size(), 1); // only the minutes notice's
}

// A file that cannot be read still opens a tab under its own name, with an empty document, and is
// logged like any other.
void TestCodeTabs::missingFileOpensEmptyTab()
{
    TabsWindow w;
    w.open("/src/Missing.java");
    QCOMPARE(w.tabs()->tabText(0), QStringLiteral("Missing.java"));
    QCOMPARE(w.view(0)->textItem()->document()->toPlainText(), QString());
    QCOMPARE(
        w.newRecords(), QList<QByteArray> { record("/src/Missing.java", "fileOpened", "1$1") });
}

void TestCodeTabs::reopeningSelectsTheOpenTab()
{
    TabsWindow w;
    w.open("/a/Same.java");
    w.open("/src/Main.java");
    // The new tab writes no "selectionChanged", only its "fileOpened".
    QCOMPARE(w.newRecords(),
        (QList<QByteArray> { record("/a/Same.java", "fileOpened", "1$4"),
            record("/src/Main.java", "fileOpened", "1$6") }));

    // Double-clicking a file whose tab is open but not current makes that tab current without
    // opening a second one, and logs selectionChanged instead of fileOpened.
    w.doubleClick(w.row("/a/Same.java"));
    QTest::qWait(30);
    QCOMPARE(w.tabs()->count(), 2);
    QCOMPARE(w.tabs()->currentIndex(), 0);
    QCOMPARE(
        w.newRecords(), QList<QByteArray> { record("/a/Same.java", "selectionChanged", "1$4") });

    // Already current: nothing happens at all.
    w.doubleClick(w.row("/a/Same.java"));
    QTest::qWait(30);
    QCOMPARE(w.tabs()->count(), 2);
    QCOMPARE(w.newRecords(), QList<QByteArray>());
}

// Tabs are matched by full path, not by tab text. The two tabs both read Same.java, yet each stays
// reachable from its own row.
void TestCodeTabs::sameNameInTwoFolders()
{
    TabsWindow w;
    w.open("/a/Same.java");
    w.open("/b/Same.java");
    QCOMPARE(w.tabs()->tabText(0), QStringLiteral("Same.java"));
    QCOMPARE(w.tabs()->tabText(1), QStringLiteral("Same.java"));
    // Drops the two fileOpened records so the comparison below sees only the selections.
    w.newRecords();

    w.doubleClick(w.row("/a/Same.java"));
    QCOMPARE(w.tabs()->currentIndex(), 0);
    w.doubleClick(w.row("/b/Same.java"));
    QCOMPARE(w.tabs()->currentIndex(), 1);
    QCOMPARE(w.tabs()->count(), 2);
    QCOMPARE(w.newRecords(),
        (QList<QByteArray> { record("/a/Same.java", "selectionChanged", "1$4"),
            record("/b/Same.java", "selectionChanged", "1$3") }));
}

// tabCloseRequested is emitted directly, as a tab's close button would, so the handling of each
// position relative to the current tab is tested in turn.
void TestCodeTabs::closingTabs()
{
    TabsWindow w;
    w.open("/a/Same.java");
    w.open("/b/Same.java");
    w.open("/src/Main.java");
    w.open("/src/util/Text.c");
    // Index 2 is Main.java, so the first close below is behind the current tab and the second is
    // before it.
    w.tabs()->setCurrentIndex(2);
    w.newRecords();

    // A tab behind the current one: the current tab stays current.
    emit w.tabs()->tabCloseRequested(3);
    QCOMPARE(w.tabs()->count(), 3);
    QCOMPARE(w.tabs()->currentIndex(), 2);
    QCOMPARE(w.newRecords(), QList<QByteArray> { record("/src/util/Text.c", "fileClosed", "1$6") });

    // A tab before the current one: the current view stays, but its index
    // moves, which the tab widget reports as a change.
    emit w.tabs()->tabCloseRequested(0);
    QCOMPARE(w.tabs()->count(), 2);
    QCOMPARE(w.currentView()->file->fileName(), w.folder() + "/src/Main.java");
    QCOMPARE(w.newRecords(),
        (QList<QByteArray> { record("/a/Same.java", "fileClosed", "1$6"),
            record("/src/Main.java", "selectionChanged", "1$6") }));

    // The current tab: the next one takes over.
    emit w.tabs()->tabCloseRequested(1);
    QCOMPARE(w.newRecords(),
        (QList<QByteArray> { record("/src/Main.java", "fileClosed", "1$6"),
            record("/b/Same.java", "selectionChanged", "1$3") }));

    // The last tab: only its record.
    emit w.tabs()->tabCloseRequested(0);
    QCOMPARE(w.tabs()->count(), 0);
    QCOMPARE(w.newRecords(), QList<QByteArray> { record("/b/Same.java", "fileClosed", "1$3") });

    // Reopening makes a new view.
    w.open("/b/Same.java");
    QCOMPARE(w.newRecords(), QList<QByteArray> { record("/b/Same.java", "fileOpened", "1$3") });
}

// Closing the tab whose view holds the search results must delete that view and clear finderView
// and the markers, so a later search does not reach a deleted view.
void TestCodeTabs::closedViewIsDestroyedAndLeavesTheFinder()
{
    TabsWindow w;
    w.open("/a/Same.java");
    w.open("/src/Main.java");
    // The QPointer turns null once the view is deleted, which is how the test sees the deletion.
    QPointer<CodeView> main = w.currentView();
    w.form<QLineEdit>("lineEdit_find")->setText("ab");
    w.window->search();
    QCOMPARE(w.window->finderView, main.data());
    QVERIFY(!w.window->finderMarkers->isEmpty());

    emit w.tabs()->tabCloseRequested(1);
    QVERIFY(main.isNull());
    QCOMPARE(w.window->finderView, nullptr);
    QVERIFY(w.window->finderMarkers->isEmpty());

    // The same text searches afresh in the remaining tab.
    w.window->search();
    QCOMPARE(w.window->finderView, w.currentView());
    QCOMPARE(w.window->finderMarkers->size(), 1);
}

// The slider starts at 170, the opacity each view is opened with. Moving the slider changes only
// the current view and writes nothing until the slider is released.
void TestCodeTabs::opacityReachesOnlyTheCurrentTab()
{
    TabsWindow w;
    auto* slider = w.form<QSlider>("horizontalSlider");
    QCOMPARE(slider->value(), 170);
    w.open("/a/Same.java");
    w.open("/src/Main.java");
    w.newRecords();

    slider->setValue(40);
    QCOMPARE(w.view(1)->opacity, 40);
    QCOMPARE(w.view(0)->opacity, 170);
    QCOMPARE(w.newRecords(), QList<QByteArray>());

    // Invoking the signal by name stands in for releasing the mouse, which is when the change is
    // logged with the new value.
    QMetaObject::invokeMethod(slider, "sliderReleased");
    QCOMPARE(w.newRecords(),
        QList<QByteArray> { record("/src/Main.java", "saturationChanged(40)", "1$6") });

    // A view keeps its own opacity when it becomes current again.
    w.tabs()->setCurrentIndex(0);
    QCOMPARE(w.view(0)->opacity, 170);
    QCOMPARE(w.view(1)->opacity, 40);
}

// With no tab open, the explorer record's file is empty and its last field holds only the
// separator.
void TestCodeTabs::explorerPageRecords()
{
    TabsWindow w;
    auto* stack = w.form<QStackedWidget>("stackedWidget");
    // Without a tab the record names no file.
    w.window->explorerToggled(true);
    QCOMPARE(stack->currentIndex(), 1);
    QCOMPARE(w.newRecords(), QList<QByteArray> { record("", "select<PackageView>", "$") });

    w.open("/a/Same.java");
    w.newRecords();
    w.window->explorerToggled(false);
    QCOMPARE(stack->currentIndex(), 0);
    QCOMPARE(
        w.newRecords(), QList<QByteArray> { record("/a/Same.java", "select<FeatureView>", "1$4") });
}

QTEST_MAIN(TestCodeTabs)
#include "tst_codetabs.moc"

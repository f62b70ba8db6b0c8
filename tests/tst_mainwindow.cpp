// The program's start-up and the main window's own behaviour, on a small
// project written to a temporary folder.
#include "capture.h"
#include "codeview/codeview.h"
#include "mainwindow/mainwindow.h"
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/loadbutton.h"
#include "model/mytreewidgetitem.h"
#include "model/palettecolor.h"
#include "model/projectfile.h"
#include "model/projectloader.h"
#include "model/stnode.h"
#include "study/questiondialog.h"
#include "tests/filefaults.h"
#include "tests/testutils.h"
#include "ui_mainwindow.h"

#include <QColorDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testutils;

namespace {

// A project row P with a folder src holding a file and a sub-folder deep.
[[nodiscard]] bool writeProject(const QString& folder)
{
    const QByteArray annotations
        = "<project name=\"P\">"
          "<folder name=\"src\">"
          "<folder name=\"deep\"><file name=\"Deep.java\" length=\"3\">"
          "<fragment startline=\"1\" endline=\"2\"><feature>A1</feature></fragment>"
          "</file></folder>"
          "<file name=\"Top.java\" length=\"2\"/>"
          "</folder></project>";
    // The && chain stops at the first write that fails, so false may leave the folder partly
    // written; callers only check it with QVERIFY. The two questionnaire entries go with the
    // colour flags { true, false } that startUpLeavesTheWindowAsStudiesNeedIt expects for this
    // project.
    return writeFile(folder + "/model.m", "Root:A|B;A:A1|A2;")
        && writeFile(folder + "/annotations.xml", annotations)
        && writeFile(folder + "/src/deep/Deep.java", "class Deep {\n  int a;\n}\n")
        && writeFile(folder + "/src/Top.java", "class Top {\n}\n")
        && writeFile(folder + "/questions.txt", "First task|1~COLORED;Second task|1~UNCOLORED;");
}

// What start-up, a code view and both kinds of project search made of a
// project, as one line: the rows of the project tree, the features, the
// questionnaire's pages, the lines counted for src/Top.java, the characters
// its code view shows and the result rows of the two searches.
QString readersOutcome(MainWindow* window)
{
    // The iterator walks every row at any depth, the project row included; for the project from
    // writeProject that is P, src, deep, Deep.java and Top.java.
    QTreeWidget* tree = window->ui->treeWidget_packageView;
    int rows = 0;
    STNode* top = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        ++rows;
        if ((*it)->text(0) == "Top.java")
            top = static_cast<STNode*>(*it);
    }
    // Stays -1 when no Top.java row was found or the current tab is not a CodeView, so those cases
    // differ in the outcome from a view that shows nothing.
    int viewChars = -1;
    if (top) {
        window->openFile(top);
        if (auto* view = qobject_cast<CodeView*>(window->ui->tabWidget->currentWidget()))
            viewChars = int(view->textEdit->toPlainText().size());
    }
    // Same set-up as projectSearchStaysInTheFolder: the project option, then search() once per
    // text, with the result count read after each run.
    window->ui->radioButton_project->setChecked(true);
    QStringList found;
    for (const char* text : { "class", "cl.ss" }) {
        window->ui->lineEdit_find->setText(text);
        window->search();
        found << QString::number(window->ui->listWidget_results->count());
    }
    // The questionnaire's pages are found by the stacked widget's object name.
    auto* pages = window->questionDialog->findChild<QStackedWidget*>("stackedWidget");
    // Everything is folded into one string so that hostileFilesCountAsMissing can compare a
    // start-up on a hostile file with one on a missing file by a single QCOMPARE, e.g. "rows 5,
    // features …, found 1/1"; a missing Top.java shows as "-1 lines".
    return QString("rows %1, features %2, pages %3, Top.java %4 lines, view %5, found %6")
        .arg(rows)
        .arg(window->featureTree->features()->size())
        .arg(pages->count())
        .arg(top ? top->totalLines : -1)
        .arg(viewChars)
        .arg(found.join('/'));
}

// Runs start-up and the readers on `folder` in a child process that an alarm
// ends if it hangs and, outside the sanitizer build, a memory limit if it
// reads without bound; as the user nobody when `unprivileged`. Returns the
// outcome and what went to standard error.
QPair<QString, QByteArray> outcomeInChild(
    const QString& folder, bool* finished, bool unprivileged = false)
{
    // Both temporary files are opened before fork, so the child inherits their descriptors and
    // writes through them while the parent later reads the same files by name.
    QTemporaryFile result;
    QTemporaryFile errors;
    *finished = false;
    // Without both files nothing can be reported: the pair is empty and *finished stays false.
    if (!result.open() || !errors.open())
        return {};
    // The readers run in a child so that a hang, an abort or running out of memory ends only that
    // process, not the test run.
    const pid_t child = fork();
    if (child == 0) {
        // SIGALRM's default action ends the child after 30 seconds, so a reader blocked on a named
        // pipe or reading /dev/zero without end exits abnormally instead of hanging the test.
        alarm(30);
#ifndef __SANITIZE_ADDRESS__
        // 4ul << 30 is 4 GiB, as both the soft and the hard limit on address space; left out under
        // AddressSanitizer, which reserves far more address space than that for its shadow memory.
        const rlimit memory { 4ul << 30, 4ul << 30 };
        setrlimit(RLIMIT_AS, &memory);
#endif
        // Standard error goes to the errors file so the parent can compare reader messages
        // exactly; standard output is thrown away.
        dup2(errors.handle(), 2);
        dup2(::open("/dev/null", O_WRONLY), 1);
        // Built only in the child, so whatever the switch of user does never reaches the test
        // process.
        std::optional<Unprivileged> nobody;
        if (unprivileged)
            nobody.emplace();
        // The child inherits chooseProjectFolder from initTestCase, so start-up in the MainWindow
        // constructor takes this folder without a dialog.
        chosenFolder = folder;
        // The window is never deleted: _exit below skips destructors and exit handlers, so the
        // child's copies of the QTemporaryFile objects cannot remove the files before the parent
        // reads them.
        auto* window = new MainWindow;
        const QByteArray line = readersOutcome(window).toUtf8();
        // A short write ends with status 2, which the parent counts as not finished.
        if (::write(result.handle(), line.constData(), size_t(line.size())) != line.size())
            _exit(2);
        _exit(0);
    }
    int status = 0;
    // Blocks until the child ends, by itself, by the alarm or by a crash.
    waitpid(child, &status, 0);
    *finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return { QString::fromUtf8(readFile(result.fileName())), readFile(errors.fileName()) };
}

} // namespace

// init builds a fresh MainWindow on projectDir before each test and cleanup deletes it; tests that
// need another folder delete that window and assign their own to window, which cleanup then
// deletes and checks that mainWindowInstance was cleared.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpLeavesTheWindowAsStudiesNeedIt();
    void questionnaireComesUpBeforeTheWindow();
    void explorerTreesAreSetUp();
    void titleAndMenusOfTheBuild();
    void languageChangeKeepsCodeTabTitles();
    void nodePathsLeaveOutTheProjectRow();
    void timeNotice_data();
    void timeNotice();
    void closingFinishesTheQuestionnaire();
    void returnRunsTheFeatureSearch_data();
    void returnRunsTheFeatureSearch();
    void searchButtonOpensTheFinder();
    void hiddenDocksAreRememberedAcrossHideAndShow();
    void startsOnAnEmptyFolder();
    void cancelledFolderDialogEndsStartUp();
    void exampleProjectOpens();
    void hostileFilesCountAsMissing_data();
    void hostileFilesCountAsMissing();
    void projectSearchStaysInTheFolder();

private:
    Ui_MainWindow* ui() { return window->ui; }

    // Written once in initTestCase and shared by every test; it is removed with the test object.
    QTemporaryDir projectDir;
    MainWindow* window = nullptr;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(projectDir.isValid());
    QVERIFY(writeProject(projectDir.path()));
    // Start-up asks this hook for its folder; chooseFolder hands back chosenFolder, and an empty
    // chosenFolder acts as a cancelled dialog, as cancelledFolderDialogEndsStartUp checks.
    chooseProjectFolder = chooseFolder;
}

void TestMainWindow::init()
{
    // Reset before every test because several tests point it elsewhere.
    chosenFolder = projectDir.path();
    window = new MainWindow;
}

void TestMainWindow::cleanup()
{
    delete window;
    window = nullptr;
    // The destructor has to clear the global instance pointer, or later code would reach a deleted
    // window through it.
    QVERIFY(!mainWindowInstance);
}

void TestMainWindow::startUpLeavesTheWindowAsStudiesNeedIt()
{
    // projectFolder is the global that start-up fills from the chosen folder.
    QCOMPARE(projectFolder, projectDir.path());
    QCOMPARE(mainWindowInstance, window);

    // The questionnaire comes up with the window, which is maximized.
    QVERIFY(window->isVisible());
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QVERIFY(window->questionDialog);
    QVERIFY(window->questionDialog->isVisible());
    QCOMPARE(window->questionDialog->projectFolder, projectDir.path());

    // Only the Explorer, the Feature Model, the code area and the search
    // button can be reached.
    QVERIFY(ui()->dockWidget_left->isVisible());
    QVERIFY(ui()->dockWidget_featureModel->isVisible());
    QVERIFY(ui()->toolButton_finder->isVisible());
    QVERIFY(ui()->line_2->isVisible());
    const QWidget* hidden[] = { ui()->dockWidget_finder, ui()->dockWidget_colors,
        ui()->dockWidget_colorAssignments, ui()->dockWidget, ui()->frame, ui()->horizontalSlider,
        ui()->toolButton_dark, ui()->toolButton_light, ui()->pushButton_resetColors };
    for (const QWidget* widget : hidden)
        QVERIFY2(widget->isHidden(), qPrintable(widget->objectName()));
    // The Finder dock is already set floating while hidden, so showing it later opens a separate
    // window.
    QVERIFY(ui()->dockWidget_finder->isFloating());

    // The placeholder pages are gone; the pages themselves stay with the form.
    QCOMPARE(ui()->tabWidget->count(), 0);
    // The form's placeholder page is taken out of the tab widget, though ui()->tab still points at
    // it.
    QCOMPARE(ui()->tabWidget->indexOf(ui()->tab), -1);

    QCheckBox probe;
    // The window keeps the default check box icon width of the current style; a fresh QCheckBox
    // gives the expected value.
    QCOMPARE(window->checkBoxIconWidth, probe.iconSize().width());

    QVERIFY(window->featureTree);
    QCOMPARE(window->featureTree->parentWidget(), ui()->frame_featureModel);
    QCOMPARE(ui()->frame_featureModel->layout()->indexOf(window->featureTree), 0);
    QCOMPARE(window->featureTree->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(window->featureTree->mainWindow, window);
    QCOMPARE(window->featureTree->palette, ui()->listWidget);
    // The feature search begins at the first top-level row and has no last search text until one
    // runs.
    QCOMPARE(window->featureSearchStart, window->featureTree->topLevelItem(0));
    QVERIFY(window->lastFeatureSearch.isEmpty());

    QVERIFY(window->colorPairs);
    QCOMPARE(window->featureTree->colorPairs, window->colorPairs);
    QCOMPARE(window->colorPairs->features, window->featureTree->features());
    QCOMPARE(ui()->treeWidget_packageView->colorPairList(), window->colorPairs);
    QCOMPARE(ui()->treeWidget_featureView->colorPairList(), window->colorPairs);
    QVERIFY(window->colorDialog);
    QCOMPARE(window->colorDialog->parent(), window);
    QVERIFY(!window->colorDialog->isVisible());

    // The Finder's state starts empty: no markers, no result rows, marker index 0 and no finder
    // view.
    QVERIFY(window->finderMarkers && window->finderMarkers->isEmpty());
    QVERIFY(window->resultNodes && window->resultNodes->isEmpty());
    QCOMPARE(window->nextFinderMarker, 0);
    QVERIFY(!window->finderView);
    QCOMPARE(window->minutesElapsed, 0);

    // The notice timer is recognised by its interval alone: 900000 ms is 15 minutes, the step by
    // which timeNotice sees minutesElapsed grow; only direct children of the window are searched.
    QTimer* notice = nullptr;
    for (QTimer* timer : window->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == 900000)
            notice = timer;
    }
    QVERIFY(notice);
    QVERIFY(notice->isActive());
    QVERIFY(!notice->isSingleShot());

#ifndef COLORLESS_BUILD
    // The colour-flag list is the questionnaire's own, shared by pointer.
    QList<bool>* flags = window->questionDialog->colorFlags();
    QCOMPARE(window->featureTree->colorFlags, flags);
    QCOMPARE(window->questionDialog->mainWindow, window);
    // With the project's two questionnaire entries the shared list holds one flag per entry.
    QCOMPARE(*flags, QList<bool>({ true, false }));
    // Every leaf follows the shared list: with a first flag of false a row
    // shows its colour no more.
    (*flags)[0] = false;
    auto* leaf = dynamic_cast<MyTreeWidgetItem*>(window->featureTree->findItemByName("A2"));
    QVERIFY(leaf);
    QVERIFY(!window->colorPairs->colorArray.isEmpty());
    leaf->setColor(window->colorPairs->colorArray.first());
    // With the first flag false, setColor leaves the row without a background brush even for a
    // palette colour.
    QCOMPARE(leaf->background(0).style(), Qt::NoBrush);
#endif

    // The palette list shows the colour store's palette, not the form's presets.
    QCOMPARE(ui()->listWidget->count(), window->colorPairs->colorArray.size());
}

namespace {

// Records the top-level windows in the order in which they are shown.
class ShowRecorder : public QObject {
public:
    // Class names, in the order in which their Show events reached the filter.
    QStringList shown;

protected:
    // Only Show events of top-level widgets are recorded; returning false lets every event go on
    // unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow())
            shown << watched->metaObject()->className();
        return false;
    }
};

} // namespace

void TestMainWindow::questionnaireComesUpBeforeTheWindow()
{
    delete window;
    ShowRecorder recorder;
    // A filter on the application sees events of every object; it is installed only around the
    // constructor, so the windows shown by start-up are all that is recorded.
    qApp->installEventFilter(&recorder);
    window = new MainWindow;
    qApp->removeEventFilter(&recorder);

    // The questionnaire must be shown before the main window.
    QCOMPARE(recorder.shown, QStringList({ "QuestionDialog", "MainWindow" }));
}

void TestMainWindow::explorerTreesAreSetUp()
{
    SMVTreeWidget* package = ui()->treeWidget_packageView;
    SMVTreeWidget* features = ui()->treeWidget_featureView;
    // Only the feature view keeps a fixed row height; both trees use an indentation of 12.
    QVERIFY(features->fixedRowHeight);
    QVERIFY(!package->fixedRowHeight);
    QCOMPARE(package->indentation(), 12);
    QCOMPARE(features->indentation(), 12);

    // Expanded to depth 1: the project row and its folders, not deeper.
    QCOMPARE(package->topLevelItemCount(), 1);
    QTreeWidgetItem* project = package->topLevelItem(0);
    QCOMPARE(project->text(0), QStringLiteral("P"));
    QVERIFY(project->isExpanded());
    QTreeWidgetItem* src = project->child(0);
    QCOMPARE(src->text(0), QStringLiteral("src"));
    QVERIFY(src->isExpanded());
    QTreeWidgetItem* deep = src->child(0);
    QCOMPARE(deep->text(0), QStringLiteral("deep"));
    // The sub-folder deep stays collapsed, being two levels below the project row.
    QVERIFY(!deep->isExpanded());

    // The loader's call-back gave every file row its path.
    QCOMPARE(
        static_cast<STNode*>(deep->child(0))->path(), projectDir.path() + "/src/deep/Deep.java");
    // Each file row's path is the project folder joined with its folders' names, without the
    // project row's name P.
    QCOMPARE(static_cast<STNode*>(src->child(1))->path(), projectDir.path() + "/src/Top.java");
}

void TestMainWindow::titleAndMenusOfTheBuild()
{
#ifndef COLORLESS_BUILD
    // COLORLESS_BUILD decides the title and whether the Load menu with its one action is in the
    // menu bar; in the colourless build the action exists but is attached to nothing.
    QCOMPARE(window->windowTitle(), QStringLiteral("Orvanta - Colored"));
    QCOMPARE(window->menuBar()->actions(), QList<QAction*>({ ui()->menuColorSaves->menuAction() }));
    QCOMPARE(ui()->menuColorSaves->title(), QStringLiteral("Load"));
    QCOMPARE(ui()->menuColorSaves->actions(), QList<QAction*>({ ui()->actionColorSaves }));
#else
    QCOMPARE(window->windowTitle(), QStringLiteral("Orvanta - Colorless"));
    QVERIFY(window->menuBar()->actions().isEmpty());
    QVERIFY(ui()->actionColorSaves->associatedObjects().isEmpty());
    QCOMPARE(ui()->actionColorSaves->text(), QStringLiteral("ColorSaves"));
#endif
    // A language change applies the texts again, the build's title included.
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers synchronously, so the title can be checked straight after.
    QCoreApplication::sendEvent(window, &change);
#ifndef COLORLESS_BUILD
    QCOMPARE(window->windowTitle(), QStringLiteral("Orvanta - Colored"));
#else
    QCOMPARE(window->windowTitle(), QStringLiteral("Orvanta - Colorless"));
    QVERIFY(window->menuBar()->actions().isEmpty());
#endif
}

void TestMainWindow::languageChangeKeepsCodeTabTitles()
{
    // A tab with a file name and a changed label show what the texts applied again may touch: the
    // label goes back to the form's text, the tab keeps its title.
    ui()->tabWidget->addTab(new QWidget, QStringLiteral("Top.java"));
    ui()->label->setText(QStringLiteral("changed"));

    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(window, &change);

    QCOMPARE(ui()->tabWidget->tabText(0), QStringLiteral("Top.java"));
    QCOMPARE(ui()->label->text(), QStringLiteral("Source Code Viewer"));
    // Applying the texts again must not show the colours dock the window keeps hidden.
    QVERIFY(ui()->dockWidget_colors->isHidden());
}

void TestMainWindow::nodePathsLeaveOutTheProjectRow()
{
    QTreeWidget* tree = ui()->treeWidget_packageView;
    // The loaded rows are cleared so that only the hand-built tree counts.
    tree->clear();
    auto* project = new STNode(tree->invisibleRootItem(), STNode::Project);
    project->setText(0, "P");
    auto* a = new STNode(project, STNode::Folder);
    a->setText(0, "A");
    auto* b = new STNode(a, STNode::Folder);
    b->setText(0, "B");
    auto* nested = new STNode(b, STNode::SourceFile);
    nested->setText(0, "x.c");
    auto* direct = new STNode(project, STNode::SourceFile);
    direct->setText(0, "y.h");
    auto* lone = new STNode(tree->invisibleRootItem(), STNode::SourceFile);
    lone->setText(0, "Lone.java");
    auto* emptyFolder = new STNode(a, STNode::Folder);
    emptyFolder->setText(0, "E");

    // setNodePaths joins the project folder with the names of the folders above each row, skipping
    // the project row; a top-level file with no project row above gets just its own name.
    window->setNodePaths();

    const QString base = projectDir.path();
    QCOMPARE(nested->path(), base + "/A/B/x.c");
    QCOMPARE(direct->path(), base + "/y.h");
    QCOMPARE(lone->path(), base + "/Lone.java");
    // A folder without children gets a path like a file, while the project row and a folder with
    // children get none.
    QCOMPARE(emptyFolder->path(), base + "/A/E");
    QVERIFY(project->path().isEmpty());
    QVERIFY(a->path().isEmpty());
}

void TestMainWindow::timeNotice_data()
{
    QTest::addColumn<bool>("resumed");
    QTest::newRow("participant started here") << false;
    QTest::newRow("participant resumed") << true;
}

void TestMainWindow::timeNotice()
{
    QFETCH(bool, resumed);
    QuestionDialog* questions = window->questionDialog;
    questions->resumed = resumed;
    // Hidden first so that the test shows whether showTimeMessage brings the questionnaire back:
    // it does only when the participant did not resume.
    questions->hide();

    const Qt::WindowFlags hints
        = Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint;
    // Only the three hints are compared, so other window flags may differ.
    const Qt::WindowFlags flagsBefore = questions->windowFlags() & hints;

    for (int notice = 1; notice <= 2; ++notice) {
        bool seen = false;
        // Queued before showTimeMessage, this runs inside the message box's own event loop while
        // the box is the active modal widget; clicking Ok ends that loop so showTimeMessage
        // returns. A failed QVERIFY here leaves only the lambda, and seen then stays false.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = true;
            // The text counts the minutes: 15 for the first notice, 30 for the second.
            QCOMPARE(box->text(), QString::number(15 * notice) + " Minuten sind um!");
            QCOMPARE(box->windowTitle(), QString());
            QCOMPARE(box->parentWidget(), window);
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box->icon(), QMessageBox::Information);
            // While the message shows, the questionnaire may go behind it.
            if (resumed) {
                QVERIFY(!questions->isVisible());
                QCOMPARE(questions->windowFlags() & hints, flagsBefore);
            } else {
                QVERIFY(questions->isVisible());
                // While the message shows, the questionnaire loses its stay-on-top hint so it can
                // go behind the box; once the box is closed it gets all three hints back.
                QCOMPARE(questions->windowFlags() & hints,
                    Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint);
            }
            box->button(QMessageBox::Ok)->click();
        });
        window->showTimeMessage();
        QVERIFY(seen);
        // minutesElapsed grows by 15 with each notice, matching the timer's 15-minute interval.
        QCOMPARE(window->minutesElapsed, 15 * notice);
        if (resumed) {
            QVERIFY(!questions->isVisible());
            QCOMPARE(questions->windowFlags() & hints, flagsBefore);
        } else {
            QVERIFY(questions->isVisible());
            QCOMPARE(questions->windowFlags() & hints, hints);
        }
    }
}

void TestMainWindow::closingFinishesTheQuestionnaire()
{
    QuestionDialog* questions = window->questionDialog;
    QVERIFY(!questions->finished);
    QVERIFY(questions->isVisible());

    // close() must accept the close event, and closing ends the questionnaire as finished and
    // hides it.
    QVERIFY(window->close());

    QVERIFY(questions->finished);
    QVERIFY(!questions->isVisible());
    QVERIFY(!window->isVisible());
}

void TestMainWindow::returnRunsTheFeatureSearch_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("finderHasFocus");
    QTest::addColumn<bool>("searches");

    // Only Return in the feature search field searches; Enter on the number pad and Return while
    // the Finder has the focus leave lastFeatureSearch empty.
    QTest::newRow("Return in the feature search field") << int(Qt::Key_Return) << false << true;
    QTest::newRow("Enter on the number pad") << int(Qt::Key_Enter) << false << false;
    QTest::newRow("Return while the Finder has the focus") << int(Qt::Key_Return) << true << false;
}

void TestMainWindow::returnRunsTheFeatureSearch()
{
    QFETCH(int, key);
    QFETCH(bool, finderHasFocus);
    QFETCH(bool, searches);

    ui()->lineEdit_featureSearch->setText(QStringLiteral("A1"));
    if (finderHasFocus) {
        QDockWidget* finder = ui()->dockWidget_finder;
        finder->show();
        finder->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(finder));
        finder->setFocus();
        QVERIFY(finder->hasFocus());
        // Straight to the window, past the Finder's own Return shortcut.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
    } else {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        ui()->lineEdit_featureSearch->setFocus();
        QTest::keyClick(ui()->lineEdit_featureSearch, Qt::Key(key));
    }

    // lastFeatureSearch holds the text of the last feature search run, here A1.
    QCOMPARE(window->lastFeatureSearch, searches ? QStringLiteral("A1") : QString());
}

void TestMainWindow::searchButtonOpensTheFinder()
{
    QTest::mouseClick(ui()->toolButton_finder, Qt::LeftButton);

    QVERIFY(ui()->dockWidget_finder->isVisible());
    QVERIFY(ui()->dockWidget_finder->isFloating());
    // The last of the three focus requests wins.
    QCOMPARE(ui()->dockWidget_finder->focusWidget(), ui()->lineEdit_find);
}

void TestMainWindow::hiddenDocksAreRememberedAcrossHideAndShow()
{
    // The flag is only filled when the window hides; before that it stays false.
    QVERIFY(!window->featureModelDockVisible);

    window->hide();
    // Hiding records which docks were visible: only the feature model dock was.
    QVERIFY(window->featureModelDockVisible);
    QVERIFY(!window->colorsDockVisible);
    QVERIFY(!window->colorAssignmentsDockVisible);

    ui()->dockWidget_featureModel->hide();
    // Showing again restores the remembered docks, so the feature model dock hidden meanwhile
    // comes back while the colour docks stay hidden.
    window->show();

    QVERIFY(ui()->dockWidget_featureModel->isVisible());
    QVERIFY(ui()->dockWidget_colors->isHidden());
    QVERIFY(ui()->dockWidget_colorAssignments->isHidden());
}

void TestMainWindow::startsOnAnEmptyFolder()
{
    QTemporaryDir empty;
    chosenFolder = empty.path();
    delete window;
    // Standard error is captured so start-up's messages about the empty folder stay out of the
    // test log; their text is not checked.
    StreamCapture err(2);
    window = new MainWindow;
    err.finish();

    QCOMPARE(projectFolder, empty.path());
    QVERIFY(window->isVisible());
    QVERIFY(window->questionDialog->isVisible());
    QCOMPARE(ui()->treeWidget_packageView->topLevelItemCount(), 0);
    // Even with no project rows the feature search still starts at the feature tree's first row.
    QCOMPARE(window->featureSearchStart, window->featureTree->topLevelItem(0));
}

void TestMainWindow::cancelledFolderDialogEndsStartUp()
{
    delete window;
    QTemporaryDir workDir;
    const QString previous = QDir::currentPath();
    // An empty working directory shows that a cancelled start-up writes no file there.
    QDir::setCurrent(workDir.path());

    chosenFolder.clear();
    StreamCapture err(2);
    StreamCapture out(1);
    window = new MainWindow;
    const QByteArray errors = err.finish();
    const QByteArray output = out.finish();
    QDir::setCurrent(previous);

    // The only output is this one line on standard error; nothing goes to standard output.
    QCOMPARE(errors, QByteArray("Error: No project folder chosen\n"));
    QCOMPARE(output, QByteArray());
    QVERIFY(projectFolder.isEmpty());
    QVERIFY(!window->questionDialog);
    QVERIFY(!window->featureTree);
    // Start-up stops before building anything: no questionnaire, no feature tree, no central
    // widget, and the window is not shown.
    QVERIFY(!window->centralWidget());
    QVERIFY(!window->isVisible());
    QVERIFY(QDir(workDir.path()).isEmpty());

    // Nothing was built, so closing and language changes have nothing to do.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(window, &change);
    // close() must still accept with nothing built.
    QVERIFY(window->close());
}

void TestMainWindow::exampleProjectOpens()
{
    // A copy, since the questionnaire writes its files into the project.
    QTemporaryDir copy;
    const QString example = QStringLiteral(ORVANTA_EXAMPLES) + "/photoalbum";
    QProcess cp;
    // Copying "example/." takes the folder's contents, hidden files included, into the existing
    // temporary folder.
    cp.start("cp", { "-R", example + "/.", copy.path() });
    QVERIFY(cp.waitForFinished() && cp.exitCode() == 0);

    delete window;
    chosenFolder = copy.path();
    // The reader reports a broken annotation file on standard error.
    StreamCapture err(2);
    window = new MainWindow;
    // Empty standard error means the example's annotation file parsed.
    QCOMPARE(err.finish(), QByteArray());

    QCOMPARE(window->featureTree->features()->size(), 10);
    int files = 0;
    // NoChildren visits only rows without children, so every file row, and any childless folder,
    // must name an existing file; the example has 14.
    for (QTreeWidgetItemIterator it(
             ui()->treeWidget_packageView, QTreeWidgetItemIterator::NoChildren);
         *it; ++it) {
        const QString path = static_cast<STNode*>(*it)->path();
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        ++files;
    }
    QCOMPARE(files, 14);

    auto* pages = window->questionDialog->findChild<QStackedWidget*>("stackedWidget");
    QCOMPARE(pages->count(), 5);
#ifndef COLORLESS_BUILD
    // The example's questionnaire has five pages with one colour flag for each of its four tasks.
    QCOMPARE(*window->questionDialog->colorFlags(), QList<bool>({ true, false, true, true }));
#endif

    // Its saved assignment names palette colours for six of the ten features.
    StreamCapture loadErrors(2);
    // readColorAssignment fills the colour store from the saved file, and updateAllColors applies
    // it to the features; neither may write to standard error.
    QVERIFY(readColorAssignment(
        copy.path() + "/savedColorAssignments/photoalbum1.txt", window->colorPairs));
    window->updateAllColors();
    QCOMPARE(loadErrors.finish(), QByteArray());
    QCOMPARE(window->colorPairs->colorArray.size(), 12);
    FeatureVector* features = window->featureTree->features();
    QCOMPARE(features->at(0).name(), QStringLiteral("Photo"));
    QCOMPARE(features->at(0).color()->color(), QColor(230, 60, 60));
    QCOMPARE(features->at(7).name(), QStringLiteral("Email"));
    QCOMPARE(features->at(7).color()->color(), QColor(40, 170, 170));
    int colored = 0;
    // contains compares pointers, so a feature counts only if its colour is one of the palette's
    // own objects; 6 of the 10 are.
    for (const Feature& feature : *features) {
        if (window->colorPairs->colorArray.contains(feature.color()))
            ++colored;
    }
    QCOMPARE(colored, 6);
}

void TestMainWindow::hostileFilesCountAsMissing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("error");
    // Four files times four kinds give 16 rows, plus one row for the entity declaration, 17 in
    // all.
    for (const char* file : { "annotations.xml", "model.m", "questions.txt", "src/Top.java" }) {
        // Each names the file, once however often it is read.
        const QByteArray name = file + QByteArray(" : ");
        const QByteArray notRegular = "Error: Cannot read file : " + name + "Not a regular file\n";
        QTest::addRow("%s: a named pipe", file) << file << "pipe" << notRegular;
        QTest::addRow("%s: a link to /dev/zero", file) << file << "zero" << notRegular;
        QTest::addRow("%s: larger than its reader takes", file)
            << file << "large"
            << "Error: Cannot read file : " + name + "File is too large\n";
        QTest::addRow("%s: not readable", file)
            << file << "unreadable"
            << "Error: Cannot read file : " + name + "Permission denied\n";
    }
    QTest::addRow("annotations.xml: an entity declaration")
        << "annotations.xml"
        << "entity"
        << QByteArray("Error: Parse error at line 2, column 36: entity declarations are not "
                      "supported\n");
}

void TestMainWindow::hostileFilesCountAsMissing()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QByteArray, error);
    delete window;
    window = nullptr;

    // A pipe, a device, a file too large or one that may not be read counts
    // as missing, whichever reader meets it, but unlike a missing one it is
    // reported; start-up goes on and nothing hangs or runs out of memory.
    QTemporaryDir missing;
    // The baseline: the same project with the file simply missing; a missing annotations.xml is
    // replaced by "<nothing/>", an annotation file that yields no rows.
    QVERIFY(writeProject(missing.path()));
    QVERIFY(QFile::remove(missing.filePath(file)));
    if (file == "annotations.xml")
        QVERIFY(writeFile(missing.filePath(file), "<nothing/>"));
    bool finished = false;
    const auto expected = outcomeInChild(missing.path(), &finished);
    QVERIFY(finished);
    if (file != "annotations.xml")
        QCOMPARE(expected.second, QByteArray()); // a missing file is no news

    QTemporaryDir hostile;
    QVERIFY(writeProject(hostile.path()));
    const QString path = hostile.filePath(file);
    QVERIFY(QFile::remove(path));
    if (kind == "pipe") {
        // Opening a named pipe for reading blocks until a writer opens it, so a reader that did
        // not refuse it would wait until the alarm ends the child.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "zero") {
        // A link to /dev/zero yields bytes without end, which only a size bound or the memory
        // limit would stop.
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "unreadable") {
        {
            // If the switch to the user nobody cannot bind, permissions mean nothing to the
            // reader, so the row is skipped.
            const Unprivileged probe;
            if (!probe.bound())
                QSKIP("running as root without the user nobody: permissions cannot bind");
        }
        QVERIFY(writeFile(path, "unreadable"));
        // No permission bits at all: the file can be read only by a process that ignores
        // permissions, hence the child runs as nobody for this kind.
        QVERIFY(QFile::setPermissions(path, {}));
        // The questionnaire's own files go into the folder as before.
        QVERIFY(setMode(hostile.path(), 0777));
    } else if (kind == "large") {
        // Each reader has its own bound: annotations.xml the loader's, Top.java the source-file
        // one, model.m and questions.txt the text-file one.
        const qint64 bound = file == "annotations.xml" ? ProjectLoader::maxAnnotationBytes
            : file.endsWith(".java")                   ? ProjectFile::maxSourceFileBytes
                                                       : ProjectFile::maxTextFileBytes;
        QFile large(path);
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(bound + 1)); // sparse: costs no disk
    } else {
        QVERIFY(writeFile(path,
            "<?xml version=\"1.0\"?>\n<!DOCTYPE project [<!ENTITY x \"y\">]>\n"
            "<project name=\"P\"><folder name=\"&x;\"/></project>"));
    }
    // Only the unreadable kind runs the child as nobody.
    const auto outcome = outcomeInChild(hostile.path(), &finished, kind == "unreadable");
    QVERIFY2(finished, "start-up or a reader hung, aborted or ran out of memory");
    // The same outcome as the baseline shows the hostile file was treated as missing; the message
    // on standard error must match exactly, once.
    QCOMPARE(outcome.first, expected.first);
    QCOMPARE(outcome.second, error);
    // A refused annotation file leaves the project tree with no rows.
    if (file == "annotations.xml")
        QVERIFY(outcome.first.startsWith("rows 0,"));
}

void TestMainWindow::projectSearchStaysInTheFolder()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("secret.c"), "password\n"));
    QVERIFY(writeFile(dir.filePath("p/inside.c"), "password\n"));
    // The annotation file reaches outside p twice, by a "../secret.c" file name and by a folder
    // named "..", while secret.c holds the same word as inside.c.
    QVERIFY(writeFile(dir.filePath("p/annotations.xml"),
        "<project name=\"P\"><file name=\"../secret.c\"/><folder name=\"..\"><file "
        "name=\"secret.c\"/></folder><file name=\"inside.c\"/></project>"));
    delete window;
    chosenFolder = dir.filePath("p");
    window = new MainWindow;

    ui()->radioButton_project->setChecked(true);
    for (const char* text : { "password", "pass.ord" }) {
        ui()->lineEdit_find->setText(text);
        window->search();
        // Both the plain text and the dotted text must give one result, the file inside the
        // project folder.
        QCOMPARE(ui()->listWidget_results->count(), 1);
        QVERIFY(ui()->listWidget_results->item(0)->text().endsWith("/inside.c"));
    }
}

// QTEST_MAIN creates the application object and runs the private slots in order; the moc include
// is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

/*
 * Builds the program's main window, whose constructor runs the whole start-up: it asks for a
 * project folder, then builds the form, a feature tree read from model.m, a colour-pair store
 * shared by the feature tree and both explorer trees, and a project loader fed from
 * annotations.xml. Each step needs what an earlier one made, so their order in the constructor
 * must be kept. With no folder the constructor returns at once and formBuilt stays false, which
 * makes every event handler leave the form alone. A questionnaire dialog and a fifteen-minute
 * notice timer then run until the program ends.
 */
#include "mainwindow/mainwindow.h"

#include "model/console.h"
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/mytreewidgetitem.h"
#include "model/projectfile.h"
#include "model/projectloader.h"
#include "model/smvtreewidget.h"
#include "model/stnode.h"
#include "study/questiondialog.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidgetItemIterator>

// Set once, in the constructor; main reads it afterwards, and an empty value means no folder was
// chosen.
QString projectFolder;
// Set before the folder is asked for, so it points at this window even when start-up stops early.
MainWindow* mainWindowInstance = nullptr;

namespace {

// Each timeout adds NoticeMinutes to the count, so the two must agree: 900000 ms is 15 minutes.
constexpr int NoticeIntervalMs = 900000;
constexpr int NoticeMinutes = 15;
constexpr int ExplorerIndentation = 12;

// Returns an empty string when the dialog is cancelled, which the constructor treats as "no
// folder".
QString askForProjectFolder(QWidget* parent)
{
    return QFileDialog::getExistingDirectory(
        parent, QStringLiteral("Open project folder"), QString(), QFileDialog::ShowDirsOnly);
}

} // namespace

ProjectFolderChooser chooseProjectFolder = askForProjectFolder;

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    // Every owned pointer below is still null here.
    mainWindowInstance = this;
    projectFolder = chooseProjectFolder(this);
    if (projectFolder.isEmpty()) {
        // Without a folder the log and the answers would land in the file-system
        // root; main ends the program instead.
        printStderrLine("Error: No project folder chosen");
        // Because those pointers are still null and deleting null does nothing, the destructor
        // still works after this return.
        return;
    }
    ProjectFile::setProjectFolder(projectFolder);
    // Must come first: every later step reaches widgets through ui.
    buildForm();
    measureCheckBoxIcon();
    createFeatureTree();
    // Reads the feature vector that createFeatureTree built.
    createColorStore();
    loadProject();
    initPalette();
    // Creates colorDialog, which makeConnections uses as a signal sender, so this step must stay
    // before that one.
    prepareDocksAndTabs();
    makeConnections();
    expandExplorerTrees();
    hideDiagnostics();
    // Must precede the notice timer and handColorFlagsToFeatureTree, since both use
    // questionDialog.
    createQuestionnaire();
    showWindowAndStartNotice();
    hideUnreachableControls();
#ifndef COLORLESS_BUILD
    handColorFlagsToFeatureTree();
#endif
}

void MainWindow::buildForm()
{
    ui->setupUi(this);
    // Set straight after setupUi, so the event handlers touch the form only once its widgets
    // exist.
    formBuilt = true;
#ifdef COLORLESS_BUILD
    // One form serves both programs; this one has no "Load" menu.
    ui->menuBar->removeAction(ui->menuColorSaves->menuAction());
    ui->menuColorSaves->removeAction(ui->actionColorSaves);
    setBuildTitle();
#endif
    ui->treeWidget_featureView->fixedRowHeight = true;
}

// The feature tree's row delegate needs the check-box icon width of the
// current style before the tree is built.
void MainWindow::measureCheckBoxIcon()
{
    // Parented to the form's tab, so it is freed with the form and never deleted here.
    auto* iconProbe = new QCheckBox(ui->tab);
    iconProbe->show();
    checkBoxIconWidth = iconProbe->iconSize().width();
}

void MainWindow::createFeatureTree()
{
    // This file object lives only until the method returns, so the tree may use it only during its
    // constructor and buildFeatureVector.
    QFile modelFile(projectFolder + QStringLiteral("/model.m"));
    featureTree = new FeatureTreeWidget(this, &modelFile, ui->listWidget, nullptr, this);
    ui->frame_featureModel->layout()->addWidget(featureTree);
    featureTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Must run before createColorStore, which sizes the pair list from this vector.
    featureTree->buildFeatureVector();
}

void MainWindow::createColorStore()
{
    colorPairs = new FeatureColorPairList(featureTree->features(), featureTree->features()->size());
    featureTree->setColorPairList(colorPairs);
    ui->treeWidget_packageView->setColorPairList(colorPairs);
    ui->treeWidget_featureView->setColorPairList(colorPairs);
    // Both explorer trees get the same pair list and feature tree, so a colour change is seen in
    // each of them.
    ui->treeWidget_packageView->setFeatureTree(featureTree);
    ui->treeWidget_featureView->setFeatureTree(featureTree);
}

// The project tree, its line counts and bars, and every file row's path.
void MainWindow::loadProject()
{
    loader = new ProjectLoader(
        ui->treeWidget_packageView, ui->treeWidget_featureView, featureTree->features());
    loader->loadAnnotations(projectFolder + QStringLiteral("/annotations.xml"));
    loader->computeFileLengths(projectFolder);
    loader->buildTextures(this);
}

void MainWindow::prepareDocksAndTabs()
{
    colorDialog = new QColorDialog(this);

    // After the first removal the second tab has moved to index 0, so two calls with 0 drop the
    // first two tabs.
    ui->tabWidget->removeTab(0);
    ui->tabWidget->removeTab(0);

    // All false, so the first showEvent brings back none of these docks.
    featureModelDockVisible = false;
    colorsDockVisible = false;
    colorAssignmentsDockVisible = false;

    ui->dockWidget_finder->hide();
    ui->dockWidget_finder->setFloating(true);

    lastFinderText.clear();
    // Heap lists owned by the window and deleted in the destructor.
    finderMarkers = new QList<QGraphicsRectItem*>;
    resultNodes = new QList<STNode*>;
    nextFinderMarker = 0;
    finderView = nullptr;
}

void MainWindow::expandExplorerTrees()
{
    {
        // Every expansion would re-texture all visible rows; once at the end gives the same rows.
        const QSignalBlocker blocker(ui->treeWidget_packageView);
        ui->treeWidget_packageView->expandToDepth(1);
    }
    ui->treeWidget_packageView->updateTexture();
    // Expanding everything and then collapsing only the top-level rows leaves the nested rows
    // open, so opening a top-level row shows its whole subtree.
    ui->treeWidget_featureView->expandAll();
    for (int i = 0; i < ui->treeWidget_featureView->topLevelItemCount(); ++i)
        ui->treeWidget_featureView->collapseItem(ui->treeWidget_featureView->topLevelItem(i));
    ui->treeWidget_featureView->setIndentation(ExplorerIndentation);
    ui->treeWidget_packageView->setIndentation(ExplorerIndentation);
}

void MainWindow::hideDiagnostics()
{
    ui->pushButton_resetColors->hide();
    ui->dockWidget->hide();
}

void MainWindow::createQuestionnaire()
{
#ifndef COLORLESS_BUILD
    questionDialog = new QuestionDialog(projectFolder, ui->tabWidget, ui->treeWidget_packageView,
        ui->treeWidget_featureView, ui->dockWidget_finder, ui->listWidget_results, this);
#else
    questionDialog = new QuestionDialog(projectFolder, ui->tabWidget, ui->treeWidget_packageView,
        ui->treeWidget_featureView, ui->dockWidget_finder, ui->listWidget_results);
#endif
    questionDialog->show();
    // The menu action shows the questionnaire again after it has been closed.
    connect(ui->actionQuestions, &QAction::triggered, questionDialog, &QWidget::show);

    // Null when the feature tree has no top-level row.
    featureSearchStart = featureTree->topLevelItem(0);
    lastFeatureSearch.clear();
}

void MainWindow::showWindowAndStartNotice()
{
    showMaximized();

    minutesElapsed = 0;
    // Parented to the window, so no pointer is kept; it keeps firing for as long as the window
    // exists.
    auto* noticeTimer = new QTimer(this);
    connect(noticeTimer, &QTimer::timeout, this, &MainWindow::showTimeMessage);
    noticeTimer->start(NoticeIntervalMs);
}

// None of these can be reached in a study run.
void MainWindow::hideUnreachableControls()
{
    ui->frame->hide();
    ui->dockWidget_colors->hide();
    ui->dockWidget_colorAssignments->hide();
    ui->horizontalSlider->hide();
    ui->toolButton_dark->hide();
    ui->toolButton_light->hide();
}

#ifndef COLORLESS_BUILD
void MainWindow::handColorFlagsToFeatureTree()
{
    QList<bool>* flags = questionDialog->colorFlags();
    featureTree->setQuestionFlags(flags);
    // Only leaf rows are visited; rows of other types fail the cast and are skipped.
    for (QTreeWidgetItemIterator it(featureTree, QTreeWidgetItemIterator::NoChildren); *it; ++it) {
        // The tree and every leaf row get the same list pointer, so they all read one set of
        // flags.
        if (auto* row = dynamic_cast<MyTreeWidgetItem*>(*it))
            row->setColorFlags(flags);
    }
}
#endif

MainWindow::~MainWindow()
{
    delete ui;
    // Deleting a child widget detaches it from its parent, so the window's own cleanup of its
    // children does not free it a second time.
    delete featureTree;
    delete colorPairs;
    delete loader;
    // Only the list objects are freed here, not the items they point to.
    delete finderMarkers;
    delete resultNodes;
    // The questionnaire has no parent; it goes with the window, which only
    // happens when the program ends.
    delete questionDialog;
    // Cleared only if it still points here, so another window that set it keeps its pointer.
    if (mainWindowInstance == this)
        mainWindowInstance = nullptr;
}

void MainWindow::makeConnections()
{
    connect(ui->pushButton_find, &QPushButton::pressed, this, &MainWindow::search);
    connect(ui->listWidget_results, &QListWidget::itemPressed, this,
        &MainWindow::openFileFromListWidget);
    connect(ui->radioButton_project, &QRadioButton::toggled, this, &MainWindow::resetLastSearch);
    connect(ui->checkBox_caseSensitive, &QCheckBox::toggled, this, &MainWindow::resetLastSearch);
    connect(ui->checkBox_wholeWords, &QCheckBox::toggled, this, &MainWindow::resetLastSearch);
    connect(ui->radioButton_features, &QRadioButton::toggled, this, &MainWindow::explorerToggled);
    connect(ui->toolButton_auto, &QToolButton::clicked, featureTree,
        &FeatureTreeWidget::assignAutomatically);
    connect(ui->pushButton, &QPushButton::clicked, this, &MainWindow::showColorArray);
    connect(ui->toolButton_2, &QToolButton::clicked, this, &MainWindow::customColorDialog);
    // colorDialog must already exist; prepareDocksAndTabs makes it.
    connect(colorDialog, &QColorDialog::finished, this, &MainWindow::closeCustomColorDialog);
    connect(ui->pushButton_resetColors, &QPushButton::clicked, this, &MainWindow::resetListWidget);
    connect(ui->toolButton_save, &QToolButton::clicked, this, &MainWindow::saveColors);
    connect(
        ui->treeWidget_packageView, &QTreeWidget::itemDoubleClicked, this, &MainWindow::openFile);
    connect(
        ui->treeWidget_featureView, &QTreeWidget::itemDoubleClicked, this, &MainWindow::openFile);
    connect(ui->tabWidget, &QTabWidget::tabCloseRequested, this, &MainWindow::closeTab);
    connect(ui->treeWidget_packageView, &QTreeWidget::itemPressed, this,
        &MainWindow::showFeatureFractureList);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::updateTabColors);
    connect(ui->horizontalSlider, &QSlider::valueChanged, this, &MainWindow::setFeatureOpacity);
    // The last focus request wins: the Finder opens with the cursor in its field.
    connect(ui->toolButton_finder, &QToolButton::clicked, ui->dockWidget_finder, &QWidget::show);
    connect(ui->toolButton_finder, &QToolButton::clicked, ui->dockWidgetContents,
        qOverload<>(&QWidget::setFocus));
    connect(ui->toolButton_finder, &QToolButton::clicked, ui->frame_find,
        qOverload<>(&QWidget::setFocus));
    connect(ui->toolButton_finder, &QToolButton::clicked, ui->lineEdit_find,
        qOverload<>(&QWidget::setFocus));
    connect(ui->toolButton_removeAssignment, &QToolButton::clicked, featureTree,
        &FeatureTreeWidget::removeColorAssignmentFromSelection);
    connect(ui->horizontalSlider, &QSlider::sliderReleased, this,
        &MainWindow::writeToLogSaturationChanged);
    connect(ui->toolButton_featureSearch, &QToolButton::clicked, this,
        &MainWindow::searchInFeatureModel);
    // visibilityChanged fires both when the finder opens and when it closes, so removeFinds runs
    // in both cases.
    connect(ui->dockWidget_finder, &QDockWidget::visibilityChanged, this, &MainWindow::removeFinds);
    // In the colourless program the action is off every menu but still exists, so this connection
    // still has a sender.
    connect(ui->actionColorSaves, &QAction::triggered, this, &MainWindow::loadColors);
}

void MainWindow::applyTexts()
{
    // retranslateUi resets the window title to the form's own, so the colourless title is set
    // again after it.
    ui->retranslateUi(this);
#ifdef COLORLESS_BUILD
    setBuildTitle();
#endif
}

#ifdef COLORLESS_BUILD
void MainWindow::setBuildTitle()
{
    setWindowTitle(QCoreApplication::translate("MainWindow", "Orvanta - Colorless"));
}
#endif

void MainWindow::setNodePaths()
{
    for (QTreeWidgetItemIterator it(
             ui->treeWidget_packageView, QTreeWidgetItemIterator::NoChildren);
         *it; ++it) {
        // The project row itself is not part of a path.
        if (auto* node = dynamic_cast<STNode*>(*it))
            node->setPath(projectFolder + ProjectLoader::sourcePath(node));
    }
}

void MainWindow::explorerItemPressed() { }

void MainWindow::showFeatureFractureList(QTreeWidgetItem*) { }

// A finished questionnaire stays closed: shown again, its last page would
// let the handed-in answers be changed with nothing in the log.
void MainWindow::showTimeMessage()
{
    // Evaluated again after the message box, because the modal box runs its own event loop and the
    // questionnaire can be resumed or finished while it is open.
    const auto bringsUpQuestionnaire
        = [this] { return !questionDialog->resumed && !questionDialog->finished; };
    if (bringsUpQuestionnaire()) {
        // setWindowFlags hides the widget, so it must be shown again after each change of flags.
        questionDialog->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint);
        questionDialog->show();
    }
    // The count grows by 15 per timeout: the third notice reads "45 Minuten sind um!".
    minutesElapsed += NoticeMinutes;
    QMessageBox::information(this, QString(),
        QString::number(minutesElapsed) + QStringLiteral(" Minuten sind um!"), QMessageBox::Ok,
        QMessageBox::NoButton);
    // While the box was open the questionnaire was not on top; now it is kept above the window.
    if (bringsUpQuestionnaire()) {
        questionDialog->setWindowFlags(
            Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
        questionDialog->show();
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Return starts a feature search unless the finder dock has focus; the formBuilt check keeps a
    // key before setupUi away from ui. The key is passed on to the base class either way.
    if (event->key() == Qt::Key_Return && formBuilt && !ui->dockWidget_finder->hasFocus())
        searchInFeatureModel();
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Null when start-up stopped early. Setting finished stops showTimeMessage from bringing the
    // questionnaire back.
    if (questionDialog) {
        questionDialog->finished = true;
        questionDialog->close();
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!formBuilt)
        return;
    // Brings back the docks that were visible when the window was last hidden.
    if (colorAssignmentsDockVisible)
        ui->dockWidget_colorAssignments->show();
    if (colorsDockVisible)
        ui->dockWidget_colors->show();
    if (featureModelDockVisible)
        ui->dockWidget_featureModel->show();
}

void MainWindow::hideEvent(QHideEvent* event)
{
    if (formBuilt) {
        // Read before the base class hides the window, so each flag holds the dock's state just
        // before the hide.
        featureModelDockVisible = ui->dockWidget_featureModel->isVisible();
        colorsDockVisible = ui->dockWidget_colors->isVisible();
        colorAssignmentsDockVisible = ui->dockWidget_colorAssignments->isVisible();
    }
    QMainWindow::hideEvent(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A language change can arrive before the form exists; formBuilt guards against it.
    if (event->type() == QEvent::LanguageChange && formBuilt)
        applyTexts();
}

// The main window's form as setupUi leaves it, and the compiled-in images.
#include "ui_mainwindow.h"

#include <QTest>

namespace {

// Icons hand out premultiplied pixmaps; compare pictures in that form.
QImage premultiplied(const QImage& image)
{
    // Every image comparison in this file passes both sides through this helper, so they are
    // always compared in the same pixel format.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// These are the widgets that enabledAndChecked() expects to exist, to be enabled unless listed as
// disabled, and to be visible once the window is shown. page_featureView, treeWidget_featureView,
// tab_2 and menuColorSaves are left out because they are not on screen by default. Every name here
// must resolve to a widget, because the first loop dereferences the lookup result without checking
// it.
QStringList formWidgetNames()
{
    return { "centralWidget", "frame_central", "label", "frame_slider", "toolButton_light",
        "horizontalSlider", "toolButton_dark", "line_2", "toolButton_finder", "tabWidget", "tab",
        "menuBar", "mainToolBar", "statusBar", "dockWidget_left", "dockWidgetContents_2", "frame",
        "radioButton_features", "radioButton_packages", "stackedWidget", "page_packageView",
        "treeWidget_packageView", "dockWidget_featureModel", "dockWidgetContents_3",
        "frame_featureModel", "frame_featureSearch", "lineEdit_featureSearch",
        "toolButton_featureSearch", "dockWidget_colors", "dockWidgetContents_4", "frame_radio",
        "toolButton_auto", "toolButton_removeAssignment", "toolButton_2", "pushButton_resetColors",
        "listWidget", "dockWidget_colorAssignments", "dockWidgetContents_5", "toolButton_save",
        "line", "frame_loadButtons", "dockWidget_finder", "dockWidgetContents", "frame_find",
        "lineEdit_find", "pushButton_find", "label_2", "frame_options", "frame_radiobuttons",
        "radioButton_current", "radioButton_project", "frame_wholeCase", "checkBox_wholeWords",
        "checkBox_caseSensitive", "label_3", "listWidget_results", "dockWidget",
        "dockWidgetContents_6", "listWidget_3", "listWidget_2", "frame_2", "pushButton",
        "label_startline", "label_endline" };
}

} // namespace

// Each test function inspects a freshly built form. QtTest runs init() before and cleanup() after
// every test function and every data row, so no check can see changes made by an earlier one.
class TestMainWindowForm : public QObject {
    Q_OBJECT

private slots:
    // Builds a new window and fills it through setupUi, giving each run the form exactly as the
    // generated code leaves it.
    void init();
    // Deletes the generated struct first and then the window. Deleting the window also deletes
    // every child widget, layout and action that setupUi parented to it.
    void cleanup();

    void objectTree_data();
    void objectTree();
    void texts_data();
    void texts();
    void enabledAndChecked();
    void actionsAppearNowhere();
    void windowAndCentralArea();
    void docks_data();
    void docks();
    void explorerTrees();
    void layouts_data();
    void layouts();
    void paletteList();
    void finderLabelBelowSearchRow();
    void images_data();
    void images();
    void toolButtonIcons_data();
    void toolButtonIcons();

private:
    // Owns the whole widget tree for the current test function; it is null only outside
    // init()/cleanup().
    QMainWindow* window = nullptr;
    // Gives typed access to the named children of window, such as ui->listWidget, without a
    // findChild lookup.
    Ui_MainWindow* ui = nullptr;
};

void TestMainWindowForm::init()
{
    window = new QMainWindow;
    ui = new Ui_MainWindow;
    // Besides creating the children, setupUi sets the window's object name, which objectTree()
    // expects to be "MainWindow".
    ui->setupUi(window);
}

void TestMainWindowForm::cleanup()
{
    delete ui;
    delete window;
}

// Each row gives one widget's object name, its exact class name, and the object name of its parent
// widget. The name doubles as the row tag, so a failure report names the widget.
void TestMainWindowForm::objectTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");

    // Rows follow the form's nesting: a parent always appears before its children. menuColorSaves,
    // page_featureView and treeWidget_featureView are included here even though formWidgetNames()
    // omits them.
    const char* rows[][3] = {
        { "centralWidget", "QWidget", "MainWindow" },
        { "frame_central", "QFrame", "centralWidget" },
        { "label", "QLabel", "frame_central" },
        { "frame_slider", "QFrame", "frame_central" },
        { "toolButton_light", "QToolButton", "frame_slider" },
        { "horizontalSlider", "QSlider", "frame_slider" },
        { "toolButton_dark", "QToolButton", "frame_slider" },
        { "line_2", "QFrame", "frame_slider" },
        { "toolButton_finder", "QToolButton", "frame_slider" },
        { "tabWidget", "QTabWidget", "frame_central" },
        { "menuBar", "QMenuBar", "MainWindow" },
        { "menuColorSaves", "QMenu", "menuBar" },
        { "mainToolBar", "QToolBar", "MainWindow" },
        { "statusBar", "QStatusBar", "MainWindow" },
        { "dockWidget_left", "QDockWidget", "MainWindow" },
        { "dockWidgetContents_2", "QWidget", "dockWidget_left" },
        { "frame", "QFrame", "dockWidgetContents_2" },
        { "radioButton_features", "QRadioButton", "frame" },
        { "radioButton_packages", "QRadioButton", "frame" },
        { "stackedWidget", "QStackedWidget", "dockWidgetContents_2" },
        { "page_packageView", "QWidget", "stackedWidget" },
        { "treeWidget_packageView", "SMVTreeWidget", "page_packageView" },
        { "page_featureView", "QWidget", "stackedWidget" },
        { "treeWidget_featureView", "SMVTreeWidget", "page_featureView" },
        { "dockWidget_featureModel", "QDockWidget", "MainWindow" },
        { "dockWidgetContents_3", "QWidget", "dockWidget_featureModel" },
        { "frame_featureModel", "QFrame", "dockWidgetContents_3" },
        { "frame_featureSearch", "QFrame", "dockWidgetContents_3" },
        { "lineEdit_featureSearch", "QLineEdit", "frame_featureSearch" },
        { "toolButton_featureSearch", "QToolButton", "frame_featureSearch" },
        { "dockWidget_colors", "QDockWidget", "MainWindow" },
        { "dockWidgetContents_4", "QWidget", "dockWidget_colors" },
        { "frame_radio", "QFrame", "dockWidgetContents_4" },
        { "toolButton_auto", "QToolButton", "frame_radio" },
        { "toolButton_removeAssignment", "QToolButton", "frame_radio" },
        { "toolButton_2", "QToolButton", "frame_radio" },
        { "pushButton_resetColors", "QPushButton", "frame_radio" },
        { "listWidget", "QListWidget", "dockWidgetContents_4" },
        { "dockWidget_colorAssignments", "QDockWidget", "MainWindow" },
        { "dockWidgetContents_5", "QWidget", "dockWidget_colorAssignments" },
        { "toolButton_save", "QToolButton", "dockWidgetContents_5" },
        { "line", "QFrame", "dockWidgetContents_5" },
        { "frame_loadButtons", "QFrame", "dockWidgetContents_5" },
        { "dockWidget_finder", "QDockWidget", "MainWindow" },
        { "dockWidgetContents", "QWidget", "dockWidget_finder" },
        { "frame_find", "QFrame", "dockWidgetContents" },
        { "lineEdit_find", "QLineEdit", "frame_find" },
        { "pushButton_find", "QPushButton", "frame_find" },
        { "label_2", "QLabel", "dockWidgetContents" },
        { "frame_options", "QFrame", "dockWidgetContents" },
        { "frame_radiobuttons", "QFrame", "frame_options" },
        { "radioButton_current", "QRadioButton", "frame_radiobuttons" },
        { "radioButton_project", "QRadioButton", "frame_radiobuttons" },
        { "frame_wholeCase", "QFrame", "frame_options" },
        { "checkBox_wholeWords", "QCheckBox", "frame_wholeCase" },
        { "checkBox_caseSensitive", "QCheckBox", "frame_wholeCase" },
        { "label_3", "QLabel", "dockWidgetContents" },
        { "listWidget_results", "QListWidget", "dockWidgetContents" },
        { "dockWidget", "QDockWidget", "MainWindow" },
        { "dockWidgetContents_6", "QWidget", "dockWidget" },
        { "listWidget_3", "QListWidget", "dockWidgetContents_6" },
        { "listWidget_2", "QListWidget", "dockWidgetContents_6" },
        { "frame_2", "QFrame", "dockWidgetContents_6" },
        { "pushButton", "QPushButton", "frame_2" },
        { "label_startline", "QLabel", "frame_2" },
        { "label_endline", "QLabel", "frame_2" },
    };
    // The first column serves as both the QTest data tag and the name value.
    for (const auto& row : rows)
        QTest::newRow(row[0]) << row[0] << row[1] << row[2];
}

// Checks that each listed name occurs exactly once in the whole window tree, has the exact class,
// and sits directly under the expected parent widget.
void TestMainWindowForm::objectTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);

    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    // findChildren searches recursively, so a count of one means the name is unique across every
    // level of the tree, not just among direct children.
    const QList<QWidget*> found = window->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    // metaObject() reports the most-derived class. The two explorer trees must therefore be
    // SMVTreeWidget itself; a plain QTreeWidget would not match.
    QCOMPARE(found.first()->metaObject()->className(), className.toLatin1());
    QVERIFY(found.first()->parentWidget());
    // parentWidget() is the nearest widget ancestor, so a layout between a child and its owner
    // does not change the expected parent. For example, label's parent is frame_central even
    // though verticalLayout_5 arranges it.
    QCOMPARE(found.first()->parentWidget()->objectName(), parentName);
}

// An empty string in any column means the property must be empty. The text column means button
// text, label text or dock title depending on the widget's type, and it is ignored for other
// widget kinds.
void TestMainWindowForm::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("shortcut");

    // Columns are name, text, tool tip and shortcut, in that order, on each row below.
    QTest::newRow("label") << "label"
                           << "Source Code Viewer"
                           << ""
                           << "";
    QTest::newRow("toolButton_light") << "toolButton_light"
                                      << "..."
                                      << ""
                                      << "";
    // A slider has no text property, so only its tool tip is checked; the text column stays empty.
    QTest::newRow("horizontalSlider") << "horizontalSlider"
                                      << ""
                                      << "opacity of codebackground"
                                      << "";
    QTest::newRow("toolButton_dark") << "toolButton_dark"
                                     << "..."
                                     << ""
                                     << "";
    // The "Ctrl+F" text becomes a QKeySequence in texts(), so the comparison is between key
    // sequences rather than strings.
    QTest::newRow("toolButton_finder") << "toolButton_finder"
                                       << "search"
                                       << "search Code"
                                       << "Ctrl+F";
    QTest::newRow("radioButton_features") << "radioButton_features"
                                          << "Features"
                                          << ""
                                          << "";
    QTest::newRow("radioButton_packages") << "radioButton_packages"
                                          << "Filestructure"
                                          << ""
                                          << "";
    QTest::newRow("toolButton_featureSearch") << "toolButton_featureSearch"
                                              << ""
                                              << "search Feature Model"
                                              << "";
    QTest::newRow("toolButton_auto") << "toolButton_auto"
                                     << "..."
                                     << "assign random colors to selected Features"
                                     << "";
    // The only row with a key shortcut and no text at all: the button shows its icon alone.
    QTest::newRow("toolButton_removeAssignment") << "toolButton_removeAssignment"
                                                 << ""
                                                 << "remove colors from selected Features"
                                                 << "Del";
    QTest::newRow("toolButton_2") << "toolButton_2"
                                  << "add custom Color"
                                  << "add custom color to palette"
                                  << "";
    QTest::newRow("pushButton_resetColors") << "pushButton_resetColors"
                                            << "reset"
                                            << "reset all Colors"
                                            << "";
    // The list widget falls through every cast in texts(), so only its tool tip is compared.
    QTest::newRow("listWidget") << "listWidget"
                                << ""
                                << "drag color onto feature"
                                << "";
    QTest::newRow("toolButton_save") << "toolButton_save"
                                     << "Save"
                                     << "save ColorAssignment"
                                     << "";
    QTest::newRow("pushButton_find") << "pushButton_find"
                                     << "Find"
                                     << ""
                                     << "Return";
    QTest::newRow("label_2") << "label_2"
                             << "search:"
                             << ""
                             << "";
    QTest::newRow("radioButton_current") << "radioButton_current"
                                         << "current file"
                                         << ""
                                         << "";
    QTest::newRow("radioButton_project") << "radioButton_project"
                                         << "all project files"
                                         << ""
                                         << "";
    QTest::newRow("checkBox_wholeWords") << "checkBox_wholeWords"
                                         << "whole Words only"
                                         << ""
                                         << "";
    QTest::newRow("checkBox_caseSensitive") << "checkBox_caseSensitive"
                                            << "case sensitive"
                                            << ""
                                            << "";
    QTest::newRow("label_3") << "label_3"
                             << "Results:"
                             << ""
                             << "";
    QTest::newRow("pushButton") << "pushButton"
                                << "update"
                                << ""
                                << "";
    QTest::newRow("label_startline") << "label_startline"
                                     << "startLine:"
                                     << ""
                                     << "";
    QTest::newRow("label_endline") << "label_endline"
                                   << "endline:"
                                   << ""
                                   << "";
    QTest::newRow("dockWidget_left") << "dockWidget_left"
                                     << "Explorer"
                                     << ""
                                     << "";
    QTest::newRow("dockWidget_featureModel") << "dockWidget_featureModel"
                                             << "Feature Model"
                                             << ""
                                             << "";
    QTest::newRow("dockWidget_colors") << "dockWidget_colors"
                                       << "Colors"
                                       << ""
                                       << "";
    QTest::newRow("dockWidget_colorAssignments") << "dockWidget_colorAssignments"
                                                 << "ColorAssignments"
                                                 << ""
                                                 << "";
    QTest::newRow("dockWidget_finder") << "dockWidget_finder"
                                       << "Finder"
                                       << ""
                                       << "";
    // The untitled dock must have an empty window title, not a default one.
    QTest::newRow("dockWidget") << "dockWidget"
                                << ""
                                << ""
                                << "";
}

// The cast order decides which property the text column is compared against. Buttons are tried
// first, then labels, then docks; anything else gets only the tool-tip check at the end.
void TestMainWindowForm::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(QString, shortcut);

    auto* widget = window->findChild<QWidget*>(name);
    QVERIFY(widget);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QCOMPARE(button->text(), text);
        // QKeySequence("") is empty, so a button whose row has no shortcut must have no shortcut
        // set. "Return" and "Del" are parsed by name into single keys.
        QCOMPARE(button->shortcut(), QKeySequence(shortcut));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(), text);
    } else if (auto* dock = qobject_cast<QDockWidget*>(widget)) {
        // For a dock the text column is its title, which is what the dock shows in its title bar.
        QCOMPARE(dock->windowTitle(), text);
    }
    // Every row, of whatever type, must match its tool tip exactly, including empty ones.
    QCOMPARE(widget->toolTip(), toolTip);
}

void TestMainWindowForm::enabledAndChecked()
{
    // These are the only widgets in formWidgetNames() that must be disabled.
    const QSet<QString> disabled = { "mainToolBar", "toolButton_light", "horizontalSlider",
        "toolButton_dark", "radioButton_features" };
    for (const QString& name : formWidgetNames()) {
        auto* widget = window->findChild<QWidget*>(name);
        // isEnabledTo(window) looks only at enabled flags between the widget and the window.
        // Comparing it with set membership via != requires every unlisted widget to be enabled and
        // every listed one to be disabled, so a stray enabled or disabled widget fails either way.
        QVERIFY2(widget->isEnabledTo(window) != disabled.contains(name), qPrintable(name));
    }

    // Only the package radio button starts checked. This matches the stacked widget opening on
    // page_packageView, as checked in windowAndCentralArea().
    QVERIFY(!ui->radioButton_features->isChecked());
    QVERIFY(ui->radioButton_packages->isChecked());
    QVERIFY(ui->radioButton_current->isChecked());
    QVERIFY(!ui->radioButton_project->isChecked());
    QVERIFY(!ui->checkBox_wholeWords->isChecked());
    QVERIFY(!ui->checkBox_caseSensitive->isChecked());
    // toolButton_light is a plain push-style tool button; it cannot be toggled.
    QVERIFY(!ui->toolButton_light->isCheckable());
    QCOMPARE(ui->horizontalSlider->minimum(), 0);
    QCOMPARE(ui->horizontalSlider->maximum(), 255);
    // The slider starts at 170 within its 0..255 range, i.e. two thirds of the way along: 170/255
    // = 2/3.
    QCOMPARE(ui->horizontalSlider->value(), 170);
    QCOMPARE(ui->horizontalSlider->orientation(), Qt::Horizontal);
    QCOMPARE(ui->horizontalSlider->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(ui->horizontalSlider->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    // The form hides nothing but the two tree headers (and the pages and the
    // menu that are not open).
    window->show();
    // isVisibleTo(window) also catches a widget whose own hidden flag is clear but whose ancestor
    // below the window is hidden.
    for (const QString& name : formWidgetNames()) {
        auto* widget = window->findChild<QWidget*>(name);
        QVERIFY2(widget && widget->isVisibleTo(window), qPrintable(name));
    }
    // The headers stay hidden even after show(), so a form change that made them visible would be
    // caught here.
    QVERIFY(ui->treeWidget_packageView->header()->isHidden());
    QVERIFY(ui->treeWidget_featureView->header()->isHidden());
}

// Checks that none of the form's actions is placed in any menu, tool bar or window except
// actionColorSaves, and that the menu bar holds only the "Load" menu.
void TestMainWindowForm::actionsAppearNowhere()
{
    // Bundles one action's expected text, checkability and enabled state.
    struct Expected {
        QAction* action;
        const char* text;
        bool checkable;
        bool enabled;
    };
    // Every action except actionColorSaves is disabled, and the first four are checkable.
    const Expected expected[] = {
        { ui->actionPackage_and_FeatureView, "Package and FeatureView", true, false },
        { ui->actionFeature_Model, "Feature Model", true, false },
        { ui->actionSave_Load, "Save / Load", true, false },
        { ui->actionColorPicker, "ColorPicker", true, false },
        { ui->actionQuestions, "show Questions Dialog", false, false },
        { ui->actionColorSaves, "ColorSaves", false, true },
    };
    for (const Expected& e : expected) {
        // Each action is owned by the window itself, so deleting the window in cleanup() frees
        // them.
        QCOMPARE(e.action->parent(), window);
        QCOMPARE(e.action->text(), QString::fromLatin1(e.text));
        QCOMPARE(e.action->isCheckable(), e.checkable);
        // Checkable actions start checked and the rest unchecked, so the expected checked state is
        // simply the checkable flag.
        QCOMPARE(e.action->isChecked(), e.checkable);
        QCOMPARE(e.action->isEnabled(), e.enabled);
        // associatedObjects() lists every widget or object the action has been added to. An empty
        // list means the action is reachable only through the ui struct.
        const QList<QObject*> placed = e.action->associatedObjects();
        if (e.action == ui->actionColorSaves)
            QCOMPARE(placed, QList<QObject*>({ ui->menuColorSaves }));
        else
            QVERIFY2(placed.isEmpty(), e.text);
    }
    QVERIFY(window->actions().isEmpty());
    QVERIFY(ui->mainToolBar->actions().isEmpty());
    // The menu bar carries exactly one entry, the action that opens menuColorSaves, whose title is
    // checked next.
    QCOMPARE(ui->menuBar->actions(), QList<QAction*>({ ui->menuColorSaves->menuAction() }));
    QCOMPARE(ui->menuColorSaves->title(), QStringLiteral("Load"));
    QCOMPARE(window->menuBar(), ui->menuBar);
    QCOMPARE(window->statusBar(), ui->statusBar);
    QCOMPARE(window->toolBarArea(ui->mainToolBar), Qt::TopToolBarArea);
}

// Checks the window's own properties, the central frame, the slider row at the top, the tab widget
// and the explorer's stacked pages.
void TestMainWindowForm::windowAndCentralArea()
{
    // These are the window's initial size, icon size and tab shape as setupUi sets them, before
    // any layout or user resizing.
    QCOMPARE(window->size(), QSize(900, 783));
    QCOMPARE(window->iconSize(), QSize(15, 15));
    QCOMPARE(window->tabShape(), QTabWidget::Rounded);
    QCOMPARE(window->windowTitle(), QStringLiteral("Orvanta - Colored"));
    // No window icon is set by the form.
    QVERIFY(window->windowIcon().isNull());
    QCOMPARE(window->centralWidget(), ui->centralWidget);

    QCOMPARE(ui->frame_central->frameShape(), QFrame::NoFrame);
    QCOMPARE(ui->frame_central->frameShadow(), QFrame::Raised);
    QCOMPARE(ui->line_2->frameShape(), QFrame::VLine);
    QCOMPARE(ui->line_2->frameShadow(), QFrame::Sunken);

    // The slider row: a spacer, then the five controls at its right end.
    QLayout* row = ui->frame_slider->layout();
    // Six items: the leading spacer plus the five controls listed below.
    QCOMPARE(row->count(), 6);
    QVERIFY(row->itemAt(0)->spacerItem());
    const QWidget* controls[] = { ui->toolButton_light, ui->horizontalSlider, ui->toolButton_dark,
        ui->line_2, ui->toolButton_finder };
    // i + 1 skips the spacer at index 0, so for example controls[4], toolButton_finder, must be
    // layout item 5.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(row->itemAt(i + 1)->widget(), controls[i]);

    QVERIFY(ui->tabWidget->tabsClosable());
    QVERIFY(!ui->tabWidget->isMovable());
    QVERIFY(!ui->tabWidget->documentMode());
    // Both tabs start with empty titles. The first tab has an empty grid layout; the second has no
    // layout at all.
    QCOMPARE(ui->tabWidget->count(), 2);
    QCOMPARE(ui->tabWidget->widget(0), ui->tab);
    QCOMPARE(ui->tabWidget->widget(1), ui->tab_2);
    QCOMPARE(ui->tabWidget->tabText(0), QString());
    QCOMPARE(ui->tabWidget->tabText(1), QString());
    QCOMPARE(ui->tabWidget->currentIndex(), 0);
    QVERIFY(qobject_cast<QGridLayout*>(ui->tab->layout()));
    QCOMPARE(ui->tab->layout()->count(), 0);
    QVERIFY(!ui->tab_2->layout());
    // The explorer's stack opens on the package page, index 0, with the feature page at index 1.
    QCOMPARE(ui->stackedWidget->currentIndex(), 0);
    QCOMPARE(ui->stackedWidget->widget(0), ui->page_packageView);
    QCOMPARE(ui->stackedWidget->widget(1), ui->page_featureView);

    // Tool buttons with an icon show the icon alone.
    QCOMPARE(ui->toolButton_finder->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // toolButton_save gets no icon from the form.
    QVERIFY(ui->toolButton_save->icon().isNull());
}

// Flags are stored as plain ints so that QCOMPARE can compare them directly with the int-converted
// results in docks().
void TestMainWindowForm::docks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("features");
    QTest::addColumn<int>("allowed");
    QTest::addColumn<QSize>("minimumSize");

    // Zero flags: the dock cannot be closed, moved or floated.
    const int none = QDockWidget::NoDockWidgetFeatures;
    // All three user actions are allowed: close, move and float.
    const int all = QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
        | QDockWidget::DockWidgetFloatable;
    const int leftRight = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea;
    // The Explorer dock starts in the left area and may only sit on the left or right. Its minimum
    // size is 300 wide by 242 high.
    QTest::newRow("Explorer") << "dockWidget_left" << int(Qt::LeftDockWidgetArea) << none
                              << leftRight << QSize(300, 242);
    QTest::newRow("Feature Model") << "dockWidget_featureModel" << int(Qt::RightDockWidgetArea)
                                   << none << leftRight << QSize(81, 500);
    // QSize(0, 0) means the form sets no minimum size for that dock.
    QTest::newRow("Colors") << "dockWidget_colors" << int(Qt::RightDockWidgetArea) << none
                            << int(Qt::AllDockWidgetAreas) << QSize(0, 0);
    QTest::newRow("ColorAssignments")
        << "dockWidget_colorAssignments" << int(Qt::RightDockWidgetArea) << none
        << int(Qt::AllDockWidgetAreas) << QSize(0, 0);
    QTest::newRow("Finder") << "dockWidget_finder" << int(Qt::LeftDockWidgetArea) << all
                            << int(Qt::NoDockWidgetArea) << QSize(0, 0);
    QTest::newRow("untitled") << "dockWidget" << int(Qt::LeftDockWidgetArea) << all
                              << int(Qt::AllDockWidgetAreas) << QSize(0, 0);
}

// Checks each dock's starting area, feature flags, allowed areas and minimum size, and that each
// starts docked with a contents widget.
void TestMainWindowForm::docks()
{
    QFETCH(QString, name);
    QFETCH(int, area);
    QFETCH(int, features);
    QFETCH(int, allowed);
    QFETCH(QSize, minimumSize);

    auto* dock = window->findChild<QDockWidget*>(name);
    QVERIFY(dock);
    // dockWidgetArea() reports where the main window actually placed the dock, which is the area
    // setupUi passed when adding it.
    QCOMPARE(int(window->dockWidgetArea(dock)), area);
    QCOMPARE(int(dock->features()), features);
    QCOMPARE(int(dock->allowedAreas()), allowed);
    QCOMPARE(dock->minimumSize(), minimumSize);
    QVERIFY(!dock->isFloating());
    QVERIFY(dock->widget());
    // Each dock's content widget keeps a dockWidgetContents name, which layouts_data() uses as
    // layout owners.
    QVERIFY(dock->widget()->objectName().startsWith("dockWidgetContents"));
}

// Checks that the package tree is a plain, non-selectable view, and that the feature tree accepts
// drops, hides its header and keeps uniform row heights.
void TestMainWindowForm::explorerTrees()
{
    SMVTreeWidget* package = ui->treeWidget_packageView;
    SMVTreeWidget* feature = ui->treeWidget_featureView;

    QCOMPARE(package->frameShape(), QFrame::StyledPanel);
    QCOMPARE(package->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(package->selectionMode(), QAbstractItemView::NoSelection);
    QVERIFY(!package->acceptDrops());
    QCOMPARE(package->headerItem()->text(0), QStringLiteral("Filestructure"));

    QCOMPARE(feature->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(feature->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(feature->minimumSize(), QSize(0, 0));
    QCOMPARE(feature->frameShape(), QFrame::StyledPanel);
    // DropOnly together with acceptDrops lets entries dragged in from elsewhere land on this tree.
    // The package tree, by contrast, accepts no drops.
    QCOMPARE(feature->dragDropMode(), QAbstractItemView::DropOnly);
    QVERIFY(feature->acceptDrops());
    QCOMPARE(feature->selectionMode(), QAbstractItemView::NoSelection);
    QVERIFY(feature->uniformRowHeights());
    QVERIFY(feature->isHeaderHidden());
    QCOMPARE(feature->headerItem()->text(0), QStringLiteral("Features"));
    // The member is read directly on the SMVTreeWidget instance, and the form must leave it false
    // or zero.
    QVERIFY(!feature->fixedRowHeight);

    // The stack keeps at least 300 pixels of width, the same as the Explorer dock's minimum width
    // in docks_data().
    QCOMPARE(ui->stackedWidget->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(ui->stackedWidget->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(ui->stackedWidget->minimumSize(), QSize(300, 0));
    QCOMPARE(ui->page_packageView->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(ui->page_featureView->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(ui->frame->frameShadow(), QFrame::Plain);
}

// Each row names a layout, the widget it is installed on, its spacing and its margins.
void TestMainWindowForm::layouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("horizontalSpacing");
    QTest::addColumn<int>("verticalSpacing");
    QTest::addColumn<QMargins>("margins"); // -1: the style's default

    // The lambda keeps each row on one line. The tag is the layout's own name.
    auto row = [](const char* name, const char* owner, int across, int down, QMargins margins) {
        QTest::newRow(name) << name << owner << across << down << margins;
    };
    row("horizontalLayout_7", "centralWidget", 0, 0, QMargins(0, 0, 0, 0));
    row("verticalLayout_5", "frame_central", 2, 2, QMargins(1, 1, 1, 1));
    row("horizontalLayout", "frame_slider", 2, 2, QMargins(2, 2, 2, 2));
    row("gridLayout_2", "tab", 6, 6, QMargins(0, 0, 0, 0));
    row("verticalLayout_3", "dockWidgetContents_2", 0, 0, QMargins(0, 0, 0, 0));
    // -1 on the left and right means the form leaves those margins at the style's default. The top
    // and bottom are an explicit 3 pixels.
    row("horizontalLayout_2", "frame", 6, 6, QMargins(-1, 3, -1, 3));
    row("gridLayout_6", "page_packageView", 6, 6, QMargins(0, 0, 0, 0));
    row("gridLayout", "page_featureView", 0, 0, QMargins(0, 0, 0, 0));
    row("verticalLayout", "dockWidgetContents_3", 0, 0, QMargins(0, 0, 0, 0));
    row("verticalLayout_10", "frame_featureModel", 0, 0, QMargins(0, 0, 0, 0));
    row("horizontalLayout_6", "frame_featureSearch", 0, 0, QMargins(2, 0, 2, 0));
    row("verticalLayout_2", "dockWidgetContents_4", 1, 1, QMargins(2, 1, 2, 1));
    // This is a grid with different spacing across (5) and down (6). It has an explicit left
    // margin of 9 and a style-default right margin.
    row("gridLayout_3", "frame_radio", 5, 6, QMargins(9, 0, -1, 0));
    row("gridLayout_5", "dockWidgetContents_5", 2, 2, QMargins(2, 1, 2, 1));
    row("horizontalLayout_4", "frame_loadButtons", 3, 3, QMargins(3, 3, 3, 3));
    row("verticalLayout_7", "dockWidgetContents", 6, 6, QMargins(11, 11, 11, 11));
    row("gridLayout_4", "frame_find", 6, 3, QMargins(3, 3, 3, 3));
    row("horizontalLayout_3", "frame_options", 3, 3, QMargins(3, 3, 3, 3));
    row("verticalLayout_6", "frame_radiobuttons", 3, 3, QMargins(3, 3, 3, 3));
    row("verticalLayout_8", "frame_wholeCase", 3, 3, QMargins(3, 3, 3, 3));
    row("verticalLayout_9", "dockWidgetContents_6", 6, 6, QMargins(11, 11, 11, 11));
    row("horizontalLayout_5", "frame_2", 6, 6, QMargins(11, 11, 11, 11));
}

// Checks that a layout is installed directly on its owner, then compares its spacing and margins,
// resolving any -1 margin through the owner's style.
void TestMainWindowForm::layouts()
{
    QFETCH(QString, name);
    QFETCH(QString, owner);
    QFETCH(int, horizontalSpacing);
    QFETCH(int, verticalSpacing);
    QFETCH(QMargins, margins);

    auto* layout = window->findChild<QLayout*>(name);
    QVERIFY(layout);
    // This needs the layout to have a parent widget. A nested sublayout with no widget would fail
    // here or crash on the null pointer.
    QCOMPARE(layout->parentWidget()->objectName(), owner);
    // The layout must be the owner's top-level layout, not one nested inside it.
    QCOMPARE(layout->parentWidget()->layout(), layout);
    // Only a grid keeps separate spacing across and down. For other layouts the single spacing()
    // value is compared against the horizontalSpacing column, which is why those rows repeat the
    // same value.
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        QCOMPARE(grid->horizontalSpacing(), horizontalSpacing);
        QCOMPARE(grid->verticalSpacing(), verticalSpacing);
    } else {
        QCOMPARE(layout->spacing(), horizontalSpacing);
    }
    const QStyle* style = layout->parentWidget()->style();
    const QMargins actual = layout->contentsMargins();
    // Only left and right accept -1. Top and bottom are always taken literally. For
    // horizontalLayout_2, QMargins(-1, 3, -1, 3) becomes (PM_LayoutLeftMargin, 3,
    // PM_LayoutRightMargin, 3) under the owner's current style.
    const QMargins expected(
        margins.left() < 0 ? style->pixelMetric(QStyle::PM_LayoutLeftMargin) : margins.left(),
        margins.top(),
        margins.right() < 0 ? style->pixelMetric(QStyle::PM_LayoutRightMargin) : margins.right(),
        margins.bottom());
    QCOMPARE(actual, expected);
}

// Checks the colour palette list: an icon grid you can drag from and drop onto, nine fixed preset
// colours, and how each entry's icon looks in the normal and selected modes.
void TestMainWindowForm::paletteList()
{
    QListWidget* list = ui->listWidget;
    QCOMPARE(list->viewMode(), QListView::IconMode);
    QCOMPARE(list->gridSize(), QSize(30, 30));
    QVERIFY(!list->uniformItemSizes());
    QCOMPARE(list->batchSize(), 100);
    QVERIFY(!list->wordWrap());
    QCOMPARE(list->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(list->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(list->minimumSize(), QSize(50, 50));
    QCOMPARE(list->focusPolicy(), Qt::WheelFocus);
    QVERIFY(list->acceptDrops());
    QVERIFY(list->dragEnabled());
    // InternalMove with CopyAction as the default drop action: entries can be reordered within the
    // list, while a drag that leaves it offers a copy.
    QCOMPARE(list->dragDropMode(), QAbstractItemView::InternalMove);
    QCOMPARE(list->defaultDropAction(), Qt::CopyAction);
    QVERIFY(!list->isSortingEnabled());

    // A selected entry shows no highlight while the window is active.
    const QPalette palette = list->palette();
    // Alpha 0 makes the active highlight fully transparent. The inactive and disabled highlights
    // are opaque greys.
    QCOMPARE(palette.color(QPalette::Active, QPalette::Highlight), QColor(190, 190, 190, 0));
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Highlight), QColor(226, 226, 226));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Highlight), QColor(190, 190, 190));

    const QColor presets[] = { QColor(255, 0, 0), QColor(200, 40, 30), QColor(80, 90, 200),
        QColor(255, 67, 252), QColor(255, 184, 3), QColor(255, 247, 0), QColor(164, 221, 6),
        QColor(13, 184, 1), QColor(10, 176, 252) };
    // The count must match the nine presets, because the loop reads presets[i] for each index.
    QCOMPARE(list->count(), 9);
    // leer.png and lupe.png serve as reference pictures for the item icons in their normal and
    // selected modes.
    const QImage leer = premultiplied(QImage(":/images/leer.png"));
    const QImage lupe = premultiplied(QImage(":/images/lupe.png"));
    for (int i = 0; i < 9; ++i) {
        QListWidgetItem* item = list->item(i);
        QCOMPARE(item->text(), QString());
        // Each entry's colour lives in its background brush. The text is empty, so the colour is
        // what the user sees.
        QCOMPARE(item->background().style(), Qt::SolidPattern);
        QCOMPARE(item->background().color(), presets[i]);
        const QIcon icon = item->icon();
        // 32x30 is the size of leer.png listed in images_data(), so the requested pixmap is
        // compared at that picture's own size.
        QCOMPARE(premultiplied(icon.pixmap(QSize(32, 30), QIcon::Normal).toImage()), leer);
        // Entries 2 to 4 have no picture of their own for the selected mode.
        const bool selectedLooksLikeLupe = i == 0 || i >= 4;
        // 173x170 is lupe.png's own size, so a match means the selected mode yields that picture
        // unscaled.
        const QImage selected = icon.pixmap(QSize(173, 170), QIcon::Selected).toImage();
        // Comparing the equality result with the flag checks both directions: entries that should
        // show lupe must match it, and the others must not.
        QCOMPARE(premultiplied(selected) == lupe, selectedLooksLikeLupe);
    }
    // Entry 4 carries an explicit foreground brush with no pattern, whose colour reads as black.
    // Entry 3 sets no foreground data at all, yet its brush style is also NoBrush.
    QCOMPARE(list->item(4)->foreground().style(), Qt::NoBrush);
    QCOMPARE(list->item(4)->foreground().color(), QColor(Qt::black));
    QCOMPARE(list->item(3)->foreground().style(), Qt::NoBrush);
    QVERIFY(!list->item(3)->data(Qt::ForegroundRole).isValid());
}

// Checks the Finder dock's column order and grid positions, and also the button grids in the
// Colors and ColorAssignments docks.
void TestMainWindowForm::finderLabelBelowSearchRow()
{
    QLayout* column = ui->dockWidgetContents->layout();
    const QWidget* order[]
        = { ui->frame_find, ui->label_2, ui->frame_options, ui->label_3, ui->listWidget_results };
    // Exactly five items: the search row, its label, the options frame, the results label and the
    // results list, with no spacer in between.
    QCOMPARE(column->count(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(column->itemAt(i)->widget(), order[i]);

    // The line edit and Find button share row 0 of the search grid, edit first.
    auto* grid = qobject_cast<QGridLayout*>(ui->frame_find->layout());
    QCOMPARE(grid->itemAtPosition(0, 0)->widget(), ui->lineEdit_find);
    QCOMPARE(grid->itemAtPosition(0, 1)->widget(), ui->pushButton_find);
    QCOMPARE(ui->frame_radiobuttons->frameShape(), QFrame::StyledPanel);
    QCOMPARE(ui->listWidget_results->textElideMode(), Qt::ElideMiddle);
    QCOMPARE(ui->listWidget_results->horizontalScrollMode(), QAbstractItemView::ScrollPerItem);
    QCOMPARE(ui->listWidget_results->resizeMode(), QListView::Adjust);

    auto* colors = qobject_cast<QGridLayout*>(ui->frame_radio->layout());
    // Row 1 starts with a spacer at column 0, which pushes the four buttons into columns 3 to 6
    // toward the right edge.
    QVERIFY(colors->itemAtPosition(1, 0)->spacerItem());
    QCOMPARE(colors->itemAtPosition(1, 3)->widget(), ui->toolButton_auto);
    QCOMPARE(colors->itemAtPosition(1, 4)->widget(), ui->toolButton_removeAssignment);
    QCOMPARE(colors->itemAtPosition(1, 5)->widget(), ui->toolButton_2);
    QCOMPARE(colors->itemAtPosition(1, 6)->widget(), ui->pushButton_resetColors);
    QCOMPARE(ui->frame_radio->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);

    auto* assignments = qobject_cast<QGridLayout*>(ui->dockWidgetContents_5->layout());
    // The save button, the separator line and the load-button frame sit left to right in row 0.
    QCOMPARE(assignments->itemAtPosition(0, 0)->widget(), ui->toolButton_save);
    QCOMPARE(assignments->itemAtPosition(0, 1)->widget(), ui->line);
    QCOMPARE(assignments->itemAtPosition(0, 2)->widget(), ui->frame_loadButtons);
    // Right-to-left direction places whatever is added to this frame's layout from the right. For
    // now, its layout holds only a spacer.
    QCOMPARE(ui->frame_loadButtons->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(ui->frame_loadButtons->layout()->count(), 1);
    QVERIFY(ui->frame_loadButtons->layout()->itemAt(0)->spacerItem());
    QCOMPARE(ui->toolButton_save->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // Its 30x30 icon size matches the white tile checked in schatten.png by images().
    QCOMPARE(ui->toolButton_save->iconSize(), QSize(30, 30));
}

// Each row gives one compiled-in image's resource path and its expected pixel size.
void TestMainWindowForm::images_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    QTest::newRow("crossShadow") << ":/images/crossShadow.png" << QSize(70, 70);
    QTest::newRow("leer") << ":/images/leer.png" << QSize(32, 30);
    QTest::newRow("lupe") << ":/images/lupe.png" << QSize(173, 170);
    QTest::newRow("opacity1") << ":/images/opacity1.png" << QSize(51, 49);
    QTest::newRow("opacity2") << ":/images/opacity2.png" << QSize(51, 49);
    QTest::newRow("plus") << ":/images/plus.png" << QSize(80, 80);
    QTest::newRow("schatten") << ":/images/schatten.png" << QSize(35, 35);
    QTest::newRow("spectrum_small") << ":/images/spectrum_small.png" << QSize(70, 70);
}

void TestMainWindowForm::images()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    // A null image means the path is not in the compiled resources or could not be decoded.
    // QVERIFY2 then reports the path.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    // Every picture needs alpha, so transparent parts let the background show through on the
    // buttons and palette entries.
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.pixelFormat().bitsPerPixel(), 32);

    // leer.png must be fully transparent, and the loop checks every one of its pixels.
    if (path.endsWith("leer.png")) {
        // Empty: nothing shows over a palette entry's colour.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    }
    if (path.endsWith("schatten.png")) {
        // The save button's colour squares cover exactly the opaque white tile.
        QCOMPARE(image.pixel(0, 0), qRgba(255, 255, 255, 255));
        QCOMPARE(image.pixel(29, 29), qRgba(255, 255, 255, 255));
        // One pixel past the square, at column 31 and at row 31, the image is partly opaque. The
        // right-hand pixel also has red 0, so it is not white.
        QCOMPARE(qRed(image.pixel(31, 15)), 0);
        QVERIFY(qAlpha(image.pixel(31, 15)) > 0);
        QVERIFY(qAlpha(image.pixel(15, 31)) > 0);
    }
}

// Each row gives a tool button, the resource image its icon must reproduce, and its icon size.
void TestMainWindowForm::toolButtonIcons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QSize>("iconSize");

    QTest::newRow("light") << "toolButton_light"
                           << ":/images/opacity1.png" << QSize(25, 25);
    QTest::newRow("dark") << "toolButton_dark"
                          << ":/images/opacity2.png" << QSize(25, 25);
    QTest::newRow("finder") << "toolButton_finder"
                            << ":/images/lupe.png" << QSize(25, 25);
    // The feature-search button reuses the finder's picture, but at 20x20 rather than 25x25.
    QTest::newRow("featureSearch") << "toolButton_featureSearch"
                                   << ":/images/lupe.png" << QSize(20, 20);
    QTest::newRow("auto") << "toolButton_auto"
                          << ":/images/spectrum_small.png" << QSize(30, 30);
    QTest::newRow("removeAssignment") << "toolButton_removeAssignment"
                                      << ":/images/crossShadow.png" << QSize(30, 30);
    QTest::newRow("custom colour") << "toolButton_2"
                                   << ":/images/plus.png" << QSize(30, 30);
}

// Checks each tool button's icon size, its auto-raise look, and that its icon renders as the
// listed resource picture.
void TestMainWindowForm::toolButtonIcons()
{
    QFETCH(QString, button);
    QFETCH(QString, image);
    QFETCH(QSize, iconSize);

    auto* toolButton = window->findChild<QToolButton*>(button);
    QVERIFY(toolButton);
    QCOMPARE(toolButton->iconSize(), iconSize);
    QVERIFY(toolButton->autoRaise());
    const QImage expected = premultiplied(QImage(image));
    // The pixmap is requested at the picture's own size, such as 173x170 for lupe.png, so the
    // comparison is pixel for pixel rather than against a scaled copy.
    QCOMPARE(premultiplied(toolButton->icon().pixmap(expected.size()).toImage()), expected);
}

// QTEST_MAIN creates the application object that the widgets need and runs every private slot of
// the class as a test function.
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"

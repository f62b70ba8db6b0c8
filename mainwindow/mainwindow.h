#pragma once

#include "model/buildvariant.h"

#include <QList>
#include <QMainWindow>
#include <QString>

class CodeView;
class Feature;
class FeatureColorPairList;
class FeatureTreeWidget;
class MyTreeWidgetItem;
class ProjectLoader;
class QColorDialog;
class QFontMetrics;
class QGraphicsRectItem;
class QListWidgetItem;
class QTextCursor;
class QTreeWidgetItem;
class QuestionDialog;
class STNode;
class Ui_MainWindow;

// The program's one main window; its constructor performs the whole start-up.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up and the project loader's call-back (mainwindow.cpp).
    void setNodePaths();
    void explorerItemPressed();

    // Colour refresh (colorcommands.cpp).
    void updateFeatureColor(Feature* feature);
    void updateSaveButtonIcon();
    void initPalette();
    void removeItemColorAssignment(MyTreeWidgetItem* item);

    // Current-file search (finder.cpp).
    void searchCurrentFile();
    int lineOffsetX(const QTextCursor& cursor, const QFontMetrics& metrics);
    int visualLineOf(const QTextCursor& cursor, int position);

public slots:
    void explorerToggled(bool toggled);
    void showColorArray();
    void customColorDialog();
    void closeCustomColorDialog();
    void resetListWidget();
    void saveColors();
    void loadColors();
    void openFile(QTreeWidgetItem* item);
    void closeTab(int tab);
    void showFeatureFractureList(QTreeWidgetItem* item);
    void updateTabColors(int currentIndex);
    void setFeatureOpacity(int opacity);
    void updateAllColors();
    void search();
    void removeFinds();
    void openFileFromListWidget(QListWidgetItem* item);
    void resetLastSearch();
    void writeToLogFileOpened();
    void writeToLogSaturationChanged();
    void searchInFeatureModel();
    void showTimeMessage();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The steps of start-up, in their order.
    void buildForm();
    void measureCheckBoxIcon();
    void createFeatureTree();
    void createColorStore();
    void loadProject();
    void prepareDocksAndTabs();
    void makeConnections();
    void expandExplorerTrees();
    void hideDiagnostics();
    void createQuestionnaire();
    void showWindowAndStartNotice();
    void hideUnreachableControls();
#ifndef COLORLESS_BUILD
    void handColorFlagsToFeatureTree();
#endif
    // The form's texts, plus what differs in the colourless program.
    void applyTexts();
#ifdef COLORLESS_BUILD
    void setBuildTitle();
#endif

    bool formBuilt = false; // false when start-up ended without a project folder

public:
    FeatureColorPairList* colorPairs = nullptr; // owned
    FeatureTreeWidget* featureTree = nullptr; // owned
    ProjectLoader* loader = nullptr; // owned
    QColorDialog* colorDialog = nullptr; // child of the window
    int checkBoxIconWidth = 0;
    QuestionDialog* questionDialog = nullptr; // no parent; lives until the program ends
    Ui_MainWindow* ui = nullptr; // owned
    bool featureModelDockVisible = false;
    bool colorsDockVisible = false;
    bool colorAssignmentsDockVisible = false;
    QTreeWidgetItem* featureSearchStart = nullptr;
    QString lastFeatureSearch;
    QString lastFinderText;
    QList<QGraphicsRectItem*>* finderMarkers = nullptr; // owned list
    int nextFinderMarker = 0;
    CodeView* finderView = nullptr; // not owned
    QList<STNode*>* resultNodes = nullptr; // owned list, nodes not owned
    int minutesElapsed = 0;
};

// The folder chosen at start-up; every project path begins with it.
extern QString projectFolder;
extern MainWindow* mainWindowInstance;

// Asks for the project folder at start-up. Tests replace it to skip the dialog.
using ProjectFolderChooser = QString (*)(QWidget* parent);
extern ProjectFolderChooser chooseProjectFolder;

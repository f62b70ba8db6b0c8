// Placeholder bodies until the main window is built.
#include "mainwindow/mainwindow.h"

#include <QFileDialog>

QString projectFolder;
MainWindow* mainWindowInstance = nullptr;

static QString askForProjectFolder(QWidget* parent)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Open project folder"));
}

ProjectFolderChooser chooseProjectFolder = askForProjectFolder;

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    mainWindowInstance = this;
}

MainWindow::~MainWindow() = default;

void MainWindow::setNodePaths() { }
void MainWindow::explorerItemPressed() { }
void MainWindow::showFeatureFractureList(QTreeWidgetItem*) { }
void MainWindow::showTimeMessage() { }
void MainWindow::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }
void MainWindow::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
void MainWindow::showEvent(QShowEvent* event) { QMainWindow::showEvent(event); }
void MainWindow::hideEvent(QHideEvent* event) { QMainWindow::hideEvent(event); }
void MainWindow::changeEvent(QEvent* event) { QMainWindow::changeEvent(event); }

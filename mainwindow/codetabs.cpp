// Placeholder bodies until the code tabs are built.
#include "mainwindow/mainwindow.h"

void MainWindow::openFile(QTreeWidgetItem*) { }
void MainWindow::writeToLogFileOpened() { }
void MainWindow::closeTab(int) { }
void MainWindow::updateTabColors(int) { }
void MainWindow::setFeatureOpacity(int) { }
void MainWindow::writeToLogSaturationChanged() { }
void MainWindow::explorerToggled(bool) { }

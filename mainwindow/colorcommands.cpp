// Placeholder bodies until the colour commands are built.
#include "mainwindow/mainwindow.h"

void MainWindow::updateFeatureColor(Feature*) { }
void MainWindow::updateAllColors() { }
void MainWindow::updateSaveButtonIcon() { }
void MainWindow::initPalette() { }
void MainWindow::removeItemColorAssignment(MyTreeWidgetItem*) { }
void MainWindow::resetListWidget() { }
void MainWindow::saveColors() { }
void MainWindow::loadColors() { }
void MainWindow::customColorDialog() { }
void MainWindow::closeCustomColorDialog() { }
void MainWindow::showColorArray() { }

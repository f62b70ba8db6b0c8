// Placeholder bodies until the finder is built.
#include "mainwindow/mainwindow.h"

#include <QFontMetrics>
#include <QTextCursor>

void MainWindow::search() { }
void MainWindow::searchCurrentFile() { }
int MainWindow::lineOffsetX(const QTextCursor&, const QFontMetrics&) { return 0; }
int MainWindow::visualLineOf(const QTextCursor&, int) { return 0; }
void MainWindow::removeFinds() { }
void MainWindow::openFileFromListWidget(QListWidgetItem*) { }
void MainWindow::resetLastSearch() { }
void MainWindow::searchInFeatureModel() { }

/*
 * Opens source files in code tabs, reuses an open tab that shows the same title and path, and
 * writes tab events to the study log. openFile and the finder both go through indexOfOpenTab and
 * openInNewTab. A single-shot timer then calls writeToLogFileOpened, which logs the current view
 * and clears its justOpened flag; until then updateTabColors recolours that view without logging a
 * selection change. Closing a tab logs first, drops the finder's marks if they live in that view,
 * and deletes the view.
 */
#include "mainwindow/codetabs.h"

#include "codeview/codeview.h"
#include "mainwindow/mainwindow.h"
#include "model/stnode.h"
#include "study/questiondialog.h"
#include "ui_mainwindow.h"

#include <QFile>
#include <QTimer>

namespace {
constexpr int fileOpenedDelayMs = 10;
}

namespace CodeTabs {

CodeView* viewAt(QTabWidget* tabs, int index)
{
    // qobject_cast yields null both for a page that is not a CodeView and for an index with no
    // page.
    return qobject_cast<CodeView*>(tabs->widget(index));
}

QString relativeFileName(const CodeView* view)
{
    return fileNameForLog(view, projectFolder);
}

int indexOfOpenTab(QTabWidget* tabs, const QString& title, const QString& path)
{
    for (int i = 0; i < tabs->count(); ++i) {
        const CodeView* view = viewAt(tabs, i);
        // Both title and file name must match, so two files of the same name in different folders
        // get separate tabs; a view without a file never matches.
        if (tabs->tabText(i) == title && view && view->file && view->file->fileName() == path)
            return i;
    }
    return -1;
}

void openInNewTab(MainWindow* window, STNode* node, const QString& path, const QString& title)
{
    Ui_MainWindow* ui = window->ui;
    auto* file = new QFile(path); // the view takes it over
    const int opacity = ui->horizontalSlider->value();
    auto* view = new CodeView(window->featureTree, node, file, opacity);
    ui->tabWidget->setCurrentIndex(ui->tabWidget->addTab(view, title));
    view->buildSideBar();
    view->buildLineNumbers();
    view->buildBackgrounds();

    // The timer is parented to the window and deletes itself on timeout, so no timer outlives its
    // record; writeToLogFileOpened reads whatever tab is current when it fires, not necessarily
    // this view.
    auto* timer = new QTimer(window);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, window, &MainWindow::writeToLogFileOpened);
    QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(fileOpenedDelayMs);
}

} // namespace CodeTabs

using namespace CodeTabs;

void MainWindow::openFile(QTreeWidgetItem* item)
{
    auto* node = dynamic_cast<STNode*>(item);
    if (!node || node->type() != STNode::SourceFile)
        return;
    const int open = indexOfOpenTab(ui->tabWidget, item->text(0), node->path());
    if (open >= 0) {
        ui->tabWidget->setCurrentIndex(open);
        return;
    }
    // The questionnaire's next log record gives the arrow back.
    ui->treeWidget_packageView->setCursor(Qt::WaitCursor);
    // Both trees show the wait cursor so a second click does not start another opening meanwhile.
    ui->treeWidget_featureView->setCursor(Qt::WaitCursor);
    openInNewTab(this, node, node->path(), item->text(0));
}

void MainWindow::writeToLogFileOpened()
{
    QString name;
    if (CodeView* view = viewAt(ui->tabWidget, ui->tabWidget->currentIndex())) {
        name = relativeFileName(view);
        view->justOpened = false;
    }
    questionDialog->writeToLog(QStringLiteral("fileOpened"), name);
}

void MainWindow::closeTab(int tab)
{
    CodeView* view = viewAt(ui->tabWidget, tab);
    // The record is written while the tab still exists.
    questionDialog->writeToLog(QStringLiteral("fileClosed"), relativeFileName(view));
    ui->tabWidget->removeTab(tab);
    if (!view)
        return;
    // A participant may open hundreds of files in a session: a closed view,
    // which is never shown again, goes at once. The finder must not keep marks
    // in it or point to it.
    if (view == finderView) {
        removeFinds();
        finderView = nullptr;
    }
    // removeTab only takes the page out of the tab widget; without this delete the view would stay
    // alive.
    delete view;
}

void MainWindow::updateTabColors(int currentIndex)
{
    // -1 means the last tab was closed.
    if (currentIndex == -1)
        return;
    // Any tab change drops the finder's marks and its last text, so the next current-file find
    // starts afresh.
    removeFinds();
    CodeView* view = viewAt(ui->tabWidget, currentIndex);
    if (!view)
        return;
    view->recolorAll();
    // A view still marked justOpened logs no selection change; its fileOpened record comes from
    // the timer instead.
    if (view->justOpened)
        return;
    questionDialog->writeToLog(QStringLiteral("selectionChanged"), relativeFileName(view));
}

void MainWindow::setFeatureOpacity(int opacity)
{
    if (CodeView* view = viewAt(ui->tabWidget, ui->tabWidget->currentIndex()))
        view->setOpacity(opacity);
}

void MainWindow::writeToLogSaturationChanged()
{
    CodeView* view = viewAt(ui->tabWidget, ui->tabWidget->currentIndex());
    if (!view)
        return;
    // A slider at 40 gives the record "saturationChanged(40)".
    questionDialog->writeToLog(
        QStringLiteral("saturationChanged(%1)").arg(ui->horizontalSlider->value()),
        relativeFileName(view));
}

void MainWindow::explorerToggled(bool toggled)
{
    // Each record names the page that is being left.
    ui->stackedWidget->setCurrentIndex(toggled ? 1 : 0);
    // Toggled on shows page 1.
    questionDialog->writeToLog(
        toggled ? QStringLiteral("select<PackageView>") : QStringLiteral("select<FeatureView>"),
        QString());
}

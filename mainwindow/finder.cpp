/*
 * Implements the window's searches: a project-wide count of matches per source file, a find in the
 * current file that marks matches in its code scene and steps through them when repeated, opening
 * a result row in a tab, and a wrapping search through the feature tree's names. Row i of
 * listWidget_results belongs to entry i of resultNodes. The current-file find keeps finderMarkers,
 * finderView, nextFinderMarker and lastFinderText together; removeFinds and closeTab clear them so
 * marks do not outlive a tab change or a closed view.
 */
#include "codeview/codeview.h"
#include "mainwindow/codetabs.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/textsearch.h"
#include "model/console.h"
#include "model/featuretreewidget.h"
#include "model/projectloader.h"
#include "model/stnode.h"
#include "study/questiondialog.h"
#include "ui_mainwindow.h"

#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMessageBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidgetItemIterator>

using namespace CodeTabs;

namespace {

// Between a result row's count and its path below the project folder.
const QString resultSeparator = QStringLiteral("x at ...");

QTreeWidgetItem* nextInPreOrder(QTreeWidgetItem* item)
{
    QTreeWidgetItemIterator it(item);
    // The item after `item` in pre-order, or null after the last one.
    return *++it;
}

} // namespace

void MainWindow::search()
{
    // Cleared together so row indexes and node indexes stay aligned.
    resultNodes->clear();
    ui->listWidget_results->clear();
    const QString text = ui->lineEdit_find->text();

    if (ui->radioButton_current->isChecked()) {
        searchCurrentFile();
        // An empty text is still searched but not logged.
        if (!text.isEmpty())
            questionDialog->writeToLog(
                QStringLiteral("search<current>(") + text + QLatin1Char(')'), QString());
        return;
    }

    if (!text.isEmpty())
        questionDialog->writeToLog(
            QStringLiteral("search<project>(") + text + QLatin1Char(')'), QString());

    const TextSearch::ProjectSearch pattern(
        text, ui->checkBox_wholeWords->isChecked(), ui->checkBox_caseSensitive->isChecked());
    if (!pattern.isValid())
        return; // an invalid pattern matches nothing
    QList<QTreeWidgetItem*> rows;
    QStringList paths;
    QStringList read;
    for (QTreeWidgetItemIterator it(
             ui->treeWidget_packageView, QTreeWidgetItemIterator::NoChildren);
         *it; ++it) {
        // rows, paths and read grow in step, so index i in each, and in the counts, refers to the
        // same leaf.
        rows << *it;
        const QString path = ProjectLoader::sourcePath(*it);
        paths << projectFolder + path;
        // A name leading out of the project folder is searched as a missing file.
        read << (ProjectLoader::leadsOutsideProject(path) ? QString() : paths.last());
    }
    // A costly pattern must not freeze the session: past the time budget the
    // scan ends with the rows found so far.
    bool complete = true;
    const QList<int> counts = TextSearch::countInFiles(pattern, read, &complete);
    for (qsizetype i = 0; i < counts.size(); ++i) {
        // Files without a match get no row and no node, which keeps the two result lists aligned.
        if (counts.at(i) == 0)
            continue;
        // A count of 3 for "/src/a.c" below the project folder gives the row "3x at .../src/a.c",
        // which openFileFromListWidget splits back apart.
        ui->listWidget_results->addItem(QString::number(counts.at(i)) + resultSeparator
            + paths.at(i).mid(projectFolder.size()));
        // A leaf that is not an STNode stores null, and openFileFromListWidget then declines to
        // open its row.
        resultNodes->append(dynamic_cast<STNode*>(rows.at(i)));
    }
    // The budget is shown in whole seconds by integer division, so 5000 ms prints 5.
    if (!complete)
        printStderrLine("Warning: project search stopped after "
            + QByteArray::number(TextSearch::projectSearchBudgetMs / 1000) + " seconds");
}

void MainWindow::searchCurrentFile()
{
    QTextDocument::FindFlags options;
    if (ui->checkBox_caseSensitive->isChecked())
        options |= QTextDocument::FindCaseSensitively;
    if (ui->checkBox_wholeWords->isChecked())
        options |= QTextDocument::FindWholeWords;
    CodeView* view = viewAt(ui->tabWidget, ui->tabWidget->currentIndex());
    if (!view)
        return;
    const QString text = ui->lineEdit_find->text();
    const auto notFound = [this, &text] {
        QMessageBox::information(
            this, QString(), text + QStringLiteral(" not found!"), QMessageBox::Ok);
    };

    // Finding the same text again only steps through the existing marks, and only in the view that
    // holds them; another view with the same text gets no new marks.
    if (text == lastFinderText) {
        if (finderMarkers->isEmpty()) {
            notFound();
            return;
        }
        if (view != finderView)
            return;
        // With 3 marks, the press after the third finds 3 and wraps to the first.
        if (nextFinderMarker >= finderMarkers->size())
            nextFinderMarker = 0;
        finderView->codeSceneView->centerOn(finderMarkers->at(nextFinderMarker));
        ++nextFinderMarker;
        return;
    }

    // Marks are deleted only while finderView is set, that is, while the scene holding them still
    // exists.
    if (finderView)
        qDeleteAll(*finderMarkers); // deleting an item takes it out of its scene
    // The new marks go into the current view's code scene.
    finderMarkers->clear();
    *finderMarkers = TextSearch::markMatches(
        view->codeScene, view->textItem(), view->textEdit->font(), text, options);
    if (finderMarkers->isEmpty())
        notFound();
    lastFinderText = text;
    finderView = view;
    // The first mark is shown now, so the next press moves on to the second.
    if (!finderMarkers->isEmpty()) {
        nextFinderMarker = 0;
        finderView->codeSceneView->centerOn(finderMarkers->first());
        nextFinderMarker = 1;
    }
}

int MainWindow::lineOffsetX(const QTextCursor& cursor, const QFontMetrics& metrics)
{
    return TextSearch::lineOffsetX(cursor, metrics);
}

int MainWindow::visualLineOf(const QTextCursor& cursor, int position)
{
    return TextSearch::visualLineOf(cursor, position);
}

void MainWindow::removeFinds()
{
    if (!finderMarkers)
        return;
    if (finderView)
        qDeleteAll(*finderMarkers);
    finderMarkers->clear();
    // Clearing the last text makes the next current-file find mark afresh instead of stepping.
    lastFinderText.clear();
}

void MainWindow::resetLastSearch()
{
    // Only the text is forgotten; the old marks stay until the next find deletes them.
    lastFinderText.clear();
}

void MainWindow::openFileFromListWidget(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString row = item->text();
    // The title is what follows the last slash: "3x at .../src/a.c" gives "a.c".
    const QString title = row.mid(row.lastIndexOf(QLatin1Char('/')) + 1);
    // The count in front holds only digits, so the first separator is the one
    // before the path, whatever the folder names hold.
    const qsizetype separator = row.indexOf(resultSeparator);
    if (separator < 0)
        return;
    // The path below the project folder is rejoined to it, so the same file matches an open tab's
    // full name.
    const QString path = projectFolder + row.mid(separator + resultSeparator.size());

    const int open = indexOfOpenTab(ui->tabWidget, title, path);
    if (open >= 0) {
        ui->tabWidget->setCurrentIndex(open);
        return;
    }
    const int index = ui->listWidget_results->row(item);
    // The row's index picks the node stored in step with it by search.
    STNode* node = index >= 0 && index < resultNodes->size() ? resultNodes->at(index) : nullptr;
    if (!node)
        return;
    ui->dockWidget_finder->setCursor(Qt::WaitCursor);
    ui->listWidget_results->setCursor(Qt::WaitCursor);
    openInNewTab(this, node, path, title);
    // After opening, the search mode switches to the current file.
    ui->radioButton_current->setChecked(true);
}

void MainWindow::searchInFeatureModel()
{
    const QString text = ui->lineEdit_featureSearch->text();
    if (text.isEmpty())
        return;
    QTreeWidgetItem* top = featureTree->topLevelItem(0);
    // A new text restarts at the first top-level item; the same text continues after the previous
    // match.
    if (text != lastFeatureSearch)
        featureSearchStart = top;

    // The first pass runs from the stored start to the end of the tree; if it finds nothing, the
    // second runs from the top, so matches above the start are reached by wrapping. With no
    // top-level item no pass runs.
    for (int pass = 0; pass < 2 && featureSearchStart; ++pass) {
        QTreeWidgetItem* match = nullptr;
        for (QTreeWidgetItemIterator it(featureSearchStart); *it; ++it) {
            if ((*it)->text(0).contains(text, Qt::CaseInsensitive)) {
                match = *it;
                break;
            }
        }
        if (match) {
            featureTree->scrollToItem(match, QAbstractItemView::EnsureVisible);
            featureTree->deselectAll();
            match->setSelected(true);
            QTreeWidgetItem* next = nextInPreOrder(match);
            // After a match on the tree's last item, the next search starts over at the top.
            featureSearchStart = next ? next : top;
            break;
        }
        featureSearchStart = top;
    }
    if (!featureSearchStart)
        featureSearchStart = top;
    lastFeatureSearch = text;

    // The record carries the current tab's file name.
    questionDialog->writeToLog(QStringLiteral("search<feature>(") + text + QLatin1Char(')'),
        relativeFileName(viewAt(ui->tabWidget, ui->tabWidget->currentIndex())));
}

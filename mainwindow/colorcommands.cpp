// Carrying colour changes into every view, and the window's colour commands.
#include "mainwindow/mainwindow.h"

#include "codeview/codeview.h"
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/loadbutton.h"
#include "model/mylistwidgetitem.h"
#include "model/mytreewidgetitem.h"
#include "model/palettecolor.h"
#include "model/projectloader.h"
#include "model/savecolorassignment.h"
#include "model/smvtreewidget.h"
#include "study/questiondialog.h"
#include "ui_mainwindow.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QPainter>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>

namespace {

// The save button's icon: four squares on the white tile of the shadow picture.
constexpr int iconSquares = 4;
// A step one larger than the side leaves a pixel between squares; square k sits at ((k % 2) * 15,
// (k / 2) * 15), so k 3 lands at (15, 15).
constexpr int squareSide = 14;
constexpr int squareStep = 15;

CodeView* currentCodeView(Ui_MainWindow* ui)
{
    // No tab, or a current page that is not a CodeView, yields null.
    if (ui->tabWidget->currentIndex() == -1)
        return nullptr;
    return qobject_cast<CodeView*>(ui->tabWidget->currentWidget());
}

// Every leaf of the feature tree in pre-order: the j-th leaf is feature j.
QList<QTreeWidgetItem*> leavesOf(QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> leaves;
    // NoChildren makes the iterator yield only leaves, in pre-order.
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NoChildren); *it; ++it)
        leaves << *it;
    return leaves;
}

} // namespace

void MainWindow::updateFeatureColor(Feature* feature)
{
    if (!feature)
        return;
    // Without a loader the textures are not repainted, but both trees still refresh theirs.
    if (loader)
        loader->paintFeatureTexture(feature);
    ui->treeWidget_packageView->updateTexture();
    ui->treeWidget_featureView->updateTexture();
    updateSaveButtonIcon();
    // Only the current view is recoloured here; another tab recolours itself through
    // updateTabColors when it becomes current.
    if (CodeView* view = currentCodeView(ui))
        view->recolorFeature(feature);
}

void MainWindow::updateAllColors()
{
    // Without the feature vector there is nothing to pair leaves with, so nothing is refreshed at
    // all.
    if (!colorPairs || !colorPairs->features)
        return;
    FeatureVector& features = *colorPairs->features;
    // Every feature's run, repainted in one pass over the rows.
    if (loader)
        loader->paintAllFeatureTextures();

    if (featureTree) {
        const QList<QTreeWidgetItem*> leaves = leavesOf(featureTree);
        {
            // One repaint of the tree instead of a change notice per row,
            // which the view would answer by looking the row up; nothing
            // else listens to this tree's model.
            const QSignalBlocker blocker(featureTree->model());
            // Leaf j is paired with feature j, and the loop stops at the shorter list, so surplus
            // leaves or features are left as they were.
            for (int j = 0; j < leaves.size() && j < features.size(); ++j) {
                auto* row = dynamic_cast<MyTreeWidgetItem*>(leaves.at(j));
                if (!row)
                    continue;
                // The grey that stands for no colour clears the row's colour instead of painting
                // it.
                PaletteColor* color = colorPairs->colorOfFeature(&features[j]);
                if (isNoColorGrey(color->color()))
                    row->removeColor();
                else
                    row->setColor(color);
            }
        }
        // With the model's signals blocked the view heard of no change, so it is repainted by
        // hand.
        featureTree->viewport()->update();
    }

    ui->treeWidget_packageView->updateTexture();
    ui->treeWidget_featureView->updateTexture();
    updateSaveButtonIcon();
    if (CodeView* view = currentCodeView(ui))
        view->recolorAll();
    // The palette is refilled last, after every row holds its new colour.
    if (featureTree)
        featureTree->fillPalette();
}

void MainWindow::updateSaveButtonIcon()
{
    // Up to four colours that are not the no-colour grey, in feature order; with fewer, the
    // remaining squares stay as the picture has them.
    QList<QColor> shown;
    if (colorPairs && colorPairs->features) {
        for (const Feature& feature : std::as_const(*colorPairs->features)) {
            const QColor color = feature.color()->color();
            if (!isNoColorGrey(color))
                shown << color;
            // Checked after appending, so the loop ends as soon as the fourth colour is in.
            if (shown.size() == iconSquares)
                break;
        }
    }
    QPixmap picture(QStringLiteral(":/images/schatten.png"));
    QPainter painter(&picture);
    for (int k = 0; k < shown.size(); ++k) {
        painter.setPen(QPen(QBrush(shown.at(k)), 1, Qt::SolidLine));
        painter.setBrush(QBrush(shown.at(k), Qt::SolidPattern));
        const QPoint topLeft((k % 2) * squareStep, (k / 2) * squareStep);
        painter.drawRect(QRect(topLeft, QSize(squareSide, squareSide)));
    }
    // The painter is ended before the pixmap goes into the icon.
    painter.end();
    ui->toolButton_save->setIcon(QIcon(picture));
}

void MainWindow::initPalette()
{
    ui->listWidget->clear();
    ui->listWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    if (colorPairs) {
        // One row per palette colour, in palette order, each without text.
        for (PaletteColor* color : std::as_const(colorPairs->colorArray)) {
            auto* item = new MyListWidgetItem(QString());
            item->setColor(color);
            item->setIcon(QIcon(paletteRowIcon));
            ui->listWidget->addItem(item);
        }
    }
    updateSaveButtonIcon();
}

void MainWindow::removeItemColorAssignment(MyTreeWidgetItem* item)
{
    if (!item)
        return;
    // Logged before anything changes.
    if (questionDialog)
        questionDialog->writeToLog(QStringLiteral("deleteColor<1>"), QString());
    // The feature is found by the row's name; its colour is reset before the row is cleared and
    // the palette refilled, then updateFeatureColor repaints textures, icon and the current view.
    Feature* feature = featureTree->featureByName(item->text(0));
    colorPairs->resetColor(feature);
    item->removeColor();
    featureTree->fillPalette();
    updateFeatureColor(feature);
}

void MainWindow::resetListWidget()
{
    // Only leaves that hold a valid colour are reset.
    for (QTreeWidgetItem* leaf : leavesOf(featureTree)) {
        auto* row = dynamic_cast<MyTreeWidgetItem*>(leaf);
        if (!row || !row->color() || !row->color()->color().isValid())
            continue;
        Feature* feature = featureTree->featureByName(row->text(0));
        colorPairs->resetColor(feature);
        row->removeColor();
        updateFeatureColor(feature);
    }
    // After all resets the palette is regenerated with as many colours as there are pairs.
    colorPairs->generatePalette(colorPairs->pairs.size());
    featureTree->fillPalette();
}

void MainWindow::saveColors()
{
    // The object lives only until this function returns.
    SaveColorAssignment save(this, this, ui->toolButton_save->icon(), ui->frame_loadButtons,
        &colorPairs->colorArray, &colorPairs->pairs, colorPairs, &projectFolder);
}

void MainWindow::loadColors()
{
    const QString fileName
        = QFileDialog::getOpenFileName(this, QStringLiteral("Open saved Color Assignment"),
            projectFolder + QStringLiteral("/savedColorAssignments"));
    // A file that does not parse is listed beside its line on standard error.
    const auto listUnparsed = [this, &fileName] { ui->listWidget_3->addItem(fileName); };
    // A cancelled dialog gives an empty name and is reported as not loaded, as is a file
    // readColorAssignment rejects.
    if (fileName.isEmpty() || !readColorAssignment(fileName, colorPairs, listUnparsed)) {
        showNotLoaded(this);
        return;
    }
    // All colours are refreshed before the load is logged.
    updateAllColors();
    if (questionDialog)
        questionDialog->writeToLog(
            QStringLiteral("loadColorAssignment<") + fileName + QLatin1Char('>'), QString());
}

void MainWindow::customColorDialog()
{
    colorDialog->setOption(QColorDialog::DontUseNativeDialog);
    // Every custom slot is first set to opaque white, which closeCustomColorDialog takes as an
    // unused slot.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, QColor::fromRgba(0xFFFFFFFF));
    colorDialog->show();
}

void MainWindow::closeCustomColorDialog()
{
    for (int i = 0; i < QColorDialog::customCount(); ++i) {
        const QColor custom = QColorDialog::customColor(i);
        // Slots still opaque white were not chosen and add nothing.
        if (custom.rgba() == 0xFFFFFFFF)
            continue;
        // The palette colour is built from the RGB value only, so it is opaque whatever alpha the
        // slot held.
        auto* color = new PaletteColor(QColor::fromRgb(custom.rgb()));
        color->setCustom(true);
        colorPairs->appendToPalette(color);
    }
    featureTree->fillPalette();
}

void MainWindow::showColorArray()
{
    // listWidget_3 gets one row per palette colour, marked "available" when free; listWidget_2 one
    // row per feature in its colour.
    ui->listWidget_2->clear();
    ui->listWidget_3->clear();
    for (const PaletteColor* color : std::as_const(colorPairs->colorArray)) {
        auto* item = new QListWidgetItem(QString());
        item->setBackground(color->color());
        if (color->isFree())
            item->setText(QStringLiteral("available"));
        ui->listWidget_3->addItem(item);
    }
    for (const Feature& feature : std::as_const(*colorPairs->features)) {
        auto* item = new QListWidgetItem(feature.name());
        item->setBackground(feature.color()->color());
        ui->listWidget_2->addItem(item);
    }
}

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
#include "model/stnode.h"
#include "study/questiondialog.h"
#include "ui_mainwindow.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QHash>
#include <QMessageBox>
#include <QPainter>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>

namespace {

// The save button's icon: four squares on the white tile of the shadow picture.
constexpr int iconSquares = 4;
constexpr int squareSide = 14;
constexpr int squareStep = 15;
// The corner of a bar that every repaint of a run whitens again.
constexpr int clearLeft = 250;
constexpr int clearRight = 499;
constexpr int clearBottom = 15;

CodeView* currentCodeView(Ui_MainWindow* ui)
{
    if (ui->tabWidget->currentIndex() == -1)
        return nullptr;
    return qobject_cast<CodeView*>(ui->tabWidget->currentWidget());
}

// Every leaf of the feature tree in pre-order: the j-th leaf is feature j.
QList<QTreeWidgetItem*> leavesOf(QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> leaves;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NoChildren); *it; ++it)
        leaves << *it;
    return leaves;
}

} // namespace

// What the last full repaint left in a row's bar: the bar itself and the
// colour of each run it drew, in feature order.
struct PaintedBar {
    qint64 barKey = 0;
    QVector<QColor> runColors;
};
using PaintedBars = QHash<const STNode*, PaintedBar>;

static QHash<const QTreeWidget*, PaintedBars>& paintedTrees()
{
    static QHash<const QTreeWidget*, PaintedBars> trees;
    return trees;
}

// Repaints the runs of every feature in every bar, as the project loader's
// paintFeatureTexture does feature by feature, with the same pictures as a
// result. The refresh runs on every page of the questionnaire and must stay
// quick on large projects, so each bar is copied once instead of once per
// run (the runs do not overlap, and the white corner ends white either way),
// and a bar that still holds what the last repaint left there, with the same
// colour for every run, is passed over: painting it again changes no pixel.
// Returns whether any bar changed.
static bool repaintAllFeatureRuns(QTreeWidget* tree, FeatureVector* features)
{
    if (!tree || !features)
        return false;
    const int count = features->size();
    QVector<QColor> colors(count);
    QVector<bool> unassigned(count);
    for (int j = 0; j < count; ++j) {
        const PaletteColor* held = (*features)[j].color();
        colors[j] = held ? held->color() : QColor();
        unassigned[j] = isNoColorGrey(colors[j]);
    }

    auto& trees = paintedTrees();
    if (!trees.contains(tree))
        QObject::connect(tree, &QObject::destroyed, [tree] { paintedTrees().remove(tree); });
    PaintedBars& painted = trees[tree];

    bool changed = false;
    QVector<QColor> runColors;
    // One repaint at the end instead of a change notice per row, which the
    // view would look up from the top each time.
    const QSignalBlocker blocker(tree->model());
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        auto* node = dynamic_cast<STNode*>(*it);
        if (!node || node->bar.isNull())
            continue;
        const SegmentTable& segments = node->barSegments();
        const int runs = qMin(count, segments.count());
        runColors.clear();
        for (int j = 0; j < runs; ++j) {
            const Segment& segment = segments.at(j);
            if (segment.width > 0)
                runColors << (unassigned[j] ? (segment.flag ? noColorGreyLight : noColorGreyDark)
                                            : colors[j]);
        }
        if (runColors.isEmpty())
            continue;
        const auto last = painted.constFind(node);
        if (last != painted.constEnd() && last->barKey == node->bar.cacheKey()
            && last->runColors == runColors)
            continue;

        QPixmap picture = node->bar.copy();
        QPainter painter(&picture);
        int run = 0;
        for (int j = 0; j < runs; ++j) {
            const Segment& segment = segments.at(j);
            if (segment.width > 0) {
                painter.fillRect(
                    QRect(segment.x, 1, segment.width, picture.height() - 1), runColors.at(run++));
            }
        }
        painter.fillRect(QRect(QPoint(clearLeft, 0), QPoint(clearRight, clearBottom)), Qt::white);
        painter.end();
        node->setData(0, Qt::BackgroundRole, QBrush(picture));
        node->bar = picture;
        painted.insert(node, PaintedBar { node->bar.cacheKey(), runColors });
        changed = true;
    }
    if (changed)
        tree->viewport()->update();
    return changed;
}

void MainWindow::updateFeatureColor(Feature* feature)
{
    if (!feature)
        return;
    if (loader)
        loader->paintFeatureTexture(feature);
    ui->treeWidget_packageView->updateTexture();
    ui->treeWidget_featureView->updateTexture();
    updateSaveButtonIcon();
    if (CodeView* view = currentCodeView(ui))
        view->recolorFeature(feature);
}

void MainWindow::updateAllColors()
{
    if (!colorPairs || !colorPairs->features)
        return;
    FeatureVector& features = *colorPairs->features;
    const bool barsChanged = repaintAllFeatureRuns(ui->treeWidget_packageView, &features);

    if (featureTree) {
        const QList<QTreeWidgetItem*> leaves = leavesOf(featureTree);
        for (int j = 0; j < leaves.size() && j < features.size(); ++j) {
            auto* row = dynamic_cast<MyTreeWidgetItem*>(leaves.at(j));
            if (!row)
                continue;
            PaletteColor* color = colorPairs->colorOfFeature(&features[j]);
            if (isNoColorGrey(color->color()))
                row->removeColor();
            else
                row->setColor(color);
        }
    }

    // The textures are cut from the bars; with no bar changed they are
    // still what cutting them again would give.
    if (barsChanged)
        ui->treeWidget_packageView->updateTexture();
    ui->treeWidget_featureView->updateTexture();
    updateSaveButtonIcon();
    if (CodeView* view = currentCodeView(ui))
        view->recolorAll();
    if (featureTree)
        featureTree->fillPalette();
}

void MainWindow::updateSaveButtonIcon()
{
    QList<QColor> shown;
    if (colorPairs && colorPairs->features) {
        for (const Feature& feature : std::as_const(*colorPairs->features)) {
            const QColor color = feature.color()->color();
            if (!isNoColorGrey(color))
                shown << color;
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
    painter.end();
    ui->toolButton_save->setIcon(QIcon(picture));
}

void MainWindow::initPalette()
{
    ui->listWidget->clear();
    ui->listWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    if (colorPairs) {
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
    if (questionDialog)
        questionDialog->writeToLog(QStringLiteral("deleteColor<1>"), QString());
    Feature* feature = featureTree->featureByName(item->text(0));
    colorPairs->resetColor(feature);
    item->removeColor();
    featureTree->fillPalette();
    updateFeatureColor(feature);
}

void MainWindow::resetListWidget()
{
    for (QTreeWidgetItem* leaf : leavesOf(featureTree)) {
        auto* row = dynamic_cast<MyTreeWidgetItem*>(leaf);
        if (!row || !row->color() || !row->color()->color().isValid())
            continue;
        Feature* feature = featureTree->featureByName(row->text(0));
        colorPairs->resetColor(feature);
        row->removeColor();
        updateFeatureColor(feature);
    }
    colorPairs->generatePalette(colorPairs->pairs.size());
    featureTree->fillPalette();
}

void MainWindow::saveColors()
{
    SaveColorAssignment save(this, this, ui->toolButton_save->icon(), ui->frame_loadButtons,
        &colorPairs->colorArray, &colorPairs->pairs, colorPairs, &projectFolder);
}

void MainWindow::loadColors()
{
    const QString fileName
        = QFileDialog::getOpenFileName(this, QStringLiteral("Open saved Color Assignment"),
            projectFolder + QStringLiteral("/savedColorAssignments"));
    if (fileName.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Error"),
            QStringLiteral("File could not be loaded!"), QMessageBox::Ok);
        return;
    }
    readColorAssignment(
        fileName, colorPairs, [this, &fileName] { ui->listWidget_3->addItem(fileName); });
    updateAllColors();
    if (questionDialog)
        questionDialog->writeToLog(
            QStringLiteral("loadColorAssignment<") + fileName + QLatin1Char('>'), QString());
}

void MainWindow::customColorDialog()
{
    colorDialog->setOption(QColorDialog::DontUseNativeDialog);
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, QColor::fromRgba(0xFFFFFFFF));
    colorDialog->show();
}

void MainWindow::closeCustomColorDialog()
{
    for (int i = 0; i < QColorDialog::customCount(); ++i) {
        const QColor custom = QColorDialog::customColor(i);
        if (custom.rgba() == 0xFFFFFFFF)
            continue;
        auto* color = new PaletteColor(QColor::fromRgb(custom.rgb()));
        color->setCustom(true);
        colorPairs->appendToPalette(color);
    }
    featureTree->fillPalette();
}

void MainWindow::showColorArray()
{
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

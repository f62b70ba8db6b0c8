// Giving palette colours to features of the feature tree and taking them back.
#include "model/featuretreewidget.h"

#include "mainwindow/mainwindow.h"
#include "model/featurecolorpairlist.h"
#include "model/mylistwidgetitem.h"
#include "model/mytreewidgetitem.h"
#include "model/palettecolor.h"
#include "study/questiondialog.h"

#include <QDropEvent>
#include <QIcon>
#include <QListWidget>

#include <cstdlib>

namespace {

void writeToLog(MainWindow* mainWindow, const QString& action)
{
    if (mainWindow && mainWindow->questionDialog)
        mainWindow->questionDialog->writeToLog(action, QString());
}

// The palette colour of the first selected palette row, or none.
PaletteColor* selectedPaletteColor(QListWidget* palette)
{
    if (!palette)
        return nullptr;
    const QList<QListWidgetItem*> selected = palette->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    auto* item = dynamic_cast<MyListWidgetItem*>(selected.first());
    return item ? item->color() : nullptr;
}

// The colour a feature held before `assignColor` replaced it: when the row
// showed no background (colours switched off for the page) nobody gave it
// back, and with no pair left holding it, it would be missing from the
// palette for good.
void freeIfUnheld(FeatureColorPairList* store, PaletteColor* previous, PaletteColor* now)
{
    if (!previous || previous == now || previous->isFree())
        return;
    if (previous == store->defaultGreyLight || previous == store->defaultGreyDark
        || previous == store->white)
        return;
    if (!store->hasColor(previous))
        previous->setFree(true);
}

// Every row below `root` that shows `color` loses it, and its feature turns grey.
void clearRowsWithColor(FeatureTreeWidget* tree, const QColor& color)
{
    QList<QTreeWidgetItem*> found;
    const QList<QTreeWidgetItem*> rows = tree->itemsWithColor(color, tree->root, &found);
    for (QTreeWidgetItem* row : rows) {
        if (auto* item = dynamic_cast<MyTreeWidgetItem*>(row))
            item->removeColor();
        tree->colorPairs->resetColor(tree->featureByName(row->text(0)));
    }
}

// Gives colour `color` to leaf `row` of `feature`: the core of a drop.
void giveColor(
    FeatureTreeWidget* tree, MyTreeWidgetItem* row, Feature* feature, PaletteColor* color)
{
    if (!tree->colorPairs || !feature)
        return;
    if (FeatureTreeWidget::backgroundColor(row).isValid() && tree->mainWindow)
        tree->mainWindow->removeItemColorAssignment(row);
    PaletteColor* previous = tree->colorPairs->colorOfFeature(feature);
    tree->colorPairs->assignColor(feature, color);
    freeIfUnheld(tree->colorPairs, previous, color);
    if (tree->mainWindow)
        tree->mainWindow->updateFeatureColor(feature);
    tree->fillPalette();
    clearRowsWithColor(tree, color->color());
    row->setColor(color);
}

} // namespace

void FeatureTreeWidget::dropEvent(QDropEvent* event)
{
    // The drag carries a picture and a point that nothing uses; they are
    // not decoded.
    QTreeWidgetItem* row = itemAt(event->position().toPoint());
    if (!row)
        return;
    event->ignore();
    if (row->childCount() > 0)
        return;
    writeToLog(mainWindow, QStringLiteral("assignColor<1>"));
    Feature* feature = featureByName(row->text(0));
    PaletteColor* color = selectedPaletteColor(palette);
    auto* item = dynamic_cast<MyTreeWidgetItem*>(row);
    if (!color || !item)
        return;
    giveColor(this, item, feature, color);
}

void FeatureTreeWidget::assignSelectedColorToFeature(const QString& name)
{
    auto* item = dynamic_cast<MyTreeWidgetItem*>(findItemByName(name));
    if (!item)
        return;
    writeToLog(mainWindow, QStringLiteral("assignColor<1>"));
    Feature* feature = featureByName(name);
    PaletteColor* color = selectedPaletteColor(palette);
    if (!color)
        return;
    giveColor(this, item, feature, color);
}

void FeatureTreeWidget::assignAutomatically()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    writeToLog(mainWindow, QStringLiteral("assignColor<%1>").arg(selected.size()));
    if (!colorPairs || !palette)
        return;
    giveBackColors(selected);
    assignChosenColors(selected, spreadOverPalette(selected.size()));
}

// The colours of the rows go back to the end of the palette list.
void FeatureTreeWidget::giveBackColors(const QList<QTreeWidgetItem*>& rows)
{
    for (QTreeWidgetItem* row : rows) {
        auto* item = dynamic_cast<MyTreeWidgetItem*>(row);
        if (!item || !backgroundColor(row).isValid())
            continue;
        auto* entry = new MyListWidgetItem(QString());
        entry->setColor(item->color());
        entry->setIcon(QIcon(paletteRowIcon));
        palette->addItem(entry);
        colorPairs->resetColor(featureByName(row->text(0)));
        item->removeColor();
    }
}

// One colour per row, spread evenly over the palette list (the single-letter
// names are the rule's own: n rows, p palette rows, k colours to pick).
QList<PaletteColor*> FeatureTreeWidget::spreadOverPalette(int n)
{
    const int p = palette->count();
    const int k = qMin(n, p);
    int stride = k > 1 ? (p - 1) / (k - 1) : 0;
    if (stride < n / 15)
        stride = n / 15;

    const auto colorOfRow = [this](int row) -> PaletteColor* {
        auto* entry = dynamic_cast<MyListWidgetItem*>(palette->item(row));
        return entry ? entry->color() : nullptr;
    };
    QList<PaletteColor*> chosen;
    if (k <= 1) {
        if (p == 0)
            return chosen;
        // The generator is never seeded, as the study's runs always were.
        const int drawn = std::rand();
        if (k == 0)
            return chosen;
        chosen << colorOfRow(drawn % p);
    } else {
        int pos = 0;
        for (int i = 0; i < k; ++i) {
            // One pass over the list at most: if it holds a colour object
            // twice, fewer colours than rows may be left, and the remaining
            // rows get none.
            int e = pos;
            while (e < pos + p && chosen.contains(colorOfRow(e % p)))
                ++e;
            if (e == pos + p)
                break;
            chosen << colorOfRow(e % p);
            pos += stride;
        }
    }
    return chosen;
}

void FeatureTreeWidget::assignChosenColors(
    const QList<QTreeWidgetItem*>& rows, const QList<PaletteColor*>& chosen)
{
    for (int i = 0; i < chosen.size(); ++i) {
        auto* item = dynamic_cast<MyTreeWidgetItem*>(rows.at(i));
        Feature* feature = featureByName(rows.at(i)->text(0));
        PaletteColor* color = chosen.at(i);
        if (!item || !feature || !color)
            continue;
        PaletteColor* previous = colorPairs->colorOfFeature(feature);
        colorPairs->assignColor(feature, color);
        freeIfUnheld(colorPairs, previous, color);
        if (mainWindow)
            mainWindow->updateFeatureColor(feature);
        clearRowsWithColor(this, color->color());
        item->setColor(color);
        fillPalette();
    }
}

void FeatureTreeWidget::removeColorAssignmentFromSelection()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    writeToLog(mainWindow, QStringLiteral("deleteColor<%1>").arg(selected.size()));
    for (QTreeWidgetItem* row : selected) {
        auto* item = dynamic_cast<MyTreeWidgetItem*>(row);
        if (!item || !item->color() || !item->color()->color().isValid())
            continue;
        Feature* feature = featureByName(row->text(0));
        if (colorPairs)
            colorPairs->resetColor(feature);
        item->removeColor();
        if (mainWindow && feature)
            mainWindow->updateFeatureColor(feature);
    }
    fillPalette();
}

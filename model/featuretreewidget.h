#pragma once

#include "model/buildvariant.h"

#include "model/feature.h"

#include <QList>
#include <QTreeWidget>

class FeatureColorPairList;
class MainWindow;
class PaletteColor;
class QFile;
class QListWidget;

// The feature-model tree: read from "model.m"; its leaves are the features.
class FeatureTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    FeatureTreeWidget(QWidget* parent, QFile* modelFile, QListWidget* palette,
        FeatureColorPairList* colorPairs, MainWindow* mainWindow);
    ~FeatureTreeWidget() override;

    void buildFeatureVector();
    FeatureVector* features() { return &featureVector; }
    void setColorPairList(FeatureColorPairList* pairs) { colorPairs = pairs; }
    void deselectAll();
#ifndef COLORLESS_BUILD
    void setQuestionFlags(QList<bool>* flags);
#endif
    Feature* featureByName(const QString& name);
    QTreeWidgetItem* findItemByName(const QString& name);
    QList<QTreeWidgetItem*> itemsWithColor(
        const QColor& color, QTreeWidgetItem* start, QList<QTreeWidgetItem*>* items);
    void fillPalette();
    void assignSelectedColorToFeature(const QString& name);

    // A row's background colour: a stored colour, the colour of a solid
    // brush, or an invalid colour for anything else.
    static QColor backgroundColor(const QTreeWidgetItem* item);

public slots:
    void updateCheckboxes(QTreeWidgetItem* item);
    void assignAutomatically();
    void removeColorAssignmentFromSelection();

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    QTreeWidgetItem* root = nullptr;
    QListWidget* palette = nullptr; // not owned
    FeatureColorPairList* colorPairs = nullptr; // not owned
    MainWindow* mainWindow = nullptr; // not owned
    FeatureVector featureVector;
#ifndef COLORLESS_BUILD
    QList<bool>* colorFlags = nullptr; // the questionnaire's, not owned
#endif

private:
    void readModel(const QString& raw);
    // The steps of assignAutomatically.
    void giveBackColors(const QList<QTreeWidgetItem*>& rows);
    QList<PaletteColor*> spreadOverPalette(int rowCount);
    void assignChosenColors(
        const QList<QTreeWidgetItem*>& rows, const QList<PaletteColor*>& chosen);
};

#pragma once

#include "model/featurecolorpairlist.h"

#include <QList>
#include <QVector>
#include <QWidget>

class LoadButton;
class PaletteColor;
class QIcon;

// Saves the current colour assignment in its constructor: writes the next
// free file of the project's "savedColorAssignments" folder and adds a load
// button for it to the button row. Lives only for the duration of one save.
class SaveColorAssignment : public QWidget {
    Q_OBJECT

public:
    SaveColorAssignment(QWidget* parent, QObject* receiver, const QIcon& icon, QWidget* buttonRow,
        QList<PaletteColor*>* colorArray, QVector<FeatureColorPair>* pairs,
        FeatureColorPairList* colorPairs, QString* projectFolder);
    ~SaveColorAssignment() override;

    QString fileName() const { return savedFile; }

    // The document text of a save, as the file receives it.
    static QString documentText(
        const QList<PaletteColor*>& colorArray, const QVector<FeatureColorPair>& pairs);

private:
    QList<PaletteColor*>* colorArray = nullptr; // the store's, not owned
    QVector<FeatureColorPair>* pairs = nullptr; // the store's, not owned
    QWidget* buttonRow = nullptr; // not owned
    LoadButton* loadButton = nullptr; // owned by the button row once added
    FeatureColorPairList* colorPairs = nullptr; // not owned
    QString savedFile;
};

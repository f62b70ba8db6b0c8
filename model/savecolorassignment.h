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
// button for it to the button row. A save that cannot be written whole
// leaves no file and no button, and says why. Lives only for one save.
class SaveColorAssignment : public QWidget {
    Q_OBJECT

public:
    SaveColorAssignment(QWidget* parent, QObject* receiver, const QIcon& icon, QWidget* buttonRow,
        QList<PaletteColor*>* colorArray, QVector<FeatureColorPair>* pairs,
        FeatureColorPairList* colorPairs, QString* projectFolder);
    ~SaveColorAssignment() override;

    // The file written, or the last name tried when the save failed.
    QString fileName() const { return savedFile; }

    // The document text of a save, as the file receives it.
    static QString documentText(
        const QList<PaletteColor*>& colorArray, const QVector<FeatureColorPair>& pairs);

private:
    // Creates the next free file of the folder's saves and writes `bytes`
    // into it; on failure no file of ours stays behind and `reason` says why.
    bool writeNewFile(
        const QString& folder, const QString& baseName, const QByteArray& bytes, QString* reason);
    static void reportFailure(QWidget* parent, const QString& reason);

    QList<PaletteColor*>* colorArray = nullptr; // the store's, not owned
    QVector<FeatureColorPair>* pairs = nullptr; // the store's, not owned
    QWidget* buttonRow = nullptr; // not owned
    LoadButton* loadButton = nullptr; // owned by the button row once added
    FeatureColorPairList* colorPairs = nullptr; // not owned
    QString savedFile;
};

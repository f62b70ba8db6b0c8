#pragma once

#include <QString>
#include <QToolButton>

#include <functional>

class FeatureColorPairList;

// A button of the colour-assignment dock that reads one saved assignment
// back into the colour store, once: it deletes itself after loading, and
// stays when the file cannot be loaded.
class LoadButton : public QToolButton {
    Q_OBJECT

public:
    LoadButton(QWidget* parent, FeatureColorPairList* colorPairs);
    ~LoadButton() override;

    void setFileName(const QString& fileName);
    QString fileName() const { return assignmentFile; }

public slots:
    void testHide();
    void load();

private:
    FeatureColorPairList* colorPairs = nullptr; // not owned
    QString assignmentFile;
};

// Reads the saved colour assignment `fileName` into `colorPairs`: the palette
// is rebuilt from the file and feature i takes the colour of entry i. A file
// that cannot be read, does not parse or is not a saved assignment changes
// nothing and gives false; each failure prints one line to standard error,
// and `parseFailed` runs right after a parse-error line.
bool readColorAssignment(const QString& fileName, FeatureColorPairList* colorPairs,
    const std::function<void()>& parseFailed = {});

// The box that tells the user a saved assignment was not loaded.
void showNotLoaded(QWidget* parent);

#pragma once

#include <QString>
#include <QVector>

class PaletteColor;

// One feature of the product line: a leaf of the feature model.
class Feature {
public:
    explicit Feature(const QString& name = QString());

    QString name() const { return featureName; }
    // Looked up by address in the active colour store: call it on the
    // element of the feature vector, not on a copy.
    PaletteColor* color() const;

    int index = 0;
    QString featureName;
};

// The feature vector: filled once at start-up, never changed afterwards, so
// pointers into it stay valid for the program's lifetime.
using FeatureVector = QVector<Feature>;

// The first feature whose name equals `name` exactly, or null.
Feature* findFeatureByName(FeatureVector* features, const QString& name);

#pragma once

#include "model/feature.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

class PaletteColor;

struct FeatureColorPair {
    Feature* feature = nullptr; // into the feature vector
    PaletteColor* color = nullptr; // owned by the store
};

// The colour store: the palette, one feature-to-colour pair per feature and
// the fixed colours. A feature paired with one of the two greys has no
// colour assigned.
class FeatureColorPairList {
public:
    // Placeholder until the main window hands out the real store.
    FeatureColorPairList();
    // The real store: becomes `activeColorPairList`.
    FeatureColorPairList(FeatureVector* features, int count);
    ~FeatureColorPairList();

    FeatureColorPairList(const FeatureColorPairList&) = delete;
    FeatureColorPairList& operator=(const FeatureColorPairList&) = delete;

    void generatePalette(int n);
    void initPairs();
    bool hasColor(const PaletteColor* color) const;
    Feature* featureOfColor(const PaletteColor* color) const;
    PaletteColor* colorOfFeature(const Feature* feature) const;
    int indexOfFeature(const Feature* feature) const;
    bool resetColor(const Feature* feature);
    bool assignColor(Feature* feature, PaletteColor* color);

    // Drops every entry from the palette; the store keeps owning them, since
    // pairs and rows may still point to them.
    void clearPalette();
    // Appends a colour to the palette; the store owns it from now on.
    void appendToPalette(PaletteColor* color);

    // The palette in palette order. Every entry is owned by the store: use
    // clearPalette() and appendToPalette() to change it.
    QList<PaletteColor*> colorArray;
    FeatureVector* features = nullptr; // not owned
    // Changed only by the store's own operations, which only append pairs
    // or change their colours: the look-ups below rely on it.
    QVector<FeatureColorPair> pairs;
    PaletteColor* defaultGreyLight = nullptr;
    PaletteColor* defaultGreyDark = nullptr;
    PaletteColor* white = nullptr;
    int maxColors = 100;
    int resetCounter = 0;

private:
    PaletteColor* nextGrey() const;
    // The pair of feature i of the vector is pair i, as initPairs made it;
    // -1 for a feature that is not an element of the vector.
    int pairAtFeaturePosition(const Feature* feature) const;
    // The first pair of every name, taken up as pairs are appended.
    mutable QHash<QString, int> firstPairWithName;
    mutable qsizetype pairsNamed = 0;

    // Colours that left the palette but may still be pointed to.
    QList<PaletteColor*> retiredColors;
};

extern FeatureColorPairList* activeColorPairList;

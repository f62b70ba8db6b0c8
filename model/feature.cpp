/*
 * A feature's colour is asked of whichever colour store is active at the time, and a feature is
 * found by a linear scan over the vector's names.
 */
#include "model/feature.h"

#include "model/featurecolorpairlist.h"

Feature::Feature(const QString& name)
    : featureName(name)
{
}

PaletteColor* Feature::color() const
{
    if (!activeColorPairList)
        return nullptr;
    return activeColorPairList->colorOfFeature(this);
}

Feature* findFeatureByName(FeatureVector* features, const QString& name)
{
    if (!features)
        return nullptr;
    for (Feature& feature : *features) {
        if (feature.name() == name)
            return &feature;
    }
    return nullptr;
}

/*
 * Pairs each feature with a palette colour or one of two greys. The filling constructor makes this
 * the active store, builds a hue palette and gives every feature a grey, light and dark in turn.
 * Lookups go two ways: colorOfFeature by the feature's place in the vector, indexOfFeature by its
 * name through a cache that grows with the pairs. assignColor first takes a colour away from its
 * holder, and palette colours that are replaced are kept in retiredColors so that the destructor
 * deletes each colour once.
 */
#include "model/featurecolorpairlist.h"

#include "model/buildvariant.h"
#include "model/console.h"
#include "model/palettecolor.h"

#include <QSet>

#include <functional>

// Set by the filling constructor and cleared only by the destructor of that same store;
// Feature::color reads it.
FeatureColorPairList* activeColorPairList = nullptr;

namespace {

#ifdef COLORLESS_BUILD
// In the colourless program both greys are white, so a feature without a colour shows no shade.
const QColor greyLightColor(255, 255, 255);
const QColor greyDarkColor(255, 255, 255);
#else
const QColor greyLightColor = noColorGreyLight;
const QColor greyDarkColor = noColorGreyDark;
#endif
const QColor whiteColor(255, 255, 255);

constexpr int hsvSaturation = 170;
constexpr int hsvValue = 255;

void say(const char* utf8)
{
    printStdoutLine(QByteArray(utf8));
}

} // namespace

// This store does not become the active one.
FeatureColorPairList::FeatureColorPairList() = default;

FeatureColorPairList::FeatureColorPairList(FeatureVector* featureVector, int count)
{
    // The greys must exist before initPairs, which hands them out through nextGrey.
    activeColorPairList = this;
    defaultGreyLight = new PaletteColor(greyLightColor);
    defaultGreyDark = new PaletteColor(greyDarkColor);
    white = new PaletteColor(whiteColor);
    maxColors = 100;
    resetCounter = 0;
    features = featureVector;
    generatePalette(count);
    initPairs();
}

FeatureColorPairList::~FeatureColorPairList()
{
    // A colour may be in the palette and among the retired ones, or be one of the fixed three; the
    // set deletes each once, and the fixed three are deleted apart.
    QSet<PaletteColor*> owned;
    for (PaletteColor* color : std::as_const(colorArray))
        owned.insert(color);
    for (PaletteColor* color : std::as_const(retiredColors))
        owned.insert(color);
    owned.remove(defaultGreyLight);
    owned.remove(defaultGreyDark);
    owned.remove(white);
    qDeleteAll(owned);
    delete defaultGreyLight;
    delete defaultGreyDark;
    delete white;
    if (activeColorPairList == this)
        activeColorPairList = nullptr;
}

void FeatureColorPairList::clearPalette()
{
    // Replaced colours are kept, not deleted, since pairs may still hold them.
    retiredColors.append(colorArray);
    colorArray.clear();
}

void FeatureColorPairList::appendToPalette(PaletteColor* color)
{
    if (color)
        colorArray.append(color);
}

void FeatureColorPairList::generatePalette(int n)
{
    clearPalette();
    // At most maxColors hues; below 1 the palette stays empty. For n = 3 the step is 120 and the
    // hues are 0, 120 and 240; for n = 200 it is 3.6 over 100 colours.
    const int k = qMin(n, maxColors);
    if (k < 1)
        return;
    const double step = 360.0 / k;
    // A running sum, not i * step: it falls just short of whole numbers, and
    // saved palettes depend on the hues it gives.
    double hue = 0.0;
    for (int i = 0; i < k; ++i) {
        colorArray.append(
            new PaletteColor(QColor::fromHsv(int(hue), hsvSaturation, hsvValue, 255)));
        hue = hue + step;
    }
}

PaletteColor* FeatureColorPairList::nextGrey() const
{
    // An odd counter gives dark grey, an even one light, so successive resets alternate.
    return (resetCounter % 2 != 0) ? defaultGreyDark : defaultGreyLight;
}

void FeatureColorPairList::initPairs()
{
    if (!features)
        return;
    for (int i = 0; i < features->size(); ++i) {
        Feature* feature = &(*features)[i];
        // With pairs filled in vector order, pair i holds feature i, which pairAtFeaturePosition
        // relies on.
        feature->index = i;
        pairs.append(FeatureColorPair { feature, nextGrey() });
        ++resetCounter;
    }
}

bool FeatureColorPairList::hasColor(const PaletteColor* color) const
{
    for (const FeatureColorPair& pair : pairs) {
        if (pair.color == color)
            return true;
    }
    return false;
}

Feature* FeatureColorPairList::featureOfColor(const PaletteColor* color) const
{
    // A free colour counts as unheld even if a pair still points at it; a miss prints a message
    // and returns null.
    if (color && !color->isFree()) {
        for (const FeatureColorPair& pair : pairs) {
            if (pair.color == color)
                return pair.feature;
        }
    }
    say("Farbe existiert nicht in der Feature-Color-Pair-liste.");
    return nullptr;
}

int FeatureColorPairList::pairAtFeaturePosition(const Feature* feature) const
{
    if (!features || !feature)
        return -1;
    const Feature* first = features->constData();
    const Feature* end = first + features->size();
    // std::less orders any two pointers, so a feature from outside the vector is compared safely.
    const std::less<const Feature*> before;
    if (before(feature, first) || !before(feature, end))
        return -1;
    const auto i = int(feature - first);
    // The slot counts only while the pair there still holds this very feature; otherwise the
    // caller scans.
    return i < pairs.size() && pairs.at(i).feature == feature ? i : -1;
}

PaletteColor* FeatureColorPairList::colorOfFeature(const Feature* feature) const
{
    // Asked for every feature on every refresh: the pair is found by the
    // feature's place in the vector, and scanned for only when it is not there.
    const int at = pairAtFeaturePosition(feature);
    if (at >= 0)
        return pairs.at(at).color;
    for (const FeatureColorPair& pair : pairs) {
        if (pair.feature == feature)
            return pair.color;
    }
    // Not found: a message, and white is returned.
    printStdoutLine("FCPListSize:  " + QByteArray::number(pairs.size()));
    const QByteArray name = feature ? feature->name().toLatin1() : QByteArray();
    printStdoutLine("Feature " + name + "existiert nicht in der Feature-Color-Pair-liste.");
    return white;
}

int FeatureColorPairList::indexOfFeature(const Feature* feature) const
{
    if (!feature)
        return -1;
    // The cache covers pairs below pairsNamed; if pairs became shorter it starts over, else only
    // new pairs are scanned. The first pair with a name wins, so duplicate names resolve to the
    // earliest pair.
    if (pairsNamed > pairs.size()) {
        firstPairWithName.clear();
        pairsNamed = 0;
    }
    for (; pairsNamed < pairs.size(); ++pairsNamed) {
        if (const Feature* named = pairs.at(pairsNamed).feature) {
            if (!firstPairWithName.contains(named->name()))
                firstPairWithName.insert(named->name(), int(pairsNamed));
        }
    }
    return firstPairWithName.value(feature->name(), -1);
}

bool FeatureColorPairList::resetColor(const Feature* feature)
{
    const int i = indexOfFeature(feature);
    if (i == -1) {
        say("Farbe kann für Feature nicht gelöscht werden, da Feature nicht in der Pair-Liste "
            "vorkommt.");
        return false;
    }
    // The pair found by name gets the next grey of the alternation.
    pairs[i].color = nextGrey();
    ++resetCounter;
    return true;
}

bool FeatureColorPairList::assignColor(Feature* feature, PaletteColor* color)
{
    if (!color)
        return false;
    const bool taken = !color->isFree();
    if (taken) {
        say("zurück setzen.");
        resetColor(featureOfColor(color));
        // The holder gave the colour up; a colour nobody holds must be free
        // again, or it would be missing from the palette for good.
        if (!hasColor(color))
            color->setFree(true);
    }
    // A colour that was taken returns false even after its holder was reset; only a later call
    // with it free assigns it.
    if (!colorArray.contains(color)) {
        say("Color existiert nicht im ColorArray.");
        return false;
    }
    if (taken) {
        say("Color ist bereits vergeben.");
        return false;
    }
    // Found by name; a feature without a pair gets a new one at the end.
    const int i = indexOfFeature(feature);
    if (i >= 0)
        pairs[i].color = color;
    else
        pairs.append(FeatureColorPair { feature, color });
    color->setFree(false);
    return true;
}

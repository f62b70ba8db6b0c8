/*
 * Checks the colour store that pairs each feature of a vector with a palette entry or with one of
 * two alternating default greys. Each test builds features, constructs a store over them and works
 * through its calls: palette generation, assignment, reset and lookup. Some tests also compare the
 * diagnostic text the store prints on standard output. A store registers itself in
 * activeColorPairList while it lives, and a feature's color() reads its colour through that store,
 * so the store must outlive any feature lookup.
 */
#include "model/featurecolorpairlist.h"
#include "model/palettecolor.h"
#include "tests/capture.h"
#include "tests/testutils.h"

#include <QTest>

namespace {

// Wraps each name in a Feature, keeping the given order, so the vector index matches the list
// position.
FeatureVector makeFeatures(const QStringList& names)
{
    FeatureVector features;
    for (const QString& name : names)
        features.append(Feature(name));
    return features;
}

// Gives n distinct names "F0" to "F(n-1)", so that name-based lookups in the store map one to one
// onto features.
QStringList numbered(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("F%1").arg(i);
    return names;
}

// The colours the store must give its light and dark default greys.
const QColor light = testutils::unassignedLight;
const QColor dark = testutils::unassignedDark;

} // namespace

class TestColorStore : public QObject {
    Q_OBJECT

private slots:
    void constructionSetsActiveStore();
    void paletteSize_data();
    void paletteSize();
    void paletteHuesAreRunningSum_data();
    void paletteHuesAreRunningSum();
    void regeneratedPaletteKeepsOldColorsAlive();
    void pairsAlternateGreys();
    void resetAlternatesByCounter();
    void assignFreeColor();
    void assignColorNotInPalette();
    void assignHeldColorIsRefusedButNotLost();
    void assignTakenColorWithoutHolder();
    void sameNameFeatures();
    void featureOutsideTheVectorGetsAPairOfItsOwn();
    void colorOfUnknownFeature();
    void featureColorOnCopy();
    void resetUnknownFeature();
};

void TestColorStore::constructionSetsActiveStore()
{
    FeatureVector features = makeFeatures({ "A" });
    FeatureColorPairList placeholder;
    // A default-constructed store neither registers itself as active nor builds any palette or
    // greys.
    QVERIFY(activeColorPairList == nullptr);
    QVERIFY(placeholder.colorArray.isEmpty());
    QVERIFY(placeholder.defaultGreyLight == nullptr);
    {
        FeatureColorPairList store(&features, features.size());
        // Constructing over a vector makes this store the active one, and leaving the block
        // unregisters it (checked below).
        QCOMPARE(activeColorPairList, &store);
        QCOMPARE(store.maxColors, 100);
        QCOMPARE(store.white->color(), QColor(255, 255, 255));
        QCOMPARE(store.defaultGreyLight->color(), light);
        QCOMPARE(store.defaultGreyDark->color(), dark);
        QCOMPARE(features[0].color()->color(), light);
    }
    QVERIFY(activeColorPairList == nullptr);
}

void TestColorStore::paletteSize_data()
{
    QTest::addColumn<int>("features");
    QTest::addColumn<int>("colors");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("seven") << 7 << 7;
    QTest::newRow("hundred") << 100 << 100;
    // The palette stops at maxColors (100), while every feature still gets a pair (checked against
    // pairs.size()).
    QTest::newRow("capped at hundred") << 150 << 100;
}

void TestColorStore::paletteSize()
{
    QFETCH(int, features);
    QFETCH(int, colors);
    FeatureVector vector = makeFeatures(numbered(features));
    FeatureColorPairList store(&vector, vector.size());
    QCOMPARE(store.colorArray.size(), colors);
    QCOMPARE(store.pairs.size(), features);
    for (const PaletteColor* color : store.colorArray) {
        QVERIFY(color->isFree());
        QVERIFY(!color->isCustom());
        // Each palette colour is HSV with fixed saturation 170, full value and full alpha; only
        // the hue varies.
        QCOMPARE(color->color().spec(), QColor::Hsv);
        QCOMPARE(color->color().hsvSaturation(), 170);
        QCOMPARE(color->color().value(), 255);
        QCOMPARE(color->color().alpha(), 255);
    }
}

void TestColorStore::paletteHuesAreRunningSum_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("hue");
    // The hue step is 360 over the palette size, summed per entry and truncated, so 7 entries give
    // 154 for entry 3 (3 × 51.4).
    QTest::newRow("7: entry 3") << 7 << 3 << 154;
    QTest::newRow("7: entry 6") << 7 << 6 << 308;
    // With 21 entries the running sum drifts below the exact 120 to 119, and with 100 entries
    // entry 50 gives 179 rather than 180.
    QTest::newRow("21: entry 7 falls short") << 21 << 7 << 119;
    QTest::newRow("100: entry 50 falls short") << 100 << 50 << 179;
    // 150 features still make a 100-entry palette, so entries sit 3.6 degrees apart and entry 10
    // is at 36.
    QTest::newRow("150: 3.6 degrees apart") << 150 << 10 << 36;
}

void TestColorStore::paletteHuesAreRunningSum()
{
    QFETCH(int, count);
    QFETCH(int, entry);
    QFETCH(int, hue);
    FeatureVector vector = makeFeatures(numbered(count));
    FeatureColorPairList store(&vector, vector.size());
    QCOMPARE(store.colorArray.at(0)->color().hsvHue(), 0);
    QCOMPARE(store.colorArray.at(entry)->color().hsvHue(), hue);
}

void TestColorStore::regeneratedPaletteKeepsOldColorsAlive()
{
    FeatureVector vector = makeFeatures(numbered(3));
    FeatureColorPairList store(&vector, vector.size());
    PaletteColor* old = store.colorArray.at(1);
    // Entry 1 of a 3-entry palette (hue 120) is held by feature 0 before the palette is replaced.
    QVERIFY(store.assignColor(&vector[0], old));
    store.generatePalette(5);
    QCOMPARE(store.colorArray.size(), 5);
    // Regenerating replaces every entry, yet a colour still held by a pair must stay valid.
    QVERIFY(!store.colorArray.contains(old));
    // Still held by a pair: must stay readable (the sanitizer build checks it).
    QCOMPARE(vector[0].color(), old);
    QCOMPARE(old->color().hsvHue(), 120);
    store.generatePalette(0);
    QVERIFY(store.colorArray.isEmpty());
}

void TestColorStore::pairsAlternateGreys()
{
    FeatureVector vector = makeFeatures({ "A", "B", "C" });
    FeatureColorPairList store(&vector, 3);
    QCOMPARE(store.pairs.at(0).color, store.defaultGreyLight);
    QCOMPARE(store.pairs.at(1).color, store.defaultGreyDark);
    QCOMPARE(store.pairs.at(2).color, store.defaultGreyLight);
    // The counter advances once per pair built, and an even count gives light, an odd count dark:
    // pairs 0, 1, 2 get light, dark, light.
    QCOMPARE(store.resetCounter, 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(vector[i].index, i);
        QCOMPARE(store.pairs.at(i).feature, &vector[i]);
    }
}

void TestColorStore::resetAlternatesByCounter()
{
    FeatureVector vector = makeFeatures({ "A", "B", "C" });
    FeatureColorPairList store(&vector, 3);
    StreamCapture out(1);
    // With the counter at 3, the reset gives dark, the next (4) light, and resetting feature 2 (5)
    // dark again. Successful resets print nothing.
    QVERIFY(store.resetColor(&vector[0]));
    QCOMPARE(store.pairs.at(0).color, store.defaultGreyDark);
    QVERIFY(store.resetColor(&vector[0]));
    QCOMPARE(store.pairs.at(0).color, store.defaultGreyLight);
    QVERIFY(store.resetColor(&vector[2]));
    QCOMPARE(store.pairs.at(2).color, store.defaultGreyDark);
    QCOMPARE(out.finish(), QByteArray());
}

void TestColorStore::assignFreeColor()
{
    FeatureVector vector = makeFeatures({ "A", "B" });
    FeatureColorPairList store(&vector, 2);
    PaletteColor* color = store.colorArray.at(1);
    StreamCapture out(1);
    QVERIFY(store.assignColor(&vector[1], color));
    QCOMPARE(out.finish(), QByteArray());
    QVERIFY(!color->isFree());
    QCOMPARE(vector[1].color(), color);
    QCOMPARE(store.featureOfColor(color), &vector[1]);
    QVERIFY(store.hasColor(color));
    QCOMPARE(store.pairs.size(), 2);
}

void TestColorStore::assignColorNotInPalette()
{
    FeatureVector vector = makeFeatures({ "A" });
    FeatureColorPairList store(&vector, 1);
    StreamCapture out(1);
    // A colour outside colorArray is refused with a message, and the feature keeps its grey.
    QVERIFY(!store.assignColor(&vector[0], store.defaultGreyDark));
    QCOMPARE(out.finish(), QByteArray("Color existiert nicht im ColorArray.\n"));
    QCOMPARE(vector[0].color(), store.defaultGreyLight);
}

void TestColorStore::assignHeldColorIsRefusedButNotLost()
{
    FeatureVector vector = makeFeatures({ "A", "B" });
    FeatureColorPairList store(&vector, 2);
    PaletteColor* red = store.colorArray.at(0);
    PaletteColor* other = store.colorArray.at(1);
    QVERIFY(store.assignColor(&vector[0], red));
    QVERIFY(store.assignColor(&vector[1], other));

    StreamCapture out(1);
    // Asking for a colour another feature holds first resets that holder, then refuses. Either
    // grey is accepted for A, depending on the counter.
    QVERIFY(!store.assignColor(&vector[1], red));
    QCOMPARE(out.finish(), QByteArray("zurück setzen.\nColor ist bereits vergeben.\n"));
    // A went back to grey, B keeps its colour.
    QVERIFY(
        vector[0].color() == store.defaultGreyLight || vector[0].color() == store.defaultGreyDark);
    QCOMPARE(vector[1].color(), other);
    // Held by nobody now: the colour is free again instead of lost for good.
    QVERIFY(!store.hasColor(red));
    QVERIFY(red->isFree());
    QVERIFY(store.assignColor(&vector[0], red));
}

void TestColorStore::assignTakenColorWithoutHolder()
{
    FeatureVector vector = makeFeatures({ "A" });
    FeatureColorPairList store(&vector, 1);
    PaletteColor* color = store.colorArray.at(0);
    // Marked taken with no pair holding it: the store cannot find a holder to release, prints each
    // failure and refuses, and the feature keeps its light grey.
    color->setFree(false);
    StreamCapture out(1);
    QVERIFY(!store.assignColor(&vector[0], color));
    QCOMPARE(out.finish(),
        QByteArray("zurück setzen.\n"
                   "Farbe existiert nicht in der Feature-Color-Pair-liste.\n"
                   "Farbe kann für Feature nicht gelöscht werden, da Feature nicht in der "
                   "Pair-Liste vorkommt.\n"
                   "Color ist bereits vergeben.\n"));
    QCOMPARE(vector[0].color(), store.defaultGreyLight);
}

void TestColorStore::sameNameFeatures()
{
    FeatureVector vector = makeFeatures({ "Twin", "Twin" });
    FeatureColorPairList store(&vector, 2);
    // Lookup by index matches names, so the second "Twin" resolves to pair 0.
    QCOMPARE(store.indexOfFeature(&vector[1]), 0);
    QVERIFY(store.assignColor(&vector[1], store.colorArray.at(0)));
    // The first pair took the colour, found by name...
    QCOMPARE(store.pairs.at(0).color, store.colorArray.at(0));
    // ...while lookups by identity still find each feature's own pair.
    QCOMPARE(vector[0].color(), store.colorArray.at(0));
    // color() on a feature finds its own pair by identity, so the second twin still reads its dark
    // grey.
    QCOMPARE(vector[1].color(), store.defaultGreyDark);
}

void TestColorStore::featureOutsideTheVectorGetsAPairOfItsOwn()
{
    FeatureVector vector = makeFeatures({ "A", "B" });
    FeatureColorPairList store(&vector, 2);
    Feature stranger("Z");
    // Looked up before it has a pair, as a refresh would; then given a colour.
    QCOMPARE(store.indexOfFeature(&stranger), -1);
    // Assigning to a feature with no pair appends a new pair for it instead of failing.
    QVERIFY(store.assignColor(&stranger, store.colorArray.at(1)));
    QCOMPARE(store.pairs.size(), 3);
    QCOMPARE(store.pairs.at(2).feature, &stranger);
    // Every look-up finds the appended pair from now on.
    QCOMPARE(store.indexOfFeature(&stranger), 2);
    QCOMPARE(store.colorOfFeature(&stranger), store.colorArray.at(1));
    // The counter stands at 2 here, so the reset gives the stranger the light grey.
    QVERIFY(store.resetColor(&stranger));
    QCOMPARE(store.colorOfFeature(&stranger), store.defaultGreyLight);
    QCOMPARE(vector[0].color(), store.defaultGreyLight);
    QCOMPARE(vector[1].color(), store.defaultGreyDark);
}

void TestColorStore::colorOfUnknownFeature()
{
    FeatureVector vector = makeFeatures({ "A", "B" });
    FeatureColorPairList store(&vector, 2);
    // The name has non-ASCII letters, and the expected output pins the bytes the message is
    // written with. The name runs straight into the message text with no separator.
    Feature stranger(QString::fromUtf8("Grö\xc3\x9f"
                                       "e"));
    StreamCapture out(1);
    // An unknown feature reads as white, after the store prints its pair count and a not-found
    // line.
    QCOMPARE(store.colorOfFeature(&stranger), store.white);
    QCOMPARE(out.finish(),
        QByteArray("FCPListSize:  2\nFeature Gr\xf6\xdf"
                   "eexistiert nicht in der Feature-Color-Pair-liste.\n"));
    QCOMPARE(store.indexOfFeature(&stranger), -1);
}

void TestColorStore::featureColorOnCopy()
{
    FeatureVector vector = makeFeatures({ "A" });
    FeatureColorPairList store(&vector, 1);
    // A copy is a different object, so the identity lookup behind color() misses and returns
    // white.
    const Feature copy = vector[0];
    QCOMPARE(copy.name(), QStringLiteral("A"));
    StreamCapture out(1);
    QCOMPARE(copy.color(), store.white);
    QCOMPARE(out.finish(),
        QByteArray("FCPListSize:  1\nFeature Aexistiert nicht in der Feature-Color-Pair-liste.\n"));
}

void TestColorStore::resetUnknownFeature()
{
    FeatureVector vector = makeFeatures({ "A" });
    FeatureColorPairList store(&vector, 1);
    Feature stranger("Z");
    StreamCapture out(1);
    // Failed resets, including one on nullptr, each print the same line and do not advance the
    // counter, which stays at the 1 set at construction.
    QVERIFY(!store.resetColor(&stranger));
    QVERIFY(!store.resetColor(nullptr));
    // A free colour has no holder, so the lookup returns nullptr and prints its own not-found
    // line.
    QCOMPARE(store.featureOfColor(store.colorArray.at(0)), nullptr);
    const QByteArray line = "Farbe kann für Feature nicht gelöscht werden, da Feature nicht in "
                            "der Pair-Liste vorkommt.\n";
    QCOMPARE(
        out.finish(), line + line + "Farbe existiert nicht in der Feature-Color-Pair-liste.\n");
    QCOMPARE(store.resetCounter, 1);
}

QTEST_MAIN(TestColorStore)
#include "tst_colorstore.moc"

/*
 * Tests saving and loading the colours assigned to features. Building a SaveColorAssignment writes
 * the document at once into a savedColorAssignments folder inside the given project folder. The
 * file is named after that folder's last path component plus the lowest free number, and a
 * LoadButton is added to the given row. readColorAssignment reads such a file back into a
 * FeatureColorPairList. The tests cover naming, links, failing writes, the exact text against a
 * fixture and against Qt's DOM writer, and bad, oversized or deeply nested input that must leave
 * the store as it was. They also cover a button that loads on press and then deletes itself.
 */
#include "model/featurecolorpairlist.h"
#include "model/loadbutton.h"
#include "model/palettecolor.h"
#include "model/savecolorassignment.h"
#include "model/systemerror.h"
#include "tests/capture.h"
#include "tests/domerror.h"
#include "tests/filefaults.h"
#include "tests/testutils.h"

#include <QDomDocument>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <optional>

#include <sys/stat.h>

using testutils::domErrorLine;
using testutils::FileSizeLimit;
using testutils::readFile;
using testutils::setMode;
using testutils::Unprivileged;
using testutils::writeFile;

namespace {

// A colour store over its own features; the vector is filled before the
// store takes addresses into it.
struct Project {
    // A negative paletteSize leaves the store without a generated palette, as fileNaming uses it.
    explicit Project(const QStringList& names, int paletteSize = -1)
    {
        for (const QString& name : names)
            features.append(Feature(name));
        store = std::make_unique<FeatureColorPairList>(&features, features.size());
        if (paletteSize >= 0)
            store->generatePalette(paletteSize);
    }
    PaletteColor* colorOf(int i) { return features[i].color(); }
    // Compares pointers: a feature counts as grey only when it holds one of the store's two
    // default grey objects, not merely a grey value.
    bool isGrey(int i)
    {
        return colorOf(i) == store->defaultGreyLight || colorOf(i) == store->defaultGreyDark;
    }

    FeatureVector features;
    std::unique_ptr<FeatureColorPairList> store;
};

// Text form for comparing colours; an invalid QColor, as from out-of-range components, prints as
// invalid instead of channel values.
QString rgbText(const QColor& color)
{
    if (!color.isValid())
        return QStringLiteral("invalid");
    return QStringLiteral("%1,%2,%3").arg(color.red()).arg(color.green()).arg(color.blue());
}

// Line printed on standard error when a document is not an assignment; it follows any parse-error
// line.
const QByteArray notAssignment = "Error: File is not a savedColorAssignment file\n";

// Wraps pair entries and palette entries in the saved layout, doctype line first; that line is 32
// bytes, which quadratic expansion strips with mid(32).
QByteArray assignment(const QByteArray& pairs, const QByteArray& palette)
{
    return "<!DOCTYPE savedColorAssignment>\n<savedColorAssignment>\n<FCPList>" + pairs
        + "</FCPList>\n<colorArray>" + palette + "</colorArray>\n</savedColorAssignment>\n";
}

// A color element with only the three components and no index, feature or isCustom attribute; each
// such element from entry(255,0,0) or entry(0,0,255) is 28 bytes long.
QByteArray entry(int r, int g, int b)
{
    return QStringLiteral("<color r=\"%1\" g=\"%2\" b=\"%3\"/>").arg(r).arg(g).arg(b).toUtf8();
}

// Receives a load button's second connection and notes what the store held
// at that moment.
class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(FeatureColorPairList* store)
        : store(store)
    {
    }
    int calls = 0;
    int paletteSizeSeen = -1;
    FeatureColorPairList* store;
public slots:
    // Connected as the load button's refresh target; the palette size it records shows whether
    // loading had already happened when it ran.
    void updateAllColors()
    {
        ++calls;
        paletteSizeSeen = store->colorArray.size();
    }
};

// What keeps a save from landing.
enum class SaveFault {
    // The write fails with File too large under a file size limit.
    DiskFull,
    ReadOnlyProject, // the saves folder does not exist yet and cannot be made
    // The saves folder exists and holds shop1.txt, but it is read-only.
    ReadOnlySaves,
    // A plain file stands where the saves folder would be.
    SavesIsAFile,
};

// Lists every entry, hidden and system ones included, so a leftover partial or temporary file
// would show.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Acknowledges the message boxes that are up, each the modal window at its
// turn, and returns their titles and texts.
QStringList acknowledgeBoxes()
{
    QStringList texts;
    // Each click closes the current box, and the next modal box, if any, is taken in turn.
    while (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts << box->windowTitle() + '|' + box->text() + '|' + box->informativeText();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        // A box still up after its OK click would be found again endlessly, so the loop stops
        // here.
        if (box->isVisible())
            break;
    }
    return texts;
}

} // namespace

// Registers SaveFault so it can serve as a QTest data column.
Q_DECLARE_METATYPE(SaveFault)

class TestSavedAssignments : public QObject {
    Q_OBJECT

private slots:
    void saveThenLoadRestoresColors();
    void fileNaming_data();
    void fileNaming();
    void savingNeverWritesThroughALink();
    void failedSaveLeavesNothing_data();
    void failedSaveLeavesNothing();
    void savedText();
    void layoutMatchesDomWriter();
    void emptyProject();
    void loadBadInput_data();
    void loadBadInput();
    void loadButtonLoadsOnceThenGoes();
};

// Six generated colours plus one custom colour make seven palette entries. Features A, C and D get
// colours, while B and E stay grey. Building the SaveColorAssignment writes the file, named
// shop1.txt because the folder is shop.
void TestSavedAssignments::saveThenLoadRestoresColors()
{
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/shop");
    QVERIFY(QDir().mkdir(folder));
    Project project({ "A", "B", "C", "D", "E" }, 6);
    FeatureColorPairList& store = *project.store;
    auto* custom = new PaletteColor(QColor(1, 2, 3));
    custom->setCustom(true);
    store.appendToPalette(custom);
    QVERIFY(store.assignColor(&project.features[0], store.colorArray.at(4)));
    QVERIFY(store.assignColor(&project.features[2], custom));
    QVERIFY(store.assignColor(&project.features[3], store.colorArray.at(0)));
    QStringList before;
    for (int i = 0; i < project.features.size(); ++i)
        before << (project.isGrey(i) ? QStringLiteral("-") : rgbText(project.colorOf(i)->color()));

    QWidget row;
    new QHBoxLayout(&row);
    SaveColorAssignment save(
        nullptr, nullptr, QIcon(), &row, &store.colorArray, &store.pairs, &store, &folder);
    QCOMPARE(save.fileName(), folder + QStringLiteral("/savedColorAssignments/shop1.txt"));

    // Something else in between: a fresh palette, all greys.
    for (Feature& feature : project.features)
        store.resetColor(&feature);
    // The store now holds a palette of three that the load must replace with the seven saved
    // entries.
    store.generatePalette(3);

    StreamCapture err(2);
    QVERIFY(readColorAssignment(save.fileName(), &store));
    // A clean load prints nothing on standard error.
    QCOMPARE(err.finish(), QByteArray());
    QCOMPARE(store.colorArray.size(), 7);
    QStringList after;
    for (int i = 0; i < project.features.size(); ++i)
        after << (project.isGrey(i) ? QStringLiteral("-") : rgbText(project.colorOf(i)->color()));
    QCOMPARE(after, before);
    // Loaded colours are plain palette colours; only the assigned ones are taken.
    int taken = 0;
    for (const PaletteColor* color : store.colorArray) {
        QVERIFY(!color->isCustom());
        taken += color->isFree() ? 0 : 1;
    }
    // Three taken: the colours of A, C and D, the former custom colour among them.
    QCOMPARE(taken, 3);
}

// The number is the lowest one from 1 up that no file named as folder name, number, .txt takes.
// Leading zeros, other extensions and longer prefixes do not occupy a number. A folder name ending
// in a slash has an empty last component, so the name is the number alone.
void TestSavedAssignments::fileNaming_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first save") << "shop" << QStringList() << "shop1.txt";
    QTest::newRow("after two") << "shop" << QStringList { "shop1.txt", "shop2.txt" } << "shop3.txt";
    QTest::newRow("gap after deletion")
        << "shop" << QStringList { "shop2.txt", "shop3.txt" } << "shop1.txt";
    QTest::newRow("gap in the middle")
        << "shop" << QStringList { "shop1.txt", "shop3.txt" } << "shop2.txt";
    QTest::newRow("other names don't count")
        << "shop" << QStringList { "shop01.txt", "shop1.xml", "shopping1.txt" } << "shop1.txt";
    QTest::newRow("folder ending in a slash") << "shop/" << QStringList() << "1.txt";
    QTest::newRow("slash, one taken") << "shop/" << QStringList { "1.txt" } << "2.txt";
}

void TestSavedAssignments::fileNaming()
{
    QFETCH(QString, folderName);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // shop and shop/ name the same folder, so the saves folder below is the same in every row.
    QString folder = dir.path() + QLatin1Char('/') + folderName;
    const QString saves = dir.path() + QStringLiteral("/shop/savedColorAssignments/");
    QVERIFY(QDir().mkpath(saves));
    for (const QString& name : existing)
        QVERIFY(writeFile(saves + name, "keep " + name.toUtf8()));

    Project project({ "A" });
    QWidget row;
    new QHBoxLayout(&row);
    SaveColorAssignment save(nullptr, nullptr, QIcon(), &row, &project.store->colorArray,
        &project.store->pairs, project.store.get(), &folder);
    QCOMPARE(QFileInfo(save.fileName()).fileName(), expected);
    // The chosen file holds a new document.
    QVERIFY(readFile(saves + expected).startsWith("<!DOCTYPE savedColorAssignment>\n"));
    // Earlier saves keep their contents.
    for (const QString& name : existing)
        QCOMPARE(readFile(saves + name), "keep " + name.toUtf8());
}

// A link at shop1.txt whose target does not exist still counts as taken. The save goes to
// shop2.txt, and the link's target is never created.
void TestSavedAssignments::savingNeverWritesThroughALink()
{
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/shop");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/savedColorAssignments")));
    const QString target = dir.path() + QStringLiteral("/elsewhere.txt");
    QVERIFY(QFile::link(target, folder + QStringLiteral("/savedColorAssignments/shop1.txt")));

    Project project({ "A" });
    QWidget row;
    new QHBoxLayout(&row);
    SaveColorAssignment save(nullptr, nullptr, QIcon(), &row, &project.store->colorArray,
        &project.store->pairs, project.store.get(), &folder);
    QCOMPARE(QFileInfo(save.fileName()).fileName(), QStringLiteral("shop2.txt"));
    QVERIFY(!QFile::exists(target));
}

// nextName is shop2.txt where shop1.txt was written before the fault, and shop1.txt where no saves
// folder existed or it was a file that gets removed.
void TestSavedAssignments::failedSaveLeavesNothing_data()
{
    QTest::addColumn<SaveFault>("fault");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QString>("nextName"); // of the first save once the fault is gone

    QTest::newRow("disk full") << SaveFault::DiskFull << QByteArray("File too large")
                               << "shop2.txt";
    QTest::newRow("read-only project folder")
        << SaveFault::ReadOnlyProject << QByteArray("Permission denied") << "shop1.txt";
    QTest::newRow("read-only saves folder")
        << SaveFault::ReadOnlySaves << QByteArray("Permission denied") << "shop2.txt";
    QTest::newRow("saves folder is a file")
        << SaveFault::SavesIsAFile << QByteArray("Not a directory") << "shop1.txt";
}

// A save that cannot land leaves no cut file and no button behind, and says
// why on standard error and in a box; the next save, once the fault is gone,
// takes the number the failed one tried.
void TestSavedAssignments::failedSaveLeavesNothing()
{
    QFETCH(SaveFault, fault);
    QFETCH(QByteArray, reason);
    QFETCH(QString, nextName);

    QTemporaryDir dir;
    // The temporary folder must be traversable by the unprivileged user in the permission cases.
    QVERIFY(setMode(dir.path(), 0755));
    QString folder = dir.path() + QStringLiteral("/shop");
    const QString saves = folder + QStringLiteral("/savedColorAssignments");
    QVERIFY(QDir().mkdir(folder));
    if (fault == SaveFault::SavesIsAFile)
        QVERIFY(writeFile(saves, "not a folder"));
    else if (fault != SaveFault::ReadOnlyProject)
        QVERIFY(writeFile(saves + QStringLiteral("/shop1.txt"), "keep"));
    // Snapshot of the saves folder, empty when it is absent or a file, to prove the failed save
    // added no entry.
    const QStringList before = entriesOf(saves);
    if (fault == SaveFault::ReadOnlyProject)
        QVERIFY(setMode(folder, 0555));
    if (fault == SaveFault::ReadOnlySaves)
        QVERIFY(setMode(saves, 0555));
    // Restores write access if a check fails and returns early, so the temporary folder can still
    // be removed; dismissed below once the modes are reset by hand.
    auto restoreModes = qScopeGuard([&] {
        QVERIFY(setMode(folder, 0755));
        if (fault == SaveFault::ReadOnlySaves)
            QVERIFY(setMode(saves, 0755));
    });

    Project project({ "A", "B" }, 3);
    QWidget row;
    new QHBoxLayout(&row);
    {
        StreamCapture err(2);
        // Each is emplaced only for its own fault and reset right after the save, so the later
        // file work runs with full rights and no size limit.
        std::optional<Unprivileged> nobody;
        std::optional<FileSizeLimit> diskFull;
        if (fault == SaveFault::ReadOnlyProject || fault == SaveFault::ReadOnlySaves) {
            nobody.emplace();
            if (!nobody->bound())
                QSKIP("running as root without the user nobody: permissions cannot bind");
        }
        // Room for the line on standard error, not for the document.
        if (fault == SaveFault::DiskFull)
            diskFull.emplace(64);
        SaveColorAssignment save(nullptr, nullptr, QIcon(), &row, &project.store->colorArray,
            &project.store->pairs, project.store.get(), &folder);
        diskFull.reset();
        nobody.reset();
        // Exactly one line on standard error, carrying the system's reason.
        QCOMPARE(err.finish(), "Error: Cannot write file : " + reason + '\n');
    }
    // The box gives the reason in the machine's language.
    QCOMPARE(acknowledgeBoxes(),
        QStringList { "Error|ColorAssignment could not be saved!|"
            + localErrorText(QString::fromUtf8(reason)) });
    // A save that did not land adds no LoadButton.
    QVERIFY(!row.findChild<LoadButton*>());
    QCOMPARE(entriesOf(saves), before);

    restoreModes.dismiss();
    QVERIFY(setMode(folder, 0755));
    if (fault == SaveFault::ReadOnlySaves)
        QVERIFY(setMode(saves, 0755));
    if (fault == SaveFault::SavesIsAFile)
        QVERIFY(QFile::remove(saves));
    // Once the fault is gone, the retry takes the number the failed save tried, holds the full
    // document text and adds the row's first button.
    SaveColorAssignment next(nullptr, nullptr, QIcon(), &row, &project.store->colorArray,
        &project.store->pairs, project.store.get(), &folder);
    QCOMPARE(next.fileName(), saves + QLatin1Char('/') + nextName);
    QCOMPARE(readFile(next.fileName()),
        SaveColorAssignment::documentText(project.store->colorArray, project.store->pairs)
            .toUtf8());
    QCOMPARE(row.findChildren<LoadButton*>().size(), 1);
}

void TestSavedAssignments::savedText()
{
    // A custom colour, the two greys, a palette colour; a palette of two plus the custom.
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/small");
    QVERIFY(QDir().mkdir(folder));
    // The third name mixes non-ASCII letters with &, < and ", characters that cannot appear raw
    // inside an XML attribute value.
    Project project({ "Base", "Log", "Gr\u00f6\u00dfe&<\"x\">", "Net" }, 2);
    FeatureColorPairList& store = *project.store;
    auto* custom = new PaletteColor(QColor(1, 2, 3));
    custom->setCustom(true);
    store.appendToPalette(custom);
    QVERIFY(store.assignColor(&project.features[0], custom));
    QVERIFY(store.assignColor(&project.features[3], store.colorArray.at(1)));

    QWidget row;
    new QHBoxLayout(&row);
    SaveColorAssignment save(
        nullptr, nullptr, QIcon(), &row, &store.colorArray, &store.pairs, &store, &folder);
#ifdef COLORLESS_BUILD
    const QString fixture = QStringLiteral("/colors/small-colorless.txt");
#else
    const QString fixture = QStringLiteral("/colors/small-colored.txt");
#endif
    QCOMPARE(readFile(save.fileName()), readFile(QStringLiteral(ORVANTA_TEST_DATA) + fixture));
}

void TestSavedAssignments::layoutMatchesDomWriter()
{
    // Same document through Qt's DOM writer: equal line for line once the
    // attributes, which the DOM orders at random, are sorted.
    Project project({ "a&b", "<c>", "q\"u'o", "]]>", "tab\there",
                        "\x01"
                        "ctl" },
        3);
    FeatureColorPairList& store = *project.store;
    QVERIFY(store.assignColor(&project.features[1], store.colorArray.at(2)));

    QDomDocument document(QStringLiteral("savedColorAssignment"));
    QDomElement root = document.createElement(QStringLiteral("savedColorAssignment"));
    document.appendChild(root);
    QDomElement pairList = document.createElement(QStringLiteral("FCPList"));
    root.appendChild(pairList);
    for (int i = 0; i < store.pairs.size(); ++i) {
        const QColor color = store.pairs.at(i).color->color();
        QDomElement element = document.createElement(QStringLiteral("color"));
        element.setAttribute(QStringLiteral("index"), i);
        // XML cannot carry U+0001; the writer puts U+FFFD in its place.
        element.setAttribute(QStringLiteral("feature"),
            store.pairs.at(i).feature->name().replace(
                QChar(1), QChar(QChar::ReplacementCharacter)));
        element.setAttribute(QStringLiteral("r"), color.red());
        element.setAttribute(QStringLiteral("g"), color.green());
        element.setAttribute(QStringLiteral("b"), color.blue());
        // Pair entries whose colour equals either grey value carry isCustom 2 and every other pair
        // carries 0; palette entries always carry 0.
        const bool grey = color == QColor(220, 220, 220) || color == QColor(180, 180, 180);
        element.setAttribute(QStringLiteral("isCustom"), grey ? 2 : 0);
        pairList.appendChild(element);
    }
    QDomElement palette = document.createElement(QStringLiteral("colorArray"));
    root.appendChild(palette);
    for (int i = 0; i < store.colorArray.size(); ++i) {
        const QColor color = store.colorArray.at(i)->color();
        QDomElement element = document.createElement(QStringLiteral("color"));
        element.setAttribute(QStringLiteral("index"), i);
        element.setAttribute(QStringLiteral("r"), color.red());
        element.setAttribute(QStringLiteral("g"), color.green());
        element.setAttribute(QStringLiteral("b"), color.blue());
        element.setAttribute(QStringLiteral("isCustom"), 0);
        palette.appendChild(element);
    }
    QString domText;
    QTextStream stream(&domText);
    // An indent of 10, matching the 10-space indent of the saved text that emptyProject checks.
    document.save(stream, 10);

    // Splits into lines and moves each line's attributes, sorted, to its end, so attribute order
    // is the only thing allowed to differ.
    const auto normalised = [](const QString& text) {
        static const QRegularExpression attribute(QStringLiteral(" \\w+=\"[^\"]*\""));
        QStringList lines;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            QStringList attributes;
            for (const QRegularExpressionMatch& match : attribute.globalMatch(line))
                attributes << match.captured();
            attributes.sort();
            lines << QString(line).remove(attribute) + attributes.join(QString());
        }
        return lines;
    };
    const QString ours = SaveColorAssignment::documentText(store.colorArray, store.pairs);
    QCOMPARE(normalised(ours), normalised(domText));
    // The saved text must also parse back as XML.
    QVERIFY(QDomDocument().setContent(ours));
}

// With no features the pair list is written as an empty element. Loading it over a palette of five
// restores the saved palette of two and no pairs.
void TestSavedAssignments::emptyProject()
{
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/none");
    QVERIFY(QDir().mkdir(folder));
    Project project({}, 2);
    FeatureColorPairList& store = *project.store;
    QWidget row;
    new QHBoxLayout(&row);
    SaveColorAssignment save(
        nullptr, nullptr, QIcon(), &row, &store.colorArray, &store.pairs, &store, &folder);
    const QByteArray text = readFile(save.fileName());
    QVERIFY(text.contains("\n          <FCPList/>\n"));

    store.generatePalette(5);
    StreamCapture err(2);
    QVERIFY(readColorAssignment(save.fileName(), &store));
    QCOMPARE(err.finish(), QByteArray());
    QCOMPARE(store.colorArray.size(), 2);
    QVERIFY(store.pairs.isEmpty());
}

void TestSavedAssignments::loadBadInput_data()
{
    // Three features; before each load A holds a colour, B and C are grey.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("firstError"); // before any parse-error line
    QTest::addColumn<bool>("domError");
    QTest::addColumn<bool>("notAnAssignment");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("palette"); // once loaded
    QTest::addColumn<QStringList>("colors"); // once loaded, "-" for a grey
    QTest::addColumn<QByteArray>("storeMessages");

    const QByteArray red = entry(255, 0, 0);
    const QByteArray blue = entry(0, 0, 255);
    const QByteArray grey = entry(220, 220, 220);
    // The good document: pairs red, grey and blue for A, B and C, and a palette of red and blue.
    const QByteArray good = assignment(red + grey + blue, red + blue);
    QTest::newRow("good") << good << QByteArray() << false << false << true
                          << QStringList { "255,0,0", "0,0,255" }
                          << QStringList { "255,0,0", "-", "0,0,255" } << QByteArray();
    QTest::newRow("empty file") << QByteArray() << QByteArray() << true << true << false
                                << QStringList() << QStringList() << QByteArray();
    QTest::newRow("not XML") << QByteArray("colours: red, blue\n") << QByteArray() << true << true
                             << false << QStringList() << QStringList() << QByteArray();
    // Cut inside the palette's second entry: what came before does not count either.
    const qsizetype paletteStart = good.indexOf("<colorArray>");
    // Index of the second <color element after <colorArray>; the search starts one past the first
    // match so it does not find that one again.
    const qsizetype secondEntry
        = good.indexOf("<color ", good.indexOf("<color ", paletteStart) + 1);
    QTest::newRow("truncated") << good.left(secondEntry + 10) << QByteArray() << true << false
                               << false << QStringList() << QStringList() << QByteArray();
    // Cut before the palette: the parse-error line is all that is said.
    QTest::newRow("truncated in the pair list")
        << good.left(good.indexOf("<color ") + 10) << QByteArray() << true << false << false
        << QStringList() << QStringList() << QByteArray();
    // A different root gives the not-an-assignment line but no parse error.
    QTest::newRow("other root") << QByteArray(
        "<project><a>" + blue + "</a><b>" + blue + "</b></project>")
                                << QByteArray() << false << true << false << QStringList()
                                << QStringList() << QByteArray();
    // An assignment needs both children: with none, or with only the pair list, it is refused as
    // not an assignment.
    QTest::newRow("no children") << QByteArray("<savedColorAssignment/>") << QByteArray() << false
                                 << true << false << QStringList() << QStringList() << QByteArray();
    QTest::newRow("pair list only")
        << QByteArray("<savedColorAssignment><FCPList>" + red + "</FCPList></savedColorAssignment>")
        << QByteArray() << false << true << false << QStringList() << QStringList() << QByteArray();
    // Two empty lists do load: the palette empties and every feature, A included, is expected
    // grey.
    QTest::newRow("both lists empty")
        << QByteArray("<savedColorAssignment><FCPList/><colorArray/></savedColorAssignment>")
        << QByteArray() << false << false << true << QStringList() << QStringList { "-", "-", "-" }
        << QByteArray();
    // The two children are taken by position, whatever their names.
    QTest::newRow("lists of other names") << QByteArray(
        "<savedColorAssignment><a>" + blue + "</a><b>" + blue + "</b></savedColorAssignment>")
                                          << QByteArray() << false << false << true
                                          << QStringList { "0,0,255" }
                                          << QStringList { "0,0,255", "-", "-" } << QByteArray();
    QTest::newRow("fewer entries than features")
        << assignment(blue, red + blue) << QByteArray() << false << false << true
        << QStringList { "255,0,0", "0,0,255" } << QStringList { "0,0,255", "-", "-" }
        << QByteArray();
    // Entries past the third feature are not used. The second entry, 1,1,1, is absent from the
    // palette, and B is expected grey.
    QTest::newRow("more entries than features")
        << assignment(red + entry(1, 1, 1) + blue + red + blue, red + blue) << QByteArray() << false
        << false << true << QStringList { "255,0,0", "0,0,255" }
        << QStringList { "255,0,0", "-", "0,0,255" } << QByteArray();
    // A bare <color/> reads as 0,0,0 and takes that palette colour. Red is not in this palette,
    // and B is expected grey.
    QTest::newRow("missing attributes read as 0")
        << assignment(blue + red + "<color/>", entry(0, 0, 0) + blue) << QByteArray() << false
        << false << true << QStringList { "0,0,0", "0,0,255" }
        << QStringList { "0,0,255", "-", "0,0,0" } << QByteArray();
    // Components outside 0 to 255 give an invalid colour, and a number too large for an int is
    // expected to read as 0, giving 0,0,0.
    QTest::newRow("components out of range")
        << assignment(entry(-1, 5, 5) + "<color r=\"0\" g=\"0\" b=\"99999999999\"/>" + blue,
               entry(300, 0, 0) + "<color r=\"0\" g=\"0\" b=\"99999999999\"/>" + blue)
        << QByteArray() << false << false << true << QStringList { "invalid", "0,0,0", "0,0,255" }
        << QStringList { "invalid", "0,0,0", "0,0,255" } << QByteArray();
    // The store refuses to hand over a colour a second time, in its own words.
    QTest::newRow("same colour twice")
        << assignment(red + red + blue, red + blue) << QByteArray() << false << false << true
        << QStringList { "255,0,0", "0,0,255" } << QStringList { "-", "-", "0,0,255" }
        << QByteArray("zurück setzen.\nColor ist bereits vergeben.\n");

    // Ten entity levels, each after the first made of ten references to the level below, so l9
    // would stand for 10^9 copies of lol; the loader is expected to refuse the entity declarations
    // instead.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE savedColorAssignment [\n"
                        " <!ENTITY l0 \"lol\">\n";
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral(" <!ENTITY l%1 \"%2\">\n")
                      .arg(i)
                      .arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10))
                      .toUtf8();
    laughs += "]>\n<savedColorAssignment><FCPList><color r=\"&l9;\"/></FCPList>"
              "<colorArray/></savedColorAssignment>\n";
    const QByteArray refusedEntities
        = "Error: Parse error at line 13, column 2: entity declarations are not supported\n";
    QTest::newRow("entity expansion") << laughs << refusedEntities << false << true << false
                                      << QStringList() << QStringList() << QByteArray();
    // One 4000-byte entity referenced 20000 times; mid(32) drops the assignment's own doctype line
    // so this doctype takes its place.
    const QByteArray quadratic = "<!DOCTYPE s [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]>\n"
        + assignment(QByteArray("&a;").repeated(20000), red).mid(32);
    // Column 4029 is the final > of the doctype: 25 bytes of markup and 4000 x take columns 1 to
    // 4025, then ", >, ] and > follow.
    QTest::newRow("quadratic expansion")
        << quadratic
        << QByteArray("Error: Parse error at line 1, column 4029: entity "
                      "declarations are not supported\n")
        << false << true << false << QStringList() << QStringList() << QByteArray();
    // A hundred nested elements inside the root. Column 214 is the 22-byte root tag plus 64
    // three-byte <a> tags.
    const QByteArray deep = "<savedColorAssignment>" + QByteArray("<a>").repeated(100)
        + QByteArray("</a>").repeated(100) + "</savedColorAssignment>";
    QTest::newRow("deep nesting")
        << deep
        << QByteArray("Error: Parse error at line 1, column 214: elements nested too deeply\n")
        << false << true << false << QStringList() << QStringList() << QByteArray();
    // Each palette entry is 28 bytes, so the 400000 of them come to about 11.2 million bytes.
    const QByteArray huge = assignment(red + red + blue, (red + blue).repeated(200000));
    QTest::newRow("too large") << huge
                               << QByteArray("Error: Cannot read file : File is too large\n")
                               << true << true << false << QStringList() << QStringList()
                               << QByteArray();
}

// Before each load, A holds palette entry 1. The checks compare standard output with the store's
// messages, standard error with the expected lines, and the parse-failure callback with its
// expected count.
void TestSavedAssignments::loadBadInput()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, firstError);
    QFETCH(bool, domError);
    QFETCH(bool, notAnAssignment);
    QFETCH(bool, loaded);
    QFETCH(QStringList, palette);
    QFETCH(QStringList, colors);
    QFETCH(QByteArray, storeMessages);

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/saved.txt");
    QVERIFY(writeFile(path, content));
    Project project({ "A", "B", "C" }, 3);
    FeatureColorPairList& store = *project.store;
    QVERIFY(store.assignColor(&project.features[0], store.colorArray.at(1)));
    // Free flags of every palette entry in order, compared before and after the load.
    const auto freeFlags = [&store] {
        QList<bool> flags;
        for (const PaletteColor* color : std::as_const(store.colorArray))
            flags << color->isFree();
        return flags;
    };
    // A pointer copy: a refused load must keep the very same palette objects, not merely equal
    // ones.
    const QList<PaletteColor*> paletteBefore = store.colorArray;
    const QList<bool> freeBefore = freeFlags();
    QList<PaletteColor*> colorsBefore;
    for (int i = 0; i < project.features.size(); ++i)
        colorsBefore << project.colorOf(i);

    int parseFailures = 0;
    StreamCapture out(1);
    StreamCapture err(2);
    QCOMPARE(readColorAssignment(path, &store, [&] { ++parseFailures; }), loaded);
    QCOMPARE(out.finish(), storeMessages);
    // A parse-error line carries the parser's own message; after a refused
    // read the parser saw nothing.
    const QByteArray parseLine
        = domError ? domErrorLine(firstError.isEmpty() ? content : QByteArray()) : QByteArray();
    QCOMPARE(
        err.finish(), firstError + parseLine + (notAnAssignment ? notAssignment : QByteArray()));
    // The || binds before the ?:, so the callback is expected once for a parse error of either
    // kind and never otherwise.
    QCOMPARE(parseFailures, domError || firstError.startsWith("Error: Parse") ? 1 : 0);

    if (!loaded) {
        // The same palette entries, the one taken still taken, the same
        // colour (and grey) for every feature.
        QCOMPARE(store.colorArray, paletteBefore);
        QCOMPARE(freeFlags(), freeBefore);
        for (int i = 0; i < project.features.size(); ++i)
            QCOMPARE(project.colorOf(i), colorsBefore.at(i));
        return;
    }
    // Loaded rows compare the new palette by value and each feature's colour, writing grey as -.
    QStringList paletteSeen;
    for (const PaletteColor* color : store.colorArray)
        paletteSeen << rgbText(color->color());
    QCOMPARE(paletteSeen, palette);
    QStringList colorsSeen;
    for (int i = 0; i < project.features.size(); ++i)
        colorsSeen << (project.isGrey(i) ? QStringLiteral("-")
                                         : rgbText(project.colorOf(i)->color()));
    QCOMPARE(colorsSeen, colors);
}

// Saving with a window and a receiver adds a LoadButton after the row's stretch; the button
// outlives the SaveColorAssignment that made it.
void TestSavedAssignments::loadButtonLoadsOnceThenGoes()
{
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/shop");
    QVERIFY(QDir().mkdir(folder));
    Project project({ "A", "B" }, 4);
    FeatureColorPairList& store = *project.store;
    QVERIFY(store.assignColor(&project.features[1], store.colorArray.at(3)));
    const QColor saved = store.colorArray.at(3)->color();

    QWidget window;
    QWidget* row = new QWidget(&window);
    auto* layout = new QHBoxLayout(row);
    layout->addStretch();
    Receiver receiver(&store);
    // A 35 by 35 red picture; the button shows it at 30 by 30, but the icon still yields red when
    // asked for 35.
    QPixmap picture(35, 35);
    picture.fill(Qt::red);
    QPointer<LoadButton> button;
    {
        SaveColorAssignment save(&window, &receiver, QIcon(picture), row, &store.colorArray,
            &store.pairs, &store, &folder);
        button = row->findChild<LoadButton*>();
        QVERIFY(button);
        QCOMPARE(button->fileName(), save.fileName());
    }
    QCOMPARE(button->parentWidget(), row);
    // Index 1, right after the stretch at index 0.
    QCOMPARE(layout->indexOf(button), 1);
    QCOMPARE(button->toolTip(), QStringLiteral("load ColorAssignment"));
    QCOMPARE(button->iconSize(), QSize(30, 30));
    QVERIFY(button->autoRaise());
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(button->icon().pixmap(35, 35).toImage().pixelColor(5, 5), QColor(Qt::red));

    // Clearing B and shrinking the palette to two gives the load something to restore.
    store.resetColor(&project.features[1]);
    store.generatePalette(2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Loading happens on press, not on click, so these checks run before the release.
    QTest::mousePress(button, Qt::LeftButton);
    // Loaded first, then the receiver refreshed.
    QCOMPARE(receiver.calls, 1);
    // Four is the saved palette size, so the store was loaded before the receiver ran.
    QCOMPARE(receiver.paletteSizeSeen, 4);
    QCOMPARE(rgbText(project.colorOf(1)->color()), rgbText(saved));
    // A was grey when saved and stays grey.
    QVERIFY(project.isGrey(0));
    // The button still exists between press and release.
    QVERIFY(button);
    QTest::mouseRelease(button, Qt::LeftButton);
    // The release schedules the button's deletion; flushing deferred deletes lets the QPointer see
    // it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(button.isNull());
}

// Generates main and creates the application object the widgets and message boxes need.
QTEST_MAIN(TestSavedAssignments)
#include "tst_savedassignments.moc"

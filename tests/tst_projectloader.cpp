/*
 * Tests ProjectLoader, which reads an annotations XML into a QTreeWidget of STNode rows, counts
 * source lines, finds the features named in expressions and paints coverage bars. A Fixture wires
 * a loader to a tree, a feature view, a feature list and a colour store; each slot loads either
 * the demo project under the test data folder or an XML written to a temporary folder. DomReading
 * rebuilds the same tree through QDomDocument as an independent reference, and
 * readsAsTheDocumentModel compares the two row by row. expectedByPatterns does the same for
 * featuresInExpression using regular expressions. The slots call the loader in a fixed order: load
 * the annotations, then computeFileLengths, then aggregateCounts or buildTextures.
 */
#include "model/featurecolorpairlist.h"
#include "model/palettecolor.h"
#include "model/projectloader.h"
#include "model/stnode.h"
#include "tests/capture.h"
#include "tests/testutils.h"

#include "tests/treedump.h"
#include <QDomDocument>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <QTest>

#include <random>

using testutils::writeFile;

namespace {

// Each feature's index is set to its position, so features[i].index == i. Fragments are later
// compared by address into this vector.
FeatureVector makeFeatures(const QStringList& names)
{
    FeatureVector features;
    for (const QString& name : names) {
        features.append(Feature(name));
        features.last().index = features.size() - 1;
    }
    return features;
}

// The search is exact and recursive over all levels. It returns the first hit as an STNode, or
// null when nothing matches.
STNode* findRow(QTreeWidget& tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found
        = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : dynamic_cast<STNode*>(found.first());
}

QString demoFolder()
{
    // The demo project lies under the test data path given by ORVANTA_TEST_DATA.
    return QStringLiteral(ORVANTA_TEST_DATA) + "/model/demo";
}

// The word tests exactly as the annotations define them, one pattern per test.
QStringList expectedByPatterns(const FeatureVector& features, const QString& expression)
{
    // A non-word character is anything other than a letter, a number, a mark or an underscore, so
    // a combining accent extends the word it follows.
    const QString nonWord = QStringLiteral("[^\\p{L}\\p{N}\\p{M}_]");
    const auto options = QRegularExpression::UseUnicodePropertiesOption;
    // Names are put into the pattern unescaped, so a dot or a bar in a name acts as regex syntax,
    // and a name that makes an invalid pattern never matches.
    auto matches = [&](const QString& pattern) {
        const QRegularExpression re(pattern, options);
        return re.isValid() && re.match(expression).hasMatch();
    };
    QStringList names;
    for (const Feature& feature : features) {
        const QString name = feature.name();
        // An exact match returns at once, keeping earlier hits and skipping every later name. For
        // example, {A, A-B, B} on "A-B": A matches as a prefix before "-", then A-B is equal,
        // which gives [A, A-B].
        if (name == expression) {
            names << name;
            return names;
        }
        // The three cases are: the name between non-word characters anywhere; the name as a prefix
        // followed by a non-word character; the name as a suffix preceded by one. The match itself
        // is unanchored, so for "LogDB && ErrLog)" the prefix test lets "Log" in through the
        // "Log)" at the end.
        if (matches(nonWord + name + nonWord)
            || (expression.startsWith(name) && matches(name + nonWord))
            || (expression.endsWith(name) && matches(nonWord + name)))
            names << name;
    }
    return names;
}

QStringList namesOf(const QList<Feature*>& features)
{
    QStringList names;
    for (const Feature* feature : features)
        names << feature->name();
    return names;
}

// A loader over a tree, with features A, B and C and a colour store.
struct Fixture {
    // Members are built in declaration order, so features exists before store reads its size, and
    // the two trees exist before loader is given their addresses.
    explicit Fixture(const QStringList& names = { "A", "B", "C" })
        : features(makeFeatures(names))
        , store(&features, features.size())
        , loader(&tree, &featureView, &features)
    {
    }

    bool load(const QString& path)
    {
        const bool ok = loader.loadAnnotations(path);
        return ok;
    }

    // The demo project as start-up leaves it: read, counted and painted.
    bool loadDemo()
    {
        // The same order that start-up uses: parse, then measure the files on disk, then paint; no
        // view is passed to buildTextures.
        if (!load(demoFolder() + "/annotations.xml"))
            return false;
        loader.computeFileLengths(demoFolder());
        loader.buildTextures(nullptr);
        return true;
    }

    // Declaration order matters here, because the initializer list builds store and loader from
    // these members.
    FeatureVector features;
    FeatureColorPairList store;
    QTreeWidget tree;
    QTreeWidget featureView;
    ProjectLoader loader;
};

// The annotations read through the document model, row by row as the
// format defines them, transient rows included, then pruned: what the
// stream reader must build. Returns the error line, or an empty text.
struct DomReading {
    // The error holds the same single stderr line that the loader writes, or stays empty on
    // success.
    QByteArray error;
    int strayEntries = 0;

    // Project and folder rows get their features counted. Children are dispatched by tag name, and
    // any other element is skipped along with everything inside it.
    void readContainer(const QDomElement& element, QTreeWidgetItem* parent, int type)
    {
        auto* row = newRow(parent, element.attribute("name"), type, true);
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
            const QDomElement e = child.toElement();
            if (e.tagName() == "folder")
                readContainer(e, row, STNode::Folder);
            else if (e.tagName() == "file")
                readFile(e, row);
            else if (e.tagName() == "feature")
                readFeature(element, e, row);
        }
    }

    // The suffix test is case-sensitive, so "n.JAVA" or "x.cpp" is dropped together with its
    // subtree.
    void readFile(const QDomElement& element, QTreeWidgetItem* parent)
    {
        const QString name = element.attribute("name");
        if (!name.endsWith(".java") && !name.endsWith(".c") && !name.endsWith(".h"))
            return;
        auto* row = newRow(parent, name, STNode::SourceFile, true);
        // Only a file with no child nodes takes its length attribute as uncovered lines. The data
        // rows show which contents count as children: a comment, a processing instruction or a
        // CDATA section does, while blank text does not.
        if (!element.hasChildNodes())
            row->uncoveredLines = number(element, "length");
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
            const QDomElement e = child.toElement();
            // Inside a fragment, only direct feature children count; a feature wrapped in another
            // element is ignored. Fragment rows are not counted.
            if (e.tagName() == "fragment") {
                auto* fragment = newRow(row, "fragment", STNode::FragmentEntry, false);
                for (QDomElement f = e.firstChildElement(); !f.isNull();
                     f = f.nextSiblingElement()) {
                    if (f.tagName() == "feature")
                        readFeature(e, f, fragment);
                }
            } else if (e.tagName() == "feature") {
                readFeature(element, e, row);
            }
        }
    }

    // owner is the element that carries startline and endline: the fragment for features inside
    // one, and the enclosing container otherwise.
    void readFeature(const QDomElement& owner, const QDomElement& element, QTreeWidgetItem* parent)
    {
        // text() joins all descendant text, including nested elements, CDATA and resolved
        // references, so "<b>A</b> <![CDATA[&&]]> B" reads as one expression.
        const QString text = element.text();
        newRow(parent, text, STNode::FeatureEntry, false);
        // Every feature element gets a row, but only those under a fragment add fragments; the
        // rest are counted as stray.
        if (dynamic_cast<STNode*>(parent)->type() != STNode::FragmentEntry) {
            ++strayEntries;
            return;
        }
        const int start = number(owner, "startline");
        // The span may be negative: startline 14 and endline 10 give -4.
        const int span = number(owner, "endline") - start;
        auto* file = dynamic_cast<STNode*>(parent->parent());
        // A text made only of word characters, or an empty one, is looked up as one name; anything
        // else is treated as an expression.
        const bool plainName = QRegularExpression(
            "^[\\p{L}\\p{N}\\p{M}_]*$", QRegularExpression::UseUnicodePropertiesOption)
                                   .match(text)
                                   .hasMatch();
        const QList<Feature*> named = plainName ? QList<Feature*> { loader->featureByName(text) }
                                                : loader->featuresInExpression(text);
        // An unknown name gives a null entry, and an expression with no known feature gives an
        // empty list; either way no fragment is added and the file's uncovered count is left as it
        // was.
        if (named.isEmpty() || !named.first())
            return;
        for (Feature* feature : named) {
            file->addFragment(feature, span, start);
            if (!plainName)
                file->fragmentList.last().text = text;
        }
        // The fragment's parent is the file element, whose length is used to recount uncovered
        // lines after each feature.
        file->countUncoveredLines(number(owner.parentNode().toElement(), "length"));
    }

    // Only counted rows (project, folder and source file) receive the loader's feature list.
    STNode* newRow(QTreeWidgetItem* parent, const QString& text, int type, bool counted)
    {
        auto* row = new STNode(parent, 0);
        row->setText(0, text);
        row->setType(type);
        if (counted)
            row->setFileFeatures(loader->features);
        return row;
    }

    static int number(const QDomElement& element, const char* attribute)
    {
        bool ok = false;
        const int value = element.attribute(attribute).toInt(&ok);
        // Non-numbers and values beyond int read as 0, and the rest are clamped to plus or minus
        // 2^24. For example, "99999999999" gives 0 and 2147483647 gives 16777216.
        return ok ? std::clamp(value, -(1 << 24), 1 << 24) : 0;
    }

    bool read(QByteArray data, QTreeWidget* tree)
    {
        // Carriage returns are removed rather than turned into line feeds, so "A\r\n&amp;&amp;\rB"
        // reads as "A\n&&B".
        data.replace("\r", "");
        QDomDocument document;
        QString message;
        int line = 0;
        int column = 0;
        // Namespace processing is off, so a prefixed tag such as "x:file" is simply another tag
        // name and is skipped.
        if (!document.setContent(data, false, &message, &line, &column)) {
            error = "Error: Parse error at line " + QByteArray::number(line) + ", column "
                + QByteArray::number(column) + ": " + message.toLocal8Bit() + "\n";
            return false;
        }
        // The root tag must be exactly "project"; "Project" is rejected.
        if (document.documentElement().tagName() != "project") {
            error = "Error: File is not a project file\n";
            return false;
        }
        readContainer(document.documentElement(), tree->invisibleRootItem(), STNode::Project);
        // The reference is pruned by the loader's own pruneTree, so pruning is checked separately
        // in pruneKeepsOnlyWhatLeadsToSources.
        loader->pruneTree(tree->invisibleRootItem());
        return true;
    }

    ProjectLoader* loader = nullptr;
};

// Every row in pre-order with its type, uncovered lines and fragments.
QString dumpRows(QTreeWidget& tree)
{
    // Rows are listed in pre-order. The depth column is only 1 for a row with a parent and 0 for a
    // top-level row.
    QStringList rows;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        const auto* node = dynamic_cast<const STNode*>(*it);
        QString row = QString("%1 [%2] depth %3, %4 uncovered:")
                          .arg(node->text(0))
                          .arg(node->type())
                          .arg(node->parent() ? 1 : 0)
                          .arg(node->uncoveredLines);
        for (const Fragment& f : node->fragments())
            row += QString(" %1+%2 %3 '%4'")
                       .arg(f.start())
                       .arg(f.span())
                       .arg(f.feature()->name(), f.text);
        rows << row;
    }
    return rows.join('\n');
}

} // namespace

// The slots are declared here and defined below, one per behaviour of the loader.
class TestProjectLoader : public QObject {
    Q_OBJECT

private slots:
    void readsDemoProject();
    void fragmentsOfExpressionsAndPlainNames();
    void countsLinesUpTheTree();
    void errorLines_data();
    void errorLines();
    void hostileDocuments_data();
    void hostileDocuments();
    void readsAsTheDocumentModel_data();
    void readsAsTheDocumentModel();
    void numbersAndSpans();
    void plainNameOrExpression_data();
    void plainNameOrExpression();
    void featuresInExpression_data();
    void featuresInExpression();
    void featuresInExpressionAgreesWithPatterns();
    void pruneKeepsOnlyWhatLeadsToSources();
    void countFileLines_data();
    void countFileLines();
    void namesLeadingOutsideCountAsMissing();
    void buildTexturesPaintsBars();
    void paintFeatureTextureRepaintsOneRun();
};

void TestProjectLoader::readsDemoProject()
{
    Fixture f;
    StreamCapture out(1);
    QVERIFY(f.load(demoFolder() + "/annotations.xml"));
    QCOMPARE(out.finish(), QByteArray("TODO: Feature assigned to Project, File oder Folder\n"));

    // Ghost.h is kept even though it is missing on disk, because its name ends in a source suffix.
    QCOMPARE(dumpTree(f.tree), QString("Demo[src[Main.java,Plain.c,Ghost.h],lib[deep[util.h]]]"));
    QCOMPARE(findRow(f.tree, "Demo")->type(), int(STNode::Project));
    QCOMPARE(findRow(f.tree, "src")->type(), int(STNode::Folder));
    QCOMPARE(findRow(f.tree, "Main.java")->type(), int(STNode::SourceFile));
    // featureLines has one entry per feature in the fixture: three.
    QCOMPARE(findRow(f.tree, "Main.java")->featureLines.size(), 3);
}

void TestProjectLoader::fragmentsOfExpressionsAndPlainNames()
{
    Fixture f;
    StreamCapture out(1);
    QVERIFY(f.load(demoFolder() + "/annotations.xml"));

    struct Expected {
        int start;
        int span;
        const char* feature;
        const char* text;
    };
    // Fragments are listed in stored order. The expression "A && B" yields one fragment per
    // feature, both with the same start and span and the full text; plain names keep an empty
    // text.
    const Expected expected[] = { { 10, 4, "A", "" }, { 2, 2, "A", "A && B" },
        { 2, 2, "B", "A && B" }, { 16, 1, "A", "" }, { 16, 1, "C", "" } };
    const QList<Fragment>& fragments = findRow(f.tree, "Main.java")->fragments();
    QCOMPARE(fragments.size(), int(std::size(expected)));
    for (int i = 0; i < fragments.size(); ++i) {
        QCOMPARE(fragments[i].start(), expected[i].start);
        QCOMPARE(fragments[i].span(), expected[i].span);
        QCOMPARE(
            fragments[i].feature(), &f.features[QChar(expected[i].feature[0]).unicode() - 'A']);
        QCOMPARE(fragments[i].text, QString(expected[i].text));
    }
    // Every ancestor keeps a copy; a file without known features keeps none.
    QCOMPARE(findRow(f.tree, "Demo")->fragments().size(), 5);
    QVERIFY(findRow(f.tree, "Ghost.h")->fragments().isEmpty());
}

void TestProjectLoader::countsLinesUpTheTree()
{
    Fixture f;
    StreamCapture out(1);
    QVERIFY(f.load(demoFolder() + "/annotations.xml"));
    f.loader.computeFileLengths(demoFolder());
    f.loader.aggregateCounts();

    struct Expected {
        const char* row;
        int totalLines;
        int uncoveredLines;
        QList<int> featureLines;
    };
    // Folder values are the sums of their children: src has 20+7+0 = 27 total and 12+7+0 = 19
    // uncovered lines, and Demo adds deep's 3 and 4 to reach 30 and 23.
    const Expected expected[] = {
        { "Main.java", 20, 12, { 7, 2, 1 } }, // union of the fragments; A counted per fragment
        { "Plain.c", 7, 7, { 0, 0, 0 } }, // no annotations: its "length" is uncovered
        { "Ghost.h", 0, 0, { 0, 0, 0 } }, // missing on disk; only unknown features
        { "util.h", 3, 4, { 0, 0, 0 } }, // last line without a line end
        { "deep", 3, 4, { 0, 0, 0 } },
        { "src", 27, 19, { 7, 2, 1 } },
        { "Demo", 30, 23, { 7, 2, 1 } },
    };
    for (const Expected& e : expected) {
        const STNode* node = findRow(f.tree, e.row);
        QVERIFY2(node, e.row);
        QCOMPARE(node->totalLines, e.totalLines);
        QCOMPARE(node->uncoveredLines, e.uncoveredLines);
        QCOMPARE(node->featureLines.toList(), e.featureLines);
    }
}

void TestProjectLoader::errorLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    // The missing row writes no file, and the message ends with the system's text for the absent
    // file.
    QTest::newRow("missing") << QByteArray()
                             << "^Error: Cannot read file : No such file or directory\n$";
    QTest::newRow("malformed") << QByteArray("<project name=\"p\">\n<folder>\n</project>")
                               << "^Error: Parse error at line 3, column \\d+: [^\n]+\n$";
    QTest::newRow("empty") << QByteArray("")
                           << "^Error: Parse error at line \\d+, column \\d+: [^\n]+\n$";
    QTest::newRow("wrong root") << QByteArray("<Project name=\"p\"><file name=\"a.c\"/></Project>")
                                << "^Error: File is not a project file\n$";
}

void TestProjectLoader::errorLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("annotations.xml");
    // Only the missing row skips writing, so its path does not exist.
    if (QTest::currentDataTag() != QByteArray("missing"))
        QVERIFY(writeFile(path, content));

    Fixture f;
    StreamCapture err(2);
    QVERIFY(!f.load(path));
    const QString written = QString::fromLocal8Bit(err.finish());
    QVERIFY2(QRegularExpression(expected).match(written).hasMatch(), qPrintable(written));
    // A failed load leaves the tree empty.
    QCOMPARE(f.tree.topLevelItemCount(), 0);
}

void TestProjectLoader::hostileDocuments_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("error");

    // Wraps one source file in the given number of nested folders.
    auto nested = [](int folders) {
        QByteArray xml = "<project name=\"p\">";
        for (int i = 0; i < folders; ++i)
            xml += "<folder name=\"d\">";
        xml += "<file name=\"a.c\" length=\"3\"/>";
        for (int i = 0; i < folders; ++i)
            xml += "</folder>";
        return xml + "</project>";
    };
    // 250 levels are accepted, while 5000 are rejected with a parse error about nesting depth.
    QTest::newRow("deep but allowed") << nested(250) << true << QString();
    QTest::newRow("too deep")
        << nested(5000) << false
        << "^Error: Parse error at line 1, column \\d+: elements nested too deeply\n$";

    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE project [\n<!ENTITY l0 \"ha\">\n";
    for (int i = 1; i < 12; ++i)
        laughs += QByteArray("<!ENTITY l") + QByteArray::number(i) + " \""
            + QByteArray("&l").append(QByteArray::number(i - 1)).append(';').repeated(10) + "\">\n";
    laughs
        += "]>\n<project name=\"p\"><folder name=\"&l11;\"><file name=\"a.c\"/></folder></project>";
    QTest::newRow("entity expansion")
        << laughs << false
        << "^Error: Parse error at line 15, column 2: entity declarations are not supported\n$";

    QTest::newRow("invalid UTF-8")
        << QByteArray("<project name=\"p\xff\xfe\"><file name=\"a.c\"/></project>") << false
        << "^Error: Parse error at line 1, column \\d+: [^\n]+\n$";
    // The explicit length of 47 keeps the NUL that follows the 18-byte start tag.
    QTest::newRow("NUL byte") << QByteArray("<project name=\"p\">\0<file name=\"a.c\"/></project>",
        47) << false << "^Error: Parse error at line 1, column \\d+: [^\n]+\n$";
    // The Latin-1 byte in the file name is accepted because the encoding is declared.
    QTest::newRow("Latin-1 declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><project name=\"p\"><file "
                      "name=\"\xe4.c\"/></project>")
        << true << QString();
}

void TestProjectLoader::hostileDocuments()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loads);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("annotations.xml");
    QVERIFY(writeFile(path, content));

    Fixture f;
    StreamCapture err(2);
    QCOMPARE(f.load(path), loads);
    const QString written = QString::fromLocal8Bit(err.finish());
    if (loads) {
        QCOMPARE(written, QString());
        QCOMPARE(f.tree.topLevelItemCount(), 1);
        // A document that loads must also survive measuring and painting, and must write nothing
        // to stderr.
        f.loader.computeFileLengths(dir.path());
        f.loader.buildTextures(nullptr);
    } else {
        QVERIFY2(QRegularExpression(error).match(written).hasMatch(), qPrintable(written));
        QCOMPARE(f.tree.topLevelItemCount(), 0);
    }
}

void TestProjectLoader::readsAsTheDocumentModel_data()
{
    // Each row supplies only content; DomReading decides the expected outcome, and for broken
    // documents both readers must fail with the same error line.
    QTest::addColumn<QByteArray>("content");
    const QByteArray file = "<file name=\"a.c\" length=\"9\">";
    const QByteArray fragment = "<fragment startline=\"2\" endline=\"4\">";
    // QTest::newRow returns the row being filled, so the lambda streams the XML into that new row.
    const auto row = [](const char* name, const QByteArray& xml) { QTest::newRow(name) << xml; };
    row("blank text is no child", "<project name=\"p\">" + file + " \n\t </file></project>");
    row("a comment is a child", "<project name=\"p\">" + file + "<!-- x --></file></project>");
    row("so is a processing instruction",
        "<project name=\"p\">" + file + "<?x y?></file></project>");
    row("and an empty CDATA section",
        "<project name=\"p\">" + file + "<![CDATA[]]></file></project>");
    // Character references for a space, a no-break space and a tab.
    row("blank character references",
        "<project name=\"p\">" + file + "&#32;&#xA0;&#9;</file></project>");
    row("text is a child", "<project name=\"p\">" + file + "x</file></project>");
    row("feature text from nested elements, CDATA and references",
        "<project name=\"p\">" + file + fragment
            + "<feature> <b>A</b> <![CDATA[&&]]> <!--c-->B&amp;&amp;C</feature></fragment></file>"
              "</project>");
    row("blank CDATA in a feature",
        "<project name=\"p\">" + file + fragment
            + "<feature>A<![CDATA[ ]]></feature></fragment></file></project>");
    row("entries outside fragments",
        "<project name=\"p\"><feature>A</feature><folder name=\"f\"><feature>B</feature>" + file
            + "<feature>C</feature></file></folder></project>");
    row("entries that look like source files stay",
        "<project name=\"p\"><feature>x.c</feature><folder name=\"f\">" + file + fragment
            + "<feature>A</feature><feature>y.h</feature></fragment>" + fragment
            + "<feature>B</feature></fragment></file></folder></project>");
    row("unknown elements are skipped with what they hold",
        "<project name=\"p\"><group><file name=\"g.c\"/></group><folder name=\"f\"><x>" + file
            + "</file></x><file name=\"b.c\"><junk>" + fragment
            + "<feature>A</feature></fragment></junk></file></folder></project>");
    row("fragments with odd children",
        "<project name=\"p\">" + file + fragment
            + "<x><feature>A</feature></x> text <feature>B</feature></fragment><fragment/>"
              "</file></project>");
    row("empty folders and a folder named like a source",
        "<project name=\"p\"><folder name=\"e\"><folder name=\"f\"/></folder><folder "
        "name=\"v.h\"/><file name=\"n.txt\"/></project>");
    row("prefixed names are other names",
        "<project name=\"p\"><x:file x:name=\"a.c\" name=\"b.c\"/><file x:name=\"c.c\" "
        "name=\"d.c\"/></project>");
    row("numbers with blanks and signs",
        "<project name=\"p\"><file name=\"a.c\" length=\" 30 \">"
        "<fragment startline=\"+3\" endline=\" 9\"><feature>A</feature></fragment></file>"
        "<file name=\"b.c\" length=\"\n7\n\"/></project>");
    row("line ends of every kind",
        "<project name=\"p\">\r\n<file name=\"a.c\" length=\"9\">\r<fragment startline=\"2\" "
        "endline=\"4\"><feature>A\r\n&amp;&amp;\rB</feature></fragment></file>\r\n</project>\r\n");
    // Undeclared entity references in a document with an external DTD.
    row("document type without declarations",
        "<!DOCTYPE project SYSTEM \"p.dtd\"><project name=\"p\">" + file + "&undeclared;</file>"
            + "<file name=\"b.c\">" + fragment
            + "<feature>A&x;</feature></fragment></file></project>");
    row("declaration, byte-order mark and Latin-1",
        "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?><project name=\"\xc3\xa4\"><file "
        "name=\"\xc3\xa4.c\"/></project>");
    row("wrong root", "<Project name=\"p\"><file name=\"a.c\"/></Project>");
    row("wrong root with an error later", "<other><x></other>");
    row("error after the project", "<project name=\"p\"><file name=\"a.c\"/></project><more/>");
    row("error inside", "<project name=\"p\"><folder name=\"f\">" + file + "</folder></project>");
    row("unclosed", "<project name=\"p\"><folder name=\"f\">");
    row("only a comment", "<!-- nothing -->");
    row("text before the root", "x<project name=\"p\"/>");
}

void TestProjectLoader::readsAsTheDocumentModel()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("annotations.xml"), content));

    Fixture f;
    StreamCapture out(1);
    StreamCapture err(2);
    const bool loaded = f.load(dir.filePath("annotations.xml"));
    const QByteArray printed = out.finish();
    const QByteArray errors = err.finish();

    Fixture reference;
    DomReading dom;
    dom.loader = &reference.loader;
    // The reference gets its own Fixture, so the two trees hold different Feature objects;
    // dumpRows compares names, not pointers.
    QCOMPARE(loaded, dom.read(content, &reference.tree));
    QCOMPARE(errors, dom.error);
    QCOMPARE(printed,
        QByteArray("TODO: Feature assigned to Project, File oder Folder\n")
            .repeated(dom.strayEntries));
    QCOMPARE(dumpRows(f.tree), dumpRows(reference.tree));
}

void TestProjectLoader::numbersAndSpans()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("annotations.xml"),
        "<project name=\"p\">"
        "<file name=\"neg.c\" length=\"30\">" // end before start: a negative span, kept
        "<fragment startline=\"14\" endline=\"10\"><feature>A</feature></fragment></file>"
        "<file name=\"junk.c\" length=\"x9\">" // malformed numbers read as 0
        "<fragment startline=\"\" endline=\"5z\"><feature>A</feature></fragment></file>"
        "<file name=\"huge.c\" length=\"99999999999\"/>" // beyond int: malformed, 0
        "<file name=\"big.c\" length=\"2147483647\">" // in range but absurd: cut to 2^24
        "<fragment startline=\"-2147483648\" endline=\"2147483647\"><feature>A</feature></fragment>"
        "<fragment startline=\"3\" endline=\"-2000000000\"><feature>B</feature></fragment></file>"
        "<file name=\"short.c\" length=\"1\">"
        "<fragment startline=\"1\" endline=\"9\"><feature>A</feature></fragment></file>"
        "</project>"));
    Fixture f;
    QVERIFY(f.load(dir.filePath("annotations.xml")));
    f.loader.computeFileLengths(dir.path());
    f.loader.buildTextures(nullptr);

    // The parts of the project sum as follows: uncovered is 33 from neg.c plus 0 from each other
    // file. Feature A collects -4, 0, 2^25 and 8 (short.c's 9 minus 1), and B collects only
    // big.c's span.
    const STNode* neg = findRow(f.tree, "neg.c");
    QCOMPARE(neg->fragments().first().start(), 14);
    QCOMPARE(neg->fragments().first().span(), -4);
    // Lines 1 to 13 before it; the walk then goes on from line 10 to the end.
    QCOMPARE(neg->uncoveredLines, 13 + 20);

    const STNode* junk = findRow(f.tree, "junk.c");
    QCOMPARE(junk->fragments().first().start(), 0);
    QCOMPARE(junk->fragments().first().span(), 0);
    QCOMPARE(junk->uncoveredLines, 0);
    QCOMPARE(findRow(f.tree, "huge.c")->uncoveredLines, 0);
    // short.c's fragment runs past its length of 1, which leaves no uncovered lines.
    QCOMPARE(findRow(f.tree, "short.c")->uncoveredLines, 0);

    const STNode* big = findRow(f.tree, "big.c");
    const int limit = 1 << 24;
    QCOMPARE(big->fragments().at(0).start(), -limit);
    // -2147483648 is clamped to -2^24 and 2147483647 to 2^24, so the span is 2^25.
    QCOMPARE(big->fragments().at(0).span(), 2 * limit);
    QCOMPARE(big->fragments().at(1).start(), 3);
    // -2000000000 is clamped to -2^24, giving a span of -2^24 - 3 from start 3.
    QCOMPARE(big->fragments().at(1).span(), -limit - 3);
    QCOMPARE(big->uncoveredLines, 0);

    STNode* project = dynamic_cast<STNode*>(f.tree.topLevelItem(0));
    QCOMPARE(project->uncoveredLines, 33);
    QCOMPARE(project->featureLines.toList(), QList<int>({ -4 + 0 + 2 * limit + 8, -limit - 3, 0 }));
    QCOMPARE(project->barPicture().size(), QSize(351, 45));
}

void TestProjectLoader::plainNameOrExpression_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("features");
    QTest::addColumn<QString>("fragmentText");
    QTest::newRow("plain name") << "Alpha" << QStringList { "Alpha" } << "";
    // The blank makes "Alpha " an expression; Alpha is found as a prefix before a non-word
    // character, and the text is kept.
    QTest::newRow("name and a blank") << "Alpha " << QStringList { "Alpha" } << "Alpha ";
    // A combining mark counts as a word character, so "Cafe" plus an acute accent is still a plain
    // name.
    QTest::newRow("marks are word characters")
        << QString("Cafe\u0301") << QStringList { QString("Cafe\u0301") } << "";
    // Neither an unknown name nor an expression with no known name produces a fragment.
    QTest::newRow("unknown name") << "Gamma" << QStringList {} << "";
    QTest::newRow("unknown expression") << "Gamma || Delta" << QStringList {} << "";
    QTest::newRow("three features") << "Alpha && (Beta_2 || Cafe\u0301)"
                                    << QStringList { "Alpha", "Beta_2", QString("Cafe\u0301") }
                                    << QString("Alpha && (Beta_2 || Cafe\u0301)");
}

void TestProjectLoader::plainNameOrExpression()
{
    QFETCH(QString, text);
    QFETCH(QStringList, features);
    QFETCH(QString, fragmentText);

    QTemporaryDir dir;
    QString xml = "<project name=\"p\"><file name=\"a.c\" length=\"9\">"
                  "<fragment startline=\"3\" endline=\"5\"><feature>"
        + text.toHtmlEscaped() + "</feature></fragment></file></project>";
    QVERIFY(writeFile(dir.filePath("annotations.xml"), xml.toUtf8()));

    Fixture f({ "Alpha", "Beta_2", QString("Cafe\u0301") });
    QVERIFY(f.load(dir.filePath("annotations.xml")));
    const STNode* file = findRow(f.tree, "a.c");
    QStringList found;
    for (const Fragment& fragment : file->fragments()) {
        QCOMPARE(fragment.text, fragmentText);
        QCOMPARE(fragment.start(), 3);
        QCOMPARE(fragment.span(), 2);
        found << fragment.feature()->name();
    }
    QCOMPARE(found, features);
    // Lines 1, 2 and 5 to 8 lie outside the fragment; without fragments nothing was counted.
    QCOMPARE(file->uncoveredLines, features.isEmpty() ? 0 : 6);
}

void TestProjectLoader::featuresInExpression_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("expected");

    // "Log" is a prefix of the expression and also appears as "Log)" at the end, so it matches;
    // "Err" sits inside "ErrLog" with a word character after it.
    QTest::newRow("prefix match anywhere") << QStringList { "Log", "LogDB", "Err" }
                                           << "LogDB && ErrLog)" << QStringList { "Log", "LogDB" };
    QTest::newRow("word inside") << QStringList { "A", "B" } << "(A || B)"
                                 << QStringList { "A", "B" };
    // "Log" is followed by "g", a word character, so it does not match.
    QTest::newRow("part of a longer word") << QStringList { "Log" } << "(Logger)" << QStringList {};
    QTest::newRow("equal name stops the search")
        << QStringList { "X", "A-B", "B" } << "A-B" << QStringList { "A-B" };
    QTest::newRow("earlier hits stay")
        << QStringList { "A", "A-B", "B" } << "A-B" << QStringList { "A", "A-B" };
    // The combining accent after "Ae" is a word character, so "Ae" is not a whole word.
    QTest::newRow("mark joins the word")
        << QStringList { "Ae" } << QString("Ae\u0301 && B") << QStringList {};
    // The unescaped dot matches the "x" in "axb".
    QTest::newRow("unescaped dot") << QStringList { "a.b" } << "(axb)" << QStringList { "a.b" };
    // "(" makes an invalid pattern and is skipped; "A" still matches between blanks.
    QTest::newRow("invalid pattern") << QStringList { "(", "A" } << "( A )" << QStringList { "A" };
    // "q|B" becomes an alternation whose right branch matches "B)".
    QTest::newRow("alternation in a name")
        << QStringList { "q|B" } << "B)" << QStringList { "q|B" };
    // An empty name matches wherever two non-word characters meet, as in " &".
    QTest::newRow("empty name") << QStringList { "" } << "A && B" << QStringList { "" };
    QTest::newRow("none") << QStringList { "A" } << "B || C" << QStringList {};
    QTest::newRow("duplicates") << QStringList { "A", "A" } << "A || B" << QStringList { "A", "A" };
}

void TestProjectLoader::featuresInExpression()
{
    QFETCH(QStringList, names);
    QFETCH(QString, expression);
    QFETCH(QStringList, expected);
    Fixture f(names);
    QCOMPARE(namesOf(f.loader.featuresInExpression(expression)), expected);
    // The pattern reference is checked against the same rows, so the two stay in step.
    QCOMPARE(expectedByPatterns(f.features, expression), expected);
}

void TestProjectLoader::featuresInExpressionAgreesWithPatterns()
{
    // Small alphabets make prefixes, suffixes and repeats likely.
    const QStringList names { "a", "ab", "ba", "b_", "aa", "a1", "x.y", "é", QString("e\u0301"),
        "ab|b", "A" };
    const QString alphabet = QString("ab_1 &|()!.xyé\u0301A");
    Fixture f(names);
    // A fixed seed makes the 3000 expressions of 1 to 12 characters the same on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        QString expression;
        const int length = 1 + int(random() % 12);
        for (int i = 0; i < length; ++i)
            expression += alphabet.at(int(random() % alphabet.size()));
        QCOMPARE(namesOf(f.loader.featuresInExpression(expression)),
            expectedByPatterns(f.features, expression));
    }
}

void TestProjectLoader::pruneKeepsOnlyWhatLeadsToSources()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.xml"),
        "<project name=\"p\"><folder name=\"weird.c\"><file name=\"n.txt\"/></folder>"
        "<folder name=\"a\"><folder name=\"b\"><folder name=\"c\"><file "
        "name=\"n.JAVA\"/></folder></folder></folder>"
        "</project>"));
    Fixture f;
    QVERIFY(f.load(dir.filePath("a.xml")));
    // A childless row whose name ends in a source extension survives.
    QCOMPARE(dumpTree(f.tree), QString("p[weird.c]"));

    QVERIFY(writeFile(dir.filePath("b.xml"),
        "<project name=\"p\"><folder name=\"a\"><file "
        "name=\"x.cpp\"/></folder><feature>A</feature></project>"));
    Fixture g;
    StreamCapture out(1);
    QVERIFY(g.load(dir.filePath("b.xml")));
    QCOMPARE(g.tree.topLevelItemCount(), 0);
}

void TestProjectLoader::countFileLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("lines");
    // What a text stream reads from the file opened in text mode is the
    // measure, but for where the stream's buffer happens to end.
    QTest::addColumn<bool>("streamAgrees");
    QTest::newRow("empty") << QByteArray() << 0 << true;
    QTest::newRow("no line end") << QByteArray("a") << 1 << true;
    QTest::newRow("one line") << QByteArray("a\n") << 1 << true;
    QTest::newRow("last line open") << QByteArray("a\nb") << 2 << true;
    QTest::newRow("empty lines") << QByteArray("\n\n\n") << 3 << true;
    QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << 2 << true;
    // Text mode drops every carriage return before the stream sees it.
    QTest::newRow("lone CR") << QByteArray("\r") << 1 << true;
    QTest::newRow("only CRs") << QByteArray("\r\r\r") << 1 << true;
    QTest::newRow("CR inside") << QByteArray("a\rb\n\rc") << 2 << true;
    QTest::newRow("CR after last line") << QByteArray("a\n\r") << 1 << true;
    QTest::newRow("CRs past the stream's buffer")
        << QByteArray("a\n") + QByteArray(20000, '\r') << 1 << false;
    // A NUL does not end a line: "a\0b\nc" counts as 2 lines.
    QTest::newRow("NUL byte") << QByteArray("a\0b\nc", 5) << 2 << true;
    QTest::newRow("only a NUL") << QByteArray("\0", 1) << 1 << true;
    QTest::newRow("Latin-1") << QByteArray("\xe4\xf6\n\xfc") << 2 << true;
    QTest::newRow("UTF-8 BOM") << QByteArray("\xef\xbb\xbf"
                                             "a\nb\n")
                               << 2 << true;
    // With a UTF-16 or UTF-32 byte-order mark, lines are counted in the decoded text: "a\0\n\0" is
    // one line even though a NUL byte follows the newline byte.
    QTest::newRow("UTF-16 BOM") << QByteArray("\xff\xfe"
                                              "a\0\n\0b\0",
        8) << 2 << true;
    QTest::newRow("UTF-16 with a last line end") << QByteArray("\xff\xfe"
                                                               "a\0\n\0",
        6) << 1 << true;
    QTest::newRow("UTF-32 BOM") << QByteArray("\xff\xfe\0\0a\0\0\0\n\0\0\0", 12) << 1 << true;
    // 100000 lines, enough to span many stream buffers.
    QTest::newRow("long") << QByteArray("x\n").repeated(100000) << 100000 << true;
}

void TestProjectLoader::countFileLines()
{
    QFETCH(QByteArray, content);
    QFETCH(int, lines);
    QFETCH(bool, streamAgrees);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("f.c"), content));
    Fixture f;
    QCOMPARE(f.loader.countFileLines(dir.filePath("f.c")), lines);

    QFile file(dir.filePath("f.c"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream stream(&file);
    // Latin-1 keeps one character per byte, except where a byte-order mark is found.
    stream.setEncoding(QStringConverter::Latin1);
    int streamed = 0;
    while (!stream.atEnd()) {
        stream.readLine();
        ++streamed;
    }
    QCOMPARE(streamed == lines, streamAgrees);

    // A missing file and a folder both count as 0 lines.
    QCOMPARE(f.loader.countFileLines(dir.filePath("missing.c")), 0);
    QCOMPARE(f.loader.countFileLines(dir.path()), 0);
}

void TestProjectLoader::namesLeadingOutsideCountAsMissing()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("secret.c"), "1\n2\n3\n"));
    QVERIFY(writeFile(dir.filePath("proj/inside.c"), "1\n"));
    QVERIFY(writeFile(dir.filePath("proj/sub/x.c"), "1\n2\n"));
    QVERIFY(writeFile(dir.filePath("proj/annotations.xml"),
        "<project name=\"p\">"
        "<folder name=\"..\"><file name=\"secret.c\"/></folder>"
        "<file name=\"../secret.c\"/>"
        "<folder name=\"sub/../..\"><file name=\"secret.c\"/></folder>"
        "<file name=\"inside.c\"/>"
        "<folder name=\"sub/..\"><file name=\"sub/x.c\"/></folder>"
        "<folder name=\"/sub\"><file name=\"x.c\"/></folder>"
        "</project>"));
    Fixture f;
    QVERIFY(f.load(dir.filePath("proj/annotations.xml")));
    f.loader.computeFileLengths(dir.filePath("proj"));

    const STNode* project = dynamic_cast<STNode*>(f.tree.topLevelItem(0));
    QList<int> lines;
    QStringList paths;
    // NoChildren visits only leaf rows, which here are the six file rows.
    for (QTreeWidgetItemIterator it(&f.tree, QTreeWidgetItemIterator::NoChildren); *it; ++it) {
        lines << dynamic_cast<STNode*>(*it)->totalLines;
        paths << ProjectLoader::sourcePath(*it);
        // Each path is overwritten with a marker, so that buildTextures clearing a path can be
        // seen.
        dynamic_cast<STNode*>(*it)->setPath("set by the main window");
    }
    // sourcePath joins the names below the project row, each after a "/". "/sub" gives
    // "//sub/x.c", which still stays inside the folder, as does "sub/../sub/x.c".
    QCOMPARE(paths,
        QStringList({ "/../secret.c", "/../secret.c", "/sub/../../secret.c", "/inside.c",
            "/sub/../sub/x.c", "//sub/x.c" }));
    // Any path that climbs out of the project folder counts 0 lines even though secret.c exists.
    // The total is 1+2+2 = 5.
    QCOMPARE(lines, QList<int>({ 0, 0, 0, 1, 2, 2 }));
    QCOMPARE(project->totalLines, 5);

    // Such a file is never opened later either: its path is cleared.
    f.loader.buildTextures(nullptr);
    QStringList kept;
    for (QTreeWidgetItemIterator it(&f.tree, QTreeWidgetItemIterator::NoChildren); *it; ++it)
        kept << dynamic_cast<STNode*>(*it)->path();
    QCOMPARE(kept,
        QStringList({ "", "", "", "set by the main window", "set by the main window",
            "set by the main window" }));
}

void TestProjectLoader::buildTexturesPaintsBars()
{
    Fixture f;
    StreamCapture out(1);
    QVERIFY(f.loadDemo());
    QVERIFY(f.featureView.isEnabled());

    for (QTreeWidgetItemIterator it(&f.tree); *it; ++it) {
        STNode* node = dynamic_cast<STNode*>(*it);
        // Every row gets a 351x45 bar, and its background brush is painted from the same pixmap.
        QCOMPARE(node->barPicture().size(), QSize(351, 45));
        const QBrush brush = node->data(0, Qt::BackgroundRole).value<QBrush>();
        QCOMPARE(brush.texture().toImage(), node->bar.toImage());
    }
    // Main.java: 12 of 20 lines uncovered leave 250 - 150 = 100 pixels for 10 feature lines.
    STNode* main = findRow(f.tree, "Main.java");
    // At 10 pixels per feature line, A's 7 lines take 70 pixels from x = 1, B's 2 take 20 and C's
    // 1 takes 10.
    const QList<QPair<int, int>> runs { { 1, 70 }, { 71, 20 }, { 91, 10 } };
    for (int j = 0; j < 3; ++j) {
        QCOMPARE(main->barSegments().at(j).x, runs[j].first);
        QCOMPARE(main->barSegments().at(j).width, runs[j].second);
    }

    Fixture none(QStringList {});
    StreamCapture out2(1);
    QVERIFY(none.load(demoFolder() + "/annotations.xml"));
    none.loader.buildTextures(nullptr);
    // With no features, buildTextures leaves the feature view disabled.
    QVERIFY(!none.featureView.isEnabled());
}

void TestProjectLoader::paintFeatureTextureRepaintsOneRun()
{
    Fixture f;
    StreamCapture out(1);
    QVERIFY(f.loadDemo());

    STNode* main = findRow(f.tree, "Main.java");
    QPixmap before = main->barPicture();
    {
        // The black block lies inside the area x 250 to 499, y 0 to 15, which the repaint turns
        // white.
        QPainter painter(&before);
        painter.fillRect(300, 5, 10, 5, Qt::black); // must be whitened by the repaint
    }
    main->bar = before;

    // The second palette colour is assigned to feature B, whose run is the second segment.
    PaletteColor* color = f.store.colorArray.at(1);
    QVERIFY(f.store.assignColor(&f.features[1], color));
    f.loader.paintFeatureTexture(&f.features[1]);

    const QImage image = main->bar.toImage();
    const QImage old = before.toImage();
    const Segment segment = main->barSegments().at(1);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            QColor expected = old.pixelColor(x, y);
            // Only B's segment changes colour, from y = 1 down; every other pixel outside the
            // whitened area must stay as it was.
            if (x >= segment.x && x < segment.x + segment.width && y >= 1)
                expected = color->color().toRgb();
            if (x >= 250 && x <= 499 && y <= 15)
                expected = Qt::white;
            QCOMPARE(image.pixelColor(x, y).rgb(), expected.rgb());
        }
    }
    // The row's background brush is updated to the repainted bar as well.
    QCOMPARE(main->data(0, Qt::BackgroundRole).value<QBrush>().texture().toImage(), image);

    // An unassigned feature's run takes the grey its segment's flag chooses.
    f.loader.paintFeatureTexture(&f.features[0]);
    const Segment first = main->barSegments().at(0);
#ifdef COLORLESS_BUILD
    const QColor grey(255, 255, 255);
#else
    // A colourless build paints an unassigned run white, and other builds choose one of two greys
    // by the segment's flag.
    const QColor grey = first.flag ? QColor(220, 220, 220) : QColor(180, 180, 180);
#endif
    QCOMPARE(main->bar.toImage().pixelColor(first.x, 10), grey);
    // Three features: the toggle flips an odd number of times before the
    // first run, so the first run drawn light is repainted light.
    QVERIFY(first.flag);
}

QTEST_MAIN(TestProjectLoader)
#include "tst_projectloader.moc"

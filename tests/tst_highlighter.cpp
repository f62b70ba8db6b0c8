/*
 * Checks how the highlighter colours single lines, multi-line block comments, very long lines and
 * live edits, using data-driven QTest slots. Each case builds a Highlighted document from text and
 * compares colorMap of a block with a string holding one letter per character. In the expected
 * maps, 'm' falls on keywords and class names, 'b' on function names, 'g' on quotations and
 * comments, and '.' on plain text. Block userState is checked alongside: the data expect 1 after a
 * block that ends inside an open block comment and 0 otherwise. Each _data slot fills the rows
 * that its same-named slot reads with QFETCH.
 */
#include "codeview/highlighter.h"
#include "tests/highlightfixture.h"

#include <QTest>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

class TestHighlighter : public QObject {
    Q_OBJECT

private slots:
    void everyKeyword_data();
    void everyKeyword();
    void lineRules_data();
    void lineRules();
    void blockComments_data();
    void blockComments();
    void longLineColoredLikeItsPieces();
    void formatsSetOnlyTheForeground();
    void followsEditsAcrossBlocks();
};

void TestHighlighter::everyKeyword_data()
{
    QTest::addColumn<QString>("keyword");
    // Each listed word becomes its own row, named after the word.
    const QStringList keywords { "ifdef", "if", "endif", "define", "include", "else", "ifndef",
        "case", "while", "until", "switch", "for", "char", "class", "const", "double", "enum",
        "explicit", "friend", "inline", "int", "long", "namespace", "operator", "private",
        "protected", "public", "short", "signals", "signed", "slots", "static", "struct",
        "template", "typedef", "typename", "union", "unsigned", "virtual", "void", "volatile" };
    for (const QString& keyword : keywords)
        QTest::newRow(qPrintable(keyword)) << keyword;
}

// Each keyword is coloured as a whole word only, wherever it stands.
void TestHighlighter::everyKeyword()
{
    QFETCH(QString, keyword);
    // For "if" the line is "if x if_ yif IF if;". Only the first and last copies stand alone,
    // because "_" and "y" join the middle ones into longer words and "IF" differs in case.
    const QString line = keyword + " x " + keyword + "_ y" + keyword + " " + keyword.toUpper() + " "
        + keyword + ";";
    const QString m(keyword.size(), QLatin1Char('m'));
    const QString dots(keyword.size(), QLatin1Char('.'));
    Highlighted h(line);
    // For "if" this is "mm" + "..." + ".." + "..." + ".." + "." + ".." + "." + "mm" + ".", which
    // is 19 characters, one per character of the line.
    QCOMPARE(colorMap(h.block(0)), m + "..." + dots + "..." + dots + "." + dots + "." + m + ".");
}

void TestHighlighter::lineRules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("colors");

    QTest::newRow("keyword") << "if (a)"
                             << "mm....";
    // An identifier directly before "(" takes the function colour even when it is a keyword; with
    // a space in between, as in the row above, it stays a keyword.
    QTest::newRow("function wins over keyword") << "if(a)"
                                                << "bb...";
    QTest::newRow("class name") << "QString s;"
                                << "mmmmmmm...";
    // A class name needs a letter after Q: "Q" and "Q1" stay plain, and only "QA" is coloured.
    QTest::newRow("lone Q and Q1") << "Q Q1 QA"
                                   << ".....mm";
    QTest::newRow("whole words, case-sensitive") << "If ifx my_if"
                                                 << "............";
    // The "#" itself stays plain; only the word after it is coloured.
    QTest::newRow("preprocessor keyword") << "#ifdef X"
                                          << ".mmmmm..";
    QTest::newRow("each keyword in a line") << "static const unsigned long x;"
                                            << "mmmmmm.mmmmm.mmmmmmmm.mmmm...";
    QTest::newRow("last keyword") << "volatile signals slots"
                                  << "mmmmmmmm.mmmmmmm.mmmmm";
    // One quotation runs from the first quote to the last on the line, so the " + " between the
    // two strings is coloured as well.
    QTest::newRow("greedy quotation") << "x = \"a\" + \"b\";"
                                      << "....ggggggggg.";
    // Function names show through a line comment, but only the name: the parentheses keep the
    // comment colour.
    QTest::newRow("function in line comment") << "// call foo()"
                                              << "ggggggggbbbgg";
    QTest::newRow("function in quotation") << "s = \"f(x)\";"
                                           << "....gbgggg.";
    QTest::newRow("underscore and digits in function") << "a_1(b)"
                                                       << "bbb...";
    // Letters beyond ASCII are word characters: no boundary inside "äif".
    QTest::newRow("unicode letter before keyword") << QString::fromUtf8("äif éint") << "........";
    QTest::newRow("unicode letter before class name")
        << QString::fromUtf8("öQWidget") << "........";
    QTest::newRow("unicode letter after keyword") << QString::fromUtf8("intä") << "....";
    QTest::newRow("no match") << "x = y;"
                              << "......";
    // Source text never holds one, but a lone surrogate must not reach the
    // matcher unchecked: such a line matches nothing.
    QTest::newRow("not valid UTF-16") << QString("int ") + QChar(0xD800) + " if"
                                      << "........";
}

void TestHighlighter::lineRules()
{
    QFETCH(QString, line);
    QFETCH(QString, colors);
    Highlighted h(line);
    QCOMPARE(colorMap(h.block(0)), colors);
    // A single line that opens no block comment leaves state 0.
    QCOMPARE(h.block(0).userState(), 0);
}

void TestHighlighter::blockComments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("colors");
    QTest::addColumn<QList<int>>("states");

    QTest::newRow("two comments, second open")
        << "/* a */ b /* c\nx */ if\nint y" << QStringList { "ggggggg...gggg", "gggg.mm", "mmm.." }
        << QList<int> { 1, 0, 0 };
    QTest::newRow("open comment continues")
        << "/*\nint x;\nend */ y" << QStringList { "gg", "gggggg", "gggggg.." }
        << QList<int> { 1, 1, 0 };
    QTest::newRow("closing searched from the opening")
        << "/*/ if" << QStringList { "ggg.mm" } << QList<int> { 0 };
    QTest::newRow("opening inside line comment")
        << "// x /* y\nif" << QStringList { "ggggggggg", "gg" } << QList<int> { 1, 1 };
    QTest::newRow("opening inside quotation")
        << "s = \"/*\";\nz" << QStringList { "....ggggg", "g" } << QList<int> { 1, 1 };
    QTest::newRow("closing without opening")
        << "a */ if" << QStringList { ".....mm" } << QList<int> { 0 };
    // Inside a block comment nothing else is coloured, not even "f(" as a function, unlike inside
    // a line comment.
    QTest::newRow("comment hides keywords")
        << "/* if QString f() */" << QStringList { "gggggggggggggggggggg" } << QList<int> { 0 };
    // An empty block passes the open state on to the next block.
    QTest::newRow("empty lines inside comment")
        << "/*\n\n*/" << QStringList { "gg", "", "gg" } << QList<int> { 1, 1, 0 };
}

void TestHighlighter::blockComments()
{
    QFETCH(QString, text);
    QFETCH(QStringList, colors);
    QFETCH(QList<int>, states);
    Highlighted h(text);
    // The block count is checked first, so the loop below only indexes blocks that exist.
    QCOMPARE(h.document.blockCount(), colors.size());
    for (int i = 0; i < colors.size(); ++i) {
        QCOMPARE(colorMap(h.block(i)), colors.at(i));
        QCOMPARE(h.block(i).userState(), states.at(i));
    }
}

// Matches are searched from offsets deep into a long line; they must land
// where they do in a short one.
void TestHighlighter::longLineColoredLikeItsPieces()
{
    const QString piece = QStringLiteral("int f(x); /* c */ QWidget w; if (b) ");
    const QString pieceColors = QStringLiteral("mmm.b.....ggggggg.mmmmmmm....mm.....");
    QCOMPARE(colorMap(Highlighted(piece).block(0)), pieceColors);
    // 20000 pieces of 36 characters make a 720000-character line.
    constexpr int pieces = 20000;
    Highlighted h(piece.repeated(pieces));
    QCOMPARE(colorMap(h.block(0)), pieceColors.repeated(pieces));
    // Each piece closes its own comment, so the long line ends with state 0.
    QCOMPARE(h.block(0).userState(), 0);
}

void TestHighlighter::formatsSetOnlyTheForeground()
{
    // The line mixes a keyword, a function, a quotation, a line comment and a block comment inside
    // it, so ranges of several kinds are checked.
    Highlighted h("int f(\"x\"); // c /* d */");
    const QList<QTextLayout::FormatRange> ranges = h.block(0).layout()->formats();
    QVERIFY(!ranges.isEmpty());
    for (const QTextLayout::FormatRange& range : ranges) {
        // Each range may set the foreground brush and nothing else, such as font weight or
        // background.
        QCOMPARE(range.format.properties().keys(), QList<int> { QTextFormat::ForegroundBrush });
        QCOMPARE(range.format.foreground().style(), Qt::SolidPattern);
    }
}

void TestHighlighter::followsEditsAcrossBlocks()
{
    Highlighted h("a\nint b\nc");
    QCOMPARE(colorMap(h.block(1)), QString("mmm.."));
    // Opening a comment in the first block recolours the blocks after it.
    QTextCursor cursor(&h.document);
    cursor.insertText("/*");
    QCOMPARE(colorMap(h.block(0)), QString("ggg"));
    QCOMPARE(colorMap(h.block(1)), QString("ggggg"));
    // Block 2 is recoloured even though its text did not change, and its state 1 shows the comment
    // is still open at its end.
    QCOMPARE(colorMap(h.block(2)), QString("g"));
    QCOMPARE(h.block(2).userState(), 1);
}

QTEST_MAIN(TestHighlighter)
#include "tst_highlighter.moc"

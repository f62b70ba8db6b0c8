/*
 * Unit tests for the TextSearch functions. visualLineOf is checked against a walk down the
 * document one visual line at a time. markMatches is checked for the size, place, colour and
 * stacking of the rectangles it adds behind a scene's text item. ProjectSearch and countMatches
 * are checked for regular-expression counting on framed text, for the deadline, and for agreement
 * between byte counting and pattern counting over random files. framedFileText is checked for its
 * framing spaces, for cutting at a NUL byte and for a missing file. Geometry is always derived
 * from QFontMetrics of the same code font the documents use.
 */
#include "mainwindow/textsearch.h"
#include "tests/codeviewfixture.h"
#include "tests/filehelpers.h"

#include <QTest>

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <random>

using namespace TextSearch;

namespace {

// The line walk that visualLineOf replaces: down from the start, one visual
// line at a time. Its results are the reference.
int walkedVisualLine(QTextCursor cursor, int position)
{
    // A match cursor never sits at the document's start.
    cursor.movePosition(QTextCursor::End);
    // Counts Down moves from the start until the cursor reaches or passes position or can no
    // longer move. For "ab\ncd" at position 1, one Down lands on 3, which gives n=1, then the
    // column of 1 lowers it to 0.
    int n = 0;
    const bool moved = cursor.movePosition(QTextCursor::Start);
    // Position 0, or a Start move that reports failure, leaves n at 0, so the first visual line is
    // always 0.
    if (position > 0 && moved) {
        for (;;) {
            const bool down = cursor.movePosition(QTextCursor::Down);
            ++n;
            if (cursor.position() >= position || !down)
                break;
        }
    }
    // A position past column 0 sits on the visual line before the one the last Down reached. At
    // column 0 the reached line is the answer.
    cursor.setPosition(position);
    if (cursor.columnNumber() > 0)
        --n;
    return n;
}

// Every expected width and height below comes from QFontMetrics of this font, so each document
// must use exactly this font as its default.
QFont codeFont()
{
    return QFont("Courier", 9, QFont::Thin, false);
}

// Holds a scene owning a text item, the shape markMatches works on. addItem hands the item to the
// scene, which deletes it with itself.
struct MarkedDocument {
    explicit MarkedDocument(const QString& text)
    {
        textItem = new QGraphicsTextItem;
        textItem->document()->setDefaultFont(codeFont());
        textItem->document()->setPlainText(text);
        scene.addItem(textItem);
    }
    QGraphicsScene scene;
    QGraphicsTextItem* textItem;
};

} // namespace

// Each private slot is a test run by QTest. An _data slot supplies the rows for the slot of the
// same name.
class TestTextSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CodeFixture::checkCodeFont(); }
    void visualLineKeepsTheWalkedResult_data();
    void visualLineKeepsTheWalkedResult();
    void marksExtendToWordEndAndSkipRestOfWord_data();
    void marksExtendToWordEndAndSkipRestOfWord();
    void marksSitBehindTheTextOnTheirLine();
    void marksLevelWithTheirLinesInACodeView_data();
    void marksLevelWithTheirLinesInACodeView();
    void projectCount_data();
    void projectCount();
    void invalidPatternIsRefused();
    void expiredDeadlineStopsCounting();
    void onlyPlainWordsCountOnBytes_data();
    void onlyPlainWordsCountOnBytes();
    void wordsCountAsTheirPatterns();
    void framedFileText();
};

void TestTextSearch::visualLineKeepsTheWalkedResult_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("textWidth");
    QTest::newRow("one line") << "hello" << -1;
    QTest::newRow("lines") << "ab\ncd\n\nef gh\n" << -1;
    QTest::newRow("empty lines at start") << "\n\nx" << -1;
    QTest::newRow("empty document") << "" << -1;
    QTest::newRow("wrapped")
        << "alpha beta gamma delta epsilon\nzeta eta theta iota kappa lambda\nmu" << 120;
}

void TestTextSearch::visualLineKeepsTheWalkedResult()
{
    QFETCH(QString, text);
    QFETCH(int, textWidth);
    QTextDocument document;
    document.setDefaultFont(codeFont());
    document.setPlainText(text);
    // A width of -1 turns wrapping off. The "wrapped" row's 120 forces some blocks onto several
    // visual lines.
    document.setTextWidth(textWidth);
    // Proves the wrapped row really wraps, with more height than one line per block. Otherwise it
    // would test nothing beyond the plain rows.
    if (textWidth > 0)
        QVERIFY(document.documentLayout()->documentSize().height()
            > document.blockCount() * QFontMetrics(codeFont()).lineSpacing());
    QTextCursor cursor(&document);
    // Sweeps forward and then backward on one reused cursor, so no result may depend on where the
    // previous call left off.
    for (int position = 0; position < document.characterCount(); ++position)
        QCOMPARE(visualLineOf(cursor, position), walkedVisualLine(cursor, position));
    for (int position = document.characterCount() - 1; position >= 0; --position)
        QCOMPARE(visualLineOf(cursor, position), walkedVisualLine(cursor, position));
    // An edit between two calls is seen by the next one.
    const int last = document.characterCount() - 1;
    visualLineOf(cursor, last);
    // Inserts two lines at the start, shifting every later line. The next call must see the change
    // and not reuse a layout from before the edit.
    QTextCursor(&document).insertText("new\nlines\n");
    QCOMPARE(visualLineOf(cursor, last), walkedVisualLine(cursor, last));
}

void TestTextSearch::marksExtendToWordEndAndSkipRestOfWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QList<int>>("starts");
    // The match "ab" at 3 is marked to its word end as "abcd". The match at 8 is already a whole
    // "ab".
    QTest::newRow("word end") << "xx abcd ab"
                              << "ab" << 0 << QStringList { "abcd", "ab" } << QList<int> { 3, 8 };
    // The first "a" in "banana" at 1 is marked through to the word end as "anana". The later "a"s
    // inside that word get no marks of their own.
    QTest::newRow("one mark per word") << "banana"
                                       << "a" << 0 << QStringList { "anana" } << QList<int> { 1 };
    // The search text is literal, so "a.c" does not match "abc", only the text at 4.
    QTest::newRow("literal text") << "abc a.c"
                                  << "a.c" << 0 << QStringList { "a.c" } << QList<int> { 4 };
    QTest::newRow("case folded") << "Ab aB"
                                 << "ab" << 0 << QStringList { "Ab", "aB" } << QList<int> { 0, 3 };
    QTest::newRow("case sensitive") << "Ab aB ab"
                                    << "ab" << int(QTextDocument::FindCaseSensitively)
                                    << QStringList { "ab" } << QList<int> { 6 };
    QTest::newRow("whole words") << "abc ab"
                                 << "ab" << int(QTextDocument::FindWholeWords)
                                 << QStringList { "ab" } << QList<int> { 4 };
    QTest::newRow("nothing") << "xyz"
                             << "ab" << 0 << QStringList {} << QList<int> {};
    // An empty search gives no marks at all.
    QTest::newRow("empty text") << "xyz"
                                << "" << 0 << QStringList {} << QList<int> {};
}

void TestTextSearch::marksExtendToWordEndAndSkipRestOfWord()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(int, options);
    QFETCH(QStringList, marked);
    QFETCH(QList<int>, starts);
    MarkedDocument doc(text);
    const QList<QGraphicsRectItem*> marks = markMatches(
        &doc.scene, doc.textItem, codeFont(), search, QTextDocument::FindFlags(options));
    const QFontMetrics metrics(codeFont());
    QCOMPARE(marks.size(), marked.size());
    for (int i = 0; i < marks.size(); ++i) {
        const int at = starts.at(i);
        // Each mark's rect starts at its own origin, is as wide as the marked text and is one line
        // spacing tall. Placement lives only in pos().
        QCOMPARE(marks.at(i)->rect(),
            QRectF(0, 0, metrics.horizontalAdvance(marked.at(i)), metrics.lineSpacing()));
        // Expected x is the advance of all text before the match plus 3, so "xx abcd ab" puts its
        // second mark at advance("xx abcd ") + 3.
        QCOMPARE(marks.at(i)->pos().x(), metrics.horizontalAdvance(text.left(at)) + 3);
    }
}

void TestTextSearch::marksSitBehindTheTextOnTheirLine()
{
    MarkedDocument doc("first\n\tfoo\nbar foo");
    auto* band = doc.scene.addRect(QRectF(0, 0, 100, 100));
    // Puts a band below the text item before marking, so the test can prove the marks go between
    // the band and the text.
    band->stackBefore(doc.textItem);
    const QList<QGraphicsRectItem*> marks
        = markMatches(&doc.scene, doc.textItem, codeFont(), "foo", {});
    QCOMPARE(marks.size(), 2);
    const QFontMetrics metrics(codeFont());
    const int ls = metrics.lineSpacing();
    QCOMPARE(marks.at(0)->pos(),
        QPointF(metrics.horizontalAdvance("\t") + 3, 1 * ls + metrics.descent() + 2));
    QCOMPARE(marks.at(1)->pos(),
        QPointF(metrics.horizontalAdvance("bar ") + 3, 2 * ls + metrics.descent() + 2));
    for (QGraphicsRectItem* mark : marks) {
        QCOMPARE(mark->brush(), QBrush(Qt::yellow, Qt::SolidPattern));
        QCOMPARE(mark->pen().color(), QColor(Qt::yellow));
        // Zero width gives a cosmetic pen, and its yellow matches the fill.
        QCOMPARE(mark->pen().widthF(), 0.0);
    }
    // Stacking order, bottom to top: the band, the marks in match order, the text.
    const QList<QGraphicsItem*> order = doc.scene.items(Qt::AscendingOrder);
    // Marks must sit above the band and below the text, in match order.
    QCOMPARE(order, (QList<QGraphicsItem*> { band, marks.at(0), marks.at(1), doc.textItem }));
}

void TestTextSearch::marksLevelWithTheirLinesInACodeView_data()
{
    QTest::addColumn<int>("line");
    QTest::newRow("first") << 1;
    QTest::newRow("middle") << 1500;
    QTest::newRow("last") << 3000;
}

// However far down a long file, on any font, a match's mark lies on the
// match's line as the code view lays it out.
void TestTextSearch::marksLevelWithTheirLinesInACodeView()
{
    QFETCH(int, line);
    QList<QByteArray> lines = CodeFixture::mixedLines(3000).split('\n');
    lines[line - 1] += " needle";
    CodeFixture fixture;
    CodeView* view = fixture.openText(lines.join('\n'));
    const QList<QGraphicsRectItem*> marks
        = markMatches(view->codeScene, view->textItem(), view->textEdit->font(), "needle", {});
    QCOMPARE(marks.size(), 1);
    // The mark's scene rectangle must lie level with the code view's own layout of that single
    // line.
    QVERIFY(CodeFixture::levelWithLines(view, marks.first()->sceneBoundingRect(), line, line));
}

void TestTextSearch::projectCount_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("count");
    // Contents are as framedFileText gives them: one space at each end.
    QTest::newRow("regex dot") << " abc a.c "
                               << "a.c" << false << false << 2;
    // The dot also matches a line end, so "a\nc" counts.
    QTest::newRow("dot spans line ends") << " a\nc "
                                         << "a.c" << false << false << 1;
    // Overlapping matches each count. " aaaa " holds "aa" at 1, 2 and 3.
    QTest::newRow("overlapping") << " aaaa "
                                 << "aa" << false << false << 3;
    QTest::newRow("case folded") << " Foo fOO "
                                 << "foo" << false << false << 2;
    QTest::newRow("case sensitive") << " Foo foo "
                                    << "foo" << false << true << 1;
    QTest::newRow("whole word at start and end") << " foo x foo "
                                                 << "foo" << true << false << 2;
    QTest::newRow("adjacent whole words") << " foo foo "
                                          << "foo" << true << false << 2;
    QTest::newRow("not a whole word") << " food "
                                      << "foo" << true << false << 0;
    // "\r\n" and "\n" count as word boundaries for whole-word search.
    QTest::newRow("line ends frame words") << " x\r\nfoo\n "
                                           << "foo" << true << false << 1;
    // A letter beyond ASCII is a word character, so "caf" inside the word is not a whole word.
    QTest::newRow("unicode letters are word characters")
        << QString::fromLatin1(" caf\xe9 ") << "caf" << true << false << 0;
    QTest::newRow("unicode case") << QString::fromLatin1(" \xc4rger ")
                                  << QString::fromLatin1("\xe4rger") << false << false << 1;
    // Empty matches: the 4-character " ab " counts 4, the framed empty file counts 2, and with
    // whole words it counts 1.
    QTest::newRow("empty pattern at every position") << " ab "
                                                     << "" << false << false << 4;
    QTest::newRow("empty match pattern") << " ab "
                                         << "x*" << false << false << 4;
    QTest::newRow("end anchor") << " ab "
                                << "$" << false << false << 1;
    QTest::newRow("empty file") << "  "
                                << "" << false << false << 2;
    QTest::newRow("empty pattern whole words") << "  "
                                               << "" << true << false << 1;
}

void TestTextSearch::projectCount()
{
    QFETCH(QString, content);
    QFETCH(QString, pattern);
    QFETCH(bool, wholeWords);
    QFETCH(bool, caseSensitive);
    QFETCH(int, count);
    const ProjectSearch search(pattern, wholeWords, caseSensitive);
    // The pattern must compile before it is counted, or every row's count would be meaningless.
    QVERIFY(search.isValid());
    QCOMPARE(countMatches(search.pattern(), content, QDeadlineTimer::Forever), count);
}

void TestTextSearch::invalidPatternIsRefused()
{
    // An unbalanced parenthesis is refused under both option combinations, so the search text is
    // always compiled as a regular expression.
    QVERIFY(!ProjectSearch("foo(", false, false).isValid());
    QVERIFY(!ProjectSearch("(", true, true).isValid());
}

void TestTextSearch::expiredDeadlineStopsCounting()
{
    const ProjectSearch search("a", false, false);
    // The deadline is already expired, yet the count is 1 rather than 4. Counting stops after the
    // first match, not before it.
    QCOMPARE(countMatches(search.pattern(), " aaaa ", QDeadlineTimer(0)), 1);
}

void TestTextSearch::onlyPlainWordsCountOnBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("onBytes");
    QTest::newRow("word") << "return" << false << false << true;
    QTest::newRow("whole word, case sensitive") << "Buffer_2" << true << true << true;
    QTest::newRow("regular expression, whole words") << "read_\\w+" << true << false << false;
    QTest::newRow("two words") << "int a" << false << false << false;
    QTest::newRow("letter beyond ASCII")
        << QString::fromLatin1("caf\xe9") << false << false << false;
    QTest::newRow("empty") << "" << true << false << false;
}

// A word of ASCII letters, digits and underscores, with or without the two
// options, is counted on the bytes; anything else goes through the pattern.
void TestTextSearch::onlyPlainWordsCountOnBytes()
{
    QFETCH(QString, text);
    QFETCH(bool, wholeWords);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, onBytes);
    // Byte counting is chosen only for a non-empty word of ASCII letters, digits and underscores.
    // Spaces, regex syntax and letters beyond ASCII all turn it off.
    QCOMPARE(ProjectSearch(text, wholeWords, caseSensitive).countsBytes(), onBytes);
}

void TestTextSearch::wordsCountAsTheirPatterns()
{
    // A word of ASCII letters, digits and underscores is counted on the
    // file's bytes; the counts must be those of its pattern on the text.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A fixed seed makes the random files the same on every run.
    std::mt19937 random(11);
    // Mixes word characters, line ends, punctuation and bytes beyond ASCII, so byte counting meets
    // boundaries and case folding it must treat like the pattern.
    const QByteArray alphabet("abAB_1 \n\r\t.(\xe9\xc9\xb5\xff\xdf\xaa");
    QStringList paths;
    for (int i = 0; i < 60; ++i) {
        QByteArray bytes;
        // The first 50 files hold up to 39 bytes and the last 10 up to 199.
        const int length = int(random() % (i < 50 ? 40 : 200));
        for (int k = 0; k < length; ++k)
            bytes += alphabet.at(int(random() % alphabet.size()));
        // Every seventh file gets a NUL in the middle. framedFileText drops everything after a
        // NUL, and byte counting must agree with that.
        if (i % 7 == 0)
            bytes.insert(bytes.size() / 2, '\0');
        paths << dir.filePath(QString("f%1.c").arg(i));
        QVERIFY(testutils::writeFile(paths.last(), bytes));
    }
    // A path with no file must count like framedFileText's two-space result.
    paths << dir.filePath("missing.c");
    for (const char* word : { "a", "ab", "aB", "b_", "A1b", "aaaa", "_", "1", "bab" }) {
        for (const bool wholeWords : { false, true }) {
            for (const bool caseSensitive : { false, true }) {
                const ProjectSearch search(word, wholeWords, caseSensitive);
                // Each of these words and option pairs has to take the byte path, or the
                // comparison would test the pattern against itself.
                QVERIFY(search.countsBytes());
                QList<int> expected;
                for (const QString& path : std::as_const(paths))
                    expected << countMatches(search.pattern(), TextSearch::framedFileText(path),
                        QDeadlineTimer::Forever);
                // countInFiles returns one count per path, in path order.
                QCOMPARE(countInFiles(search, paths), expected);
            }
        }
    }
}

void TestTextSearch::framedFileText()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The explicit length of 11 keeps the NUL and "hidden" in the written file.
    QVERIFY(testutils::writeFile(dir.filePath("f.c"), QByteArray("a\xe9\r\nb\0hidden", 11)));
    // The text stops at the NUL and is framed by one space at each end. The byte beyond ASCII
    // comes back as the matching Latin-1 character.
    QCOMPARE(TextSearch::framedFileText(dir.filePath("f.c")), QString::fromLatin1(" a\xe9\r\nb "));
    // A missing file yields just the two framing spaces.
    QCOMPARE(TextSearch::framedFileText(dir.filePath("missing.c")), QString("  "));
}

// The .moc include is needed because the Q_OBJECT test class is declared in this source file.
QTEST_MAIN(TestTextSearch)
#include "tst_textsearch.moc"

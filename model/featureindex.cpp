/*
 * Finds which features of a vector an annotation expression names: a name counts when it stands
 * between non-word characters, or when it starts the expression and occurs somewhere followed by a
 * non-word character, or when it ends the expression and occurs somewhere after one. The
 * constructor sorts names into plain words, kept in a hash of indices, and other names, which get
 * three regular expressions each. featuresIn splits the expression into word runs once, lets each
 * mark step append indices, and inVectorOrder sorts, deduplicates and cuts them. isFor compares
 * the vector's address, its data address and its size with those seen at construction.
 */
#include "model/featureindex.h"

#include <algorithm>
#include <vector>

namespace {

// Matches one code point that is not a word character; it wraps each name that is not a plain word
// in that name's patterns.
const QString nonWordClass = QStringLiteral("[^\\p{L}\\p{N}\\p{M}_]");

// Word characters as the annotations mean them: letters, digits, marks, underscore.
bool isWordCodePoint(char32_t ucs4)
{
    if (ucs4 == U'_')
        return true;
    switch (QChar::category(ucs4)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// The code point starting at `i` and the number of UTF-16 units it takes.
char32_t codePointAt(const QString& text, qsizetype i, int* units)
{
    // An unpaired surrogate is returned as one unit with its own value; its category is a
    // surrogate category, so isWordCodePoint rejects it.
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

// The code point that ends just before `i`.
char32_t codePointBefore(const QString& text, qsizetype i)
{
    // Precondition: i > 0. A low surrogate ends a pair only when a high surrogate precedes it.
    const QChar c = text.at(i - 1);
    if (c.isLowSurrogate() && i >= 2 && text.at(i - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(i - 2), c);
    return c.unicode();
}

} // namespace

bool FeatureIndex::isWordOnly(const QString& text)
{
    // An empty text has no non-word code point and passes, so the constructor tests emptiness on
    // its own.
    int units = 1;
    for (qsizetype i = 0; i < text.size(); i += units) {
        if (!isWordCodePoint(codePointAt(text, i, &units)))
            return false;
    }
    return true;
}

// Keeps the vector's address, data address and size for isFor; the index does not follow later
// changes to the vector.
FeatureIndex::FeatureIndex(const FeatureVector* features)
    : source(features)
    , data(features ? features->constData() : nullptr)
    , size(features ? features->size() : 0)
{
    for (qsizetype i = 0; i < size; ++i) {
        const QString name = data[i].name();
        // The lowest index of each name is kept, so a later duplicate never replaces it.
        if (!first.contains(name))
            first.insert(name, int(i));
        // Example: "usb_2" is word-only and goes into wordNames, which keeps every index with that
        // name; "a-b" or an empty name gets the patterns instead.
        if (!name.isEmpty() && isWordOnly(name)) {
            wordNames[name].append(int(i));
            // Bounds the runs, prefixes and suffixes the mark steps try, counted in UTF-16 units.
            maxWordNameLength = std::max(maxWordNameLength, name.size());
        } else {
            const auto options = QRegularExpression::UseUnicodePropertiesOption;
            patternFeatures.append(
                { int(i), name, QRegularExpression(nonWordClass + name + nonWordClass, options),
                    QRegularExpression(name + nonWordClass, options),
                    QRegularExpression(nonWordClass + name, options) });
        }
    }
}

bool FeatureIndex::isFor(const FeatureVector* features) const
{
    // A null vector matches only an index built from null.
    return features == source
        && (!features || (features->constData() == data && features->size() == size));
}

QList<int> FeatureIndex::featuresIn(const QString& expression) const
{
    // Every step lists the indices it finds; the list grows with the
    // expression, not with the feature vector.
    const std::vector<Word> words = wordsOf(expression);
    std::vector<int> found;
    markInnerWords(expression, words, &found);
    markLeadingName(expression, words, &found);
    markTrailingName(expression, words, &found);
    markPatternNames(expression, &found);
    return inVectorOrder(std::move(found), firstWithName(expression));
}

// Runs are half-open [start, end) in UTF-16 units; e.g. "a && b_2" gives {0,1} and {5,8}. A
// surrogate pair advances i by two, so a run never ends inside one.
std::vector<FeatureIndex::Word> FeatureIndex::wordsOf(const QString& expression)
{
    std::vector<Word> words;
    const qsizetype length = expression.size();
    qsizetype runStart = -1;
    int units = 1;
    for (qsizetype i = 0; i < length; i += units) {
        const bool word = isWordCodePoint(codePointAt(expression, i, &units));
        if (word && runStart < 0) {
            runStart = i;
        } else if (!word && runStart >= 0) {
            words.push_back({ runStart, i });
            runStart = -1;
        }
    }
    if (runStart >= 0)
        words.push_back({ runStart, length });
    return words;
}

void FeatureIndex::markAll(const QString& name, std::vector<int>* found) const
{
    const auto it = wordNames.constFind(name);
    if (it != wordNames.cend())
        found->insert(found->end(), it.value().cbegin(), it.value().cend());
}

void FeatureIndex::markInnerWords(
    const QString& expression, const std::vector<Word>& words, std::vector<int>* found) const
{
    // Non-word, name, non-word: a whole word away from both ends.
    for (const Word& word : words) {
        // Runs are maximal, so a run touching neither end has a non-word code point on both sides;
        // a run longer than every word name cannot be one and is skipped.
        if (word.start > 0 && word.end < expression.size()
            && word.end - word.start <= maxWordNameLength)
            markAll(expression.mid(word.start, word.end - word.start), found);
    }
}

void FeatureIndex::markLeadingName(
    const QString& expression, const std::vector<Word>& words, std::vector<int>* found) const
{
    // The expression starts with the name, which occurs somewhere followed by a non-word.
    if (words.empty() || words.front().start != 0)
        return;
    // A word-only name at the start must be a prefix of the first run, since any longer prefix
    // holds a non-word character. Example: names "a" and "ab" with "ab+x": "a" occurs only before
    // 'b' and is left out, "ab" occurs before '+' and is marked.
    const qsizetype end = std::min(words.front().end, maxWordNameLength);
    for (qsizetype n = 1; n <= end; ++n) {
        const QString name = expression.left(n);
        if (wordNames.contains(name) && occursFollowedByNonWord(expression, name))
            markAll(name, found);
    }
}

void FeatureIndex::markTrailingName(
    const QString& expression, const std::vector<Word>& words, std::vector<int>* found) const
{
    // The expression ends with the name, which occurs somewhere after a non-word.
    const qsizetype length = expression.size();
    if (words.empty() || words.back().end != length)
        return;
    // The mirror of markLeadingName: candidates are suffixes inside the last run, at most
    // maxWordNameLength long. With "x-ab", "ab" is found after '-' and marked, while "b" occurs
    // only after 'a'.
    const qsizetype begin = std::max(words.back().start, length - maxWordNameLength);
    for (qsizetype s = begin; s < length; ++s) {
        const QString name = expression.mid(s);
        if (wordNames.contains(name) && occursAfterNonWord(expression, name))
            markAll(name, found);
    }
}

void FeatureIndex::markPatternNames(const QString& expression, std::vector<int>* found) const
{
    // Names that are not plain words: their regular expressions, one by one.
    for (const PatternFeature& feature : patternFeatures) {
        // occursIn tries the leading and trailing patterns only when the expression starts or ends
        // with the name, in line with the word tests above.
        if (feature.occursIn(expression))
            found->push_back(feature.index);
    }
}

// Example: found {5, 2, 7, 2} with equal 4: 5 and 7 are dropped, sorting and unique leave {2}, and
// 4 is appended, giving [2, 4]. The equal index is dropped first, so it appears once, at the end.
QList<int> FeatureIndex::inVectorOrder(std::vector<int> found, int equal)
{
    // A feature named exactly like the expression ends the list: those after
    // it are not looked at.
    if (equal >= 0)
        found.erase(
            std::remove_if(found.begin(), found.end(), [equal](int i) { return i >= equal; }),
            found.end());
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    QList<int> result(found.cbegin(), found.cend());
    if (equal >= 0)
        result.append(equal);
    return result;
}

bool FeatureIndex::occursFollowedByNonWord(const QString& expression, const QString& name)
{
    int units = 1;
    // Each search restarts one unit after the last hit, so overlapping occurrences are tried too;
    // an occurrence ending at the end of the expression does not count.
    for (qsizetype p = expression.indexOf(name); p >= 0; p = expression.indexOf(name, p + 1)) {
        const qsizetype after = p + name.size();
        if (after < expression.size() && !isWordCodePoint(codePointAt(expression, after, &units)))
            return true;
    }
    return false;
}

bool FeatureIndex::occursAfterNonWord(const QString& expression, const QString& name)
{
    for (qsizetype p = expression.indexOf(name); p >= 0; p = expression.indexOf(name, p + 1)) {
        // An occurrence at position 0 has nothing before it and does not count.
        if (p > 0 && !isWordCodePoint(codePointBefore(expression, p)))
            return true;
    }
    return false;
}

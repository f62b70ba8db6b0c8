#pragma once

#include "model/feature.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <vector>

// Lookups by feature name for the annotations reader. The word tests of an
// expression are decided from its words and from the names found at its
// start and end, so that an expression costs its own length, not one search
// per feature. Names that are not plain words go through the regular
// expressions themselves.
class FeatureIndex {
public:
    explicit FeatureIndex(const FeatureVector* features);

    // Whether the index was made for this vector as it is now.
    bool isFor(const FeatureVector* features) const;
    int firstWithName(const QString& name) const { return first.value(name, -1); }
    // The features the expression names, as indices in feature-vector order.
    QList<int> featuresIn(const QString& expression) const;

    // Letters, digits, marks and underscores only (the annotations' word characters).
    static bool isWordOnly(const QString& text);

private:
    struct PatternFeature {
        int index;
        QString name;
        QRegularExpression inner;
        QRegularExpression leading;
        QRegularExpression trailing;

        // An invalid pattern, made from an odd name, never matches.
        static bool matches(const QRegularExpression& pattern, const QString& text)
        {
            return pattern.isValid() && pattern.match(text).hasMatch();
        }

        bool occursIn(const QString& expression) const
        {
            return matches(inner, expression)
                || (expression.startsWith(name) && matches(leading, expression))
                || (expression.endsWith(name) && matches(trailing, expression));
        }
    };

    // A maximal run of word characters in an expression.
    struct Word {
        qsizetype start;
        qsizetype end;
    };

    // The steps of featuresIn: each appends the indices it finds to `found`.
    static std::vector<Word> wordsOf(const QString& expression);
    void markAll(const QString& name, std::vector<int>* found) const;
    void markInnerWords(
        const QString& expression, const std::vector<Word>& words, std::vector<int>* found) const;
    void markLeadingName(
        const QString& expression, const std::vector<Word>& words, std::vector<int>* found) const;
    void markTrailingName(
        const QString& expression, const std::vector<Word>& words, std::vector<int>* found) const;
    void markPatternNames(const QString& expression, std::vector<int>* found) const;
    // The indices found, once each and ascending, cut at the feature named
    // exactly like the expression (`equal`, or -1), which comes last.
    static QList<int> inVectorOrder(std::vector<int> found, int equal);

    static bool occursFollowedByNonWord(const QString& expression, const QString& name);
    static bool occursAfterNonWord(const QString& expression, const QString& name);

    const FeatureVector* source;
    const Feature* data;
    qsizetype size;
    QHash<QString, int> first;
    QHash<QString, QList<int>> wordNames;
    qsizetype maxWordNameLength = 0;
    QList<PatternFeature> patternFeatures;
};

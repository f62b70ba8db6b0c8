#pragma once

#include <QString>

class Feature;

// One annotated region of a source file: `span` lines from `start` belong to
// `feature`. `text` holds the feature expression it came from, if any.
class Fragment {
public:
    Fragment(Feature* feature, int span, int start)
        : featurePtr(feature)
        , spanLines(span)
        , startLine(start)
    {
    }

    int start() const { return startLine; }
    int span() const { return spanLines; }
    Feature* feature() const { return featurePtr; }

    Feature* featurePtr; // into the feature vector, not owned
    int spanLines;
    int startLine;
    QString text;
};

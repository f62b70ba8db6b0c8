#pragma once

#include <QByteArray>
#include <QString>

class QXmlStreamReader;

// What the readers of XML files from the project folder ("annotations.xml",
// saved colour assignments) refuse before anything is built, and the line
// they print when a document is refused or does not parse.
namespace XmlGuard {

// "Error: Parse error at line L, column C: message" on standard error.
void printParseError(qint64 line, qint64 column, const QString& message);

// Follows a document token by token and refuses it at the first token that
// declares entities or starts an element nested deeper than `maxDepth`:
// entity declarations let a small file expand into gigabytes (neither kind
// of file uses them), and deep nesting makes parsing and the trees built
// from it slow and deeply recursive.
class Guard {
public:
    explicit Guard(int maxDepth)
        : maxDepth(maxDepth)
    {
    }

    // For the token the reader has just read: true, and the parse error
    // printed, when the document is refused.
    bool refuses(const QXmlStreamReader& reader);
    // Of the elements started and not ended; the root is at 1.
    int depth() const { return open; }

private:
    int maxDepth;
    int open = 0;
};

// Reads the whole document once and refuses it for either reason; other
// errors are left to the parser that follows.
bool refuseHostileDocument(const QByteArray& content, int maxDepth);

} // namespace XmlGuard

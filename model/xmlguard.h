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

// Entity declarations let a small file expand into gigabytes, and neither
// kind of file uses them. For a DTD token: true, and the parse error
// printed, when it declares any.
bool refuseEntities(const QXmlStreamReader& reader);

// Deep nesting makes parsing and the trees built from it slow and deeply
// recursive. For a start element at `depth` (the root is 1): true, and the
// parse error printed, when it lies deeper than `maxDepth`.
bool refuseDepth(const QXmlStreamReader& reader, int depth, int maxDepth);

// Reads the whole document once and refuses it for either reason; other
// errors are left to the parser that follows.
bool refuseHostileDocument(const QByteArray& content, int maxDepth);

} // namespace XmlGuard

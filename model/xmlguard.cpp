/*
 * Refuses XML from the project folder before any parser builds on it. refuseHostileDocument feeds
 * each token of one pass to a Guard, which keeps the count of open elements from token to token.
 */
#include "model/xmlguard.h"

#include "model/console.h"

#include <QXmlStreamReader>

namespace XmlGuard {

void printParseError(qint64 line, qint64 column, const QString& message)
{
    // The message goes out in the local 8-bit encoding; the rest of the line is ASCII.
    printStderrLine("Error: Parse error at line " + QByteArray::number(line) + ", column "
        + QByteArray::number(column) + ": " + message.toLocal8Bit());
}

bool Guard::refuses(const QXmlStreamReader& reader)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::DTD:
        // The reader lists only the declarations it understood; the text
        // shows the rest.
        if (!reader.entityDeclarations().isEmpty()
            || reader.text().contains(QLatin1String("<!ENTITY"))) {
            printParseError(reader.lineNumber(), reader.columnNumber(),
                QStringLiteral("entity declarations are not supported"));
            return true;
        }
        return false;
    case QXmlStreamReader::StartElement:
        // The count goes up before the check: with maxDepth 2, a third nested start makes open 3
        // and is refused.
        if (++open > maxDepth) {
            printParseError(reader.lineNumber(), reader.columnNumber(),
                QStringLiteral("elements nested too deeply"));
            return true;
        }
        return false;
    case QXmlStreamReader::EndElement:
        --open;
        return false;
    default:
        return false;
    }
}

bool refuseHostileDocument(const QByteArray& content, int maxDepth)
{
    QXmlStreamReader reader(content);
    Guard guard(maxDepth);
    // A reader error also ends this loop, so malformed input returns false here.
    while (!reader.atEnd()) {
        reader.readNext();
        if (guard.refuses(reader))
            return true;
    }
    return false;
}

} // namespace XmlGuard

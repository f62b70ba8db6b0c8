#include "model/xmlguard.h"

#include "model/console.h"

#include <QXmlStreamReader>

namespace XmlGuard {

void printParseError(qint64 line, qint64 column, const QString& message)
{
    printStderrLine("Error: Parse error at line " + QByteArray::number(line) + ", column "
        + QByteArray::number(column) + ": " + message.toLocal8Bit());
}

bool refuseEntities(const QXmlStreamReader& reader)
{
    // The reader lists only the declarations it understood; the text shows
    // the rest.
    if (reader.entityDeclarations().isEmpty() && !reader.text().contains(QLatin1String("<!ENTITY")))
        return false;
    printParseError(reader.lineNumber(), reader.columnNumber(),
        QStringLiteral("entity declarations are not supported"));
    return true;
}

bool refuseDepth(const QXmlStreamReader& reader, int depth, int maxDepth)
{
    if (depth <= maxDepth)
        return false;
    printParseError(
        reader.lineNumber(), reader.columnNumber(), QStringLiteral("elements nested too deeply"));
    return true;
}

bool refuseHostileDocument(const QByteArray& content, int maxDepth)
{
    QXmlStreamReader reader(content);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (refuseEntities(reader))
                return true;
            break;
        case QXmlStreamReader::StartElement:
            if (refuseDepth(reader, ++depth, maxDepth))
                return true;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace XmlGuard

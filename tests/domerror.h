#pragma once

// The line the readers of saved XML files print for a document that does
// not parse, with the DOM parser's own message (Qt's wording).

#include <QByteArray>
#include <QDomDocument>
#include <QString>

namespace testutils {

// Empty when `content` parses.
inline QByteArray domErrorLine(const QByteArray& content)
{
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (document.setContent(content, false, &message, &line, &column))
        return QByteArray();
    return "Error: Parse error at line " + QByteArray::number(line) + ", column "
        + QByteArray::number(column) + ": " + message.toLocal8Bit() + "\n";
}

} // namespace testutils

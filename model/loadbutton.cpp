#include "model/loadbutton.h"

#include "model/console.h"
#include "model/featurecolorpairlist.h"
#include "model/palettecolor.h"
#include "model/projectfile.h"
#include "model/xmlguard.h"

#include <QDomDocument>

namespace {

// A saved assignment of a real project is a few kilobytes; the DOM of a file
// takes about a hundred times its size in memory, so larger files are refused.
constexpr qint64 maxAssignmentBytes = 4 * 1024 * 1024;
// Saved assignments nest three deep; deeper documents only cost parse time.
constexpr int maxAssignmentDepth = 64;

QColor colorOf(const QDomElement& element)
{
    const int r = element.attribute(QStringLiteral("r")).toInt();
    const int g = element.attribute(QStringLiteral("g")).toInt();
    const int b = element.attribute(QStringLiteral("b")).toInt();
    // Components outside 0..255 give an invalid colour, which is kept.
    return QColor(r, g, b, 255);
}

} // namespace

LoadButton::LoadButton(QWidget* parent, FeatureColorPairList* colorPairs)
    : QToolButton(parent)
    , colorPairs(colorPairs)
{
    setToolTip(QStringLiteral("load ColorAssignment"));
}

LoadButton::~LoadButton() = default;

void LoadButton::setFileName(const QString& fileName)
{
    assignmentFile = fileName;
}

void LoadButton::testHide()
{
    load();
}

void LoadButton::load()
{
    readColorAssignment(assignmentFile, colorPairs);
    deleteLater();
}

void readColorAssignment(const QString& fileName, FeatureColorPairList* colorPairs,
    const std::function<void()>& parseFailed)
{
    if (!colorPairs)
        return;

    const ProjectFile::Result read = ProjectFile::readWhole(fileName, maxAssignmentBytes);
    if (read.status != ProjectFile::Status::Ok)
        printFileError(FileAction::Read, read.error);
    const QByteArray& content = read.bytes;

    QDomDocument document;
    if (XmlGuard::refuseHostileDocument(content, maxAssignmentDepth)) {
        if (parseFailed)
            parseFailed();
    } else {
        QString message;
        int line = 0;
        int column = 0;
        if (!document.setContent(content, false, &message, &line, &column)) {
            XmlGuard::printParseError(line, column, message);
            if (parseFailed)
                parseFailed();
        }
    }

    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("savedColorAssignment"))
        printStderrLine(QByteArray("Error: File is not a savedColorAssignment file"));

    // The first two children are the pair list and the palette, whatever
    // their names.
    const QDomNode pairList = root.firstChild();
    const QDomNode paletteNode = pairList.nextSibling();

    colorPairs->clearPalette();
    for (QDomElement entry = paletteNode.firstChild().toElement(); !entry.isNull();
         entry = entry.nextSiblingElement(QStringLiteral("color"))) {
        colorPairs->appendToPalette(new PaletteColor(colorOf(entry)));
    }

    if (!colorPairs->features)
        return;
    FeatureVector& features = *colorPairs->features;
    const QDomNodeList entries = pairList.childNodes();
    const int available = entries.size();
    for (int i = 0; i < features.size(); ++i) {
        // By position: entry i belongs to feature i, whatever name it carries.
        const QDomElement entry = i < available ? entries.at(i).toElement() : QDomElement();
        const QColor color = colorOf(entry);
        PaletteColor* match = nullptr;
        for (int k = colorPairs->colorArray.size() - 1; k >= 0 && !match; --k) {
            if (colorPairs->colorArray.at(k)->color() == color)
                match = colorPairs->colorArray.at(k);
        }
        if (match)
            colorPairs->assignColor(&features[i], match);
        else
            colorPairs->resetColor(&features[i]);
    }
}

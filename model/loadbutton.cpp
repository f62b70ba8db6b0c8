#include "model/loadbutton.h"

#include "model/console.h"
#include "model/featurecolorpairlist.h"
#include "model/palettecolor.h"
#include "model/projectfile.h"
#include "model/xmlguard.h"

#include <QDomDocument>
#include <QMessageBox>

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
    // A file that went bad since the save keeps its button, to be pressed
    // again once the file is mended.
    if (!readColorAssignment(assignmentFile, colorPairs)) {
        showNotLoaded(window());
        return;
    }
    deleteLater();
}

void showNotLoaded(QWidget* parent)
{
    QMessageBox::information(parent, QStringLiteral("Error"),
        QStringLiteral("File could not be loaded!"), QMessageBox::Ok);
}

bool readColorAssignment(const QString& fileName, FeatureColorPairList* colorPairs,
    const std::function<void()>& parseFailed)
{
    if (!colorPairs)
        return false;

    const ProjectFile::Result read = ProjectFile::readWhole(fileName, maxAssignmentBytes);
    const bool readable = read.status == ProjectFile::Status::Ok;
    if (!readable)
        printFileError(FileAction::Read, read.error);
    const QByteArray& content = read.bytes;

    QDomDocument document;
    bool parsed = false;
    if (XmlGuard::refuseHostileDocument(content, maxAssignmentDepth)) {
        if (parseFailed)
            parseFailed();
    } else {
        QString message;
        int line = 0;
        int column = 0;
        parsed = document.setContent(content, false, &message, &line, &column);
        if (!parsed) {
            XmlGuard::printParseError(line, column, message);
            if (parseFailed)
                parseFailed();
        }
    }

    // The first two children are the pair list and the palette, whatever
    // their names.
    const QDomElement root = document.documentElement();
    const QDomNode pairList = root.firstChild();
    const QDomNode paletteNode = pairList.nextSibling();
    const bool rightRoot = root.tagName() == QLatin1String("savedColorAssignment");
    const bool isAssignment = rightRoot && !pairList.isNull() && !paletteNode.isNull();
    // Of a document cut short only the root's tag is judged: that it stops
    // before the palette is what the parse-error line already says.
    if (!rightRoot || (parsed && !isAssignment))
        printStderrLine(QByteArray("Error: File is not a savedColorAssignment file"));
    // Whatever part of a bad file was read, the colour condition set up
    // before stays whole.
    if (!readable || !parsed || !isAssignment)
        return false;

    colorPairs->clearPalette();
    for (QDomElement entry = paletteNode.firstChild().toElement(); !entry.isNull();
         entry = entry.nextSiblingElement(QStringLiteral("color"))) {
        colorPairs->appendToPalette(new PaletteColor(colorOf(entry)));
    }

    if (!colorPairs->features)
        return true;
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
    return true;
}

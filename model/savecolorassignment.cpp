#include "model/savecolorassignment.h"

#include "model/console.h"
#include "model/loadbutton.h"
#include "model/palettecolor.h"
#include "model/regularfile.h"
#include "model/systemerror.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLayout>
#include <QMessageBox>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#endif

namespace {

constexpr int indentation = 10;
constexpr int buttonIconSize = 30;
// A name is only occupied by a file for so long; a save gives up on a folder
// whose names keep being taken under its feet.
constexpr int maxCreateAttempts = 1000;

const QString subFolder = QStringLiteral("savedColorAssignments");

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Attribute text escaped as the DOM writer does. Characters that XML cannot
// carry at all become U+FFFD, so that the file stays readable.
QString attributeText(const QString& value)
{
    QString out;
    out.reserve(value.size());
    const QList<uint> codePoints = value.toUcs4();
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t c = codePoints.at(i);
        switch (c) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '>':
            if (i >= 2 && codePoints.at(i - 1) == ']' && codePoints.at(i - 2) == ']')
                out += QLatin1String("&gt;");
            else
                out += QLatin1Char('>');
            break;
        case '\r':
            out += QLatin1String("&#xd;");
            break;
        case '\n':
            out += QLatin1String("&#xa;");
            break;
        case '\t':
            out += QLatin1String("&#x9;");
            break;
        default:
            if (isXmlChar(c))
                out += QString::fromUcs4(&c, 1);
            else
                out += QChar(QChar::ReplacementCharacter);
        }
    }
    return out;
}

QString attribute(const char* name, const QString& value)
{
    return QLatin1Char(' ') + QLatin1String(name) + QLatin1String("=\"") + attributeText(value)
        + QLatin1Char('"');
}

QString attribute(const char* name, int value)
{
    return attribute(name, QString::number(value));
}

QString indent(int depth)
{
    return QString(indentation * depth, QLatin1Char(' '));
}

// The pair list and the palette: empty elements when they hold nothing.
void appendList(QString& text, const char* name, const QStringList& entries)
{
    const QString tag = QLatin1String(name);
    if (entries.isEmpty()) {
        text += indent(1) + QLatin1Char('<') + tag + QLatin1String("/>\n");
        return;
    }
    text += indent(1) + QLatin1Char('<') + tag + QLatin1String(">\n");
    for (const QString& entry : entries)
        text += indent(2) + QLatin1String("<color") + entry + QLatin1String("/>\n");
    text += indent(1) + QLatin1String("</") + tag + QLatin1String(">\n");
}

} // namespace

QString SaveColorAssignment::documentText(
    const QList<PaletteColor*>& colorArray, const QVector<FeatureColorPair>& pairs)
{
    // Written by hand in the DOM writer's layout: Qt's DOM orders attributes
    // differently in every run, and saved files should not depend on that.
    QStringList pairEntries;
    for (int i = 0; i < pairs.size(); ++i) {
        const FeatureColorPair& pair = pairs.at(i);
        const QColor color = pair.color ? pair.color->color() : QColor();
        int custom = 0;
        if (isNoColorGrey(color))
            custom = 2;
        else if (pair.color && pair.color->isCustom())
            custom = 1;
        pairEntries << attribute("index", i)
                + attribute("feature", pair.feature ? pair.feature->name() : QString())
                + attribute("r", color.red()) + attribute("g", color.green())
                + attribute("b", color.blue()) + attribute("isCustom", custom);
    }
    QStringList paletteEntries;
    for (int i = 0; i < colorArray.size(); ++i) {
        const PaletteColor* entry = colorArray.at(i);
        const QColor color = entry->color();
        paletteEntries << attribute("index", i) + attribute("r", color.red())
                + attribute("g", color.green()) + attribute("b", color.blue())
                + attribute("isCustom", entry->isCustom() ? 1 : 0);
    }

    QString text = QStringLiteral("<!DOCTYPE savedColorAssignment>\n<savedColorAssignment>\n");
    appendList(text, "FCPList", pairEntries);
    appendList(text, "colorArray", paletteEntries);
    text += QLatin1String("</savedColorAssignment>\n");
    return text;
}

SaveColorAssignment::SaveColorAssignment(QWidget* parent, QObject* receiver, const QIcon& icon,
    QWidget* buttonRow, QList<PaletteColor*>* colorArray, QVector<FeatureColorPair>* pairs,
    FeatureColorPairList* colorPairs, QString* projectFolder)
    : QWidget(parent)
    , colorArray(colorArray)
    , pairs(pairs)
    , buttonRow(buttonRow)
    , colorPairs(colorPairs)
{
    const QString folder = projectFolder ? *projectFolder : QString();
    const QString baseName = folder.split(QLatin1Char('/'), Qt::KeepEmptyParts).last();
    const QByteArray document
        = colorArray && pairs ? documentText(*colorArray, *pairs).toUtf8() : QByteArray();

    // Written before the button is made: a button for a file that did not
    // land would load a cut palette, or nothing.
    QString reason;
    if (!writeNewFile(folder, baseName, document, &reason)) {
        reportFailure(parent, reason);
        return;
    }

    loadButton = new LoadButton(parent, colorPairs);
    if (buttonRow && buttonRow->layout())
        buttonRow->layout()->addWidget(loadButton);
    else if (buttonRow)
        loadButton->setParent(buttonRow);
    loadButton->setVisible(true);

    // A press first loads the file, then refreshes every view.
    connect(loadButton, SIGNAL(pressed()), loadButton, SLOT(testHide()));
    if (receiver)
        connect(loadButton, SIGNAL(pressed()), receiver, SLOT(updateAllColors()));

    loadButton->setIcon(icon);
    loadButton->setIconSize(QSize(buttonIconSize, buttonIconSize));
    loadButton->setAutoRaise(true);
    loadButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    loadButton->setFileName(savedFile);
}

namespace {

// The smallest free number from `n` on; a dangling link occupies its name too.
QString nextFreeName(const QString& basePath, int* n)
{
    while (RegularFile::entryAt(basePath + QString::number(*n) + QLatin1String(".txt")))
        ++*n;
    return basePath + QString::number(*n) + QLatin1String(".txt");
}

} // namespace

#ifdef Q_OS_UNIX
bool SaveColorAssignment::writeNewFile(
    const QString& folder, const QString& baseName, const QByteArray& bytes, QString* reason)
{
    const QString saves = folder + QLatin1Char('/') + subFolder;
    // An existing folder is fine; any other failure explains why no file can be made.
    const int folderError
        = ::mkdir(QFile::encodeName(saves).constData(), 0777) == 0 || errno == EEXIST ? 0 : errno;
    const QString basePath = saves + QLatin1Char('/') + baseName;

    // Creating the file exclusively keeps a file that appeared meanwhile.
    int fd = -1;
    int n = 1;
    for (int attempt = 0; attempt < maxCreateAttempts && fd < 0; ++attempt) {
        savedFile = nextFreeName(basePath, &n);
        fd = RegularFile::createNew(QFile::encodeName(savedFile), 0666);
        if (fd < 0 && errno != EEXIST)
            return RegularFile::failWith(
                reason, folderError && errno == ENOENT ? folderError : errno);
    }
    if (fd < 0)
        return RegularFile::failWith(reason, EEXIST);
    return RegularFile::fillNewFile(fd, QFile::encodeName(savedFile), bytes, reason);
}
#else
// Never built or run so far. The file is made with QFile's NewOnly, and
// a failed write removes it, but nothing is synced to the disk before the
// load button comes, and the reasons are Qt's, not the system's.
bool SaveColorAssignment::writeNewFile(
    const QString& folder, const QString& baseName, const QByteArray& bytes, QString* reason)
{
    const QString saves = folder + QLatin1Char('/') + subFolder;
    QDir(folder).mkdir(subFolder);
    const QString basePath = saves + QLatin1Char('/') + baseName;

    QFile file;
    int n = 1;
    for (int attempt = 0; attempt < maxCreateAttempts && !file.isOpen(); ++attempt) {
        savedFile = nextFreeName(basePath, &n);
        file.setFileName(savedFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::NewOnly))
            break;
        if (!RegularFile::entryAt(savedFile)) {
            *reason = file.errorString();
            return false;
        }
    }
    if (!file.isOpen()) {
        *reason = QStringLiteral("File exists");
        return false;
    }
    if (file.write(bytes) == bytes.size() && file.flush()) {
        file.close();
        if (file.error() == QFileDevice::NoError)
            return true;
    }
    *reason = file.errorString();
    file.remove();
    return false;
}
#endif

// The main window's language is English; the reason is in the machine's, as
// in every box.
void SaveColorAssignment::reportFailure(QWidget* parent, const QString& reason)
{
    printFileError(FileAction::Write, reason);
    // Not blocking: the save runs from a slot, and the window goes on.
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"),
        QStringLiteral("ColorAssignment could not be saved!"), QMessageBox::Ok, parent);
    box->setInformativeText(localErrorText(reason));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

SaveColorAssignment::~SaveColorAssignment() = default;

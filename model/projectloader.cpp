#include "model/projectloader.h"

#include "mainwindow/mainwindow.h"
#include "model/barruns.h"
#include "model/console.h"
#include "model/featureindex.h"
#include "model/projectfile.h"
#include "model/stnode.h"
#include "model/xmlguard.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QXmlStreamReader>

#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

namespace {

// Elements nested deeper than this are refused: reading recurses, and every
// row's counts are added up through every level.
constexpr int maxNestingDepth = 256;
// Line numbers beyond this are cut to it, so that sums of lines stay in range.
constexpr int maxLineNumber = 1 << 24;

const QString projectTag = QStringLiteral("project");
const QString folderTag = QStringLiteral("folder");
const QString fileTag = QStringLiteral("file");
const QString fragmentTag = QStringLiteral("fragment");
const QString featureTag = QStringLiteral("feature");
const QString nameAttribute = QStringLiteral("name");
const QString lengthAttribute = QStringLiteral("length");
const QString fragmentRowText = QStringLiteral("fragment");

bool isSourceFileName(const QString& name)
{
    return name.endsWith(QLatin1String(".java")) || name.endsWith(QLatin1String(".c"))
        || name.endsWith(QLatin1String(".h"));
}

int readNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return 0;
    return std::clamp(value, -maxLineNumber, maxLineNumber);
}

template<typename Visit> void forEachRow(QTreeWidget* tree, Visit visit)
{
    if (!tree)
        return;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        visit(*it);
}

} // namespace

ProjectLoader::ProjectLoader(
    QTreeWidget* packageTree, QTreeWidget* featureViewTree, FeatureVector* features)
    : keptBars(BarRuns::keptBars)
    , packageTree(packageTree)
    , featureViewTree(featureViewTree)
    , features(features)
{
}

ProjectLoader::~ProjectLoader() = default;

const FeatureIndex& ProjectLoader::featureIndex()
{
    if (!index || !index->isFor(features))
        index = std::make_unique<FeatureIndex>(features);
    return *index;
}

// The document as a stream of tokens. It stops at the first error, and at
// what the project's XML readers refuse; the rows it yields are those the
// document's DOM would give, and its child nodes are the DOM's.
class ProjectLoader::Reader {
public:
    explicit Reader(const QByteArray& data)
        : xml(data)
    {
        xml.setNamespaceProcessing(false);
    }

    // The next token; false at the end of the document, at an error and
    // once the document is refused.
    bool next()
    {
        if (refused || xml.atEnd())
            return false;
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            return false;
        refused = guard.refuses(xml);
        return !refused;
    }

    // The next token inside the element whose children are being read;
    // false at its end. Each child element must be read to its end.
    bool nextChild() { return next() && !xml.isEndElement(); }
    bool isStart() const { return xml.isStartElement(); }
    QStringView tag() const { return xml.qualifiedName(); }
    QString attribute(const QString& name) const { return xml.attributes().value(name).toString(); }

    // The DOM keeps text that is not blank, and CDATA sections, as nodes.
    bool isKeptText() const
    {
        return xml.isCharacters() && !xml.isWhitespace()
            && (xml.isCDATA() || !xml.text().trimmed().isEmpty());
    }

    // Whether the token is a child node in the DOM.
    bool isNode() const
    {
        return xml.isStartElement() || xml.isComment() || xml.isProcessingInstruction()
            || xml.isEntityReference() || isKeptText();
    }

    // Reads the element just started to its end.
    void skipElement()
    {
        for (int open = 1; open > 0 && next();) {
            if (xml.isStartElement())
                ++open;
            else if (xml.isEndElement())
                --open;
        }
    }

    // The text of the element just started, as the DOM gives it: the text of
    // every kept text node inside it. Reads the element to its end.
    QString elementText()
    {
        QString text;
        for (int open = 1; open > 0 && next();) {
            if (xml.isStartElement())
                ++open;
            else if (xml.isEndElement())
                --open;
            else if (isKeptText())
                text += xml.text();
        }
        return text;
    }

    bool failed() const { return refused || xml.hasError(); }

    QXmlStreamReader xml;
    XmlGuard::Guard guard { maxNestingDepth };
    bool refused = false; // the error line has been printed
};

bool ProjectLoader::loadAnnotations(const QString& path)
{
    ProjectFile::Result file = ProjectFile::readWhole(path, maxAnnotationBytes);
    if (file.status == ProjectFile::Status::Missing) {
        printFileError(FileAction::Read, file.error);
        return false;
    }
    if (file.status != ProjectFile::Status::Ok) {
        // Named, as every other project file that is there but refused.
        ProjectFile::reportRefused(path, file);
        return false;
    }
    // Read as a text-mode file is: without its carriage returns.
    file.bytes.removeIf([](char c) { return c == '\r'; });

    // The rows are built aside and join the tree only when the whole
    // document has been read: a document that fails leaves the tree empty.
    Reader document(file.bytes);
    file.bytes.clear();
    QTreeWidgetItem aside;
    strayFeatureEntries = 0;
    fileGotFragments = false;
    bool rootSeen = false;
    bool isProject = false;
    while (document.next()) {
        if (!document.isStart())
            continue;
        if (!rootSeen) {
            rootSeen = true;
            isProject = document.tag() == projectTag;
        }
        if (isProject && packageTree && document.guard.depth() == 1)
            readProject(document, &aside);
        else
            document.skipElement();
    }
    if (document.failed()) {
        if (!document.refused) {
            XmlGuard::printParseError(
                document.xml.lineNumber(), document.xml.columnNumber(), document.xml.errorString());
        }
        return false;
    }
    if (!isProject) {
        printStderrLine("Error: File is not a project file");
        return false;
    }
    for (int i = 0; i < strayFeatureEntries; ++i)
        printStdoutLine("TODO: Feature assigned to Project, File oder Folder");
    if (packageTree) {
        packageTree->invisibleRootItem()->addChildren(aside.takeChildren());
        pruneTree(packageTree->invisibleRootItem());
    }
    return true;
}

void ProjectLoader::readProject(Reader& element, QTreeWidgetItem* parent)
{
    readContainer(element, parent, STNode::Project);
}

void ProjectLoader::readFolder(Reader& element, QTreeWidgetItem* parent)
{
    readContainer(element, parent, STNode::Folder);
}

void ProjectLoader::readContainer(Reader& element, QTreeWidgetItem* parent, int type)
{
    auto* row = new STNode(parent, 0);
    row->setText(0, element.attribute(nameAttribute));
    row->setType(type);
    row->setFileFeatures(features);
    Owner owner;
    owner.type = type;
    while (element.nextChild()) {
        if (!element.isStart())
            continue;
        const QStringView tag = element.tag();
        if (tag == folderTag)
            readFolder(element, row);
        else if (tag == fileTag)
            readFile(element, row);
        else if (tag == featureTag)
            readFeature(owner, element, row);
        else
            element.skipElement();
    }
}

void ProjectLoader::readFile(Reader& element, QTreeWidgetItem* parent)
{
    const QString name = element.attribute(nameAttribute);
    if (!isSourceFileName(name)) {
        element.skipElement();
        return;
    }
    auto* row = new STNode(parent, 0);
    row->setText(0, name);
    row->setType(STNode::SourceFile);
    row->setFileFeatures(features);
    Owner owner;
    owner.type = STNode::SourceFile;
    owner.fileLength = element.attribute(lengthAttribute);
    bool childNodes = false;
    while (element.nextChild()) {
        childNodes = childNodes || element.isNode();
        if (!element.isStart())
            continue;
        const QStringView tag = element.tag();
        if (tag == fragmentTag) {
            Owner fragment;
            fragment.type = STNode::FragmentEntry;
            fragment.startLine = element.attribute(QStringLiteral("startline"));
            fragment.endLine = element.attribute(QStringLiteral("endline"));
            fragment.fileLength = owner.fileLength;
            fragment.fileRow = row;
            readFragment(element, &fragment);
        } else if (tag == featureTag) {
            readFeature(owner, element, row);
        } else {
            element.skipElement();
        }
    }
    // Every line of an unannotated file counts as uncovered.
    if (!childNodes)
        row->uncoveredLines = readNumber(owner.fileLength);
    // Counted once the file's entries are read: each count starts afresh,
    // so the last one is all that stays, and one per entry would make a
    // file of many fragments cost their square.
    if (fileGotFragments)
        row->countUncoveredLines(readNumber(owner.fileLength));
    fileGotFragments = false;
}

void ProjectLoader::readFragment(Reader& element, Owner* fragment)
{
    while (element.nextChild()) {
        if (!element.isStart())
            continue;
        if (element.tag() == featureTag)
            readFeature(*fragment, element, fragment->fileRow);
        else
            element.skipElement();
    }
}

void ProjectLoader::readFeature(Owner& owner, Reader& element, QTreeWidgetItem* parent)
{
    const QString text = element.elementText();
    // A feature entry and its fragment row are pruned later, unless the
    // entry's text happens to end like a source file name; only such rows
    // are made.
    if (isSourceFileName(text)) {
        if (owner.type == STNode::FragmentEntry) {
            if (!owner.fragmentRow) {
                auto* fragmentRow = new STNode(owner.fileRow, 0);
                fragmentRow->setText(0, fragmentRowText);
                fragmentRow->setType(STNode::FragmentEntry);
                owner.fragmentRow = fragmentRow;
            }
            parent = owner.fragmentRow;
        }
        auto* row = new STNode(parent, 0);
        row->setText(0, text);
        row->setType(STNode::FeatureEntry);
    }

    if (owner.type != STNode::FragmentEntry) {
        ++strayFeatureEntries;
        return;
    }
    const int start = readNumber(owner.startLine);
    const int span = readNumber(owner.endLine) - start;
    auto* fileRow = dynamic_cast<STNode*>(owner.fileRow);
    if (!fileRow)
        return;

    if (!FeatureIndex::isWordOnly(text)) {
        const QList<Feature*> named = featuresInExpression(text);
        if (named.isEmpty())
            return;
        for (Feature* feature : named) {
            fileRow->addFragment(feature, span, start);
            fileRow->fragmentList.last().text = text;
        }
    } else {
        Feature* feature = featureByName(text);
        if (!feature)
            return;
        fileRow->addFragment(feature, span, start);
    }
    fileGotFragments = true;
}

QList<Feature*> ProjectLoader::featuresInExpression(const QString& expression)
{
    QList<Feature*> result;
    for (int i : featureIndex().featuresIn(expression))
        result.append(const_cast<Feature*>(features->constData() + i));
    return result;
}

Feature* ProjectLoader::featureByName(const QString& name)
{
    const int i = featureIndex().firstWithName(name);
    if (i < 0)
        return nullptr;
    // constData: a non-const access could detach the vector and move its features.
    return const_cast<Feature*>(features->constData() + i);
}

void ProjectLoader::pruneTree(QTreeWidgetItem* root)
{
    if (!root)
        return;
    bool removed = true;
    while (removed && root->childCount() > 0) {
        // The rows a pass finds childless are taken out together at its end:
        // they have no children to walk, so the pass sees the same rows, and
        // each parent is swept once instead of once per removed row.
        QSet<QTreeWidgetItem*> childless;
        QList<QTreeWidgetItem*> parents;
        QSet<QTreeWidgetItem*> parentSeen;
        std::deque<QTreeWidgetItem*> queue { root->child(0) };
        while (!queue.empty()) {
            QTreeWidgetItem* row = queue.front();
            queue.pop_front();
            for (int i = 0; i < row->childCount(); ++i)
                queue.push_back(row->child(i));
            if (row->childCount() == 0 && !isSourceFileName(row->text(0))) {
                childless.insert(row);
                QTreeWidgetItem* parent = row->parent() ? row->parent() : root;
                if (!parentSeen.contains(parent)) {
                    parentSeen.insert(parent);
                    parents.append(parent);
                }
            }
        }
        removed = !childless.isEmpty();
        for (QTreeWidgetItem* parent : std::as_const(parents)) {
            const QList<QTreeWidgetItem*> children = parent->takeChildren();
            QList<QTreeWidgetItem*> kept;
            for (QTreeWidgetItem* child : children) {
                if (childless.contains(child))
                    delete child;
                else
                    kept.append(child);
            }
            parent->addChildren(kept);
        }
    }
}

namespace {

// The lines that a text stream reads from `bytes` of a text-mode file, which
// has dropped every carriage return before the stream sees it: a stream over
// a file that is not empty reads at least one line.
int streamedLines(QByteArray bytes)
{
    const bool empty = bytes.isEmpty();
    bytes.removeIf([](char c) { return c == '\r'; });
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Latin-1 keeps every line end where it is; a byte-order mark still
    // switches the stream to the encoding it names.
    QTextStream stream(&buffer);
    stream.setEncoding(QStringConverter::Latin1);
    qint64 lines = 0;
    QString line;
    while (!stream.atEnd()) {
        stream.readLineInto(&line);
        ++lines;
    }
    if (!empty)
        lines = std::max<qint64>(lines, 1);
    return int(std::min<qint64>(lines, std::numeric_limits<int>::max()));
}

// The line feeds in `bytes`, counted in byte-wide lanes that the compiler
// turns into vector instructions, emptied before they can overflow.
qint64 countLineFeeds(const QByteArray& bytes)
{
    constexpr qsizetype lanes = 64;
    constexpr qsizetype block = 255 * lanes;
    const char* data = bytes.constData();
    qsizetype size = bytes.size();
    qint64 total = 0;
    while (size > 0) {
        const qsizetype n = std::min(size, block);
        uchar counts[lanes] = {};
        qsizetype i = 0;
        for (; i + lanes <= n; i += lanes) {
            for (qsizetype k = 0; k < lanes; ++k)
                counts[k] += uchar(data[i + k] == '\n');
        }
        for (uchar c : counts)
            total += c;
        for (; i < n; ++i)
            total += data[i] == '\n';
        data += n;
        size -= n;
    }
    return total;
}

bool startsWithWideByteOrderMark(const QByteArray& bytes)
{
    return bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")
        || bytes.startsWith(QByteArrayView("\0\0\xfe\xff", 4));
}

} // namespace

int ProjectLoader::countFileLines(const QString& path)
{
    // A file too large to show counts as one that cannot be read.
    const ProjectFile::Result file = ProjectFile::readWhole(path, ProjectFile::maxSourceFileBytes);
    ProjectFile::reportRefused(path, file);
    const QByteArray& bytes = file.bytes;
    if (file.status != ProjectFile::Status::Ok || bytes.isEmpty())
        return 0;
    // UTF-16 and UTF-32 text is decoded, as the stream would.
    if (startsWithWideByteOrderMark(bytes))
        return streamedLines(bytes);

    // Counted on the bytes: the lines a text stream reads from a text-mode
    // file are its line feeds, and a last line without one if anything but
    // carriage returns follows the last line feed.
    const qint64 lineFeeds = countLineFeeds(bytes);
    qsizetype last = bytes.size() - 1;
    while (last >= 0 && bytes.at(last) == '\r')
        --last;
    const bool openLine = last >= 0 && bytes.at(last) != '\n';
    const qint64 lines = std::max<qint64>(1, lineFeeds + (openLine ? 1 : 0));
    return int(std::min<qint64>(lines, std::numeric_limits<int>::max()));
}

QString ProjectLoader::sourcePath(const QTreeWidgetItem* row)
{
    if (!row)
        return QString();
    QStringList names { row->text(0) };
    for (const QTreeWidgetItem* up = row->parent(); up && up->parent(); up = up->parent())
        names.prepend(up->text(0));
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

bool ProjectLoader::leadsOutsideProject(const QString& path)
{
    // Without a ".." step a path stays inside when some name in it is more
    // than "." (the common case, decided without resolving anything).
    if (!path.contains(QLatin1String(".."))) {
        return std::all_of(path.cbegin(), path.cend(),
            [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('.'); });
    }
    // Resolve ".." steps against a stand-in folder; the names stay inside
    // exactly when the result does.
    const QString base = QStringLiteral("/project");
    return !QDir::cleanPath(base + QLatin1Char('/') + path).startsWith(base + QLatin1Char('/'));
}

void ProjectLoader::computeFileLengths(const QString& projectFolder)
{
    std::vector<STNode*> parents;
    forEachRow(packageTree, [&](QTreeWidgetItem* row) {
        auto* node = dynamic_cast<STNode*>(row);
        if (!node)
            return;
        if (node->childCount() > 0) {
            parents.push_back(node);
            return;
        }
        const QString path = sourcePath(node);
        node->setTotalLines(leadsOutsideProject(path) ? 0 : countFileLines(projectFolder + path));
    });
    for (auto it = parents.rbegin(); it != parents.rend(); ++it)
        (*it)->sumChildTotals();
}

void ProjectLoader::aggregateCounts()
{
    const QHash<QString, QList<int>> byName = STNode::featureIndicesByName(features);
    forEachRow(packageTree, [&byName](QTreeWidgetItem* row) {
        auto* node = dynamic_cast<STNode*>(row);
        if (!node || node->childCount() > 0)
            return;
        node->addToAncestors(node->uncoveredLines);
        node->computeFeatureTotals(byName);
    });
}

void ProjectLoader::buildTextures(MainWindow* mainWindow)
{
    aggregateCounts();
    if ((!features || features->isEmpty()) && featureViewTree)
        featureViewTree->setEnabled(false);
    // Each bar is made when its row is first shown, with the colours of now.
    runs = std::make_shared<BarRuns>(features, keptBars);
    forEachRow(packageTree, [this](QTreeWidgetItem* row) {
        if (auto* node = dynamic_cast<STNode*>(row))
            node->makeBarWhenShown(runs);
    });
    if (mainWindow)
        mainWindow->setNodePaths();
    // A file whose names lead out of the project folder is never read.
    forEachRow(packageTree, [](QTreeWidgetItem* row) {
        auto* node = dynamic_cast<STNode*>(row);
        if (node && node->childCount() == 0 && leadsOutsideProject(sourcePath(node)))
            node->setPath(QString());
    });
}

BarRuns* ProjectLoader::barRuns()
{
    if (!runs)
        runs = std::make_shared<BarRuns>(features);
    return runs.get();
}

void ProjectLoader::paintFeatureTexture(Feature* feature)
{
    if (feature && packageTree)
        barRuns()->repaintFeature(packageTree, feature);
}

bool ProjectLoader::paintAllFeatureTextures()
{
    return packageTree && barRuns()->repaintAll(packageTree);
}

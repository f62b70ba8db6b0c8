#include "model/projectloader.h"

#include "mainwindow/mainwindow.h"
#include "model/console.h"
#include "model/palettecolor.h"
#include "model/stnode.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSignalBlocker>
#include <QTextStream>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QXmlStreamReader>

#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

namespace {

constexpr int barWidth = 250;
// The part of a bar right of the run area that a repaint whitens.
constexpr int repaintClearLeft = 250;
constexpr int repaintClearRight = 499;
constexpr int repaintClearBottom = 15;
// Elements nested deeper than this are refused before the document is built:
// the DOM and the item tree both slow down and recurse with every level.
constexpr int maxNestingDepth = 256;
// Line numbers beyond this are cut to it, so that sums of lines stay in range.
constexpr int maxLineNumber = 1 << 24;

const QString projectTag = QStringLiteral("project");
const QString folderTag = QStringLiteral("folder");
const QString fileTag = QStringLiteral("file");
const QString fragmentTag = QStringLiteral("fragment");
const QString featureTag = QStringLiteral("feature");
const QString fragmentRowText = QStringLiteral("fragment");
const QString nonWordClass = QStringLiteral("[^\\p{L}\\p{N}\\p{M}_]");

bool isSourceFileName(const QString& name)
{
    return name.endsWith(QLatin1String(".java")) || name.endsWith(QLatin1String(".c"))
        || name.endsWith(QLatin1String(".h"));
}

int readNumber(const QDomElement& element, const QString& attribute)
{
    bool ok = false;
    const int value = element.attribute(attribute).toInt(&ok);
    if (!ok)
        return 0;
    return std::clamp(value, -maxLineNumber, maxLineNumber);
}

// Word characters as the annotations mean them: letters, digits, marks, underscore.
bool isWordCodePoint(char32_t ucs4)
{
    if (ucs4 == U'_')
        return true;
    switch (QChar::category(ucs4)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// The code point starting at `i` and the number of UTF-16 units it takes.
char32_t codePointAt(const QString& text, qsizetype i, int* units)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

// The code point that ends just before `i`.
char32_t codePointBefore(const QString& text, qsizetype i)
{
    const QChar c = text.at(i - 1);
    if (c.isLowSurrogate() && i >= 2 && text.at(i - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(i - 2), c);
    return c.unicode();
}

bool isWordOnly(const QString& text)
{
    int units = 1;
    for (qsizetype i = 0; i < text.size(); i += units) {
        if (!isWordCodePoint(codePointAt(text, i, &units)))
            return false;
    }
    return true;
}

bool nestedTooDeeply(const QByteArray& data, qint64* line, qint64* column)
{
    QXmlStreamReader reader(data);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > maxNestingDepth) {
                *line = reader.lineNumber();
                *column = reader.columnNumber();
                return true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Other errors are left to the DOM reader, which reports them itself.
    return false;
}

template<typename Visit> void forEachRow(QTreeWidget* tree, Visit visit)
{
    if (!tree)
        return;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        visit(*it);
}

} // namespace

// Lookups by feature name. The word tests of an expression are decided from
// its words and from the names found at its start and end, so that an
// expression costs its own length, not one search per feature. Names that
// are not plain words go through the regular expressions themselves.
class ProjectLoader::FeatureIndex {
public:
    explicit FeatureIndex(const FeatureVector* features)
        : source(features)
        , data(features ? features->constData() : nullptr)
        , size(features ? features->size() : 0)
    {
        for (qsizetype i = 0; i < size; ++i) {
            const QString name = data[i].name();
            if (!first.contains(name))
                first.insert(name, int(i));
            if (!name.isEmpty() && isWordOnly(name)) {
                wordNames[name].append(int(i));
                maxWordNameLength = std::max(maxWordNameLength, name.size());
            } else {
                const auto options = QRegularExpression::UseUnicodePropertiesOption;
                patternFeatures.append(
                    { int(i), name, QRegularExpression(nonWordClass + name + nonWordClass, options),
                        QRegularExpression(name + nonWordClass, options),
                        QRegularExpression(nonWordClass + name, options) });
            }
        }
    }

    bool isFor(const FeatureVector* features) const
    {
        return features == source
            && (!features || (features->constData() == data && features->size() == size));
    }

    int firstWithName(const QString& name) const { return first.value(name, -1); }

    // Indices in feature-vector order.
    QList<int> featuresIn(const QString& expression) const
    {
        const int equal = firstWithName(expression);
        const qsizetype limit = equal >= 0 ? equal : size;
        std::vector<bool> found(size_t(size), false);

        auto markAll = [&](const QString& name) {
            const auto it = wordNames.constFind(name);
            if (it == wordNames.cend())
                return;
            for (int i : it.value())
                found[size_t(i)] = true;
        };

        // Maximal runs of word characters.
        struct Word {
            qsizetype start;
            qsizetype end;
        };
        std::vector<Word> words;
        const qsizetype length = expression.size();
        qsizetype runStart = -1;
        int units = 1;
        for (qsizetype i = 0; i < length; i += units) {
            const bool word = isWordCodePoint(codePointAt(expression, i, &units));
            if (word && runStart < 0)
                runStart = i;
            else if (!word && runStart >= 0) {
                words.push_back({ runStart, i });
                runStart = -1;
            }
        }
        if (runStart >= 0)
            words.push_back({ runStart, length });

        // Non-word, name, non-word: a whole word away from both ends.
        for (const Word& word : words) {
            if (word.start > 0 && word.end < length && word.end - word.start <= maxWordNameLength)
                markAll(expression.mid(word.start, word.end - word.start));
        }

        // The expression starts with the name, which occurs somewhere followed by a non-word.
        if (!words.empty() && words.front().start == 0) {
            const qsizetype end = std::min(words.front().end, maxWordNameLength);
            for (qsizetype n = 1; n <= end; ++n) {
                const QString name = expression.left(n);
                if (wordNames.contains(name) && occursFollowedByNonWord(expression, name))
                    markAll(name);
            }
        }

        // The expression ends with the name, which occurs somewhere after a non-word.
        if (!words.empty() && words.back().end == length) {
            const qsizetype begin = std::max(words.back().start, length - maxWordNameLength);
            for (qsizetype s = begin; s < length; ++s) {
                const QString name = expression.mid(s);
                if (wordNames.contains(name) && occursAfterNonWord(expression, name))
                    markAll(name);
            }
        }

        for (const PatternFeature& feature : patternFeatures) {
            if (feature.index < limit && !found[size_t(feature.index)])
                found[size_t(feature.index)] = feature.occursIn(expression);
        }

        QList<int> result;
        for (qsizetype i = 0; i < limit; ++i) {
            if (found[size_t(i)])
                result.append(int(i));
        }
        if (equal >= 0)
            result.append(equal);
        return result;
    }

private:
    struct PatternFeature {
        int index;
        QString name;
        QRegularExpression inner;
        QRegularExpression leading;
        QRegularExpression trailing;

        // An invalid pattern, made from an odd name, never matches.
        static bool matches(const QRegularExpression& pattern, const QString& text)
        {
            return pattern.isValid() && pattern.match(text).hasMatch();
        }

        bool occursIn(const QString& expression) const
        {
            return matches(inner, expression)
                || (expression.startsWith(name) && matches(leading, expression))
                || (expression.endsWith(name) && matches(trailing, expression));
        }
    };

    static bool occursFollowedByNonWord(const QString& expression, const QString& name)
    {
        int units = 1;
        for (qsizetype p = expression.indexOf(name); p >= 0; p = expression.indexOf(name, p + 1)) {
            const qsizetype after = p + name.size();
            if (after < expression.size()
                && !isWordCodePoint(codePointAt(expression, after, &units)))
                return true;
        }
        return false;
    }

    static bool occursAfterNonWord(const QString& expression, const QString& name)
    {
        for (qsizetype p = expression.indexOf(name); p >= 0; p = expression.indexOf(name, p + 1)) {
            if (p > 0 && !isWordCodePoint(codePointBefore(expression, p)))
                return true;
        }
        return false;
    }

    const FeatureVector* source;
    const Feature* data;
    qsizetype size;
    QHash<QString, int> first;
    QHash<QString, QList<int>> wordNames;
    qsizetype maxWordNameLength = 0;
    QList<PatternFeature> patternFeatures;
};

ProjectLoader::ProjectLoader(
    QTreeWidget* packageTree, QTreeWidget* featureViewTree, FeatureVector* features)
    : packageTree(packageTree)
    , featureViewTree(featureViewTree)
    , features(features)
{
}

ProjectLoader::~ProjectLoader() = default;

const ProjectLoader::FeatureIndex& ProjectLoader::featureIndex()
{
    if (!index || !index->isFor(features))
        index = std::make_unique<FeatureIndex>(features);
    return *index;
}

bool ProjectLoader::loadAnnotations(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        printStderrLine("Error: Cannot read file : " + file.errorString().toLocal8Bit());
        return false;
    }
    const QByteArray data = file.readAll();

    qint64 deepLine = 0;
    qint64 deepColumn = 0;
    if (nestedTooDeeply(data, &deepLine, &deepColumn)) {
        printStderrLine("Error: Parse error at line " + QByteArray::number(deepLine) + ", column "
            + QByteArray::number(deepColumn) + ": elements nested too deeply");
        return false;
    }

    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(data, false, &message, &line, &column)) {
        printStderrLine("Error: Parse error at line " + QByteArray::number(line) + ", column "
            + QByteArray::number(column) + ": " + message.toLocal8Bit());
        return false;
    }

    const QDomElement root = document.documentElement();
    if (root.tagName() != projectTag) {
        printStderrLine("Error: File is not a project file");
        return false;
    }

    if (packageTree) {
        readProject(root, packageTree->invisibleRootItem());
        pruneTree(packageTree->invisibleRootItem());
    }
    file.close();
    return true;
}

void ProjectLoader::readProject(const QDomElement& element, QTreeWidgetItem* parent)
{
    readContainer(element, parent, STNode::Project);
}

void ProjectLoader::readFolder(const QDomElement& element, QTreeWidgetItem* parent)
{
    readContainer(element, parent, STNode::Folder);
}

void ProjectLoader::readContainer(const QDomElement& element, QTreeWidgetItem* parent, int type)
{
    auto* row = new STNode(parent, 0);
    row->setText(0, element.attribute(QStringLiteral("name")));
    row->setType(type);
    row->setFileFeatures(features);
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QDomElement childElement = child.toElement();
        const QString tag = childElement.tagName();
        if (tag == folderTag)
            readFolder(childElement, row);
        else if (tag == fileTag)
            readFile(childElement, row);
        else if (tag == featureTag)
            readFeature(element, childElement, row);
    }
}

void ProjectLoader::readFile(const QDomElement& element, QTreeWidgetItem* parent)
{
    const QString name = element.attribute(QStringLiteral("name"));
    if (!isSourceFileName(name))
        return;
    auto* row = new STNode(parent, 0);
    row->setText(0, name);
    row->setType(STNode::SourceFile);
    row->setFileFeatures(features);
    if (!element.hasChildNodes())
        row->uncoveredLines = readNumber(element, QStringLiteral("length"));
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QDomElement childElement = child.toElement();
        const QString tag = childElement.tagName();
        if (tag == fragmentTag)
            readFragment(childElement, row);
        else if (tag == featureTag)
            readFeature(element, childElement, row);
    }
}

void ProjectLoader::readFragment(const QDomElement& element, QTreeWidgetItem* parent)
{
    auto* row = new STNode(parent, 0);
    row->setText(0, fragmentRowText);
    row->setType(STNode::FragmentEntry);
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QDomElement childElement = child.toElement();
        if (childElement.tagName() == featureTag)
            readFeature(element, childElement, row);
    }
}

void ProjectLoader::readFeature(
    const QDomElement& owner, const QDomElement& element, QTreeWidgetItem* parent)
{
    const QString text = element.text();
    auto* row = new STNode(parent, 0);
    row->setText(0, text);
    row->setType(STNode::FeatureEntry);

    const auto* parentNode = dynamic_cast<const STNode*>(parent);
    if (!parentNode || parentNode->type() != STNode::FragmentEntry) {
        printStdoutLine("TODO: Feature assigned to Project, File oder Folder");
        return;
    }

    const int start = readNumber(owner, QStringLiteral("startline"));
    const int span = readNumber(owner, QStringLiteral("endline")) - start;
    auto* fileRow = dynamic_cast<STNode*>(parent->parent());
    if (!fileRow)
        return;

    if (!isWordOnly(text)) {
        const QList<Feature*> named = featuresInExpression(text);
        if (named.isEmpty())
            return;
        for (Feature* feature : named) {
            fileRow->addFragment(feature, span, start);
            fileRow->fragments().last().text = text;
        }
    } else {
        Feature* feature = featureByName(text);
        if (!feature)
            return;
        fileRow->addFragment(feature, span, start);
    }

    fileRow->countUncoveredLines(
        readNumber(owner.parentNode().toElement(), QStringLiteral("length")));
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

int ProjectLoader::countFileLines(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // Latin-1 decodes fastest and keeps every line end where it is; a
    // byte-order mark still switches the stream to the encoding it names.
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Latin1);
    qint64 lines = 0;
    QString line;
    while (!stream.atEnd()) {
        stream.readLineInto(&line);
        ++lines;
    }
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
    forEachRow(packageTree, [](QTreeWidgetItem* row) {
        auto* node = dynamic_cast<STNode*>(row);
        if (!node || node->childCount() > 0)
            return;
        node->addToAncestors(node->uncoveredLines);
        node->computeFeatureTotals();
    });
}

void ProjectLoader::buildTextures(MainWindow* mainWindow)
{
    aggregateCounts();
    if ((!features || features->isEmpty()) && featureViewTree)
        featureViewTree->setEnabled(false);
    forEachRow(packageTree, [](QTreeWidgetItem* row) {
        auto* node = dynamic_cast<STNode*>(row);
        if (!node)
            return;
        const QPixmap picture = node->featureBar(barWidth);
        node->setData(0, Qt::BackgroundRole, QBrush(picture));
        node->bar = picture;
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

void ProjectLoader::paintFeatureTexture(Feature* feature)
{
    if (!feature)
        return;
    const PaletteColor* held = feature->color();
    const QColor featureColour = held ? held->color() : QColor();
    const bool unassigned = isNoColorGrey(featureColour);
    if (!packageTree)
        return;
    // One repaint at the end instead of a change notice per row.
    bool changed = false;
    const QSignalBlocker blocker(packageTree->model());
    forEachRow(packageTree, [&](QTreeWidgetItem* row) {
        auto* node = dynamic_cast<STNode*>(row);
        if (!node)
            return;
        const SegmentTable& table = node->barSegments();
        if (feature->index < 0 || feature->index >= table.count())
            return;
        const Segment& segment = table.at(feature->index);
        if (segment.width <= 0)
            return;
        QPixmap picture = node->bar.copy();
        if (picture.isNull())
            return;
        const QColor colour
            = unassigned ? (segment.flag ? noColorGreyLight : noColorGreyDark) : featureColour;
        {
            QPainter painter(&picture);
            painter.fillRect(QRect(segment.x, 1, segment.width, picture.height() - 1), colour);
            painter.fillRect(
                QRect(QPoint(repaintClearLeft, 0), QPoint(repaintClearRight, repaintClearBottom)),
                Qt::white);
        }
        node->setData(0, Qt::BackgroundRole, QBrush(picture));
        node->bar = picture;
        changed = true;
    });
    if (changed)
        packageTree->viewport()->update();
}

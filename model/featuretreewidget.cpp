/*
 * Builds the feature-model tree from the text of "model.m" and answers look-ups on it. The
 * constructor reads the file, readModel parses statements of the form parent:child|child,
 * separated by ';', into rows through ModelBuilder, and buildFeatureVector turns the tree's leaves
 * into features. Fragments and colour pairs keep pointers into featureVector, so it is filled once
 * and read through constData. fillPalette lists the free colours of the store in colorPairs, which
 * setColorPairList can replace.
 */
#include "model/featuretreewidget.h"

#include "mainwindow/mainwindow.h"
#include "model/featurecolorpairlist.h"
#include "model/itemdelegate.h"
#include "model/mylistwidgetitem.h"
#include "model/mytreewidgetitem.h"
#include "model/palettecolor.h"
#include "model/projectfile.h"

#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidgetItemIterator>
#include <QVarLengthArray>

#include <algorithm>
#include <vector>

namespace {

constexpr int indentationPixels = 12;
constexpr int minimumSide = 200;
// Deeper feature models are cut off: the view and the item tree recurse per level.
constexpr int maxModelDepth = 256;

// The only row of a model that yields no statement; it has no children, so buildFeatureVector
// turns it into a feature named "empty".
const QString emptyModelRow = QStringLiteral("empty");

// Builds the rows of "model.m". A parent is the first row in pre-order with
// its name; rows are only ever appended, so a row's index among its siblings
// never changes and pre-order can be decided from the ancestor chains.
class ModelBuilder {
public:
    explicit ModelBuilder(QTreeWidget* tree)
        : tree(tree)
    {
    }

    // Null when no row has the name yet.
    QTreeWidgetItem* firstRowNamed(const QString& name) const { return firstRow.value(name); }

    QTreeWidgetItem* addTopLevel(const QString& name)
    {
        auto* row = new MyTreeWidgetItem(QStringList(name));
        tree->addTopLevelItem(row);
        // Top-level rows are at depth 1, so their children are at depth 2 and the deepest row
        // allowed is at depth maxModelDepth.
        info.insert(row, { tree->topLevelItemCount() - 1, 1 });
        note(row);
        return row;
    }

    // Null when the parent already lies at the deepest level allowed.
    QTreeWidgetItem* addChild(QTreeWidgetItem* parent, const QString& name)
    {
        // Every parent comes from this builder, so info has it; the sibling index stored below
        // stays valid because rows are only appended.
        const int depth = info.value(parent).depth + 1;
        if (depth > maxModelDepth)
            return nullptr;
        auto* row = new MyTreeWidgetItem(QStringList(name));
        parent->addChild(row);
        info.insert(row, { parent->childCount() - 1, depth });
        note(row);
        return row;
    }

private:
    struct RowInfo {
        int siblingIndex = 0;
        int depth = 0;
    };
    using Chain = QVarLengthArray<const QTreeWidgetItem*, 16>;

    // The rows from the top-level row down to `row`; up to 16 stay inline before the array
    // allocates.
    static Chain chainOf(const QTreeWidgetItem* row)
    {
        Chain chain;
        for (; row; row = row->parent())
            chain.append(row);
        std::reverse(chain.begin(), chain.end());
        return chain;
    }

    // Example: A has children B and C, and B gets a child C: chains A,B,C and A,C differ at
    // position 1, where B's sibling index 0 is below C's 1, so the deeper C comes first. When one
    // chain is a prefix of the other, the ancestor comes first; rows under different top-level
    // rows go by top-level index.
    bool precedes(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const
    {
        const Chain chainA = chainOf(a);
        const Chain chainB = chainOf(b);
        const qsizetype common = qMin(chainA.size(), chainB.size());
        for (qsizetype i = 0; i < common; ++i) {
            if (chainA[i] != chainB[i])
                return info.value(chainA[i]).siblingIndex < info.value(chainB[i]).siblingIndex;
        }
        return chainA.size() < chainB.size();
    }

    // A new row added under an earlier parent can precede the recorded one in pre-order, so the
    // recorded row is then replaced.
    void note(QTreeWidgetItem* row)
    {
        const QString name = row->text(0);
        auto found = firstRow.find(name);
        if (found == firstRow.end())
            firstRow.insert(name, row);
        else if (precedes(row, found.value()))
            found.value() = row;
    }

    QTreeWidget* tree;
    QHash<QString, QTreeWidgetItem*> firstRow;
    QHash<const QTreeWidgetItem*, RowInfo> info;
};

bool isRemovedFromModel(QChar c)
{
    // Brackets and all whitespace go before parsing, so a space inside a name vanishes too.
    return c == u'[' || c == u']' || c == u'\n' || c == u'\r' || c == u'\t' || c == u' ';
}

void setPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = widget->palette();
    // QPalette::All sets the role for the active, inactive and disabled groups alike.
    palette.setBrush(QPalette::All, role, QBrush(color));
    widget->setPalette(palette);
}

} // namespace

FeatureTreeWidget::FeatureTreeWidget(QWidget* parent, QFile* modelFile, QListWidget* palette,
    FeatureColorPairList* colorPairs, MainWindow* mainWindow)
    : QTreeWidget(parent)
    , palette(palette)
    , colorPairs(colorPairs)
    , mainWindow(mainWindow)
{
    // Without a main window the delegate reserves no icon width.
    const int iconWidth = mainWindow ? mainWindow->checkBoxIconWidth : 0;
    setItemDelegate(new ItemDelegate(this, false, iconWidth));

    setColumnCount(2);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);

    // A model file that cannot be read reads as empty.
    QString model;
    if (modelFile) {
        const QString path = modelFile->fileName();
        const ProjectFile::Result file = ProjectFile::read(path, ProjectFile::maxTextFileBytes);
        ProjectFile::reportRefused(path, file);
        // Latin-1 maps each byte to one character, whatever encoding the file uses.
        model = QString::fromLatin1(file.bytes);
    }
    readModel(model);
    // readModel always leaves at least one top-level row, so root is not null here.
    root = topLevelItem(0);

    expandAll();
    setIndentation(indentationPixels);
    setMinimumSize(minimumSide, minimumSide);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAcceptDrops(true);
    setDragEnabled(true);
    // The view accepts drops but does not let its own rows be dragged.
    setDragDropMode(QAbstractItemView::DropOnly);
    setDefaultDropAction(Qt::TargetMoveAction);
    setAutoFillBackground(true);
    setHeaderHidden(true);
    setPaletteColor(this, QPalette::Highlight, Qt::white);
}

FeatureTreeWidget::~FeatureTreeWidget() = default;

void FeatureTreeWidget::readModel(const QString& raw)
{
    QString text;
    text.reserve(raw.size());
    for (QChar c : raw) {
        if (!isRemovedFromModel(c))
            text.append(c);
    }

    ModelBuilder builder(this);
    // Example: "A:B|C;C:D" makes A top-level with children B and C, then finds that C and gives it
    // child D; empty statements from ";;" are skipped.
    const QStringList statements = text.split(u';', Qt::SkipEmptyParts);
    for (const QString& statement : statements) {
        const QStringList parts = statement.split(u':');
        // A name seen before, at any depth, is reused as the parent: the first row with that name
        // in pre-order.
        const QString& parentName = parts.first();
        QTreeWidgetItem* parentRow = builder.firstRowNamed(parentName);
        if (!parentRow)
            parentRow = builder.addTopLevel(parentName);
        // Parent rows are only enabled, so they can be neither selected nor dropped on; a child
        // that later becomes a parent loses its selectable and drop flags here.
        parentRow->setFlags(Qt::ItemIsEnabled);
        // A statement without ':' only makes sure its parent exists; text after a second ':' is
        // ignored.
        if (parts.size() < 2)
            continue;
        const QStringList children = parts.at(1).split(u'|');
        for (const QString& childName : children) {
            QTreeWidgetItem* child = builder.addChild(parentRow, childName);
            // Past the depth limit the rest of this statement's children are dropped.
            if (!child)
                break;
            child->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
        }
    }

    if (topLevelItemCount() == 0)
        addTopLevelItem(new MyTreeWidgetItem(QStringList(emptyModelRow)));
}

void FeatureTreeWidget::buildFeatureVector()
{
    // Fragments and colour pairs point into the vector: it is filled only once.
    if (!featureVector.isEmpty())
        return;
    int index = 0;
    // NoChildren visits only leaf rows, in pre-order, so each feature's index is its leaf position
    // and parent rows never become features.
    for (QTreeWidgetItemIterator it(this, QTreeWidgetItemIterator::NoChildren); *it; ++it) {
        Feature feature((*it)->text(0));
        feature.index = index++;
        featureVector.append(feature);
    }
}

void FeatureTreeWidget::deselectAll()
{
    setSelection(QRect(0, 0, width(), height()), QItemSelectionModel::Deselect);
}

#ifndef COLORLESS_BUILD
void FeatureTreeWidget::setQuestionFlags(QList<bool>* flags)
{
    colorFlags = flags;
    if (flags && !flags->isEmpty() && !flags->first())
        setPaletteColor(this, QPalette::Base, uncoloredTreeBase);
}
#endif

Feature* FeatureTreeWidget::featureByName(const QString& name)
{
    for (qsizetype i = 0; i < featureVector.size(); ++i) {
        // The first feature with the name wins. constData never detaches the shared vector, so the
        // pointer lies in the same storage the other feature pointers refer to.
        if (featureVector.at(i).name() == name)
            return const_cast<Feature*>(featureVector.constData() + i);
    }
    return nullptr;
}

QTreeWidgetItem* FeatureTreeWidget::findItemByName(const QString& name)
{
    for (QTreeWidgetItemIterator it(this, QTreeWidgetItemIterator::NoChildren); *it; ++it) {
        // Only leaf rows are compared, so a parent row with the name is not found.
        if ((*it)->text(0) == name)
            return *it;
    }
    return nullptr;
}

QColor FeatureTreeWidget::backgroundColor(const QTreeWidgetItem* item)
{
    if (!item)
        return QColor();
    const QVariant value = item->data(0, Qt::BackgroundRole);
    switch (value.metaType().id()) {
    case QMetaType::QColor:
        return value.value<QColor>();
    case QMetaType::QBrush: {
        const QBrush brush = value.value<QBrush>();
        // A texture or gradient brush gives an invalid colour.
        return brush.style() == Qt::SolidPattern ? brush.color() : QColor();
    }
    default:
        return QColor();
    }
}

QList<QTreeWidgetItem*> FeatureTreeWidget::itemsWithColor(
    const QColor& color, QTreeWidgetItem* start, QList<QTreeWidgetItem*>* items)
{
    // With `items` given, matches are appended to it and a copy of the whole list is returned;
    // otherwise a local list collects them.
    QList<QTreeWidgetItem*> local;
    QList<QTreeWidgetItem*>& found = items ? *items : local;
    // The start row itself is never tested, only its descendants.
    if (!start)
        return found;
    // Pre-order below the start row, without recursion.
    std::vector<QTreeWidgetItem*> pending;
    // Children go on the stack in reverse so the first child is popped first: with children X
    // (holding Y) and Z, the order is X, Y, Z.
    for (int i = start->childCount() - 1; i >= 0; --i)
        pending.push_back(start->child(i));
    while (!pending.empty()) {
        QTreeWidgetItem* row = pending.back();
        pending.pop_back();
        // A row without a solid colour yields an invalid colour, and invalid colours compare
        // equal, so an invalid `color` collects exactly those rows.
        if (backgroundColor(row) == color)
            found.append(row);
        for (int i = row->childCount() - 1; i >= 0; --i)
            pending.push_back(row->child(i));
    }
    return found;
}

void FeatureTreeWidget::fillPalette()
{
    if (!palette)
        return;
    // The list is cleared even without a store, which leaves it empty.
    palette->clear();
    if (!colorPairs)
        return;
    // One icon made from paletteRowIcon is shared by every row.
    const QIcon icon { QPixmap(paletteRowIcon) };
    for (PaletteColor* color : std::as_const(colorPairs->colorArray)) {
        // Only palette colours for which isFree() holds get a row; null entries are skipped.
        if (!color || !color->isFree())
            continue;
        auto* item = new MyListWidgetItem(QString());
        item->setColor(color);
        item->setIcon(icon);
        palette->addItem(item);
    }
}

void FeatureTreeWidget::updateCheckboxes(QTreeWidgetItem*) { }

void FeatureTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    // Deliberately not the item view's handling: no auto-scroll, no drop indicator.
    QWidget::dragMoveEvent(event);
}

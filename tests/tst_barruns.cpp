// The project tree's bars are made when their rows are first shown. Whatever
// the colours did while a row was hidden, what it shows then must be what
// the eager algorithm gives: every bar drawn at start-up and every repaint
// applied to every bar at once.
#include "model/barruns.h"
#include "model/featurecolorpairlist.h"
#include "model/palettecolor.h"
#include "model/projectloader.h"
#include "model/smvtreewidget.h"
#include "model/stnode.h"
#include "tests/testutils.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItemIterator>

using testutils::writeFile;

namespace {

constexpr int rowHeight = 29;

// Six features (an even number: a repaint's greys differ from the first
// drawing's), folders three deep, a missing file and an unannotated one.
[[nodiscard]] bool writeProject(const QString& folder)
{
    const QByteArray annotations
        = "<project name=\"P\">"
          "<folder name=\"src\"><folder name=\"core\">"
          "<file name=\"One.java\" length=\"40\">"
          "<fragment startline=\"1\" endline=\"10\"><feature>A</feature></fragment>"
          "<fragment startline=\"5\" endline=\"12\"><feature>B</feature></fragment>"
          "<fragment startline=\"20\" endline=\"30\"><feature>C &amp;&amp; D</feature></fragment>"
          "</file>"
          "<file name=\"Two.c\" length=\"30\">"
          "<fragment startline=\"2\" endline=\"8\"><feature>D</feature></fragment>"
          "<fragment startline=\"10\" endline=\"20\"><feature>E</feature></fragment></file>"
          "</folder>"
          "<file name=\"Three.h\" length=\"10\">"
          "<fragment startline=\"1\" endline=\"3\"><feature>F</feature></fragment>"
          "<fragment startline=\"4\" endline=\"9\"><feature>A</feature></fragment></file>"
          "</folder>"
          "<folder name=\"lib\"><folder name=\"deep\"><folder name=\"deeper\">"
          "<file name=\"Four.c\" length=\"50\">"
          "<fragment startline=\"1\" endline=\"40\"><feature>B</feature></fragment>"
          "<fragment startline=\"41\" endline=\"45\"><feature>E</feature></fragment></file>"
          "<file name=\"Missing.c\" length=\"9\">"
          "<fragment startline=\"1\" endline=\"4\"><feature>C</feature></fragment></file>"
          "</folder></folder>"
          "<file name=\"Five.java\" length=\"20\"/></folder>"
          "<file name=\"Top.c\" length=\"12\">"
          "<fragment startline=\"1\" endline=\"2\"><feature>A</feature></fragment>"
          "<fragment startline=\"3\" endline=\"12\"><feature>F</feature></fragment>"
          "<fragment startline=\"5\" endline=\"6\"><feature>C</feature></fragment></file>"
          "</project>";
    const QByteArray line("int x;\n");
    return writeFile(folder + "/annotations.xml", annotations)
        && writeFile(folder + "/src/core/One.java", line.repeated(44))
        && writeFile(folder + "/src/core/Two.c", line.repeated(30))
        && writeFile(folder + "/src/Three.h", line.repeated(9) + "}")
        && writeFile(folder + "/lib/deep/deeper/Four.c", line.repeated(61))
        && writeFile(folder + "/lib/Five.java", line.repeated(20))
        && writeFile(folder + "/Top.c", line.repeated(12));
}

QList<STNode*> nodesOf(QTreeWidget* tree)
{
    QList<STNode*> nodes;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        nodes << dynamic_cast<STNode*>(*it);
    return nodes;
}

bool isShown(const QTreeWidgetItem* row)
{
    for (const QTreeWidgetItem* up = row->parent(); up; up = up->parent()) {
        if (!up->isExpanded())
            return false;
    }
    return true;
}

QImage backgroundOf(const QTreeWidgetItem* row)
{
    return row->data(0, Qt::BackgroundRole).value<QBrush>().texture().toImage();
}

// The counts of the rows, feature by feature as the counting defines them.
QList<QList<int>> literalCounts(const QList<STNode*>& nodes, const FeatureVector& features)
{
    QHash<const QTreeWidgetItem*, QList<int>> counts;
    for (const STNode* node : nodes)
        counts.insert(node, QList<int>(features.size(), 0));
    for (const STNode* node : nodes) {
        if (node->childCount() > 0)
            continue;
        for (int j = 0; j < features.size(); ++j) {
            int sum = 0;
            for (const Fragment& fragment : node->fragments()) {
                if (fragment.feature()->name() == features.at(j).name())
                    sum += fragment.span();
            }
            for (const QTreeWidgetItem* row = node; row; row = row->parent())
                counts[row][j] += sum;
        }
    }
    QList<QList<int>> result;
    for (const STNode* node : nodes)
        result << counts.value(node);
    return result;
}

// The eager algorithm on a tree of its own: every bar drawn at once, and
// every repaint applied to every bar; the backgrounds it leaves, by row.
struct Eager {
    Eager(const QString& folder, FeatureVector* features)
        : loader(&tree, &featureView, features)
        , features(features)
    {
        loader.loadAnnotations(folder + "/annotations.xml");
        loader.computeFileLengths(folder);
        loader.aggregateCounts();
        nodes = nodesOf(&tree);
        for (STNode* node : std::as_const(nodes)) {
            node->bar = node->featureBar(BarRuns::barWidth);
            backgrounds << node->bar;
        }
    }

    void repaint(Feature* feature)
    {
        const QColor held = feature->color()->color();
        for (int i = 0; i < nodes.size(); ++i) {
            STNode* node = nodes.at(i);
            if (feature->index >= node->segments.count())
                continue;
            const Segment segment = node->segments.at(feature->index);
            if (segment.width <= 0)
                continue;
            QColor color = held;
            if (color == QColor(220, 220, 220) || color == QColor(180, 180, 180))
                color = segment.flag ? QColor(220, 220, 220) : QColor(180, 180, 180);
            QPixmap picture = node->bar.copy();
            QPainter painter(&picture);
            painter.fillRect(QRect(segment.x, 1, segment.width, picture.height() - 1), color);
            painter.fillRect(QRect(QPoint(250, 0), QPoint(499, 15)), Qt::white);
            painter.end();
            node->bar = picture;
            backgrounds[i] = picture;
        }
    }

    void repaintAll()
    {
        for (Feature& feature : *features)
            repaint(&feature);
    }

    // The textures of the rows shown, cut at this width.
    void cutTextures(const QList<int>& shown, int width)
    {
        for (int row : shown)
            backgrounds[row] = SMVTreeWidget::rowTexture(nodes.at(row)->bar, width, rowHeight);
    }

    QTreeWidget tree;
    QTreeWidget featureView;
    ProjectLoader loader;
    FeatureVector* features;
    QList<STNode*> nodes;
    QList<QPixmap> backgrounds;
};

} // namespace

class TestBarRuns : public QObject {
    Q_OBJECT

private slots:
    void shownRowsMatchTheEagerAlgorithm_data();
    void shownRowsMatchTheEagerAlgorithm();
};

void TestBarRuns::shownRowsMatchTheEagerAlgorithm_data()
{
    QTest::addColumn<int>("kept");
    QTest::newRow("every bar kept") << BarRuns::keptBars;
    // Bars dropped and made again all the time must come back the same.
    QTest::newRow("two bars kept") << 2;
}

void TestBarRuns::shownRowsMatchTheEagerAlgorithm()
{
    QFETCH(int, kept);
    QTemporaryDir dir;
    QVERIFY(writeProject(dir.path()));
    FeatureVector features;
    for (const char* name : { "A", "B", "C", "D", "E", "F" })
        features.append(Feature(name));
    FeatureColorPairList store(&features, features.size());
    const auto give = [&](const char* name, int color) {
        store.assignColor(findFeatureByName(&features, name), store.colorArray.at(color));
    };

    SMVTreeWidget tree;
    tree.resize(420, 600);
    QTreeWidget featureView;
    ProjectLoader loader(&tree, &featureView, &features);
    loader.keptBars = kept;
    QVERIFY(loader.loadAnnotations(dir.filePath("annotations.xml")));
    loader.computeFileLengths(dir.path());
    loader.buildTextures(nullptr);
    Eager eager(dir.path(), &features);
    const QList<STNode*> nodes = nodesOf(&tree);
    QCOMPARE(nodes.size(), eager.nodes.size());
    const auto row = [&](const char* name) {
        const auto found = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    };

    int width = tree.width();
    // What paintRowTextures visits, and the same rows of the eager tree.
    const auto textures = [&] {
        tree.paintRowTextures(width, 0);
        QList<int> shown;
        for (int i = 0; i < nodes.size(); ++i) {
            if (isShown(nodes.at(i)))
                shown << i;
        }
        eager.cutTextures(shown, width);
    };
    const auto compare = [&](bool all, const char* step) {
        const QList<QList<int>> counts = literalCounts(nodes, features);
        for (int i = 0; i < nodes.size(); ++i) {
            STNode* lazy = nodes.at(i);
            const STNode* made = eager.nodes.at(i);
            if (!all && !isShown(lazy))
                continue;
            const QByteArray where = QByteArray(step) + ", row " + lazy->text(0).toUtf8();
            QVERIFY2(lazy->barPicture().toImage() == made->bar.toImage(), where);
            QCOMPARE(lazy->barSegments().toggle, made->segments.toggle);
            QCOMPARE(lazy->barSegments().count(), made->segments.count());
            for (int j = 0; j < made->segments.count(); ++j) {
                QCOMPARE(lazy->barSegments().at(j).x, made->segments.at(j).x);
                QCOMPARE(lazy->barSegments().at(j).width, made->segments.at(j).width);
                QCOMPARE(lazy->barSegments().at(j).flag, made->segments.at(j).flag);
            }
            QCOMPARE(lazy->featureLines.toList(), counts.at(i));
            QCOMPARE(lazy->uncoveredLines, made->uncoveredLines);
            QCOMPARE(lazy->totalLines, made->totalLines);
            QVERIFY2(backgroundOf(lazy) == eager.backgrounds.at(i).toImage(), where);
        }
    };
    const auto refreshAll = [&] {
        loader.paintAllFeatureTextures();
        eager.repaintAll();
        textures();
    };
    const auto refreshOne = [&](const char* name) {
        Feature* feature = findFeatureByName(&features, name);
        loader.paintFeatureTexture(feature);
        eager.repaint(feature);
        textures();
    };

    // Start-up shows the project row's children only.
    tree.topLevelItem(0)->setExpanded(true);
    textures();
    compare(false, "start-up");
    QVERIFY(dynamic_cast<STNode*>(row("One.java"))->bar.isNull());

    // Colours change while the folders' rows are hidden.
    give("A", 0);
    give("C", 2);
    refreshAll();
    compare(false, "refresh");
    give("B", 1);
    refreshOne("B");
    compare(false, "one feature");
    // The store changes without a repaint: a bar made now shows E as the
    // last repaint left it, not as the store holds it.
    give("E", 4);
    tree.expandItem(row("src"));
    tree.expandItem(row("core"));
    textures();
    compare(false, "shown after changes");
    refreshAll();
    compare(false, "refresh after showing");

    // Bars that exist go on being repainted while their rows are hidden.
    tree.collapseItem(row("src"));
    store.resetColor(findFeatureByName(&features, "A"));
    give("D", 3);
    refreshAll();
    refreshOne("D");
    tree.expandItem(row("src"));
    tree.expandItem(row("lib"));
    tree.expandItem(row("deep"));
    textures();
    compare(false, "shown again");

    width = 600;
    textures();
    compare(false, "wider");

    // Hidden rows hold what the eager algorithm leaves them: the rows that
    // a repaint reached show their bars, also those given a texture but
    // never painted.
    tree.expandItem(row("deeper"));
    textures();
    tree.collapseItem(row("src"));
    tree.collapseItem(row("lib"));
    give("F", 5);
    refreshAll();
    compare(true, "hidden rows");

    tree.expandAll();
    textures();
    compare(true, "every row shown");
    // Only the bars used last stay made.
    int made = 0;
    for (const STNode* node : nodes)
        made += node->bar.isNull() ? 0 : 1;
    QVERIFY(made <= kept);
}

QTEST_MAIN(TestBarRuns)
#include "tst_barruns.moc"

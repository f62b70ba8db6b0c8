#pragma once

#include "codeview/codeview.h"
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/palettecolor.h"
#include "model/stnode.h"
#include "tests/filehelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontInfo>
#include <QGraphicsTextItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <iterator>
#include <memory>

// A source file with fragments of a few features, shown in a code view that
// sits in a tab widget as the main window shows it.
struct CodeFixture {
    struct Span {
        int start;
        int span;
        int feature;
        QString text;
    };

    explicit CodeFixture(int featureCount = 6)
    {
        for (int i = 0; i < featureCount; ++i)
            features.append(Feature(QStringLiteral("F%1").arg(i)));
        store = std::make_unique<FeatureColorPairList>(&features, 10);
    }

    QString path(const QString& name = QStringLiteral("a.c")) const { return dir.filePath(name); }

    [[nodiscard]] bool writeFile(
        const QByteArray& bytes, const QString& name = QStringLiteral("a.c"))
    {
        return testutils::writeFile(path(name), bytes);
    }

    static QByteArray numberedLines(int n)
    {
        QByteArray bytes;
        for (int k = 1; k <= n; ++k)
            bytes += (k == n) ? "int line;" : "int line;\n";
        return bytes;
    }

    // Opens `path` as the main window does: the view becomes the current tab
    // before it builds its side bar, line numbers and bands.
    CodeView* open(const QString& path, const QList<Span>& spans = {}, bool build = true)
    {
        for (const Span& s : spans) {
            Fragment fragment(&features[s.feature], s.span, s.start);
            fragment.text = s.text;
            node.fragments().append(fragment);
        }
        auto* view = new CodeView(featureTree, &node, new QFile(path), defaultOpacity);
        tabs.addTab(view, QStringLiteral("a.c"));
        tabs.setCurrentWidget(view);
        if (build) {
            view->buildSideBar();
            view->buildLineNumbers();
            view->buildBackgrounds();
        }
        return view;
    }

    // Writes the text as "a.c" and opens it; there is no result to check, so
    // a text that cannot be written stops the run.
    CodeView* openText(const QByteArray& bytes, const QList<Span>& spans = {})
    {
        testutils::writeFileOrStop(path(), bytes);
        return open(path(), spans);
    }

    CodeView* openLines(int n, const QList<Span>& spans = {})
    {
        return openText(numberedLines(n), spans);
    }

    // Lines of every kind the highlighter colours, with tabs and bytes above
    // 0x7F, so that any format or fallback font that moved a line shows; with
    // `longEvery`, every such line goes on far past what the view shows of it.
    static QByteArray mixedLines(int n, int longEvery = 0)
    {
        static const char* const shapes[] = {
            "int line;",
            "",
            "/* a comment that",
            "   goes on */ QString s = \"text\";",
            "\tif (a) call(b); // done",
            "caf\xe9 \xa9\x01\x7f\x9f\xff",
        };
        QByteArray bytes;
        for (int k = 1; k <= n; ++k) {
            bytes += shapes[k % std::size(shapes)];
            if (longEvery > 0 && k % longEvery == 0)
                bytes += QByteArray(" int y;").repeated(2000);
            if (k < n)
                bytes += '\n';
        }
        return bytes;
    }

    // The alignment tests run once under each font the build registers them
    // with; no other font may pass for it ("Liberation Sans Narrow" is not
    // "Liberation Sans").
    static void checkCodeFont()
    {
        const QString expected = qEnvironmentVariable("ORVANTA_CODE_FONT");
        if (!expected.isEmpty())
            QCOMPARE(QFontInfo(CodeView::codeFont()).family(), expected);
    }

    // Where line n (from 1) of the view's text lies in the code scene, as
    // laid out: asking lays the text out up to that line.
    static QRectF lineRect(CodeView* view, int n)
    {
        QTextDocument* document = view->textItem()->document();
        const QTextBlock block = document->findBlockByNumber(n - 1);
        return document->documentLayout()->blockBoundingRect(block).translated(
            view->textItem()->pos());
    }

    // The height in its scene at which the first line of block `n` of a text
    // item's document stands on its baseline.
    static qreal baseline(const QGraphicsTextItem* item, int n)
    {
        QTextDocument* document = item->document();
        const QTextBlock block = document->findBlockByNumber(n);
        const QRectF rect = document->documentLayout()->blockBoundingRect(block);
        const QTextLine line = block.layout()->lineAt(0);
        return item->scenePos().y() + rect.top() + line.y() + line.ascent();
    }

    // True when `rect` lies level with the lines first to last: it ends less
    // than half a line from their top and bottom edges.
    static bool levelWithLines(CodeView* view, const QRectF& rect, int first, int last)
    {
        const qreal half = lineRect(view, first).height() / 2;
        return qAbs(rect.top() - lineRect(view, first).top()) < half
            && qAbs(rect.bottom() - lineRect(view, last).bottom()) < half;
    }

    void assign(int feature, int paletteIndex)
    {
        store->assignColor(&features[feature], store->colorArray.at(paletteIndex));
    }

    QColor colorOf(int feature) const { return features[feature].color()->color(); }

    static constexpr int defaultOpacity = 170;

    FeatureTreeWidget* featureTree = nullptr; // handed to the views, not owned

    QTemporaryDir dir;
    FeatureVector features;
    std::unique_ptr<FeatureColorPairList> store;
    STNode node { nullptr, STNode::SourceFile };
    // Declared last so that it and its views go first.
    QTabWidget tabs;
};

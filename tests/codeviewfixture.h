#pragma once

#include "codeview/codeview.h"
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/palettecolor.h"
#include "model/stnode.h"

#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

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

    QString writeFile(const QByteArray& bytes, const QString& name = QStringLiteral("a.c"))
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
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

    CodeView* openLines(int n, const QList<Span>& spans = {})
    {
        return open(writeFile(numberedLines(n)), spans);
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

#pragma once

#include <QWidget>

class Feature;
class FeatureTreeWidget;
class QFile;
class QGraphicsScene;
class QGraphicsTextItem;
class QGraphicsView;
class QTextEdit;
class SideBarFracture;
class STNode;

// The widget of one code tab: line numbers, the hidden side bar of fragment
// markers, and the code with coloured bands behind annotated lines.
class CodeView : public QWidget {
    Q_OBJECT

public:
    CodeView(FeatureTreeWidget* featureTree, STNode* node, QFile* file, int opacity);
    ~CodeView() override;

    void buildSideBar();
    void buildLineNumbers();
    void buildBackgrounds();
    void recolorFeature(Feature* feature);
    void recolorAll();
    void setOpacity(int value);
    void applyOpacity();
    QGraphicsTextItem* textItem() const { return textItemPtr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

public:
    QGraphicsScene* codeScene = nullptr; // owned
    QGraphicsView* codeSceneView = nullptr;
    QTextEdit* textEdit = nullptr;
    QFile* file = nullptr; // owned
    QGraphicsView* lineNumberView = nullptr;
    QGraphicsScene* lineNumberScene = nullptr; // owned
    QGraphicsTextItem* textItemPtr = nullptr;
    bool justOpened = true;
    SideBarFracture* sideBarFrame = nullptr;
    QGraphicsView* sideBarView = nullptr;
    QGraphicsScene* sideBarScene = nullptr; // owned
    FeatureTreeWidget* featureTree = nullptr; // not owned
    int opacity = 255;
    STNode* node = nullptr; // not owned
};

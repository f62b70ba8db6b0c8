#pragma once

#include <QBitArray>
#include <QVector>
#include <QWidget>

#include <memory>

class BackgroundFracture;
class CodeTextItem;
class Feature;
class FeatureTreeWidget;
class QFile;
class QFont;
class QGraphicsScene;
class QGraphicsTextItem;
class QGraphicsView;
class QTextDocument;
class QTextEdit;
class ShownLayouts;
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
    QGraphicsTextItem* textItem() const;

    // The font of the code and of the line numbers.
    static QFont codeFont();

protected:
    void resizeEvent(QResizeEvent* event) override;

public:
    QGraphicsScene* codeScene = nullptr; // owned
    QGraphicsView* codeSceneView = nullptr; // child widget
    QTextEdit* textEdit = nullptr; // child widget, never seen; owns the document, has the font
    QFile* file = nullptr; // owned
    QGraphicsView* lineNumberView = nullptr; // child widget
    QGraphicsScene* lineNumberScene = nullptr; // owned
    CodeTextItem* textItemPtr = nullptr; // owned by codeScene
    bool justOpened = true;
    SideBarFracture* sideBarFrame = nullptr; // owned by sideBarScene
    QGraphicsView* sideBarView = nullptr; // child widget, hidden
    QGraphicsScene* sideBarScene = nullptr; // owned
    FeatureTreeWidget* featureTree = nullptr; // not owned
    int opacity = 255;
    STNode* node = nullptr; // not owned

private:
    // The steps of construction, in their order.
    void createLayout();
    void createTextEdit();
    void createSideBarView();
    void createLineNumberView();
    void createCodeSceneView();
    void shareVerticalScrollBar();
    void styleViews();
    void fillRow();
    QTextDocument* loadText();
    void createTextItem(QTextDocument* document);
    void fixLineNumberWidth();
    void createSideBarFrame();

    QString readFile() const;
    void makeLineNumbers(int first, int last);
    void followShownLines();

    int lineNumberCount = 0;
    QBitArray lineNumberMade; // by line number
    std::unique_ptr<ShownLayouts> shownLayouts;

    // Items of the scenes, in the order they were made; the scenes own them.
    QVector<SideBarFracture*> markers;
    QVector<BackgroundFracture*> bands;
};

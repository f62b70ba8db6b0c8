#pragma once

#include <QModelIndex>
#include <QPixmap>
#include <QTreeWidget>

#include <memory>

class FeatureColorPairList;
class FeatureTreeWidget;

// A tree of the Explorer dock; its rows (STNode) show their feature bars.
class SMVTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    explicit SMVTreeWidget(QWidget* parent = nullptr);
    ~SMVTreeWidget() override;

    void setColorPairList(FeatureColorPairList* pairs);
    FeatureColorPairList* colorPairList() const { return colorPairs; }
    void setFeatureTree(FeatureTreeWidget* tree) { featureTree = tree; }
    void paintRowTextures(int width, int height);

    // A row's texture: its bar stretched to `width` x `height` under white
    // bands, a grey frame and a white right-hand part.
    static QPixmap rowTexture(const QPixmap& bar, int width, int height);

    // Rows keep the height 29 whatever height paintRowTextures() is given.
    bool fixedRowHeight = false;

public slots:
    void updateTexture();
    void openFile(QTreeWidgetItem* item, int i);
    void hoverEnter(QModelIndex index);
    void resizeRowHeight(QModelIndex index);

protected:
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    FeatureColorPairList* colorPairs = nullptr; // `placeholder` or the main window's store
    std::unique_ptr<FeatureColorPairList> placeholder; // until the real store is handed over
    FeatureTreeWidget* featureTree = nullptr; // not owned
};

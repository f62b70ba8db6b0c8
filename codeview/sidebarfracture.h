#pragma once

#include <QGraphicsRectItem>
#include <QPointer>
#include <QString>

class BackgroundFracture;
class Feature;
class MarkerIndex;
class QGraphicsScene;

// A fragment's marker in the code view's hidden side bar: a thin bar level
// with the fragment's lines, pushed into a column further right while it
// overlaps another marker. The columns decide where the bands go.
class SideBarFracture : public QGraphicsRectItem {
public:
    enum { Type = UserType + 1 };

    SideBarFracture(Feature* feature, int x, int y, int rx, int ry, int w, int h,
        QGraphicsScene* scene, int level, const QString& text);
    ~SideBarFracture() override;

    int type() const override { return Type; }

    Feature* feature() const { return featurePtr; }
    void setBackground(BackgroundFracture* band) { background = band; }
    void updateColor();
    void resolveOverlap();

    QString text; // the fragment's feature expression, or empty
    int depth = 0; // how often the marker was pushed right
    Feature* featurePtr = nullptr; // into the feature vector, not owned; null for the frame
    BackgroundFracture* background = nullptr; // owned by the code scene

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void makeOperatorLabel();

    friend class MarkerIndex;
    QPointer<MarkerIndex> index; // a child of the scene
    int order = 0; // place in the order markers were added to the scene
};

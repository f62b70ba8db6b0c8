#pragma once

#include <QColor>
#include <QGraphicsRectItem>

class Feature;
class FeatureTreeWidget;
class QGraphicsScene;
class QGraphicsSceneDragDropEvent;

// A band behind the lines of one fragment in the code scene, in its
// marker's colour at the view's opacity. A colour dropped on it goes to its
// feature.
class BackgroundFracture : public QGraphicsRectItem {
public:
    enum { Type = UserType + 2 };

    BackgroundFracture(FeatureTreeWidget* featureTree, const QColor& color, Feature* feature, int x,
        int y, int rx, int ry, int w, int h, QGraphicsScene* scene);
    ~BackgroundFracture() override;

    int type() const override { return Type; }

    Feature* feature() const { return featurePtr; }
    QColor color() const { return bandColor; }
    void setColor(const QColor& color) { bandColor = color; }
    void setAlpha(int alpha);

protected:
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    Feature* featurePtr = nullptr; // into the feature vector, not owned
    QColor bandColor;
    FeatureTreeWidget* featureTree = nullptr; // not owned
};

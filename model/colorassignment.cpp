// Placeholder bodies until colour assignment in the feature tree is built.
#include "model/featuretreewidget.h"

void FeatureTreeWidget::dropEvent(QDropEvent*) { }
void FeatureTreeWidget::assignSelectedColorToFeature(const QString&) { }
void FeatureTreeWidget::assignAutomatically() { }
void FeatureTreeWidget::removeColorAssignmentFromSelection() { }

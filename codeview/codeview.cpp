// Placeholder bodies until the code view is built.
#include "codeview/codeview.h"

#include <QFile>

CodeView::CodeView(FeatureTreeWidget* featureTree, STNode* node, QFile* file, int opacity)
    : file(file)
    , featureTree(featureTree)
    , opacity(opacity)
    , node(node)
{
}

CodeView::~CodeView() { delete file; }

void CodeView::buildSideBar() { }
void CodeView::buildLineNumbers() { }
void CodeView::buildBackgrounds() { }
void CodeView::recolorFeature(Feature*) { }
void CodeView::recolorAll() { }
void CodeView::setOpacity(int value)
{
    opacity = value;
    applyOpacity();
}
void CodeView::applyOpacity() { }
void CodeView::resizeEvent(QResizeEvent*) { }

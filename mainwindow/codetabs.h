#pragma once

#include <QString>

class CodeView;
class MainWindow;
class QTabWidget;
class STNode;

// Helpers shared by the code tabs and the finder, which both open files.
namespace CodeTabs {

// The view of tab `index`, or null.
CodeView* viewAt(QTabWidget* tabs, int index);

// The view's file name as the log gives it (fileNameForLog).
QString relativeFileName(const CodeView* view);

// The first tab titled `title` whose view shows `path`, or -1.
int indexOfOpenTab(QTabWidget* tabs, const QString& title, const QString& path);

// Opens `path` for `node` in a new tab titled `title`, makes it current, builds
// the view and logs the opening 10 ms later.
void openInNewTab(MainWindow* window, STNode* node, const QString& path, const QString& title);

} // namespace CodeTabs

/*
 * Runs the main window, ending with status 1 when start-up chose no project folder.
 */
#include "mainwindow/mainwindow.h"

#include <QApplication>

namespace {
constexpr int ExitNoProjectFolder = 1;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MainWindow window;
    if (projectFolder.isEmpty())
        return ExitNoProjectFolder;
    window.show();
    return app.exec();
}

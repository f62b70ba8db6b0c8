// Placeholder bodies until the questionnaire is built.
#include "study/questiondialog.h"

#ifndef COLORLESS_BUILD
QuestionDialog::QuestionDialog(const QString& projectFolder, QTabWidget* tabWidget,
    QWidget* packageView, QWidget* featureView, QWidget* finderDock, QWidget* resultsList,
    MainWindow* mainWindow, QWidget* parent)
    : QDialog(parent)
    , projectFolder(projectFolder)
    , colorFlagList(new QList<bool>)
    , tabWidget(tabWidget)
    , packageView(packageView)
    , featureView(featureView)
    , finderDock(finderDock)
    , resultsList(resultsList)
    , mainWindow(mainWindow)
{
}
#else
QuestionDialog::QuestionDialog(const QString& projectFolder, QTabWidget* tabWidget,
    QWidget* packageView, QWidget* featureView, QWidget* finderDock, QWidget* resultsList,
    QWidget* parent)
    : QDialog(parent)
    , projectFolder(projectFolder)
    , tabWidget(tabWidget)
    , packageView(packageView)
    , featureView(featureView)
    , finderDock(finderDock)
    , resultsList(resultsList)
{
}
#endif

QuestionDialog::~QuestionDialog()
{
#ifndef COLORLESS_BUILD
    delete colorFlagList;
#endif
}

void QuestionDialog::nextStackedPage() { }
void QuestionDialog::previousStackedPage() { }
void QuestionDialog::firstPageNextEnabled() { }
void QuestionDialog::writeAnswerFile() { }
void QuestionDialog::writeToLog(const QString&, const QString&) { }

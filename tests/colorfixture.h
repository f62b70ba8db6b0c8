#pragma once

// Shared set-up for the colour tests: a small project in a temporary folder,
// the main window built on it, the questionnaire moved to its first task page
// so that log records carry their actions, and a fixed clock.

#include "mainwindow/mainwindow.h"
#include "model/featurecolorpairlist.h"
#include "model/featuretreewidget.h"
#include "model/mylistwidgetitem.h"
#include "model/mytreewidgetitem.h"
#include "model/palettecolor.h"
#include "model/stnode.h"
#include "study/questiondialog.h"
#include "tests/testutils.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>

namespace colors {

using namespace testutils;

// Features A to F, the leaves of Root. One.java holds A, B and C, Two.java
// D and E, Top.java F and A.
inline void writeProject(const QString& folder)
{
    writeFileOrStop(folder + "/model.m", "Root:A|B|C|D|E|F;");
    writeFileOrStop(folder + "/annotations.xml",
        "<project name=\"P\"><folder name=\"src\">"
        "<file name=\"One.java\" length=\"10\">"
        "<fragment startline=\"1\" endline=\"3\"><feature>A</feature></fragment>"
        "<fragment startline=\"4\" endline=\"6\"><feature>B</feature></fragment>"
        "<fragment startline=\"7\" endline=\"9\"><feature>C</feature></fragment></file>"
        "<file name=\"Two.java\" length=\"10\">"
        "<fragment startline=\"2\" endline=\"5\"><feature>D</feature></fragment>"
        "<fragment startline=\"6\" endline=\"8\"><feature>E</feature></fragment></file>"
        "</folder>"
        "<file name=\"Top.java\" length=\"6\">"
        "<fragment startline=\"1\" endline=\"4\"><feature>F</feature></fragment>"
        "<fragment startline=\"2\" endline=\"3\"><feature>A</feature></fragment></file>"
        "</project>");
    const QByteArray lines = QByteArray("int x;\n").repeated(10);
    writeFileOrStop(folder + "/src/One.java", lines);
    writeFileOrStop(folder + "/src/Two.java", lines);
    writeFileOrStop(folder + "/Top.java", lines.left(6 * 7));
    writeFileOrStop(folder + "/questions.txt", "First task|1~COLORED;Second task|1~UNCOLORED;");
}

inline void initColorTests()
{
    // The colour dialog keeps its custom colours in Qt's settings.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("COMPUTERNAME", "LAB3");
    logClock = fixedClock;
    chooseProjectFolder = chooseFolder;
}

// One window on a fresh copy of the project.
struct Window {
    Window()
    {
        writeProject(dir.path());
        chosenFolder = dir.path();
        window = std::make_unique<MainWindow>();
        // Records on the account page all read "code"; the first task page
        // keeps the action.
        window->questionDialog->findChild<QStackedWidget*>("stackedWidget")->setCurrentIndex(1);
    }

    MainWindow* operator->() const { return window.get(); }
    Ui_MainWindow* ui() const { return window->ui; }
    FeatureColorPairList* store() const { return window->colorPairs; }
    FeatureTreeWidget* tree() const { return window->featureTree; }
    Feature* feature(const QString& name) const { return tree()->featureByName(name); }
    MyTreeWidgetItem* row(const QString& name) const
    {
        return dynamic_cast<MyTreeWidgetItem*>(tree()->findItemByName(name));
    }
    PaletteColor* palette(int i) const { return store()->colorArray.at(i); }
    bool isGrey(const QString& name) const
    {
        PaletteColor* color = feature(name)->color();
        return color == store()->defaultGreyLight || color == store()->defaultGreyDark;
    }
    // The colour store's assignment, without any refresh.
    void give(const QString& name, int paletteIndex)
    {
        QVERIFY(store()->assignColor(feature(name), palette(paletteIndex)));
    }

    QByteArray log() const
    {
        return readFile(dir.path() + "/" + window->questionDialog->userId + "_log.txt");
    }
    // One record of the first task page, made with no code tab open.
    static QByteArray record(const QByteArray& action)
    {
        const QByteArray time = QByteArray::number(clockTime);
        return "task0$$" + action + "$($)$" + time + "$" + time + "$0\r\n\n";
    }

    // The background colour of a feature-tree row, as the colour commands test it.
    static QColor background(const QTreeWidgetItem* item)
    {
        return item->data(0, Qt::BackgroundRole).value<QColor>();
    }
    // The colours of the palette list, top to bottom.
    QList<PaletteColor*> paletteList() const
    {
        QList<PaletteColor*> colors;
        for (int i = 0; i < ui()->listWidget->count(); ++i) {
            auto* item = dynamic_cast<MyListWidgetItem*>(ui()->listWidget->item(i));
            colors << (item ? item->color() : nullptr);
        }
        return colors;
    }
    // The store's free palette colours, in palette order.
    QList<PaletteColor*> freeColors() const
    {
        QList<PaletteColor*> colors;
        for (PaletteColor* color : std::as_const(store()->colorArray)) {
            if (color->isFree())
                colors << color;
        }
        return colors;
    }
    QList<STNode*> nodes() const
    {
        QList<STNode*> all;
        for (QTreeWidgetItemIterator it(ui()->treeWidget_packageView); *it; ++it)
            all << static_cast<STNode*>(*it);
        return all;
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

// Acts on the next modal dialog as soon as it is up, so that a test never
// waits for a person.
inline void whenModal(const std::function<void(QWidget*)>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

} // namespace colors

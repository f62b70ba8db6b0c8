#pragma once

// The main window on a copy of the fixture project tests/data/tabs, past the
// questionnaire's account page, with a fixed log clock.

#include "codeview/codeview.h"
#include "mainwindow/mainwindow.h"
#include "model/stnode.h"
#include "study/questiondialog.h"
#include "tests/testutils.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace tabs {

using namespace testutils;

// A record of the log as written on this run's first page, with the fixed time.
inline QByteArray record(const QByteArray& file, const QByteArray& action, const QByteArray& lines)
{
    const QByteArray time = QByteArray::number(clockTime);
    return "task0$" + file + '$' + action + "$(" + lines + ")$" + time + '$' + time + "$0";
}

// Closes every message box that comes up while it lives and keeps its text.
class MessageCatcher : public QObject {
public:
    MessageCatcher()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            const QList<QWidget*> windows = QApplication::topLevelWidgets();
            for (QWidget* widget : windows) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    texts << box->text();
                    titles << box->windowTitle();
                    box->accept();
                }
            }
        });
        timer.start();
    }
    QStringList texts;
    QStringList titles;

private:
    QTimer timer;
};

struct TabsWindow {
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    QuestionDialog* questions = nullptr; // the window deletes it
    qsizetype logRead = 0;

    TabsWindow()
    {
        if (!copyTree(QStringLiteral(ORVANTA_TEST_DATA) + QStringLiteral("/tabs"), dir.path()))
            qFatal("the tabs project cannot be copied");
        chosenFolder = dir.path();
        chooseProjectFolder = chooseFolder;
        logClock = fixedClock;
        qputenv("COMPUTERNAME", "PC");
        window = std::make_unique<MainWindow>();
        questions = window->questionDialog;
        QTest::keyClicks(questions->findChild<QLineEdit*>("lineEdit_account"), "p1");
        QTest::mouseClick(questions->findChild<QPushButton*>("pushButton_next"), Qt::LeftButton);
        newRecords(); // the account page's own record
    }

    QString folder() const { return dir.path(); }

    template<class T> T* form(const char* name) const
    {
        T* object = window->findChild<T*>(QLatin1String(name));
        if (!object)
            qFatal("no form object %s", name);
        return object;
    }
    QTabWidget* tabs() const { return form<QTabWidget>("tabWidget"); }
    QTreeWidget* packageView() const { return form<QTreeWidget>("treeWidget_packageView"); }
    QTreeWidget* featureView() const { return form<QTreeWidget>("treeWidget_featureView"); }

    CodeView* view(int index) const { return qobject_cast<CodeView*>(tabs()->widget(index)); }
    CodeView* currentView() const { return view(tabs()->currentIndex()); }

    // The project-tree row of the file or folder at `path` below the project row
    // ("" for the project row itself).
    QTreeWidgetItem* row(const QString& path) const
    {
        for (QTreeWidgetItemIterator it(packageView()); *it; ++it) {
            QString rowPath;
            for (QTreeWidgetItem* item = *it; item->parent(); item = item->parent())
                rowPath.prepend('/' + item->text(0));
            if (rowPath == path)
                return *it;
        }
        qFatal("no row %s", qPrintable(path));
        return nullptr;
    }

    void doubleClick(QTreeWidgetItem* item) const
    {
        QTreeWidget* tree = item->treeWidget();
        for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
            parent->setExpanded(true);
        tree->scrollToItem(item);
        QCoreApplication::processEvents();
        const QRect rect = tree->visualItemRect(item);
        if (!rect.isValid() || !tree->viewport()->rect().contains(rect.center()))
            qFatal("row %s cannot be clicked", qPrintable(item->text(0)));
        // A double-click follows a click on the same row.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Opens a file by double-click and waits for its "fileOpened" record.
    void open(const QString& path)
    {
        const int before = tabs()->count();
        doubleClick(row(path));
        QCOMPARE(tabs()->count(), before + 1);
        QTRY_VERIFY(!currentView()->justOpened);
    }

    QByteArray log() const { return readFile(folder() + QStringLiteral("/p1_PC_log.txt")); }

    // The records written since the last call, each without its CR LF LF end.
    QList<QByteArray> newRecords()
    {
        const QByteArray all = log();
        QByteArray fresh = all.mid(logRead);
        logRead = all.size();
        QList<QByteArray> records;
        const QByteArray end("\r\n\n");
        for (qsizetype at = fresh.indexOf(end); at >= 0; at = fresh.indexOf(end)) {
            records << fresh.left(at);
            fresh.remove(0, at + end.size());
        }
        if (!fresh.isEmpty())
            records << "unterminated:" + fresh;
        return records;
    }
};

} // namespace tabs

// The main window's colour refresh and colour commands, on a small project.
#include "codeview/backgroundfracture.h"
#include "codeview/codeview.h"
#include "model/loadbutton.h"
#include "model/projectloader.h"
#include "model/smvtreewidget.h"
#include "tests/capture.h"
#include "tests/colorfixture.h"
#include "tests/domerror.h"
#include "tests/filefaults.h"
#include "ui_mainwindow.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>

#include <optional>

using colors::Window;
using testutils::Unprivileged;

namespace {

QList<QImage> barImages(const Window& w)
{
    QList<QImage> images;
    for (STNode* node : w.nodes())
        images << node->barPicture().toImage();
    return images;
}

QList<QImage> rowTextures(const Window& w)
{
    QList<QImage> images;
    for (const STNode* node : w.nodes())
        images << node->data(0, Qt::BackgroundRole).value<QBrush>().texture().toImage();
    return images;
}

STNode* nodeNamed(const Window& w, const QString& name)
{
    for (STNode* node : w.nodes()) {
        if (node->text(0) == name)
            return node;
    }
    return nullptr;
}

QImage iconImage(const Window& w)
{
    return w.ui()
        ->toolButton_save->icon()
        .pixmap(QSize(35, 35))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The colours of the bands in the current code tab.
QList<QColor> bandColors(const Window& w)
{
    QList<QColor> colors;
    auto* view = qobject_cast<CodeView*>(w.ui()->tabWidget->currentWidget());
    for (QGraphicsItem* item : view->codeScene->items()) {
        if (auto* band = dynamic_cast<BackgroundFracture*>(item))
            colors << band->brush().color();
    }
    return colors;
}

// B and F coloured and shown, then saved: the save's button, and the colours
// the file holds for B and F.
struct SavedColors {
    QPointer<LoadButton> button;
    QColor b;
    QColor f;
};

SavedColors saveBAndF(Window& w)
{
    w.give("B", 2);
    w.give("F", 0);
    w->updateAllColors();
    SavedColors saved { nullptr, w.feature("B")->color()->color(),
        w.feature("F")->color()->color() };
    w->saveColors();
    saved.button = w.ui()->frame_loadButtons->findChild<LoadButton*>();
    return saved;
}

// Acknowledges the first message box that comes up while it lives, and notes
// what the box showed and which window it belongs to.
class BoxWatch {
public:
    BoxWatch()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            timer.stop();
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            parent = box->parentWidget();
            box->button(QMessageBox::Ok)->click();
        });
        timer.start();
    }

    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;

private:
    QTimer timer;
};

// Everything a load may change that a participant or the log can see, with
// the palette by identity.
struct ColorCondition {
    explicit ColorCondition(const Window& w)
    {
        for (const char* name : { "A", "B", "C", "D", "E", "F" }) {
            featureColors << w.feature(name)->color();
            rowBackgrounds << w.row(name)->data(0, Qt::BackgroundRole);
        }
        palette = w.store()->colorArray;
        for (const PaletteColor* color : std::as_const(palette))
            freeFlags << color->isFree();
        paletteList = w.paletteList();
        bars = barImages(w);
        textures = rowTextures(w);
        icon = iconImage(w);
        bands = bandColors(w);
        log = w.log();
    }
    QList<PaletteColor*> featureColors;
    QList<QVariant> rowBackgrounds;
    QList<PaletteColor*> palette;
    QList<bool> freeFlags;
    QList<PaletteColor*> paletteList;
    QList<QImage> bars;
    QList<QImage> textures;
    QImage icon;
    QList<QColor> bands;
    QByteArray log;
};

// A refused load: the condition as it was, field by field so that a failure
// names what changed, and the box of a cancelled load over `window`.
void checkRefused(
    const ColorCondition& now, const ColorCondition& before, const BoxWatch& box, QWidget* window)
{
    QCOMPARE(now.featureColors, before.featureColors);
    QCOMPARE(now.rowBackgrounds, before.rowBackgrounds);
    QCOMPARE(now.palette, before.palette);
    QCOMPARE(now.freeFlags, before.freeFlags);
    QCOMPARE(now.paletteList, before.paletteList);
    QCOMPARE(now.bars, before.bars);
    QCOMPARE(now.textures, before.textures);
    QCOMPARE(now.icon, before.icon);
    QCOMPARE(now.bands, before.bands);
    QCOMPARE(now.log, before.log);
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.text, QStringLiteral("File could not be loaded!"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.parent, window);
}

// What the window holds before each load: two features coloured, a code tab
// open and its log record written, all refreshed (a fresh tab's bands take
// the opacity only at the first refresh).
void setUpCondition(Window& w)
{
    w.give("B", 2);
    w.give("E", 0);
    w->openFile(nodeNamed(w, "One.java"));
    QTRY_VERIFY(!w.log().isEmpty());
    w->updateAllColors();
}

#ifdef COLORLESS_BUILD
const QColor unassigned(255, 255, 255);
#endif

// A copy of the example study, since a session writes into its folder;
// with `questions`, when given, in place of its own.
[[nodiscard]] bool copyExample(const QString& to, const QByteArray& questions = QByteArray())
{
    const QString example = QStringLiteral(ORVANTA_EXAMPLES) + "/photoalbum";
    QProcess cp;
    cp.start("cp", { "-R", example + "/.", to });
    if (!cp.waitForFinished() || cp.exitStatus() != QProcess::NormalExit || cp.exitCode() != 0)
        return false;
    return questions.isEmpty() || colors::writeFile(to + "/questions.txt", questions);
}

// One session of the study on `folder`: the program, its questionnaire and
// the example's colours loaded, as the researcher sets up every start.
struct Session {
    explicit Session(const QString& folder)
    {
        testutils::chosenFolder = folder;
        window = std::make_unique<MainWindow>();
        colorsLoaded = readColorAssignment(
            folder + "/savedColorAssignments/photoalbum1.txt", window->colorPairs);
        window->updateAllColors();
    }
    QuestionDialog* questions() const { return window->questionDialog; }
    int page() const
    {
        return questions()->findChild<QStackedWidget*>("stackedWidget")->currentIndex();
    }
    int lastPage() const
    {
        return questions()->findChild<QStackedWidget*>("stackedWidget")->count() - 1;
    }
    void pressNext() const
    {
        QTest::mouseClick(questions()->findChild<QPushButton*>("pushButton_next"), Qt::LeftButton);
    }
    void enter(const QString& name) const
    {
        QTest::keyClicks(questions()->findChild<QLineEdit*>("lineEdit_account"), name);
        pressNext();
    }
    // The colour condition a page shows: the flags, every feature row's
    // background and the tree's base colour.
    QString condition() const
    {
        QStringList parts;
#ifndef COLORLESS_BUILD
        for (bool flag : std::as_const(*questions()->colorFlags()))
            parts << (flag ? "C" : "U");
#else
        for (bool flag : std::as_const(questions()->colorFlagList))
            parts << (flag ? "C" : "U");
#endif
        parts << "|";
        FeatureTreeWidget* tree = window->featureTree;
        for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NoChildren); *it; ++it) {
            const QVariant background = (*it)->data(0, Qt::BackgroundRole);
            const QBrush brush = background.value<QBrush>();
            parts << (*it)->text(0) + '='
                    + (brush.style() == Qt::NoBrush ? QStringLiteral("none")
                                                    : brush.color().name());
        }
        parts << "base=" + static_cast<QWidget*>(tree)->palette().color(QPalette::Base).name();
        return parts.join(' ');
    }
    std::unique_ptr<MainWindow> window;
    bool colorsLoaded = false;
};

// What every page shows, from the account page to the last, in a session on
// a copy of the example that runs through without a break.
[[nodiscard]] bool conditionsWithoutABreak(const QByteArray& questions, QStringList* conditions)
{
    QTemporaryDir dir;
    if (!copyExample(dir.path(), questions))
        return false;
    Session through(dir.path());
    if (!through.colorsLoaded)
        return false;
    *conditions << through.condition();
    through.enter(QStringLiteral("p07"));
    for (int page = 1; page <= through.lastPage(); ++page) {
        if (through.page() != page)
            return false;
        *conditions << through.condition();
        if (page < through.lastPage())
            through.pressNext();
    }
    return true;
}

// Kinds of file that a load must refuse.
enum class BadFile { Missing, Folder, Unreadable, Empty, CutShort, OtherKind, Junk, NoChildren };

} // namespace

Q_DECLARE_METATYPE(BadFile)

class TestColorCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { colors::initColorTests(); }

    void saveButtonIcon_data();
    void saveButtonIcon();
    void allColorsMatchFeatureByFeature();
    void pageTurnsShowInTheFeatureTree();
    void oneFeatureReachesTheCurrentTab();
    void removeOneAssignment();
    void resetAllColors_data();
    void resetAllColors();
    void saveThenPressLoadButton();
    void loadButtonOfAFileGoneBad();
    void loadChosenFile();
    void loadBadFile_data();
    void loadBadFile();
    void cancelledLoad();
    void customColors();
    void showPaletteAndFeatures();
    void failedPressKeepsTheColorCondition();
    void resumeKeepsEachPagesCondition_data();
    void resumeKeepsEachPagesCondition();
    void restartsAllTheWayThrough();
    void noticeAfterTheEndLeavesTheQuestionnaireClosed();
};

void TestColorCommands::saveButtonIcon_data()
{
    QTest::addColumn<QStringList>("colored");
    QTest::addColumn<QStringList>("shown"); // features whose colours fill the squares
    QTest::newRow("none") << QStringList()
#ifdef COLORLESS_BUILD
                          << QStringList { "A", "B", "C", "D" };
#else
                          << QStringList();
#endif
    QTest::newRow("two") << QStringList { "B", "E" }
#ifdef COLORLESS_BUILD
                         << QStringList { "A", "B", "C", "D" };
#else
                         << QStringList { "B", "E" };
#endif
    QTest::newRow("five: the first four") << QStringList { "F", "E", "C", "B", "A" }
#ifdef COLORLESS_BUILD
                                          << QStringList { "A", "B", "C", "D" };
#else
                                          << QStringList { "A", "B", "C", "E" };
#endif
}

void TestColorCommands::saveButtonIcon()
{
    QFETCH(QStringList, colored);
    QFETCH(QStringList, shown);
    Window w;
    for (int i = 0; i < colored.size(); ++i)
        w.give(colored.at(i), i);
    w->updateAllColors();

    // Squares of 15 x 15 pixels, outline included, cover the white tile.
    // Compared premultiplied: the picture's transparent pixels carry no colour.
    QImage expected = QImage(QStringLiteral(":/images/schatten.png"))
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(expected.size(), QSize(35, 35));
    for (int k = 0; k < shown.size(); ++k) {
        const QColor color = w.feature(shown.at(k))->color()->color();
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 15; ++x)
                expected.setPixelColor((k % 2) * 15 + x, (k / 2) * 15 + y, color);
        }
    }
    QCOMPARE(iconImage(w), expected);
}

void TestColorCommands::allColorsMatchFeatureByFeature()
{
    Window w;
    // What the refresh gives, done feature by feature: the bars and the row
    // textures cut from them. The rows are put back as they were afterwards.
    const auto featureByFeature = [&w] {
        const QList<STNode*> nodes = w.nodes();
        QList<QPixmap> bars;
        QList<QVariant> backgrounds;
        for (STNode* node : nodes) {
            bars << node->barPicture();
            backgrounds << node->data(0, Qt::BackgroundRole);
        }
        for (Feature& feature : *w.store()->features)
            w->loader->paintFeatureTexture(&feature);
        w.ui()->treeWidget_packageView->updateTexture();
        const QPair<QList<QImage>, QList<QImage>> result { barImages(w), rowTextures(w) };
        for (int i = 0; i < nodes.size(); ++i) {
            nodes[i]->bar = bars.at(i);
            nodes[i]->setData(0, Qt::BackgroundRole, backgrounds.at(i));
        }
        return result;
    };

    // Stale bars: the store changes without a refresh, greys included.
    w.give("A", 0);
    w.give("C", 2);
    w.give("F", 5);
    w.store()->resetColor(w.feature("B"));
    const QList<QImage> before = barImages(w);
    auto expected = featureByFeature();
    QVERIFY(expected.first != before);
    w->updateAllColors();
    QCOMPARE(barImages(w), expected.first);
    QCOMPARE(rowTextures(w), expected.second);

    // Again with nothing changed, then after one change in the store.
    w->updateAllColors();
    QCOMPARE(barImages(w), expected.first);
    QCOMPARE(rowTextures(w), expected.second);
    w.give("D", 1);
    expected = featureByFeature();
    w->updateAllColors();
    QCOMPARE(barImages(w), expected.first);
    QCOMPARE(rowTextures(w), expected.second);

    // The rows show what the store holds; the palette list its free colours.
    for (const char* name : { "A", "B", "C", "D", "E", "F" }) {
        MyTreeWidgetItem* row = w.row(name);
#ifdef COLORLESS_BUILD
        // Unassigned features hold white, which counts as a colour here.
        QCOMPARE(row->color(), w.feature(name)->color());
        QCOMPARE(Window::background(row), w.feature(name)->color()->color());
#else
        if (w.isGrey(name)) {
            QVERIFY(!row->color()->color().isValid());
            QVERIFY(!Window::background(row).isValid());
        } else {
            QCOMPARE(row->color(), w.feature(name)->color());
            QCOMPARE(Window::background(row), w.feature(name)->color()->color());
        }
#endif
    }
    QCOMPARE(w.paletteList(), w.freeColors());
    QCOMPARE(w.paletteList().size(), 2);
}

void TestColorCommands::pageTurnsShowInTheFeatureTree()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    FeatureTreeWidget* tree = w.tree();
    QVERIFY(tree->isVisible());
    // What the window shows of a row now: the screen's copy, not a fresh
    // rendering, so that a row left unrepainted shows its old colour.
    const auto shown = [&w, tree](const char* name) {
        QCoreApplication::processEvents();
        const QRect row = tree->visualItemRect(w.row(name));
        const QPoint inWindow = tree->viewport()->mapTo(w.window.get(), row.center());
        return w.window->screen()->grabWindow(w.window->winId()).toImage().pixelColor(inWindow);
    };
    w->updateAllColors();
    const QColor unassigned = shown("A");
    QCOMPARE(shown("B"), unassigned);

    // Nothing but the row changes on this turn.
    w.give("B", 2);
    w->updateAllColors();
    QCOMPARE(shown("B"), w.palette(2)->color().toRgb());
    QCOMPARE(shown("A"), unassigned);

#ifndef COLORLESS_BUILD
    // The next page switches the tree's colours off, the one after on again.
    QList<bool>* flags = w->questionDialog->colorFlags();
    QCOMPARE(*flags, QList<bool>({ true, false }));
    flags->removeFirst();
    w->updateAllColors();
    QCOMPARE(shown("B"), QColor(245, 245, 245));
    QCOMPARE(shown("A"), QColor(245, 245, 245));
    flags->prepend(true);
    w->updateAllColors();
    QCOMPARE(shown("B"), w.palette(2)->color().toRgb());
    QCOMPARE(shown("A"), QColor(Qt::white));
#endif
}

void TestColorCommands::oneFeatureReachesTheCurrentTab()
{
    Window w;
    // Without a tab nothing but the trees and the icon is touched.
    w.give("D", 3);
    w->updateFeatureColor(w.feature("D"));
    w->updateAllColors();

    w->openFile(nodeNamed(w, "One.java"));
    QCOMPARE(w.ui()->tabWidget->count(), 1);
    auto* view = qobject_cast<CodeView*>(w.ui()->tabWidget->currentWidget());
    QVERIFY(view);
    const auto bandOf = [view](Feature* feature) -> BackgroundFracture* {
        for (QGraphicsItem* item : view->codeScene->items()) {
            auto* band = dynamic_cast<BackgroundFracture*>(item);
            if (band && band->feature() == feature)
                return band;
        }
        return nullptr;
    };
    BackgroundFracture* band = bandOf(w.feature("A"));
    QVERIFY(band);

    w.give("A", 1);
    w->updateFeatureColor(w.feature("A"));
    QCOMPARE(band->brush().color().rgb(), w.palette(1)->color().rgb());
    QCOMPARE(band->brush().color().alpha(), view->opacity);
    QCOMPARE(iconImage(w).pixelColor(3, 3).rgb(), w.palette(1)->color().rgb());
    // A's run in the project row's bar shows the colour too.
    STNode* project = nodeNamed(w, "P");
    const Segment& run = project->barSegments().at(w.feature("A")->index);
    QCOMPARE(
        project->barPicture().toImage().pixelColor(run.x, 20).rgb(), w.palette(1)->color().rgb());
}

void TestColorCommands::removeOneAssignment()
{
    Window w;
    w.give("C", 4);
    w->updateAllColors();
    PaletteColor* held = w.palette(4);
    QVERIFY(!w.paletteList().contains(held));

    w->removeItemColorAssignment(w.row("C"));
    QCOMPARE(w.log(), Window::record("deleteColor<1>"));
    QVERIFY(w.isGrey("C"));
    QVERIFY(held->isFree());
    QVERIFY(!Window::background(w.row("C")).isValid());
    QCOMPARE(w.paletteList(), w.freeColors());
    QVERIFY(w.paletteList().contains(held));
    STNode* one = nodeNamed(w, "One.java");
    const Segment& run = one->barSegments().at(w.feature("C")->index);
#ifdef COLORLESS_BUILD
    QCOMPARE(one->barPicture().toImage().pixelColor(run.x, 20), unassigned);
#else
    const QColor grey = run.flag ? QColor(220, 220, 220) : QColor(180, 180, 180);
    QCOMPARE(one->barPicture().toImage().pixelColor(run.x, 20), grey);
#endif
}

void TestColorCommands::resetAllColors_data()
{
    QTest::addColumn<QStringList>("colored");
    QTest::newRow("two coloured") << QStringList { "A", "E" };
    QTest::newRow("none coloured") << QStringList();
}

void TestColorCommands::resetAllColors()
{
    QFETCH(QStringList, colored);
    Window w;
    for (int i = 0; i < colored.size(); ++i)
        w.give(colored.at(i), i + 1);
    w->updateAllColors();
    const QList<PaletteColor*> old = w.store()->colorArray;

    w->resetListWidget();
    for (const char* name : { "A", "B", "C", "D", "E", "F" }) {
        QVERIFY(w.isGrey(name));
        QVERIFY(!w.row(name)->color()->color().isValid());
    }
    // A fresh palette, one colour per feature, all of them offered.
    QCOMPARE(w.store()->colorArray.size(), 6);
    for (PaletteColor* color : std::as_const(w.store()->colorArray))
        QVERIFY(!old.contains(color));
    QCOMPARE(w.paletteList(), w.store()->colorArray);
    QCOMPARE(w.log(), QByteArray());
}

void TestColorCommands::saveThenPressLoadButton()
{
    Window w;
    const SavedColors saved = saveBAndF(w);
    const QString file
        = w.dir.path() + "/savedColorAssignments/" + QFileInfo(w.dir.path()).fileName() + "1.txt";
    QVERIFY(QFile::exists(file));
    QPointer<LoadButton> button = saved.button;
    QVERIFY(button);
    QCOMPARE(button->fileName(), file);
    QCOMPARE(w.log(), QByteArray());

    w->resetListWidget();
    QVERIFY(w.isGrey("B"));
    w.ui()->dockWidget_colorAssignments->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(button.isNull());
    QCOMPARE(w.feature("B")->color()->color().rgb(), saved.b.rgb());
    QCOMPARE(w.feature("F")->color()->color().rgb(), saved.f.rgb());
    // The refresh after the load coloured the rows and refilled the list.
    QCOMPARE(Window::background(w.row("B")).rgb(), saved.b.rgb());
    QCOMPARE(w.paletteList(), w.freeColors());
    QCOMPARE(w.paletteList().size(), 4);
    QCOMPARE(w.log(), QByteArray());
}

// A saved file spoilt after its save: its button refuses it, changes
// nothing (the refresh of the press included) and stays, and loads the file
// once it is mended.
void TestColorCommands::loadButtonOfAFileGoneBad()
{
    Window w;
    const SavedColors saved = saveBAndF(w);
    QPointer<LoadButton> button = saved.button;
    QVERIFY(button);
    const QString file = button->fileName();
    const QByteArray text = colors::readFile(file);
    QVERIFY(text.contains("</savedColorAssignment>"));
    QVERIFY(colors::writeFile(file, "<project name=\"P\"><folder/><file/></project>\n"));

    // The dock is laid out before the rows' textures are cut to the tree's width.
    w.ui()->dockWidget_colorAssignments->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    w->resetListWidget();
    setUpCondition(w);
    QVERIFY(w.isGrey("F"));
    const ColorCondition before(w);
    {
        BoxWatch box;
        StreamCapture err(2);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(err.finish(), QByteArray("Error: File is not a savedColorAssignment file\n"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(button);
        QVERIFY(button->isVisible());
        checkRefused(ColorCondition(w), before, box, button->window());
        if (QTest::currentTestFailed())
            return;
    }

    QVERIFY(colors::writeFile(file, text));
    BoxWatch noBox;
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(button.isNull());
    QCOMPARE(noBox.title, QString());
    QCOMPARE(w.feature("B")->color()->color().rgb(), saved.b.rgb());
    QCOMPARE(w.feature("F")->color()->color().rgb(), saved.f.rgb());
    QVERIFY(w.isGrey("C"));
    QCOMPARE(Window::background(w.row("F")).rgb(), saved.f.rgb());
    QCOMPARE(w.paletteList(), w.freeColors());
    QCOMPARE(w.log(), before.log);
}

void TestColorCommands::loadChosenFile()
{
    Window w;
    const QString file = w.dir.path() + "/savedColorAssignments/chosen.txt";
    QVERIFY(colors::writeFile(file,
        "<!DOCTYPE savedColorAssignment>\n<savedColorAssignment>\n<FCPList>"
        "<color r=\"10\" g=\"20\" b=\"30\"/><color r=\"220\" g=\"220\" b=\"220\"/>"
        "<color r=\"40\" g=\"50\" b=\"60\"/>"
        "</FCPList>\n<colorArray>"
        "<color r=\"10\" g=\"20\" b=\"30\"/><color r=\"40\" g=\"50\" b=\"60\"/>"
        "<color r=\"70\" g=\"80\" b=\"90\"/>"
        "</colorArray>\n</savedColorAssignment>\n"));
    QString title;
    QString directory;
    colors::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();
    });
    BoxWatch noBox;
    StreamCapture err(2);
    w->loadColors();
    QCOMPARE(err.finish(), QByteArray());
    QCOMPARE(noBox.title, QString());
    QCOMPARE(title, QStringLiteral("Open saved Color Assignment"));
    QCOMPARE(directory, w.dir.path() + "/savedColorAssignments");

    QCOMPARE(w.log(), Window::record("loadColorAssignment<" + file.toUtf8() + ">"));
    QCOMPARE(w.feature("A")->color()->color(), QColor(10, 20, 30));
    QCOMPARE(w.feature("C")->color()->color(), QColor(40, 50, 60));
    for (const char* name : { "B", "D", "E", "F" })
        QVERIFY(w.isGrey(name));
    QCOMPARE(Window::background(w.row("A")), QColor(10, 20, 30));
    QCOMPARE(w.paletteList(), w.freeColors());
    QCOMPARE(w.paletteList().size(), 1);
    QCOMPARE(w.ui()->listWidget_3->count(), 0);
}

void TestColorCommands::loadBadFile_data()
{
    QTest::addColumn<BadFile>("bad");
    QTest::addColumn<QByteArray>("readError"); // the reason, when the file cannot be read
    QTest::addColumn<bool>("parses");
    QTest::addColumn<bool>("notAnAssignment");

    QTest::newRow("missing") << BadFile::Missing << QByteArray("No such file or directory") << false
                             << true;
    QTest::newRow("folder") << BadFile::Folder << QByteArray("Not a regular file") << false << true;
    QTest::newRow("unreadable") << BadFile::Unreadable << QByteArray("Permission denied") << false
                                << true;
    QTest::newRow("empty") << BadFile::Empty << QByteArray() << false << true;
    // The root's tag is there; the parse-error line says the rest.
    QTest::newRow("save cut short") << BadFile::CutShort << QByteArray() << false << false;
    QTest::newRow("annotations picked by mistake")
        << BadFile::OtherKind << QByteArray() << true << true;
    QTest::newRow("binary junk") << BadFile::Junk << QByteArray() << false << true;
    QTest::newRow("root without children") << BadFile::NoChildren << QByteArray() << true << true;
}

// A file that cannot be loaded leaves the colour condition as it was set up,
// says so in the box a cancelled load shows, and is not logged.
void TestColorCommands::loadBadFile()
{
    QFETCH(BadFile, bad);
    QFETCH(QByteArray, readError);
    QFETCH(bool, parses);
    QFETCH(bool, notAnAssignment);

    Window w;
    QVERIFY(testutils::setMode(w.dir.path(), 0755));
    QString file = w.dir.path() + "/bad.txt";
    switch (bad) {
    case BadFile::Missing:
        break;
    case BadFile::Folder:
        QVERIFY(QDir().mkdir(file));
        break;
    case BadFile::Unreadable: {
        const Unprivileged probe;
        if (!probe.bound())
            QSKIP("running as root without the user nobody: permissions cannot bind");
    }
        QVERIFY(colors::writeFile(
            file, "<savedColorAssignment><FCPList/><colorArray/></savedColorAssignment>\n"));
        QVERIFY(testutils::setMode(file, 0));
        break;
    case BadFile::Empty:
        QVERIFY(colors::writeFile(file, QByteArray()));
        break;
    case BadFile::CutShort: {
        w->saveColors();
        file = w.dir.path() + "/savedColorAssignments/" + QFileInfo(w.dir.path()).fileName()
            + "1.txt";
        const QByteArray saved = colors::readFile(file);
        QVERIFY(saved.contains("</savedColorAssignment>"));
        QVERIFY(colors::writeFile(file, saved.left(saved.size() / 2)));
        break;
    }
    case BadFile::OtherKind:
        file = w.dir.path() + "/annotations.xml";
        break;
    case BadFile::Junk: {
        const char junk[] = "\x7f"
                            "ELF\x02\x01\x01\x00\x00\x00\xff\xff\xfe\x00\x00\xff";
        QVERIFY(colors::writeFile(file, QByteArray(junk, sizeof junk - 1)));
        break;
    }
    case BadFile::NoChildren:
        QVERIFY(colors::writeFile(file, "<savedColorAssignment/>\n"));
        break;
    }
    setUpCondition(w);
    const ColorCondition before(w);

    BoxWatch box;
    colors::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        dialog->selectFile(file);
        // Past the dialog's own checks, which keep a user from choosing a
        // folder or a missing file: the file may change after it is chosen.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
    StreamCapture err(2);
    {
        std::optional<Unprivileged> nobody;
        if (bad == BadFile::Unreadable)
            nobody.emplace();
        w->loadColors();
    }
    const QByteArray errors = err.finish();

    checkRefused(ColorCondition(w), before, box, w.window.get());
    if (QTest::currentTestFailed())
        return;

    const QByteArray seen = readError.isEmpty() ? colors::readFile(file) : QByteArray();
    QByteArray expected;
    if (!readError.isEmpty())
        expected += "Error: Cannot read file : " + readError + "\n";
    if (!parses)
        expected += testutils::domErrorLine(seen);
    if (notAnAssignment)
        expected += "Error: File is not a savedColorAssignment file\n";
    QCOMPARE(errors, expected);
    // A file that does not parse is listed with the palette's diagnostics.
    QCOMPARE(w.ui()->listWidget_3->count(), parses ? 0 : 1);
    if (!parses)
        QCOMPARE(w.ui()->listWidget_3->item(0)->text(), file);
}

void TestColorCommands::cancelledLoad()
{
    Window w;
    w.give("A", 0);
    w->updateAllColors();
    const QList<PaletteColor*> palette = w.store()->colorArray;
    QString boxTitle;
    QString boxText;
    colors::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        colors::whenModal([&](QWidget* next) {
            auto* box = qobject_cast<QMessageBox*>(next);
            QVERIFY(box);
            boxTitle = box->windowTitle();
            boxText = box->text();
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            box->button(QMessageBox::Ok)->click();
        });
        dialog->reject();
    });
    w->loadColors();
    QCOMPARE(boxTitle, QStringLiteral("Error"));
    QCOMPARE(boxText, QStringLiteral("File could not be loaded!"));
    QCOMPARE(w.store()->colorArray, palette);
    QCOMPARE(w.feature("A")->color(), w.palette(0));
    QCOMPARE(w.log(), QByteArray());
}

void TestColorCommands::customColors()
{
    Window w;
    QColorDialog::setCustomColor(0, Qt::green);
    w->customColorDialog();
    QVERIFY(w->colorDialog->isVisible());
    QVERIFY(!w->colorDialog->isModal());
    QVERIFY(w->colorDialog->testOption(QColorDialog::DontUseNativeDialog));
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QCOMPARE(QColorDialog::customColor(i).rgba(), 0xFFFFFFFFu);

    QColorDialog::setCustomColor(1, QColor(200, 10, 10));
    QColorDialog::setCustomColor(3, QColor::fromRgba(0xFFFFFFFF));
    QColorDialog::setCustomColor(5, QColor(10, 10, 200, 100));
    w->colorDialog->setCurrentColor(Qt::yellow);
    const int before = w.store()->colorArray.size();
    w->colorDialog->reject();
    QCOMPARE(w.store()->colorArray.size(), before + 2);
    PaletteColor* red = w.store()->colorArray.at(before);
    PaletteColor* blue = w.store()->colorArray.at(before + 1);
    QCOMPARE(red->color(), QColor(200, 10, 10));
    QCOMPARE(blue->color(), QColor(10, 10, 200));
    QVERIFY(red->isCustom() && blue->isCustom());
    QVERIFY(red->isFree() && blue->isFree());
    QCOMPARE(w.paletteList().mid(w.paletteList().size() - 2), (QList<PaletteColor*> { red, blue }));

    // Opened again, the dialog starts with every slot empty.
    w->customColorDialog();
    QCOMPARE(QColorDialog::customColor(1).rgba(), 0xFFFFFFFFu);
    w->colorDialog->reject();
    QCOMPARE(w.store()->colorArray.size(), before + 2);
}

void TestColorCommands::showPaletteAndFeatures()
{
    Window w;
    w.give("B", 1);
    w->updateAllColors();
    w->showColorArray();
    QListWidget* palette = w.ui()->listWidget_3;
    QCOMPARE(palette->count(), w.store()->colorArray.size());
    for (int i = 0; i < palette->count(); ++i) {
        QCOMPARE(palette->item(i)->background().color(), w.palette(i)->color());
        QCOMPARE(palette->item(i)->text(), i == 1 ? QString() : QStringLiteral("available"));
    }
    QListWidget* features = w.ui()->listWidget_2;
    QCOMPARE(features->count(), 6);
    for (int i = 0; i < features->count(); ++i) {
        Feature* feature = &(*w.store()->features)[i];
        QCOMPARE(features->item(i)->text(), feature->name());
        QCOMPARE(features->item(i)->background().color(), feature->color()->color());
    }
}

// A press that cannot save its answers does not leave its page, so the
// colour condition of its task stays: the flags, and what the feature tree
// shows. Closing the window then tries the answers once more.
void TestColorCommands::failedPressKeepsTheColorCondition()
{
    Window w;
    QuestionDialog* questions = w->questionDialog;
    auto* stack = questions->findChild<QStackedWidget*>("stackedWidget");
    auto* next = questions->findChild<QPushButton*>("pushButton_next");
    stack->setCurrentIndex(0);
    QTest::keyClicks(questions->findChild<QLineEdit*>("lineEdit_account"), "p07");
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(stack->currentIndex(), 1);
    w.give("B", 2);
    w->updateAllColors();
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(stack->currentIndex(), 2);

    const QString answers = w.dir.path() + "/p07_LAB3_answers.txt";
    QVERIFY(QFile::remove(answers));
    QVERIFY(QDir().mkdir(answers));
    questions->answerEdits.at(1)->setPlainText("zwei");
    const QList<QByteArray> rows { "A", "B", "C", "D", "E", "F" };
    // What each row is given to show: a colour, or nothing on the light grey.
    QList<QBrush> shown;
    for (const QByteArray& name : rows)
        shown << w.row(name)->background(0);
#ifndef COLORLESS_BUILD
    QCOMPARE(*questions->colorFlags(), QList<bool> { false });
    QCOMPARE(shown.at(1).style(), Qt::NoBrush);
#else
    QCOMPARE(shown.at(1).color(), w.palette(2)->color());
#endif

    // "Fertig!" cannot save: the box says so, and nothing else changes.
    bool boxShown = false;
    colors::whenModal([&boxShown](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxShown = true;
            box->accept();
        }
    });
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_VERIFY(boxShown);
    QCOMPARE(stack->currentIndex(), 2);
    QVERIFY(!questions->finished);
#ifndef COLORLESS_BUILD
    QCOMPARE(*questions->colorFlags(), QList<bool> { false });
#endif
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(w.row(rows.at(i))->background(0), shown.at(i));

    QVERIFY(QDir().rmdir(answers));
    QVERIFY(w->close());
    QVERIFY(questions->finished);
    QCOMPARE(colors::readFile(answers), QByteArray("$zwei$\n"));
}

void TestColorCommands::resumeKeepsEachPagesCondition_data()
{
    QTest::addColumn<QByteArray>("questions"); // empty: the example's own
    QTest::addColumn<int>("presses"); // of next, after the account page, before the end
    QTest::addColumn<bool>("fileOpened"); // then, on the page reached
    QTest::addColumn<int>("resumedOn");

    // The example: COLORED, UNCOLORED, COLORED, COLORED.
    QTest::newRow("example, left page 2") << QByteArray() << 2 << false << 3;
    QTest::newRow("example, left page 3") << QByteArray() << 3 << false << 4;
    QTest::newRow("example, inside page 3") << QByteArray() << 2 << true << 3;
    QTest::newRow("example, inside page 4") << QByteArray() << 3 << true << 4;
    QTest::newRow("example, left page 1") << QByteArray() << 1 << false << 1;
    QTest::newRow("example, finished") << QByteArray() << 4 << false << 1;
    // Pages 2 and 5 carry no marker; the list is one shorter per unmarked page.
    const QByteArray someUnmarked(
        "T1|1~UNCOLORED;T2|1;T3|1~COLORED;T4|1~UNCOLORED;T5|1;T6|1~COLORED;");
    QTest::newRow("some unmarked, left page 2") << someUnmarked << 2 << false << 3;
    QTest::newRow("some unmarked, left page 3") << someUnmarked << 3 << false << 4;
    QTest::newRow("some unmarked, left page 4") << someUnmarked << 4 << false << 5;
    QTest::newRow("some unmarked, inside page 5") << someUnmarked << 4 << true << 5;
    QTest::newRow("some unmarked, left page 5") << someUnmarked << 5 << false << 6;
    QTest::newRow("some unmarked, inside page 2") << someUnmarked << 1 << true << 1;
    // The flags run out after an uncoloured page: the tree keeps its grey base.
    QTest::newRow("uncoloured then unmarked, left page 3")
        << QByteArray("A|1~COLORED;B|1~UNCOLORED;C|1;D|1;E|1;") << 3 << false << 4;
    QTest::newRow("all uncoloured but the last, left page 3")
        << QByteArray("A|1~UNCOLORED;B|1~UNCOLORED;C|1~UNCOLORED;D|1~UNCOLORED;E|1~COLORED;") << 3
        << false << 4;
}

// A participant who starts again works every later page under that page's
// own condition: the flags and the feature tree's colours are, page by page,
// those of a session that was never interrupted.
void TestColorCommands::resumeKeepsEachPagesCondition()
{
    QFETCH(QByteArray, questions);
    QFETCH(int, presses);
    QFETCH(bool, fileOpened);
    QFETCH(int, resumedOn);
    const QString name = QStringLiteral("p07");

    QStringList expected;
    QVERIFY(conditionsWithoutABreak(questions, &expected));

    QTemporaryDir dir;
    QVERIFY(copyExample(dir.path(), questions));
    {
        // The program ends while the participant is on a page, or after one.
        Session first(dir.path());
        QVERIFY(first.colorsLoaded);
        first.enter(name);
        for (int i = 0; i < presses; ++i)
            first.pressNext();
        if (fileOpened) {
            auto* file = first.window->ui->treeWidget_packageView
                             ->findItems("Main.java", Qt::MatchExactly | Qt::MatchRecursive)
                             .value(0);
            QVERIFY(file);
            first.window->openFile(file);
            QTRY_VERIFY(colors::readFile(dir.path() + "/p07_LAB3_log.txt").contains("fileOpened"));
        }
    }

    Session again(dir.path());

    QVERIFY(again.colorsLoaded);
    QCOMPARE(again.condition(), expected.at(0));
    again.enter(name);
    QVERIFY(again.questions()->resumed);
    QCOMPARE(again.page(), resumedOn);
    for (int page = resumedOn;; ++page) {
        QCOMPARE(again.page(), page);
        QCOMPARE(again.condition(), expected.at(page));
        if (page == again.lastPage())
            break;
        again.pressNext();
    }
}

// A participant whose program ends after every second press: each start
// takes them up where the log says, under that page's condition, with every
// answer in its own field, until the end.
void TestColorCommands::restartsAllTheWayThrough()
{
    const QByteArray questions("T1|1~UNCOLORED;T2|1;T3|1~COLORED;T4|1~UNCOLORED;T5|1;T6|1~COLORED;"
                               "T7|1~UNCOLORED;");
    const QString name = QStringLiteral("p07");
    QStringList expected;
    QVERIFY(conditionsWithoutABreak(questions, &expected));

    QTemporaryDir dir;
    QVERIFY(copyExample(dir.path(), questions));
    QStringList typed;
    bool finished = false;
    for (int start = 0; start < 10 && !finished; ++start) {
        Session session(dir.path());
        QVERIFY(session.colorsLoaded);
        session.enter(name);
        QuestionDialog* dialog = session.questions();
        QCOMPARE(dialog->resumed, start > 0);
        for (int press = 0; press < 2 && !dialog->finished; ++press) {
            const int page = session.page();
            QCOMPARE(session.condition(), expected.at(page));
            // Every answer typed so far is back in its field.
            for (int i = 0; i < typed.size(); ++i)
                QCOMPARE(dialog->answerEdits.at(i)->toPlainText(), typed.at(i));
            QTextEdit* answer = dialog->answerEdits.at(page - 1);
            answer->clear();
            QTest::keyClicks(answer, QStringLiteral("Antwort %1, Start %2").arg(page).arg(start));
            typed.resize(qMax(typed.size(), qsizetype(page)));
            typed[page - 1] = answer->toPlainText();
            session.pressNext();
        }
        finished = dialog->finished;
    }
    QVERIFY(finished);
    QCOMPARE(
        colors::readFile(dir.path() + "/p07_LAB3_answers.txt"), typed.join('$').toUtf8() + "$\n");
}

// Once "Fertig!" has handed in the answers, the minutes notice shows only
// its box: the questionnaire stays closed, its files as they were.
void TestColorCommands::noticeAfterTheEndLeavesTheQuestionnaireClosed()
{
    QTemporaryDir dir;
    QVERIFY(copyExample(dir.path()));
    Session session(dir.path());
    QVERIFY(session.colorsLoaded);
    QuestionDialog* questions = session.questions();
    session.enter(QStringLiteral("p07"));
    while (!questions->finished) {
        questions->answerEdits.last()->setPlainText(QStringLiteral("final answer"));
        session.pressNext();
    }
    QVERIFY(!questions->isVisible());
    const QString answers = dir.path() + "/p07_LAB3_answers.txt";
    const QString log = dir.path() + "/p07_LAB3_log.txt";
    const QByteArray answersBefore = colors::readFile(answers);
    const QByteArray logBefore = colors::readFile(log);
    QVERIFY(answersBefore.endsWith("$final answer$\n"));

    for (int notice = 1; notice <= 2; ++notice) {
        QString shown;
        bool questionnaireUp = true;
        colors::whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            shown = box->text();
            questionnaireUp = questions->isVisible();
            box->button(QMessageBox::Ok)->click();
        });
        session.window->showTimeMessage();
        QCOMPARE(shown, QString::number(15 * notice) + " Minuten sind um!");
        QVERIFY(!questionnaireUp);
        QVERIFY(!questions->isVisible());
    }
    QCOMPARE(colors::readFile(answers), answersBefore);
    QCOMPARE(colors::readFile(log), logBefore);
}

QTEST_MAIN(TestColorCommands)
#include "tst_colorcommands.moc"

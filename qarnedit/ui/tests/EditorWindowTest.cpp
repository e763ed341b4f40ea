// The editor started on a game folder made at test time (the demo world with the editor's
// tables), driven through its real windows with mouse events.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "platform/qt/StopSignals.h"
#include "qarnedit/commands/FileCommands.h"
#include "qarnedit/data/ShippedFiles.h"
#include "qarnedit/dialogs/EventDialogs.h"
#include "qarnedit/dialogs/fakes/FakeDlgHost.h"
#include "qarnedit/engine/Pcx.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/ui/CommandTable.h"
#include "qarnedit/ui/EditorApp.h"
#include "qarnedit/ui/EditorSession.h"
#include "qarnedit/ui/FileDialogs.h"
#include "qarnedit/ui/InfoText.h"
#include "qarnedit/ui/InfoWindows.h"
#include "qarnedit/ui/MainWindow.h"
#include "qarnedit/ui/PageWindow.h"
#include "qarnedit/ui/StripWindow.h"
#include "qarnedit/ui/tests/EditorTestWorld.h"
#include "tools/Appearance.h"
#include "tools/DemoWorld.h"

// libICE's header names Bool, Status, True and False as macros, which Qt's and gtest's headers
// use as names: it comes last, and they go.
#include <X11/ICE/ICElib.h>
#undef Bool
#undef Status
#undef True
#undef False

namespace qarnedit {
namespace {

namespace fs = std::filesystem;
using test::GameFolder;
using test::kMetrics;
using test::Started;

// The program as the launcher starts it: in the game folder, with the argument "0".
TEST(EditorStartUp, TheProgramRunsInTheGameFolderTheLauncherStartsItIn) {
    GameFolder game;
    QProcess editor;
    editor.setWorkingDirectory(QString::fromStdString(game.path().string()));
    editor.setProcessChannelMode(QProcess::MergedChannels);
    editor.start(QString(qgetenv("QARN_BINARY_DIR")) + "/questral/app/qarnedit", {"0"});
    ASSERT_TRUE(editor.waitForStarted(10000));
    // Up and waiting for the user: still running a while later, with nothing to say.
    EXPECT_FALSE(editor.waitForFinished(4000)) << editor.readAll().toStdString();
    editor.terminate();
    EXPECT_TRUE(editor.waitForFinished(10000));
}

TEST(EditorStartUp, RequiredTableMissingEndsTheProgramAfterOneMessage) {
    for (const char* table : {"text.bin", "qarnwpn.bin"}) {
        GameFolder game;
        game.remove(table);
        Started s(game);
        EXPECT_EQ(s.status, kExitStartupFailed) << table;
        EXPECT_EQ(s.app->window(), nullptr) << table;
        ASSERT_EQ(s.prompts.texts().size(), 1u) << table;
        const std::string said = s.prompts.texts()[0];
        EXPECT_EQ(said.rfind(std::string("Warning: Unable to load file ") + table + "\n", 0), 0u)
            << said;
        EXPECT_NE(said.find("in the game folder " + game.path().string()), std::string::npos)
            << said;
    }
}

TEST(EditorStartUp, WithoutItemDefinitionsSaysSoOnceAndOpens) {
    struct Row {
        const char* name;
        const char* contents;  // null: no file
        const char* message;   // what the one message says
    };
    for (const Row& row : {
             Row{"missing", nullptr, "Warning: Unable to load file items.def"},
             Row{"scrambled", "SCR\x01\x7f\x13garbage", "stored scrambled"},
             Row{"empty", "", "Warning: Unable to load file items.def"},
         }) {
        GameFolder game;
        if (row.contents != nullptr)
            game.write("items.def", row.contents);
        else
            game.remove("items.def");
        Started s(game);
        ASSERT_EQ(s.status, 0) << row.name;
        ASSERT_NE(s.app->window(), nullptr) << row.name;
        EXPECT_EQ(s.app->session()->mission.items.count, 0) << row.name;
        ASSERT_EQ(s.prompts.texts().size(), 1u) << row.name;
        EXPECT_NE(s.prompts.texts()[0].find(row.message), std::string::npos)
            << row.name << ": " << s.prompts.texts()[0];
    }
}

// A save past a file-size limit (ulimit -f) is a failed save like one on a full disk, not the
// end of the editor and its unsaved pages; the temporary files of saves killed midway are gone
// once the editor starts again.
TEST(EditorStartUp, SizeLimitsAndKilledSavesCostNoWork) {
    GameFolder game;
    auto temporaries = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(game.path()))
            n += e.path().filename().string().rfind(platform::kTempFilePrefix, 0) == 0;
        return n;
    };
    const pid_t killed = ::fork();
    if (killed == 0) {  // a save that never got to its rename
        platform::createOwnTempFile(game.path());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_EQ(temporaries(), 1);
    Started started(game);
    ASSERT_EQ(started.status, 0);
    EXPECT_EQ(temporaries(), 0);

    EditorSession& s = *started.app->session();
    MissionPage& page = *s.pages[0];
    ASSERT_EQ(mis_Load(s.mission, page, (game.path() / "missions" / "valley_assault.mis").string()),
              1);
    FileCommandPorts ports{s.mission, started.prompts,
                           editorFileDialogs(started.prompts, s.mission.engine)};
    started.prompts.pushText((game.path() / "big.mis").string());
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const rlimit small{4096, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int saved = cmd_SaveAs(ports, page);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(saved, 0);
    ASSERT_FALSE(started.prompts.texts().empty());
    EXPECT_NE(started.prompts.texts().back().find("too large"), std::string::npos)
        << started.prompts.texts().back();
    EXPECT_FALSE(fs::exists(game.path() / "big.mis"));
    EXPECT_EQ(temporaries(), 0);
}

TEST(EditorStartUp, OpensWithTheViewAndControlsOfAFreshStart) {
    GameFolder game;
    Started s(game, {"/showall"});
    ASSERT_EQ(s.status, 0);
    EXPECT_TRUE(s.prompts.texts().empty());
    MainWindow& w = *s.app->window();
    const EditorSession& session = *s.app->session();
    EXPECT_TRUE(session.switches.showAll);
    EXPECT_FALSE(session.switches.heights16);
    EXPECT_GT(session.mission.items.count, 0);
    EXPECT_GT(session.mission.sky.count, 0);

    const ViewState& v = session.view.state;
    EXPECT_EQ(v.showFlags, 0x1F03FEu);
    EXPECT_FLOAT_EQ(v.zoom, 0.001f);
    EXPECT_EQ(v.gridSize, 0x20000);
    EXPECT_EQ(v.snap, 0);
    EXPECT_EQ(v.gridShown, 1);
    EXPECT_EQ(w.objectName(), "MissEd");
    EXPECT_EQ(w.windowTitle(), "QARNMED Consumer 2001");
    EXPECT_EQ(qobject_cast<QLabel*>(w.control(ToolCtrl(1012)))->text(), "512m");
    EXPECT_TRUE(qobject_cast<QPushButton*>(w.control(ToolCtrl(1001)))->isChecked());
    EXPECT_TRUE(qobject_cast<QPushButton*>(w.control(ToolCtrl(1034)))->isChecked());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(w.control(ToolCtrl(1047)))->isChecked());
    EXPECT_FALSE(qobject_cast<QCheckBox*>(w.control(ToolCtrl(1028)))->isChecked());

    QStringList titles;
    for (QAction* a : w.menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Page", "&Info"}));
    EXPECT_NE(w.menuAction(Command::WaypointNames), nullptr);
    EXPECT_EQ(w.menuAction(Command::WaypointNames)->parent(), w.menuBar()->actions()[1]->menu());
    // Numeric Move/Copy, the wav lists and the wind have their places in the Edit menu, and
    // Numeric Move/Copy beside Move in the item menu too.
    for (Command command : {Command::NumericMoveCopy, Command::WavLists, Command::Wind}) {
        ASSERT_NE(w.menuAction(command), nullptr) << command;
        EXPECT_EQ(w.menuAction(command)->parent(), w.menuBar()->actions()[1]->menu()) << command;
    }
    const QList<QAction*> items = w.itemMenu()->actions();
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](QAction* a) {
        return ui_ActionCommand(a) == Command::NumericMoveCopy;
    }));
}

// The text of the tool panel's labels, check boxes and frames as drawn, against its background.
double worstPanelText(QWidget& panel) {
    double worst = 100;
    for (QWidget* c : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QRect area;
        if (auto* box = qobject_cast<QCheckBox*>(c))
            area = tools::CaptionArea(box);
        else if (!qobject_cast<QLabel*>(c) || qobject_cast<QLabel*>(c)->text().isEmpty())
            continue;
        const double contrast = tools::TextContrast(tools::Picture(*c), area);
        if (contrast < worst) worst = contrast;
    }
    return worst;
}

// Under a dark desktop scheme the panel and the two info windows take the scheme's colours; under
// the light one they stay the editor's light grey with black text.
TEST(EditorLooks, ToolPanelAndInfoWindowsReadableUnderDarkAndLightSchemes) {
    const QPalette before = QApplication::palette();
    const QPalette dark = tools::DarkPalette();
    for (const bool isDark : {true, false}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        tools::UseFixedLook(isDark ? &dark : nullptr);
        GameFolder game;
        Started s(game);
        ASSERT_EQ(s.status, 0);
        MainWindow& w = *s.app->window();
        w.resize(1000, 700);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QWidget& panel = *w.centralWidget();
        const QColor grey(0xC0, 0xC0, 0xC0);
        EXPECT_EQ(tools::Picture(panel).pixelColor(2, panel.height() - 3),
                  isDark ? dark.color(QPalette::Window) : grey);
        EXPECT_GE(worstPanelText(panel), 4.5);
        for (const char* name : {"ItemInfoWindow", "CenterInfoWindow"}) {
            auto* info = w.findChild<QWidget*>(name);
            ASSERT_NE(info, nullptr) << name;
            const QImage shown = tools::Picture(*info);
            EXPECT_EQ(shown.pixelColor(1, 1), isDark ? dark.color(QPalette::Window) : grey) << name;
            EXPECT_GE(tools::TextContrast(shown), 4.5) << name;
        }
    }
    QApplication::setPalette(before);
}

// The editor on the demo world with page 1 holding the demo's first mission, its window shown
// at a fixed size, one pixel one metre.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        started = std::make_unique<Started>(game);
        ASSERT_EQ(started->status, 0);
        w = started->app->window();
        s = started->app->session();
        // Dialogs the commands open are played by a script, never shown modally.
        if (CommandTable* table = ui_MainCommands(*w)) table->useRunner(&dialogs);
        w->resize(1000, 700);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        page = w->pageWindow();
        // Opened as File > Open does it, the file dialog answered with the demo's mission.
        const fs::path mission = game.path() / "missions" / "valley_assault.mis";
        started->prompts.pushText(mission.string());
        FileCommandPorts ports{s->mission, started->prompts,
                               editorFileDialogs(started->prompts, s->mission.engine)};
        ASSERT_EQ(cmd_Open(ports, *s->pages[0]), 1);
        ASSERT_EQ(s->pages[0]->path, mission.string());
        ASSERT_GT(s->pages[0]->itemCount, 3);
        s->view.state.zoom = 1.0f / 256.0f;
        int64_t sx = 0, sy = 0;
        for (int i = 0; i < s->pages[0]->itemCount; ++i) {
            sx += s->pages[0]->items[i].x;
            sy += s->pages[0]->items[i].y;
        }
        s->view.state.centerX = int32_t(sx / s->pages[0]->itemCount);
        s->view.state.centerY = int32_t(sy / s->pages[0]->itemCount);
        w->setTitle(s->pages[0]->path);
        w->redraw();
        settle();
    }
    // Delivers what waits, then the paints it asked for.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    MissionPage& current() { return s->view.current(); }
    // Where an item of the current page shows in the page window.
    QPoint screenOf(int index) {
        view_SetTransform(s->view.renderer);
        const MissionItem& it = current().items[index];
        int32_t x, y;
        view_ItemToScreen(s->view.renderer, it.x, it.y, it.z, x, y);
        return {x, y};
    }
    // A visible item in the window with no other visible item within 20 pixels, so a click
    // on it selects just that one.
    int loneItem(int after = -1) {
        auto visible = [&](int i) {
            const QPoint p = screenOf(i);
            return view_ItemVisible(s->view.renderer, current(), i) && page->rect().contains(p);
        };
        for (int i = after + 1; i < current().itemCount; ++i) {
            if (!visible(i)) continue;
            bool alone = true;
            for (int j = 0; j < current().itemCount && alone; ++j) {
                const QPoint d = screenOf(j) - screenOf(i);
                alone = j == i || !visible(j) || d.x() * d.x() + d.y() * d.y() > 400;
            }
            if (alone) return i;
        }
        ADD_FAILURE() << "no item stands alone";
        return 0;
    }
    std::vector<int> selection() {
        std::vector<int> v(current().selection, current().selection + current().selCount);
        std::sort(v.begin(), v.end());
        return v;
    }
    void band(QPoint from, QPoint to, Qt::KeyboardModifier key) {
        QTest::mousePress(page, Qt::LeftButton, key, from);
        QTest::mouseMove(page, (from + to) / 2);
        QTest::mouseMove(page, to);
        QTest::mouseRelease(page, Qt::LeftButton, key, to);
        settle();
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers keys = {}) {
        QTest::mouseClick(page, button, keys, at);
        settle();
    }

    GameFolder game;
    dlg::FakeDlgRunner dialogs;  // outlives the editor that uses it
    std::unique_ptr<Started> started;
    MainWindow* w = nullptr;
    EditorSession* s = nullptr;
    PageWindow* page = nullptr;
};

TEST_F(EditorWindow, OpenedMissionsGetTheModelsTheirItemsUse) {
    w->showLoadingModels();
    int withModel = 0;
    for (int i = 0; i < s->mission.items.count; ++i)
        withModel += s->mission.items.defs[i].model != nullptr;
    EXPECT_GT(withModel, 0);
}

// What the status window showed each time it was painted ("caption: label"), and whether one
// is still open.
class StatusWatch final : public QObject {
public:
    StatusWatch() { qApp->installEventFilter(this); }
    ~StatusWatch() override { qApp->removeEventFilter(this); }
    static bool open() {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == "STATUSDIALOG") return true;
        return false;
    }
    std::vector<std::string> shown;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* label = qobject_cast<QLabel*>(o);
        if (e->type() != QEvent::Paint || label == nullptr || label->objectName() != "3700" ||
            label->window()->objectName() != "STATUSDIALOG")
            return false;
        const std::string text =
            (label->window()->windowTitle() + ": " + label->text()).toStdString();
        if (shown.empty() || shown.back() != text) shown.push_back(text);
        return false;
    }
};

// The models, read while the status window names each one; the Qt windows, not the script.
// `stepwise`: one model file per turn of the event loop, as after opening a mission.
std::vector<std::string> loadModelsWatched(MainWindow& w, bool stepwise = false) {
    ui_MainCommands(w)->useRunner(nullptr);
    StatusWatch watch;
    if (stepwise) {
        bool done = false;
        w.loadModelsStepwise([&done] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, 60000));
    } else {
        w.showLoadingModels();
    }
    EXPECT_FALSE(StatusWatch::open()) << "the status window is gone once the models are read";
    return watch.shown;
}

// The first line, then each model named once; models already read open no window.
void expectEachModelNamed(MainWindow& w, bool stepwise) {
    const std::vector<std::string> shown = loadModelsWatched(w, stepwise);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Status: Loading models");
    std::set<std::string> models(shown.begin() + 1, shown.end());
    EXPECT_EQ(models.size(), shown.size() - 1) << "each model is named once";
    EXPECT_TRUE(models.count("Status: Loading box.3di. . ."));
    EXPECT_TRUE(models.count("Status: Loading wedge.3di. . ."));
    EXPECT_TRUE(loadModelsWatched(w, stepwise).empty()) << "models already read open no window";
}

TEST_F(EditorWindow, StatusWindowNamesEachModelWhileItLoads) { expectEachModelNamed(*w, false); }

// After an open the models are read one per turn of the event loop: each in its own turn.
TEST_F(EditorWindow, StepwiseLoadingReadsEachModelInATurnOfItsOwn) {
    expectEachModelNamed(*w, true);
}

TEST_F(EditorWindow, StatusWindowClosesWhenNoModelCanBeRead) {
    for (const char* name : {"box.3di", "wedge.3di", "cylinder.3di"}) game.write(name, "3DI?");
    const std::vector<std::string> shown = loadModelsWatched(*w);
    EXPECT_GE(shown.size(), 3u) << "the window was shown";
    for (int i = 0; i < s->mission.items.count; ++i)
        EXPECT_EQ(s->mission.items.defs[i].model, nullptr) << "definition " << i;
}

TEST_F(EditorWindow, ShowsTheOpenedMissionInThePageWindow) {
    EXPECT_EQ(w->windowTitle().toStdString(), "QARNMED Consumer 2001 - " + s->pages[0]->path);
    const QImage& shown = page->shownImage();
    ASSERT_EQ(shown.size(), page->size());
    // The terrain is drawn: the picture is not one colour.
    std::set<QRgb> colours;
    for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 7) colours.insert(shown.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
}

TEST_F(EditorWindow, BandSelectsTheSameItemsInEitherDirection) {
    std::vector<int> expected;
    const QRect area(QPoint(page->width() / 4, page->height() / 4),
                     QPoint(page->width() * 3 / 4, page->height() * 3 / 4));
    for (int i = 0; i < current().itemCount; ++i)
        if (view_ItemVisible(s->view.renderer, current(), i) && area.contains(screenOf(i)))
            expected.push_back(i);
    ASSERT_FALSE(expected.empty());

    band(area.topLeft(), area.bottomRight(), Qt::ShiftModifier);
    EXPECT_EQ(selection(), expected);
    EXPECT_EQ(s->view.mouse.toolMode, kToolNone);
    // Ctrl unselects with a band drawn the other way round.
    band(area.bottomRight(), area.topLeft(), Qt::ControlModifier);
    EXPECT_TRUE(selection().empty());
    band(area.bottomRight(), area.topLeft(), Qt::ShiftModifier);
    EXPECT_EQ(selection(), expected);
    EXPECT_NE(w->itemInfoWindow()->shownLines().value(0), "No Items Selected");
}

TEST_F(EditorWindow, ZoomDragScalesByThePointer) {
    s->view.state.zoom = 0.01f;
    QTest::mousePress(page, Qt::RightButton, Qt::ShiftModifier, QPoint(100, 50));
    QTest::mouseMove(page, QPoint(202, 60));
    QTest::mouseRelease(page, Qt::RightButton, Qt::ShiftModifier, QPoint(202, 60));
    settle();
    EXPECT_FLOAT_EQ(s->view.state.zoom, 0.02f);  // a start at 100 counts as 101
    EXPECT_EQ(s->view.mouse.dragState, kDragNone);
}

TEST_F(EditorWindow, MoveFollowsThePointerAndRedrawsOncePerTurn) {
    const int item = loneItem();
    const QPoint at = screenOf(item);
    click(at);
    ASSERT_EQ(selection(), std::vector<int>{item});
    const MissionItem before = current().items[item];
    page_ArmMove(s->view);
    const QPoint to = at + QPoint(30, -30);
    int32_t x, y, z;
    view_ScreenToWorld(s->view.renderer, to.x(), to.y(), x, y, z);
    // A burst of moves waiting in the queue together, as a fast mouse gives them.
    const int renders = page->renderCount();
    for (int i = 1; i <= 30; ++i) {
        const QPointF p = at + QPoint(i, -i);
        QCoreApplication::postEvent(
            page, new QMouseEvent(QEvent::MouseMove, p, page->mapToGlobal(p), Qt::NoButton,
                                  Qt::NoButton, Qt::NoModifier));
    }
    settle();
    EXPECT_EQ(page->renderCount() - renders, 1) << "one render for the burst, not one per move";
    EXPECT_EQ(s->view.mouse.dragDx, x - before.x);
    EXPECT_EQ(s->view.mouse.dragDy, y - before.y);
    click(to);
    EXPECT_EQ(current().items[item].x, x);
    EXPECT_EQ(current().items[item].y, y);
    EXPECT_EQ(s->view.mouse.toolMode, kToolNone);
}

TEST_F(EditorWindow, PasteLandsTheLastSelectedItemOnTheSnappedPoint) {
    const int item = loneItem();
    click(screenOf(item));
    ASSERT_EQ(selection(), std::vector<int>{item});
    const MissionItem& source = current().items[item];
    mission_Clear(s->mission, *s->clipboard);
    mission_CopySelection(*s->clipboard, current(), -source.x, -source.y, 0);
    s->view.state.snap = 1;
    s->view.state.gridSize = 8 * 256;
    const int count = current().itemCount;
    page_ArmPaste(s->view);
    const QPoint centre(s->view.renderer.transform.halfWidth,
                        s->view.renderer.transform.halfHeight);
    s->view.state.centerX = s->view.state.centerY = 0;
    w->redraw();
    settle();
    click(centre + QPoint(13, -5));  // 13 m east, 5 m north of the centre: snaps to (16, 8)
    ASSERT_EQ(current().itemCount, count + 1);
    EXPECT_EQ(current().items[count].x, 16 * 256);
    EXPECT_EQ(current().items[count].y, 8 * 256);
    // A right click cancels an armed paste without pasting.
    page_ArmPaste(s->view);
    click(centre, Qt::RightButton);
    EXPECT_EQ(s->view.mouse.toolMode, kToolNone);
    click(centre);
    EXPECT_EQ(current().itemCount, count + 1);
}

TEST_F(EditorWindow, PopUpMenusPassTheirCommandsToTheMainWindow) {
    sel_Clear(current());
    QSignalSpy commands(w, &MainWindow::commandReceived);
    click(QPoint(20, 20), Qt::RightButton);
    ASSERT_TRUE(w->mapMenu()->isVisible());
    QAction* byLayer = nullptr;
    for (QAction* a : w->mapMenu()->actions())
        if (ui_ActionCommand(a) == Command::ViewByLayer) byLayer = a;
    ASSERT_NE(byLayer, nullptr);
    QTest::mouseClick(w->mapMenu(), Qt::LeftButton, {},
                      w->mapMenu()->actionGeometry(byLayer).center());
    settle();
    EXPECT_EQ(s->view.state.viewBy, 2);
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands[0][0].value<Command>(), Command::ViewByLayer);
    EXPECT_TRUE(byLayer->isChecked());
}

TEST_F(EditorWindow, LayoutFollowsTheWindowSize) {
    for (QSize size : {QSize(900, 600), QSize(1280, 900)}) {
        w->resize(size);
        settle();
        const QWidget* client = w->centralWidget();
        const ChildPlaces places = ui_ChildPlaces(kMetrics, client->width(), client->height());
        const QRect frame = page->parentWidget()->geometry();
        EXPECT_EQ(frame,
                  QRect(places.page.x, places.page.y, places.page.width, places.page.height));
        EXPECT_EQ(page->size(), frame.size() - QSize(4, 4));
        EXPECT_EQ(page->bitmapSize(), QSize(ui_RenderBitmapWidth(page->width()), page->height()));
        const QRect info = w->itemInfoWindow()->parentWidget()->geometry();
        EXPECT_EQ(info.bottom(), places.itemInfo.y + places.itemInfo.height - 1);
    }
}

TEST_F(EditorWindow, ToolColumnClicksBecomeCommands) {
    QSignalSpy commands(w, &MainWindow::commandReceived);
    QTest::mouseClick(w->control(ToolCtrl(1017)), Qt::LeftButton);
    EXPECT_EQ(s->view.state.showFlags & kShowVehicles, 0u);
    EXPECT_FALSE(qobject_cast<QCheckBox*>(w->control(ToolCtrl(1017)))->isChecked());
    QTest::mouseClick(w->control(ToolCtrl(1014)), Qt::LeftButton);
    EXPECT_EQ(s->view.state.gridSize, 0x40000);
    EXPECT_EQ(qobject_cast<QLabel*>(w->control(ToolCtrl(1012)))->text(), "1024m");
    QTest::mouseClick(w->control(ToolCtrl(1002)), Qt::LeftButton);
    EXPECT_EQ(s->view.state.mapMode, 1);
    std::vector<Command> sent;
    for (const auto& c : commands) sent.push_back(c[0].value<Command>());
    EXPECT_EQ(sent, (std::vector<Command>{Command::ShowVehicles, Command::GridLarger,
                                          Command::MapDepth}));
}

TEST_F(EditorWindow, SwitchingPagesDropsAnArmedPaste) {
    click(screenOf(loneItem()));
    mission_CopySelection(*s->clipboard, current(), 0, 0, 0);
    page_ArmPaste(s->view);
    w->command(Command::Page2);
    EXPECT_EQ(s->view.state.currentPage, 1);
    EXPECT_EQ(s->view.mouse.toolMode, kToolNone);
    EXPECT_TRUE(qobject_cast<QPushButton*>(w->control(ToolCtrl(1035)))->isChecked());
    EXPECT_EQ(w->windowTitle(), "QARNMED Consumer 2001");
    click(QPoint(40, 40));
    EXPECT_EQ(s->pages[1]->itemCount, 0);
}

TEST_F(EditorWindow, InformationWindowsSendTheirCommands) {
    QSignalSpy commands(w, &MainWindow::commandReceived);
    QTest::mouseClick(w->centerInfoWindow(), Qt::LeftButton);
    QTest::mouseClick(w->itemInfoWindow(), Qt::LeftButton);
    ASSERT_EQ(commands.count(), 2);
    EXPECT_EQ(commands[0][0].value<Command>(), Command::GetCenter);
    EXPECT_EQ(commands[1][0].value<Command>(), Command::ItemAttributes);
    s->view.state.centerX = -640;
    s->view.state.centerY = 0;
    EXPECT_EQ(w->centerInfoWindow()->text(), "X: -2.500000, Y: 0.000000 (m)");
}

TEST_F(EditorWindow, ItemInformationPrintsPositionsInWholeMetresAnd256ths) {
    MissionPage& p = current();
    sel_Clear(p);
    MissionItem& it = p.items[2];
    it.x = 2 * 256 + 64;  // 2.25 m
    it.y = -1;
    it.layer = 40;  // beyond the layer table: unnamed
    it.group_id = 0;
    sel_Add(p, 2);
    std::vector<std::string> texts;
    for (const InfoLine& line : iteminfo_Lines(s->mission, p, s->view.state))
        texts.push_back(line.text);
    ASSERT_GE(texts.size(), 14u);
    EXPECT_EQ(texts[0], "Selected: 1");
    EXPECT_EQ(texts[1], "Item #2");
    EXPECT_EQ(texts[7], "X: 2.64");
    EXPECT_EQ(texts[8], "Y: -1.255");
    EXPECT_EQ(texts[11], "41 - (unnamed)");
    EXPECT_EQ(texts[13], "0 - None");
}

TEST_F(EditorWindow, CharacterMapEditPaintsWithTheStripsChoice) {
    w->command(Command::CharacterMapEdit);
    settle();
    StripWindow* strip = w->stripWindow();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(s->view.state.paintMode, 1);
    EXPECT_TRUE(s->view.state.showFlags & kShowDetailTextures);
    strip->scrollBar()->setValue(3);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(130, 200));
    EXPECT_EQ(s->view.currentStrip().chosen, (3 + 2) * 4 + 3);

    const QPoint at(page->width() / 2, page->height() / 2);
    int32_t x, y, z;
    view_SetTransform(s->view.renderer);
    view_ScreenToWorld(s->view.renderer, at.x(), at.y(), x, y, z);
    const size_t cell = size_t((uint32_t(-y) >> 8) & 1023) * 1024 + ((uint32_t(x) >> 8) & 1023);
    click(at);
    TerrainLayers& layers = *current().terrainLayers;
    EXPECT_EQ(layers.charMap[cell], 23);
    EXPECT_EQ(layers.charMapModified, 1);
    const int renders = page->renderCount();
    click(at);  // the same character again changes nothing and draws nothing
    EXPECT_EQ(page->renderCount(), renders);

    strip->close();  // closed by the window system while editing stays on
    settle();
    EXPECT_EQ(w->stripWindow(), nullptr);
    w->command(Command::CharacterMapEdit);
    EXPECT_EQ(s->view.state.paintMode, 0);
}

// The strip has a title of its own and opens over the map, clear of the tool column.
TEST_F(EditorWindow, TheCharacterStripOpensOverTheMapWithItsOwnTitle) {
    w->command(Command::CharacterMapEdit);
    settle();
    StripWindow* strip = w->stripWindow();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->windowTitle(), "Character Map");
    EXPECT_GE(strip->geometry().left(), page->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_GE(strip->geometry().top(), page->mapToGlobal(QPoint(0, 0)).y());
    w->command(Command::CharacterMapEdit);
}

TEST_F(EditorWindow, BackupsGoToTheStateFolderForPagesWithItems) {
    QTemporaryDir state;
    const QByteArray old = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    w->writeBackups();
    if (old.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", old);
    const fs::path folder = fs::path(state.path().toStdString()) / "qarnedit";
    ASSERT_TRUE(fs::exists(folder / "MEDP1BCK.MIS"));
    EXPECT_FALSE(fs::exists(folder / "MEDP2BCK.MIS"));
    auto copy = mission_NewPage(false);
    EXPECT_EQ(mis_Load(s->mission, *copy, (folder / "MEDP1BCK.MIS").string()), 1);
    EXPECT_EQ(copy->itemCount, s->pages[0]->itemCount);
    EXPECT_EQ(w->backupTimer()->interval(), 600000);
    EXPECT_TRUE(w->backupTimer()->isActive());
}

// Stopped by the session, the terminal (Ctrl-C, Ctrl-\) or `kill`, or left by its session
// manager, the editor writes the backups of its pages before it ends.
TEST_F(EditorWindow, AStopSignalWritesTheBackupsBeforeTheEditorEnds) {
    std::vector<int> ended;
    platform::setStopSignalEnd([&](int signal) { ended.push_back(signal); });
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        fs::remove(mis_BackupPath(1));
        ASSERT_EQ(::raise(signal), 0);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !ended.empty() && ended.back() == signal; }, 30000))
            << signal;
        EXPECT_TRUE(fs::exists(mis_BackupPath(1))) << signal;
    }
    // The session manager gone, its connection broken: the same, before the editor exits.
    fs::remove(mis_BackupPath(1));
    const IceIOErrorHandler lost = IceSetIOErrorHandler(nullptr);
    IceSetIOErrorHandler(lost);
    lost(nullptr);
    EXPECT_TRUE(fs::exists(mis_BackupPath(1)));
    EXPECT_EQ(ended.back(), 0);
    platform::setStopSignalEnd(nullptr);
}

// The message log dies with the editor: a backup that a stop signal could not write is said
// on standard error as well. The editor stopped is a child of its own (the test program run
// again up to here); its state folder cannot be made, since a file stands in its place.
TEST_F(EditorWindow, ABackupAStopSignalCannotWriteIsSaidOnStandardError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path blocker = game.path() / "not-a-folder";
    std::ofstream(blocker) << "a file";
    EXPECT_EXIT(
        {
            qputenv("XDG_STATE_HOME", QByteArray::fromStdString((blocker / "state").string()));
            ::raise(SIGTERM);
            (void)QTest::qWaitFor([] { return false; }, 50000);  // the signal ends it long before
        },
        ::testing::KilledBySignal(SIGTERM),
        "qarnedit: Backup not written: The mission could not be saved to [^\n]*not-a-folder");
}

// The character map painted and not saved is kept with the backups on every road that writes
// them (a stop signal, the session manager's save), and opening the backup gives it back as
// paint still to be saved; a backup written without paint takes away an earlier one's.
TEST_F(EditorWindow, ThePaintGoesToTheBackupsAndComesBackWithThem) {
    TerrainLayers& layers = *s->pages[0]->terrainLayers;
    const size_t cell = size_t(300) * TerrainLayers::kSide + 400;
    const uint8_t painted = uint8_t(layers.charMap[cell] + 1);
    layers.charMap[cell] = painted;  // as a click of the paint tool does
    layers.charMapModified = 1;
    const fs::path backup = mis_BackupPath(1), paint = mis_CharMapBackupPath(backup);
    std::vector<int> ended;
    platform::setStopSignalEnd([&](int signal) { ended.push_back(signal); });
    const std::vector<std::pair<const char*, std::function<void()>>> roads = {
        {"SIGTERM", [] { ASSERT_EQ(::raise(SIGTERM), 0); }},
        {"the session's save", [this] { ui_MainCommands(*w)->saveState(); }},
    };
    for (const auto& [what, road] : roads) {
        SCOPED_TRACE(what);
        fs::remove(backup);
        fs::remove(paint);
        const size_t before = ended.size();
        road();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(paint); }, 30000));
        EXPECT_TRUE(fs::exists(backup));
        std::ifstream in(paint, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        Image8 picture;
        ASSERT_EQ(pcx_Read8(picture, bytes, "paint"), ImageResult::Read);
        ASSERT_EQ(picture.width, TerrainLayers::kSide);
        EXPECT_EQ(picture.pixels[cell], painted);
        if (std::string(what) == "SIGTERM") {
            EXPECT_TRUE(QTest::qWaitFor([&] { return ended.size() > before; }, 30000));
        }
    }
    platform::setStopSignalEnd(nullptr);

    // Opened as File > Open does it: the paint is there again, and the page asks about it.
    FileCommandPorts ports{s->mission, started->prompts,
                           editorFileDialogs(started->prompts, s->mission.engine)};
    started->prompts.pushText(backup.string());
    ASSERT_EQ(cmd_Open(ports, *s->pages[1]), 1);
    ASSERT_NE(s->pages[1]->terrainLayers, nullptr);
    EXPECT_EQ(s->pages[1]->terrainLayers->charMap[cell], painted);
    EXPECT_EQ(s->pages[1]->terrainLayers->charMapModified, 1);

    layers.charMapModified = 0;
    w->writeBackups();
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(paint)) << "no paint now, none to give back";
}

// Plays a user at the keyboard in the modal dialogs as they open: each step waits until the
// dialog of its name is the active modal window, then works it with keys only. A step runs
// outside the polling timer's own call, so a dialog it opens is played in turn.
class KeyboardUser {
public:
    using Keys = std::function<void(QWidget&)>;
    KeyboardUser() {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (steps_.empty() || modal == nullptr || modal->objectName() != steps_.front().first)
                return;
            Keys keys = std::move(steps_.front().second);
            steps_.pop_front();
            played.push_back(modal->objectName().toStdString());
            QPointer<QWidget> dialog(modal);
            QTimer::singleShot(0, [dialog, keys] {
                if (dialog) keys(*dialog);
            });
        });
        poll_.start();
    }
    void then(const char* dialog, Keys keys) { steps_.emplace_back(dialog, std::move(keys)); }
    // A control of a dialog, reached as Tab reaches it.
    static QWidget& control(QWidget& dialog, dlg::AnyCtrl ctrl) {
        const int id = ctrl.id.number();
        auto* w = dialog.findChild<QWidget*>(QString::number(id));
        if (w == nullptr) throw std::runtime_error("no control " + std::to_string(id));
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << id;
        w->setFocus();
        return *w;
    }
    static void press(QWidget& w, Qt::Key key) { QTest::keyClick(&w, key); }

    std::vector<std::string> played;

private:
    std::deque<std::pair<QString, Keys>> steps_;
    QTimer poll_;
};

// The main road of a map maker, open, insert an item, edit its attributes, add an event with a
// trigger and an action, save and export, with the keyboard alone and the real dialogs.
TEST(EditorKeyboard, TheMainRoadNeedsNoMouse) {
    GameFolder game;
    Started started(game);
    ASSERT_EQ(started.status, 0);
    MainWindow& w = *started.app->window();
    EditorSession& s = *started.app->session();
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto menu = [&](Qt::Key title, Qt::Key entry) {
        w.activateWindow();  // back from a dialog, as the window system gives it
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, title, Qt::AltModifier);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr) << "no menu for Alt+" << char(title);
        QTest::keyClick(popup, entry);
    };
    using K = KeyboardUser;
    K user;

    started.prompts.pushText((game.path() / "missions" / "valley_assault.mis").string());
    menu(Qt::Key_F, Qt::Key_O);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui_MainCommands(w)->opening(); }, 120000));
    MissionPage& page = *s.pages[0];
    const int items = page.itemCount, events = page.eventCount;
    ASSERT_GT(items, 0);

    QTest::keyClick(&w, Qt::Key_Insert);
    ASSERT_TRUE(s.view.state.insertMode);
    user.then("INSERTITEM", [](QWidget& d) {
        K::press(K::control(d, 2801), Qt::Key_Space);  // People
        QWidget& list = K::control(d, 2830);
        K::press(list, Qt::Key_Down);
        K::press(list, Qt::Key_Return);  // the default button: OK
    });
    QTest::keyClick(&w, Qt::Key_Return);  // inserts at the centre of the view
    ASSERT_EQ(page.itemCount, items + 1);
    const MissionItem& added = page.items[items];
    EXPECT_EQ(added.type, kItemPerson);
    EXPECT_EQ(page.selCount, 1);
    QTest::keyClick(&w, Qt::Key_Insert);
    EXPECT_FALSE(s.view.state.insertMode);

    user.then("ITEMATTRIBUTES", [](QWidget& d) {
        QWidget& name = K::control(d, 4043);
        K::press(name, Qt::Key_Down);
        K::press(name, Qt::Key_Return);
    });
    menu(Qt::Key_E, Qt::Key_T);
    EXPECT_EQ(added.name_index, 1);

    user.then("EDITEVENTS", [](QWidget& d) {
        K::press(K::control(d, dlg::EventsCtrl::EventList), Qt::Key_End);  // "<< New Event >>"
        QWidget& name = K::control(d, dlg::EventsCtrl::Name);
        QTest::keyClick(&name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&name, "By keyboard");
        QWidget& triggers = K::control(d, dlg::EventsCtrl::TriggerList);
        K::press(triggers, Qt::Key_End);
        K::press(triggers, Qt::Key_Return);  // opens "<< New Trigger >>"
        QWidget& actions = K::control(d, dlg::EventsCtrl::ActionList);
        K::press(actions, Qt::Key_End);
        K::press(actions, Qt::Key_Return);
        K::press(K::control(d, dlg::EventsCtrl::Name), Qt::Key_Return);  // OK
    });
    using DialogCombo = std::pair<const char*, dlg::CtrlId>;
    for (auto [dialog, combo] : {DialogCombo{"EVENTTRIGGERS", dlg::EventTriggerCtrl::Kind},
                                 DialogCombo{"EVENTACTIONS", dlg::EventActionCtrl::Type}}) {
        user.then(dialog, [combo](QWidget& d) {
            QWidget& kind = K::control(d, combo);
            K::press(kind, Qt::Key_Down);
            K::press(kind, Qt::Key_Return);
        });
    }
    menu(Qt::Key_E, Qt::Key_E);
    EXPECT_EQ(user.played, (std::vector<std::string>{"INSERTITEM", "ITEMATTRIBUTES", "EDITEVENTS",
                                                     "EVENTTRIGGERS", "EVENTACTIONS"}));
    ASSERT_EQ(page.eventCount, events + 1);
    const MissionEvent& event = page.events[events];
    EXPECT_STREQ(event.name, "By keyboard");
    EXPECT_EQ(event.triggerCount, 1);
    EXPECT_EQ(event.actionCount, 1);

    started.prompts.pushText((game.path() / "keys.mis").string());
    menu(Qt::Key_F, Qt::Key_S);
    started.prompts.pushText((game.path() / "keys.bms").string());
    menu(Qt::Key_F, Qt::Key_E);
    auto back = mission_NewPage(false);
    ASSERT_EQ(mis_Load(s.mission, *back, (game.path() / "keys.mis").string()), 1);
    EXPECT_EQ(back->itemCount, items + 1);
    EXPECT_EQ(back->eventCount, events + 1);
    EXPECT_TRUE(fs::exists(game.path() / "keys.bms"));
}

}  // namespace
}  // namespace qarnedit

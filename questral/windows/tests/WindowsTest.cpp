// The main window and the put-in windows, driven headless through their real widgets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "AppHolder.h"
#include "platform/RandomAccessFile.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeGameProcess.h"
#include "platform/fakes/FakeProgramRunner.h"
#include "platform/fakes/FakeRandom.h"
#include "questral/archives/ClsPFF.h"
#include "questral/core/ArchiveAdapters.h"
#include "questral/core/MapCommands.h"
#include "questral/core/tests/PutInFakes.h"
#include "questral/style/ClsStyle.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/McListBox.h"
#include "questral/windows/AutoHostDialogs.h"
#include "questral/windows/FrmAddProgram.h"
#include "questral/windows/FrmAutoHost.h"
#include "questral/windows/FrmHelp.h"
#include "questral/windows/FrmMain.h"
#include "questral/windows/FrmMapInfo.h"
#include "questral/windows/FrmOpenMap.h"
#include "questral/windows/FrmSplash.h"
#include "questral/windows/FrmUpdate.h"
#include "questral/windows/GameStartView.h"
#include "questral/windows/PutInDialogs.h"
#include "questral/windows/tests/HeldWork.h"
#include "questral/windows/tests/WindowWorld.h"
#include "tools/BmsFixture.h"
#include "tools/FixtureGame.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

// Answers the next modal dialog once it is up: at once, or after the file step it follows has
// come back. Should none come, the look goes with the application.
void whenModal(std::function<void(QWidget*)> answer) {
    auto* look = new QTimer(QCoreApplication::instance());
    look->setInterval(5);
    QObject::connect(look, &QTimer::timeout, [look, answer = std::move(answer)] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        look->stop();
        look->deleteLater();
        answer(w);
    });
    look->start();
}

// Presses a button of the next modal dialog.
void whenModal(const char* buttonName, bool tick = false) {
    whenModal([buttonName, tick](QWidget* w) {
        if (tick) w->findChild<QCheckBox*>("ChShow")->setChecked(true);
        w->findChild<QPushButton*>(buttonName)->click();
    });
}

// Chooses the map named `row` in the zip chooser.
void whenZipChooser(const QString& row) {
    whenModal([row](QWidget* w) {
        ASSERT_EQ(w->objectName(), "frmzip");
        auto* list = w->findChild<ui::McListBox*>("LstZip");
        for (int i = 0; i < list->ListCount(); ++i)
            if (list->List(i) == row) list->setListIndex(i);
        w->findChild<QPushButton*>("Command1")->click();
    });
}

// Lets a put-in the window began come to its end.
bool settled(FrmMain& w) {
    return spinUntil([&] { return !w.working(); });
}

int rowOf(FrmMain& w, const std::string& name) {
    for (int i = 0; i < w.ListBox->ListCount(); ++i)
        if (w.ListBox->List(i).toStdString() == name) return i;
    return -1;
}

void clickRow(FrmMain& w, int row) {
    w.ListBox->setListIndex(row);
    emit w.ListBox->MouseClick();
}

}  // namespace

TEST(MainWindow, PutsTheSelectedMapIntoTheGameEndToEnd) {
    WindowWorld w;
    FrmMain window(w.context, w.registry, false);
    window.show();
    EXPECT_EQ(window.Text1->text().toStdString(), w.maps.string());
    ASSERT_EQ(window.ListBox->ListCount(), 5);
    EXPECT_EQ(window.ListBox->List(0).toStdString(), "Night Raid.bms");  // by name, any case
    EXPECT_EQ(window.ListBox->ListIcon(rowOf(window, "two maps.zip")), 1);
    EXPECT_EQ(window.ListBox->ListIcon(rowOf(window, "ridge.BMS")), 0);

    clickRow(window, rowOf(window, "Sand Fort.bms"));
    window.opdeath->setChecked(true);
    whenModal("CmdOK", true);  // the overwrite question, "Don't show this message again." ticked
    window.Command2->click();
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(w.prompts.texts().back(), "Successfully packed map");
    EXPECT_EQ(window.txtoutput->text().toStdString(), "D08M04.BMS");
    EXPECT_TRUE(w.entry("D08M04.BMS") == slurp(w.maps / "Sand Fort.bms"));
    EXPECT_TRUE(slurp(w.game / "D08M04.BMS") == slurp(w.maps / "Sand Fort.bms"));
    EXPECT_FALSE(w.settings.getWarnOverwrite());

    // A map out of a zip, through the zip chooser, under a typed slot, with a double click.
    clickRow(window, rowOf(window, "two maps.zip"));
    window.oprename->setChecked(true);
    window.txtoutput->setText("MYSLOT.BMS");
    w.prompts.push(Answer::Yes);
    QTimer::singleShot(0, [] {
        auto* zip = QApplication::activeModalWidget();
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(zip->objectName(), "frmzip");
        auto* list = zip->findChild<ui::McListBox*>("LstZip");
        ASSERT_EQ(list->ListCount(), 2);  // Harbour.bms and extra/Canyon.BMS, not readme.txt
        list->setListIndex(1);
        emit list->DbClick();
    });
    emit window.ListBox->DbClick();
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(w.prompts.texts().back(), "Successfully packed map");
    EXPECT_EQ(w.entry("MYSLOT.BMS").substr(4, 6), std::string("Canyon"));
    EXPECT_EQ(window.txtoutput->text().toStdString(), "MYSLOT.BMS");

    // "I'm already playing": loose copy only, the message names the map.
    const std::string archiveBefore = slurp(w.game / "qarn.pff");
    clickRow(window, rowOf(window, "ridge.BMS"));
    window.opcapflag->setChecked(true);
    window.Command7->click();
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(w.prompts.texts().back(), "Successfully packed map: ridge.BMS");
    EXPECT_TRUE(slurp(w.game / "D08M03.BMS") == slurp(w.maps / "ridge.BMS"));
    EXPECT_TRUE(slurp(w.game / "qarn.pff") == archiveBefore);
}

// The map the main window puts in is the one checked before the overwrite question: other bytes
// renamed over its name while the question is open go nowhere. They once went into the slot and
// beside the game with "Successfully packed map".
TEST(MainWindow, PutsInTheMapItCheckedWhateverItsNameLeadsToMeanwhile) {
    WindowWorld w;
    FrmMain window(w.context, w.registry, false);
    window.show();
    const fs::path map = w.maps / "Sand Fort.bms";
    const std::string checked = slurp(map);
    clickRow(window, rowOf(window, "Sand Fort.bms"));
    window.opdeath->setChecked(true);
    whenModal([&](QWidget* question) {
        std::string other(3000, '\0');
        for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<char>(i * 131 + 7);
        spit(map.string() + ".new", other);
        fs::rename(map.string() + ".new", map);
        question->findChild<QPushButton*>("CmdOK")->click();
    });
    window.Command2->click();
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(w.prompts.texts().back(), "Successfully packed map");
    EXPECT_TRUE(w.entry("D08M04.BMS") == checked);
    EXPECT_TRUE(slurp(w.game / "D08M04.BMS") == checked);
}

// Another program's hold on a file, as it has while it saves the game archive.
struct Hold {
    int fd;
    explicit Hold(const fs::path& file) : fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    }
    void release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~Hold() { release(); }
};

// A put-in that has to wait (here while another program holds the game archive) leaves its
// window usable: it paints and takes typing, takes no second put-in, and says the end once the
// work is done. A window closed meanwhile hears nothing more, and the archive stays whole.
TEST(PutInWindows, ASlowPutInLeavesTheWindowUsable) {
    struct Window {
        QWidget* widget;
        std::function<void()> putIn;  // the click's handler, as the menu and a double click run it
        std::function<bool()> busy;
        QPushButton* button;
        QLineEdit* slot;  // with the slot to be named as typed
    };
    const struct {
        const char* name;
        std::function<Window(WindowWorld&)> open;  // for "Sand Fort.bms"
    } rows[] = {
        {"main window",
         [](WindowWorld& w) {
             auto* window = new FrmMain(w.context, w.registry, false);
             clickRow(*window, rowOf(*window, "Sand Fort.bms"));
             window->oprename->setChecked(true);
             return Window{window, [window] { window->Command2_Click(); },
                           [window] { return window->working(); }, window->Command2,
                           window->txtoutput};
         }},
        {"open-map window",
         [](WindowWorld& w) {
             auto* window = new FrmOpenMap(w.context, w.registry);
             window->TxtFile->setText(QString::fromStdString((w.maps / "Sand Fort.bms").string()));
             window->Options[3]->setChecked(true);
             return Window{window, [window] { window->cmdputin_Click(); },
                           [window] { return window->working(); }, window->cmdputin,
                           window->txtrename};
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WindowWorld w;
        w.settings.setWarnOverwrite(false);
        const fs::path pff = w.game / "qarn.pff";
        const Window window = row.open(w);
        QPointer<QWidget> alive = window.widget;
        window.widget->setAttribute(Qt::WA_DeleteOnClose);
        window.widget->show();
        window.slot->setText("MYSLOT.BMS");
        const std::string before = slurp(pff);
        {
            Hold hold(pff);
            window.putIn();
            ASSERT_TRUE(window.busy());
            EXPECT_FALSE(window.button->isEnabled());
            EXPECT_EQ(window.widget->cursor().shape(), Qt::BusyCursor);
            Paints paints;
            window.widget->installEventFilter(&paints);
            window.widget->update();
            QCoreApplication::postEvent(window.slot,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_X, {}, "x"));
            ASSERT_TRUE(
                spinUntil([&] { return paints.count > 0 && window.slot->text().endsWith("x"); }));
            window.widget->removeEventFilter(&paints);
            window.putIn();
            EXPECT_TRUE(window.busy()) << "the archive is held: the put-in waits";
            EXPECT_TRUE(slurp(pff) == before);
        }
        ASSERT_TRUE(spinUntil([&] { return !window.busy(); }));
        EXPECT_EQ(w.prompts.texts(), std::vector<std::string>{"Successfully packed map"});
        EXPECT_TRUE(w.entry("MYSLOT.BMS") == slurp(w.maps / "Sand Fort.bms"));
        EXPECT_EQ(window.slot->text(), "MYSLOT.BMSx") << "what was typed meanwhile stays";
        EXPECT_TRUE(window.button->isEnabled());
        EXPECT_NE(window.widget->cursor().shape(), Qt::BusyCursor);

        // Closed while it waits: the window goes once the file step it waited on has ended,
        // and nothing of the put-in runs after it.
        const std::string after = slurp(pff);
        {
            Hold hold(pff);
            window.slot->setText("OTHER.BMS");
            window.putIn();
            ASSERT_TRUE(window.busy());
            window.widget->close();
        }
        ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
        spinUntil([] { return false; }, 100);
        EXPECT_EQ(w.prompts.texts().size(), 1u);
        EXPECT_TRUE(slurp(pff) == after);
        EXPECT_EQ(w.entry("OTHER.BMS"), "<none>");
        EXPECT_TRUE(w.entry("MYSLOT.BMS") == slurp(w.maps / "Sand Fort.bms"));
    }
}

// A put-in waiting for the game archive while another program holds it gives that wait up when
// its window goes (closed, or the program quits): the window goes at once instead of when the
// other program lets go, and the archive is as it was. The other program here holds on until
// the window is gone, or lets go after a while, so that the test fails instead of hanging.
TEST(PutInWindows, AWindowClosedWhileItsPutInWaitsForTheArchiveGivesTheWaitUp) {
    enum Wait { NotYet, Waiting, GotTheLock, GaveUp };
    const struct {
        const char* name;
        std::function<QWidget*(WindowWorld&, PutInContext&, std::function<void()>&)> open;
    } rows[] = {
        {"main window",
         [](WindowWorld& w, PutInContext& c, std::function<void()>& putIn) {
             auto* window = new FrmMain(c, w.registry, false);
             clickRow(*window, rowOf(*window, "Sand Fort.bms"));
             window->oprename->setChecked(true);
             window->txtoutput->setText("MYSLOT.BMS");
             putIn = [window] { window->Command2_Click(); };
             return static_cast<QWidget*>(window);
         }},
        {"open-map window",
         [](WindowWorld& w, PutInContext& c, std::function<void()>& putIn) {
             auto* window = new FrmOpenMap(c, w.registry);
             window->TxtFile->setText(QString::fromStdString((w.maps / "Sand Fort.bms").string()));
             window->Options[3]->setChecked(true);
             window->txtrename->setText("MYSLOT.BMS");
             putIn = [window] { window->cmdputin_Click(); };
             return static_cast<QWidget*>(window);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WindowWorld w;
        w.settings.setWarnOverwrite(false);
        const fs::path pff = w.game / "qarn.pff";
        const std::string before = slurp(pff);
        std::atomic<int> wait = NotYet;
        PutInContext context{w.services, w.windows,
                             [&] {
                                 auto archive = std::make_unique<FakeArchive>();
                                 // The archive's load waits for the lock as the real one does,
                                 // for much longer than the test lasts.
                                 archive->beforeLoad = [&wait, pff] {
                                     platform::RandomAccessFile file(
                                         pff, platform::RandomAccessFile::Mode::Read);
                                     wait = Waiting;
                                     wait = file.lock(platform::RandomAccessFile::Lock::Shared,
                                                      std::chrono::minutes(10))
                                                ? GotTheLock
                                                : GaveUp;
                                 };
                                 return archive;
                             },
                             w.context.newZip};
        std::function<void()> putIn;
        QPointer<QWidget> window = row.open(w, context, putIn);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        Hold hold(pff);
        putIn();
        ASSERT_TRUE(spinUntil([&] { return wait == Waiting; }));
        std::promise<void> gone;
        std::thread otherProgram([&hold, letGo = gone.get_future()] {
            if (letGo.wait_for(std::chrono::seconds(30)) == std::future_status::timeout)
                hold.release();
        });
        window->close();
        const bool wentAtOnce = spinUntil([&] { return window.isNull(); });
        gone.set_value();
        otherProgram.join();
        EXPECT_TRUE(wentAtOnce);
        EXPECT_EQ(wait.load(), GaveUp) << "the window went only once the other program let go";
        spinUntil([] { return false; }, 100);
        EXPECT_TRUE(w.prompts.asked().empty());
        EXPECT_TRUE(slurp(pff) == before);
        EXPECT_FALSE(fs::exists(w.game / "MYSLOT.BMS"));
    }
}

// A map being copied (here one that comes slowly, through a pipe) leaves the main window usable:
// it paints and takes typing, takes no second copy or put-in, and the copy is the map's bytes
// over the older file once the user said yes. Closed meanwhile, the window goes once the copy
// has ended whole and says nothing more.
TEST(MainWindow, ASlowMapCopyLeavesTheWindowUsable) {
    WindowWorld w;
    const std::string map = asText(tools::makeBmsMap("Held", tools::kTypeDeathmatch));
    auto* window = new FrmMain(w.context, w.registry, false);
    QPointer<QWidget> alive = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // The list shows files alone: the map is chosen, then becomes a pipe.
    const auto holdSelected = [&] {
        spit(w.maps / "held.bms", "");
        window->Command6_Click();
        clickRow(*window, rowOf(*window, "held.bms"));
        fs::remove(w.maps / "held.bms");
        return std::make_unique<HeldPipe>(w.maps / "held.bms");
    };
    const std::vector<std::string> asked = {
        kCopyMapToPrompt, "This file already exists do you want to overwrite it?"};
    const fs::path target = w.root.path() / "copy.bms";
    spit(target, "an older file");
    {
        const auto pipe = holdSelected();
        w.prompts.pushText(target.string());
        w.prompts.push(Answer::Yes);  // replace it
        window->runMenu("mnu_copymapto");
        ASSERT_TRUE(window->working());
        EXPECT_EQ(w.prompts.texts(), asked);
        EXPECT_FALSE(window->menuAction("mnu_copymapto")->isEnabled());
        EXPECT_FALSE(window->Command2->isEnabled());
        EXPECT_EQ(window->txtstatusbar->text(), "Copying the map...");
        EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
        Paints paints;
        window->installEventFilter(&paints);
        window->update();
        QCoreApplication::postEvent(window->txtoutput,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_X, {}, "x"));
        ASSERT_TRUE(
            spinUntil([&] { return paints.count > 0 && window->txtoutput->text().endsWith("x"); }));
        window->removeEventFilter(&paints);
        window->runMenu("mnu_copymapto");
        window->Command2_Click();
        EXPECT_EQ(w.prompts.texts(), asked) << "no second command meanwhile";
        EXPECT_EQ(slurp(target), "an older file");
        pipe->feed(map);
        ASSERT_TRUE(spinUntil([&] { return !window->working(); }));
    }
    EXPECT_TRUE(slurp(target) == map);
    EXPECT_EQ(w.prompts.texts(), asked);
    EXPECT_TRUE(window->menuAction("mnu_copymapto")->isEnabled());
    EXPECT_TRUE(window->Command2->isEnabled());
    EXPECT_EQ(window->txtstatusbar->text(), "");
    EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);

    const fs::path second = w.root.path() / "second.bms";
    {
        const auto pipe = holdSelected();
        w.prompts.pushText(second.string());
        window->runMenu("mnu_copymapto");
        ASSERT_TRUE(window->working());
        window->close();
        pipe->feed(map);
    }
    ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(w.prompts.texts().size(), asked.size() + 1);
    EXPECT_TRUE(slurp(second) == map);
}

// A zip's map is taken out on a thread of its own: the map info window shows and paints
// meanwhile, says it is reading the map, and fills its boxes from the map once it is out. Closed
// meanwhile, it goes once the extraction has ended and says nothing more.
TEST(MapInfoWindow, AZipsMapIsTakenOutWhileTheWindowStaysUsable) {
    WindowWorld w;
    const fs::path zip = w.maps / "raid.zip";
    spit(zip, "PK");
    std::map<std::string, std::vector<FakeZip::Entry>> zips{
        {fs::weakly_canonical(zip).string(),
         {{"inner/raid.bms",
           asText(tools::makeBmsMap("Valley Raid", tools::kTypeDeathmatch, "Ren"))}}}};
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    FakeWindows chooser;
    chooser.zipChoiceText = "raid.bms";
    PutInContext context{w.services, chooser, w.context.newArchive, [&] {
                             auto reader = std::make_unique<FakeZip>(zips);
                             // Should the extraction wait where the window is, it goes on after
                             // a while, so that the test fails instead of hanging.
                             reader->beforeUnPack = [opened] {
                                 opened.wait_for(std::chrono::seconds(20));
                             };
                             return reader;
                         }};
    const char* const kLookInside =
        "Kolvane detected a zip file. Do you want to load maps that are inside the zip file?";
    const auto open = [&] {
        auto* info = new FrmMapInfo(context);
        info->setAttribute(Qt::WA_DeleteOnClose);
        info->show();
        w.prompts.push(Answer::Yes);  // the maps inside
        info->setMapName(zip.string());
        return info;
    };
    {
        auto* info = open();
        ASSERT_TRUE(info->readingMap());
        EXPECT_EQ(w.prompts.texts(), std::vector<std::string>{kLookInside});
        EXPECT_EQ(info->TxtMissionName->placeholderText(), "Reading the map...");
        EXPECT_EQ(info->TxtMissionName->text(), "");
        EXPECT_EQ(info->cursor().shape(), Qt::BusyCursor);
        Paints paints;
        info->installEventFilter(&paints);
        info->update();
        ASSERT_TRUE(spinUntil([&] { return paints.count > 0; }));
        info->removeEventFilter(&paints);
        gate.set_value();
        ASSERT_TRUE(spinUntil([&] { return !info->readingMap(); }));
        EXPECT_EQ(info->windowTitle(), "Map info raid.bms");
        EXPECT_EQ(info->TxtMissionName->text(), "Valley Raid");
        EXPECT_EQ(info->TxtDesigner->text(), "Ren");
        EXPECT_EQ(info->TxtMapType->text(), "Deathmatch");
        EXPECT_EQ(info->TxtMissionName->placeholderText(), "");
        EXPECT_NE(info->cursor().shape(), Qt::BusyCursor);
        EXPECT_EQ(w.prompts.texts(), std::vector<std::string>{kLookInside});
        delete info;
    }

    gate = {};
    opened = gate.get_future().share();
    QPointer<FrmMapInfo> alive = open();
    ASSERT_TRUE(alive->readingMap());
    alive->close();
    gate.set_value();
    ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(w.prompts.texts().size(), 2u);
}

TEST(MainWindow, NothingSelectedCancelledZipAndDeclinedOverwrite) {
    WindowWorld w;
    FrmMain window(w.context, w.registry, false);
    window.Command2->click();
    EXPECT_EQ(w.prompts.texts().back(), "Select map!");

    clickRow(window, rowOf(window, "Valley.zip"));
    w.prompts.push(Answer::Cancel);
    const size_t asked = w.prompts.asked().size();
    window.Command2->click();
    EXPECT_EQ(w.prompts.asked().size(), asked + 1);  // only the zip question, no result message

    const std::string before = slurp(w.game / "qarn.pff");
    clickRow(window, rowOf(window, "Night Raid.bms"));
    whenModal("CmdCancel");
    window.Command2->click();
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(w.prompts.texts().back(), "Failed to pack map");
    EXPECT_TRUE(slurp(w.game / "qarn.pff") == before);
    EXPECT_TRUE(w.settings.getWarnOverwrite());

    // A typed text that is no folder is stored, but the list keeps the last folder.
    window.Text1->setText(QString::fromStdString((w.maps / "nowhere").string()));
    EXPECT_EQ(w.settings.getMapFolder(), (w.maps / "nowhere").string());
    EXPECT_EQ(window.ListBox->ListCount(), 5);
}

TEST(MainWindow, SafeModeShowsThePlainListAndWritesNothingAtLoad) {
    WindowWorld w;
    const std::string settingsBefore = slurp(w.program / "stowly.ini");
    const fs::path cwd = fs::current_path();
    fs::current_path(w.maps);
    {
        FrmMain window(w.context, w.registry, true);
        window.show();
        EXPECT_TRUE(window.FileMaps->isVisible());
        EXPECT_FALSE(window.ListBox->isVisible());
        EXPECT_EQ(window.FileMaps->count(), 5);
        EXPECT_EQ(slurp(w.program / "stowly.ini"), settingsBefore);
    }
    fs::current_path(cwd);
}

TEST(MainWindow, StatusHintsAndMissingWindows) {
    WindowWorld w;
    FrmMain window(w.context, w.registry, false);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(window.opdeath, &enter);
    EXPECT_EQ(window.txtstatusbar->text().toStdString(), "insert map as a deathmatch");
    QApplication::sendEvent(window.Command6, &enter);
    EXPECT_EQ(window.txtstatusbar->text().toStdString(), "Refresh the map list.");
    window.Command5->click();
    EXPECT_EQ(w.prompts.texts().back(), MissingWindowText("frmoptions"));
    // View > "Status bar" carries its check mark, and the menu item toggles it.
    QAction* item = window.menuAction("mnu_status");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(window.txtstatusbar->isHidden());
    window.close();
    EXPECT_FALSE(w.settings.getShowStatusBar());
}

// The demo's first launch: Wine works for a while, then gives up; the window says both.
TEST(MainWindow, LaunchShowsTheGameStartingThenTellsAStartThatFailedAtOnce) {
    WindowWorld w;
    const fs::path game = w.game / "QARNDEM.EXE";
    spit(game, "no program");
    auto program = std::make_shared<platform::FakeStartedProgram>();
    w.runner.nextWatch = program;
    FrmMain window(w.context, w.registry, false);
    const QString caption = window.Command3->text();
    window.Command3->click();
    EXPECT_EQ(window.Command3->text().toStdString(), "Starting QARN...");
    EXPECT_FALSE(window.Command3->isEnabled());
    EXPECT_EQ(window.txtstatusbar->text().toStdString(), "Starting the game...");
    window.runMenu("mnu_launchQARN");  // a second start waits for the first
    EXPECT_EQ(w.runner.started.size(), 1u);
    EXPECT_TRUE(w.prompts.asked().empty());

    program->output = "fixme:noise\nwine: Bad EXE format for " + game.string() + ".\n";
    program->ended = platform::ProgramExit{1, false};
    auto* view = window.findChild<GameStartView*>();
    ASSERT_NE(view, nullptr);
    view->step();
    EXPECT_EQ(w.prompts.texts(),
              std::vector<std::string>{"Could not start " + game.string() +
                                       ": the game exited at once: exit status 1.\r\n\r\n"
                                       "The last lines it wrote:\r\nfixme:noise\r\n"
                                       "wine: Bad EXE format for " +
                                       game.string() + "."});
    EXPECT_EQ(window.Command3->text(), caption);
    EXPECT_TRUE(window.Command3->isEnabled());
    EXPECT_FALSE(view->starting());
}

// A program that is not where the settings say is said, and then the options are at hand; a
// failure of another kind opens nothing.
TEST(MainWindow, AMissingProgramIsSaidAndTheOptionsOpenAfterIt) {
    WindowWorld w;
    std::vector<std::string> opened;  // what was on screen when the options opened
    w.registry.add("frmoptions", [&](const std::string&) {
        opened.push_back(w.prompts.texts().empty() ? "" : w.prompts.texts().back());
    });
    FrmMain window(w.context, w.registry, false);
    window.runMenu("mnu_tintora");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back().rfind("can't find the file 'Tintora.EXE'", 0), 0u) << opened.back();

    w.runner.nextResult = platform::startFailure("no runner");
    spit(w.program / "kolvane help.html", "<html></html>");
    window.runMenu("mnu_helpindex");
    EXPECT_EQ(w.prompts.texts().back().rfind("Could not start ", 0), 0u);
    EXPECT_EQ(opened.size(), 1u);
}

// A put-in that fails on the game archive says so once, naming the file and what to do.
TEST(MainWindow, AnArchiveThatCannotBeUsedIsSaidOnceWithItsName) {
    enum class Archive { Damaged, Missing, Held };
    const struct {
        const char* name;
        Archive archive;
        std::string text;
    } rows[] = {
        {"damaged", Archive::Damaged,
         "Error: 321\r\nInvalid file format: the game archive GAME/qarn.pff is damaged or is not a "
         "QARN game archive. Put back the game's own qarn.pff (from its installation or a "
         "backup), or choose the right game folder in Tools > Options."},
        {"missing", Archive::Missing,
         "The pff file: GAME/qarn.pff does not exists.\r\nGo to options and select the right qarn "
         "game folder."},
        // After the archive's whole wait for the other program.
        {"saved by another program", Archive::Held,
         "Error: 1038\r\nAnother program is saving the game archive GAME/qarn.pff. Try again when "
         "it is done."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WindowWorld w;
        const fs::path archive = w.game / "qarn.pff";
        if (row.archive == Archive::Damaged)
            spit(archive, "PFF3 but not really an archive, cut short");
        if (row.archive == Archive::Missing) fs::remove(archive);
        const std::string before = fs::exists(archive) ? slurp(archive) : "";
        std::optional<Hold> held;
        if (row.archive == Archive::Held) held.emplace(archive);
        FrmMain window(w.context, w.registry, false);
        clickRow(window, rowOf(window, "Night Raid.bms"));
        const size_t asked = w.prompts.asked().size();
        window.Command2->click();
        ASSERT_TRUE(spinUntil([&] { return !window.working(); }, 30000));
        ASSERT_EQ(w.prompts.asked().size(), asked + 1) << "one box for one failure";
        std::string text = w.prompts.texts().back();
        for (size_t at; (at = text.find(w.game.string())) != std::string::npos;)
            text.replace(at, w.game.string().size(), "GAME");
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(fs::exists(archive), row.archive != Archive::Missing);
        if (fs::exists(archive)) {
            EXPECT_TRUE(slurp(archive) == before);
        }
    }
}

// A first start whose game-folder question was cancelled: the window asks nothing more, shows
// no folder of its own, says plainly what is missing and offers the button that sets it.
TEST(MainWindow, WithoutAGameFolderSaysSoAndOffersToChooseIt) {
    WindowWorld w;
    w.settings.setGameFolderSetting("");
    w.settings.setMapFolder("");
    FrmMain window(w.context, w.registry, false);
    window.show();
    EXPECT_TRUE(w.prompts.asked().empty());
    EXPECT_TRUE(window.PctNoGame->isVisible());
    EXPECT_TRUE(window.PctNoGame->findChild<QLabel*>("lblNoGame")
                    ->text()
                    .startsWith("No game folder is set."));
    EXPECT_EQ(window.Text1->text().toStdString(), "");
    EXPECT_EQ(window.ListBox->ListCount(), 0);

    w.prompts.push(std::optional<std::string>());  // cancelled: all stays
    window.cmdGameFolder->click();
    EXPECT_TRUE(window.PctNoGame->isVisible());
    w.prompts.pushText(w.game.string() + "/");
    window.cmdGameFolder->click();
    EXPECT_EQ(w.settings.getGameFolderSetting(), w.game.string());
    EXPECT_FALSE(window.PctNoGame->isVisible());
    EXPECT_EQ(window.Text1->text().toStdString(), w.game.string());
    EXPECT_EQ(w.prompts.asked().size(), 2u);
}

// A game folder that was set and is gone: the window names it and lists no folder of its own,
// also when the map folder went with it.
TEST(MainWindow, AGoneGameFolderIsNamedAndNoOtherFolderListed) {
    // The notice wraps within its panel and can be read whole, whatever the path: a Wine
    // prefix's folder with spaces, one folder name longer than the panel is wide, or hundreds of
    // characters of deep folders, which scroll within the panel where the list's height ends.
    const std::string wine =
        "/.wine/drive_c/Program Files (x86)/Kestrava Brennhold Interactive/QARN Gold Edition";
    const std::string longName = "/" + std::string(90, 'Q') + "/game";
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "/folder number " + std::to_string(i) + " of the game";
    deep += "/" + std::string(400, 'D');
    const struct {
        const char* name;
        bool mapFolderGone;
        std::string tail;
        bool scrolls;
    } rows[] = {{"no map folder set", false, wine, false},
                {"map folder gone too", true, longName, false},
                {"deep folders", true, deep, true}};
    for (const auto& [name, mapFolderGone, tail, scrolls] : rows) {
        SCOPED_TRACE(name);
        WindowWorld w;
        const std::string gone = (w.root.path() / "gone").string() + tail;
        w.settings.setGameFolderSetting(gone);
        if (mapFolderGone)
            w.settings.setMapFolder(gone + "/maps");
        else
            w.settings.edit([](IniDocument& d) { return d.removeSection("launcher"); });
        spit(w.program / "decoy.bms", asText(tools::makeBmsMap("Decoy", 0)));
        FrmMain window(w.context, w.registry, false);
        window.show();
        EXPECT_TRUE(window.PctNoGame->isVisible());
        const auto* said = window.PctNoGame->findChild<QLabel*>("lblNoGame");
        ASSERT_NE(said, nullptr);
        EXPECT_TRUE(said->text().startsWith(QString::fromStdString(
            "The game folder " + gone + " no longer exists. Choose the folder")))
            << said->text().toStdString();
        EXPECT_TRUE(said->text().endsWith(QString::fromStdString(
            " Choose the folder where QARN is installed to put maps into the game and start it.")))
            << said->text().toStdString();
        EXPECT_LE(said->minimumSizeHint().width(), said->width()) << "no line wider than it";
        EXPECT_LE(said->heightForWidth(said->width()), said->height()) << "no line cut off";
        // What the panel shows of the text, and what scrolling reaches.
        auto* area = window.PctNoGame->findChild<QScrollArea*>("scrNoGame");
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(area->widget(), said);
        EXPECT_LE(said->width(), area->viewport()->width()) << "no line cut off at the side";
        EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, scrolls);
        EXPECT_GE(area->viewport()->height() + area->verticalScrollBar()->maximum(), said->height())
            << "every line can be scrolled to";
        const QRect panel = window.PctNoGame->geometry();
        EXPECT_TRUE(window.PctNoGame->rect().contains(area->geometry()));
        EXPECT_TRUE(window.PctNoGame->rect().contains(window.cmdGameFolder->geometry()));
        EXPECT_GE(window.cmdGameFolder->y(), area->geometry().bottom()) << "the button below it";
        EXPECT_TRUE(window.ListBox->geometry().contains(panel)) << "over the list it stands for";
        EXPECT_EQ(window.Text1->text().toStdString(), "");
        EXPECT_EQ(window.ListBox->ListCount(), 0);
    }
}

// A window opened from the main window shows over it, not where new windows land by default.
TEST(MainWindow, ASecondaryWindowOpensOverItsOwner) {
    WindowWorld w;
    FrmMain window(w.context, w.registry, false);
    window.move(0, 0);
    window.show();
    QWidget other;
    other.setObjectName("frmother");
    other.resize(200, 100);
    other.show();
    const QPoint offset = other.frameGeometry().center() - window.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << other.x() << "," << other.y();
    // A window given its place keeps it.
    QWidget placed;
    placed.setObjectName("frmplaced");
    placed.resize(200, 100);
    placed.move(7, 9);
    placed.show();
    EXPECT_EQ(placed.pos(), QPoint(7, 9));
}

TEST(MainWindowLogic, ListsMapsAndZipsOfAnyCaseByName) {
    World w;
    for (const char* f : {"c.Zip", "A.BMS", "b.zip", "notes.txt", "d.bms.txt", "e.Bms"})
        spit(w.maps / f, "x");
    fs::create_directories(w.maps / "folder.bms");
    const auto rows = ListMapFolder(w.maps.string());
    std::vector<std::pair<std::string, int>> got;
    for (const auto& r : rows) got.emplace_back(r.name, r.icon);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                       {"A.BMS", 0}, {"b.zip", 1}, {"c.Zip", 1}, {"e.Bms", 0}}));
    EXPECT_TRUE(ListMapFolder((w.maps / "none").string()).empty());
}

// The put-in's questions stand over the main window, as the launcher has them. The user closes
// the main window first while the open-map window, map info and the auto host stay: their next
// put-in or zip's map asks (the overwrite question, the zip chooser) over no window, and goes on.
TEST(PutInWindows, QuestionsOutliveTheMainWindowTheyStoodOver) {
    WindowWorld w;
    QPointer<FrmMain> main = new FrmMain(w.context, w.registry, false);
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->show();
    w.windows.setParent(main);
    main->close();
    ASSERT_TRUE(spinUntil([&] { return main.isNull(); }));

    hosting::AutoHostState state;
    platform::FakeClock clock;
    platform::FakeRandom random;
    hosting::GameInput input{clock};
    AutoHostContext hostContext{w.context,
                                w.registry,
                                w.forms,
                                state,
                                std::make_shared<platform::FakeGameProcess>(),
                                input,
                                random,
                                clock,
                                [](long long, QWidget*) { return std::optional<long long>(); },
                                {}};
    const std::string zip = (w.maps / "two maps.zip").string();
    const struct {
        const char* name;
        std::function<bool()> walk;  // asks, answers, and says whether it ended well
    } rows[] = {
        {"open map: the overwrite question",
         [&] {
             FrmOpenMap window(w.context, w.registry);
             window.show();
             window.TxtFile->setText(QString::fromStdString((w.maps / "Sand Fort.bms").string()));
             window.Options[1]->setChecked(true);  // capture the flag: a slot the archive has
             whenModal("CmdOK");
             window.cmdputin_Click();
             return spinUntil([&] { return !window.working(); }) &&
                    w.prompts.texts().back() == "Successfully packed map" &&
                    w.entry("D08M03.BMS") == slurp(w.maps / "Sand Fort.bms");
         }},
        {"open map: the zip chooser",
         [&] {
             FrmOpenMap window(w.context, w.registry);
             window.show();
             window.TxtFile->setText(QString::fromStdString(zip));
             window.Options[3]->setChecked(true);
             window.txtrename->setText("ZIPPED.BMS");
             w.prompts.push(Answer::Yes);  // the maps inside
             whenZipChooser("Harbour.bms");
             window.cmdputin_Click();
             return spinUntil([&] { return !window.working(); }) &&
                    w.prompts.texts().back() == "Successfully packed map" &&
                    w.entry("ZIPPED.BMS").substr(4, 7) == "Harbour";
         }},
        {"map info: the zip chooser",
         [&] {
             FrmMapInfo info(w.context);
             info.show();
             w.prompts.push(Answer::Yes);
             whenZipChooser("Harbour.bms");
             info.setMapName(zip);
             return spinUntil([&] { return !info.readingMap(); }) &&
                    info.TxtMissionName->text() == "Harbour";
         }},
        {"auto host: Add map's zip chooser",
         [&] {
             FrmAutoHost host(hostContext);
             host.show();
             w.prompts.pushText(zip);  // the file chosen
             w.prompts.push(Answer::Yes);
             whenZipChooser("Harbour.bms");
             host.mnu_addmap_Click();
             return spinUntil([&] {
                        return host.playList().texts() ==
                               std::vector<std::string>{(w.maps / "Harbour.bms").string()};
                    }) &&
                    slurp(w.maps / "Harbour.bms").substr(4, 7) == "Harbour";
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.walk()) << (w.prompts.asked().empty() ? "" : w.prompts.texts().back());
    }
}

// A put-in of A.zip's map.bms waits for the game archive (another program is saving it) while
// map info takes B.zip's map.bms out and shows it. Each road has the map it took out: A's goes
// in, B's stays for the map info window while it is open, and neither is left behind.
TEST(PutInWindows, TwoZipsMapsOfOneNameAtOnceStayEachTheirRoads) {
    WindowWorld w;
    w.settings.setWarnOverwrite(false);
    FakeArchive::write(w.game / "qarn.pff", {});
    std::map<std::string, std::string> maps;
    for (const char* name : {"Alpha", "Bravo"}) {
        const auto map = tools::makeBmsMap(name, tools::kTypeDeathmatch);
        maps[name] = asText(map);
        spit(w.maps / (std::string(name) + ".zip"),
             asText(tools::makeStoredZip({{"map.bms", map}})));
    }
    std::promise<void> reached, go;
    const std::shared_future<void> gone = go.get_future().share();
    PutInContext context{w.services, w.windows,
                         [&] {
                             auto archive = std::make_unique<FakeArchive>();
                             // Should the put-in wait where the windows are, it goes on after
                             // a while, so that the test fails instead of hanging.
                             archive->beforeLoad = [&reached, gone] {
                                 reached.set_value();
                                 gone.wait_for(std::chrono::seconds(20));
                             };
                             return archive;
                         },
                         w.context.newZip};
    FrmOpenMap open(context, w.registry);
    open.show();
    open.TxtFile->setText(QString::fromStdString((w.maps / "Alpha.zip").string()));
    open.Options[3]->setChecked(true);
    open.txtrename->setText("SLOTA.BMS");
    w.prompts.push(Answer::Yes);  // the maps inside
    whenZipChooser("map.bms");
    open.cmdputin_Click();
    const auto waiting = reached.get_future();
    ASSERT_TRUE(spinUntil(
        [&] { return waiting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));

    auto info = std::make_unique<FrmMapInfo>(context);
    info->show();
    w.prompts.push(Answer::Yes);
    whenZipChooser("map.bms");
    info->setMapName((w.maps / "Bravo.zip").string());
    ASSERT_TRUE(spinUntil([&] { return !info->readingMap(); }));
    EXPECT_EQ(info->TxtMissionName->text(), "Bravo");
    go.set_value();
    ASSERT_TRUE(spinUntil([&] { return !open.working(); }));
    EXPECT_EQ(w.prompts.texts().back(), "Successfully packed map");
    EXPECT_TRUE(FakeArchive::entry(w.game / "qarn.pff", "SLOTA.BMS") == maps["Alpha"]);
    EXPECT_TRUE(slurp(w.game / "SLOTA.BMS") == maps["Alpha"]);
    EXPECT_TRUE(slurp(info->MapName()) == maps["Bravo"]) << "map info's map stays while it is open";
    info.reset();
    EXPECT_TRUE(fs::is_empty(w.temp));
}

TEST(PutInWindows, ZipChooserNeedsAChoiceAndOverwriteCloseBoxDeclines) {
    WindowWorld w;
    FrmZip zip(w.prompts, nullptr);
    zip.setRows({{"a.bms", 2}, {"b.BMS", 5}});
    zip.show();
    zip.Command1->click();
    EXPECT_EQ(w.prompts.texts().back(), "Select map!");
    EXPECT_TRUE(zip.isVisible());
    zip.LstZip->setListIndex(1);
    zip.Command1->click();
    EXPECT_EQ(zip.ZipChoiceIndex(), 5);
    EXPECT_FALSE(zip.isVisible());

    FrmOverWrite overwrite(nullptr);
    overwrite.prepare("warn", "qarn.pff", "D08M03.BMS", false);
    overwrite.show();
    overwrite.ChShow->setChecked(true);
    overwrite.close();
    EXPECT_FALSE(overwrite.answer().accepted);
    EXPECT_EQ(overwrite.LblPFF->text().toStdString(), "qarn.pff");
}

namespace {

// Every launcher window styled by each shipped style, offscreen, without a script error.
TEST(ShippedStyles, StyleEveryLauncherWindowWithoutAScriptError) {
    WindowWorld world;
    for (const char* name : {"demo", "jsdemo"}) {
        const std::string path = (std::filesystem::path(std::getenv("QARN_BINARY_DIR")) / "styles" /
                                  (std::string(name) + ".stl"))
                                     .string();
        world.styleSession.LoadStyleFile(path);
        ASSERT_TRUE(world.styleSession.UseStyle) << name;
        std::vector<int> sounds;
        world.styleSession.CurrentStyle->sSystem->player = [&](const QByteArray&, int limit) {
            sounds.push_back(limit);
        };
        FrmMain main(world.context, world.registry, false);
        FrmSplash splash;
        FrmZip zip(world.prompts, &world.styleSession);
        FrmOverWrite overwrite(&world.styleSession);
        FrmAddProgram programs(world.services, [] {});
        FrmHelp about(world.services, "5.0.12", {true, "d", "http://x.invalid", "1"});
        Frmkvversion version(0, &world.styleSession);
        FrmGameType gameType([] { return std::vector<std::string>(); }, world.prompts,
                             &world.styleSession);
        FrmOpenMap openMap(world.context, world.registry);
        FrmUpdate update(world.services, {});
        FrmDwnlHelp help(world.services);
        for (QWidget* w :
             std::initializer_list<QWidget*>{&main, &splash, &zip, &overwrite, &programs, &about,
                                             &version, &gameType, &openMap, &update, &help}) {
            world.styleSession.ApplyFormStyle(w);
            // The gradient reaches the window's background.
            EXPECT_NE(w->palette().brush(QPalette::Window).textureImage().isNull(), true)
                << name << " " << w->objectName().toStdString();
        }
        for (const auto& asked : world.prompts.asked())
            EXPECT_EQ(asked.text.find("Style Script Error"), std::string::npos)
                << name << ": " << asked.text;
        if (std::string(name) == "demo") {
            EXPECT_EQ(sounds.size(), 1u);  // the chime of the main window
            EXPECT_FALSE(main.Command2->mask().isEmpty());
            EXPECT_LT(splash.windowOpacity(), 1.0);
        }
    }
}

}  // namespace

// The auto-host window and its dialogs, driven headless through their widgets and by name, as
// add-ins reach them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "AppHolder.h"
#include "questral/core/tests/PutInFakes.h"
#include "questral/hosting/MapListFile.h"
#include "questral/ui/ProgressBar.h"
#include "questral/windows/AutoHostDialogs.h"
#include "questral/windows/FrmAutoHost.h"
#include "tools/BmsFixture.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

struct HostWorld : PutInWorld {
    AppHolder app;
    hosting::AutoHostState state;
    platform::FakeGameProcess gameProcess;
    WindowRegistry registry;
    platform::FakeClock clock;
    platform::FakeRandom random;
    hosting::GameInput input{gameProcess, clock};
    std::vector<long long> versionAsked;
    AutoHostContext context{putIn(),
                            registry,
                            state,
                            gameProcess,
                            input,
                            random,
                            clock,
                            [this](long long current, QWidget*) -> std::optional<long long> {
                                versionAsked.push_back(current);
                                return 2;
                            },
                            {}};
    std::string mapFiles[2];

    PutInContext& putIn() { return PutInWorld::context; }
    HostWorld() {
        for (int i = 0; i < 2; ++i) {
            const auto b = tools::makeBmsMap("Map", 0x0200);
            mapFiles[i] = (PutInWorld::maps / ("m" + std::to_string(i) + ".bms")).string();
            spit(mapFiles[i], std::string(b.begin(), b.end()));
        }
        settings.setPathList(PutInWorld::maps.string());
    }
};

}  // namespace

TEST(FrmAutoHost, AddInsReachTheWindowByName) {
    HostWorld w;
    FrmAutoHost win(w.context);
    // First opening with the default settings asks for the build at once.
    EXPECT_EQ(w.versionAsked, (std::vector<long long>{-1}));
    EXPECT_EQ(win.property("KvVersion").toLongLong(), 2);
    EXPECT_EQ(win.findChild<QListWidget*>("filemaps")->count(), 2);

    const auto lst = w.root.path() / "rotation.lst";
    ASSERT_TRUE(hosting::saveMapList(lst, {w.mapFiles[1], w.mapFiles[0]}));
    ASSERT_TRUE(QMetaObject::invokeMethod(&win, "LoadList",
                                          Q_ARG(QString, QString::fromStdString(lst.string()))));
    EXPECT_EQ(win.findChild<QListWidget*>("lstmaps")->count(), 2);
    EXPECT_EQ(win.property("OpenFileName").toString().toStdString(), lst.string());
    EXPECT_FALSE(win.property("Edited").toBool());
    ASSERT_TRUE(win.setProperty("Random", true));
    EXPECT_TRUE(w.state.Random);
    for (const char* m : {"StartList", "StopList", "ResetTime", "MixTheMaps", "LoadMenuIcons",
                          "mnu_refreshlist_Click"})
        EXPECT_TRUE(QMetaObject::invokeMethod(&win, m)) << m;
}

TEST(FrmAutoHost, StartsRotatesAndStops) {
    HostWorld w;
    w.settings.setGameTimer(0);
    FrmAutoHost win(w.context);
    auto* files = win.findChild<QListWidget*>("filemaps");
    files->item(0)->setSelected(true);
    win.findChild<QPushButton*>("cmdadd")->click();
    EXPECT_TRUE(w.state.Edited);
    win.findChild<QLineEdit*>("TxtTimeMin")->setText("0");
    win.findChild<QLineEdit*>("TxtTimeSec")->setText("1");
    auto* start = win.findChild<QPushButton*>("Command2");
    start->click();
    EXPECT_EQ(start->text(), "Reset");
    EXPECT_FALSE(win.findChild<QCheckBox*>("Check1")->isEnabled());
    win.engine().tick();
    EXPECT_TRUE(slurp(w.game / "D08M03.BMS") == slurp(w.mapFiles[0]));
    EXPECT_EQ(win.playList().at(0).inserts, 1);
    start->click();
    EXPECT_EQ(start->text(), "START!");
    EXPECT_EQ(win.playList().at(0).inserts, 0);
}

TEST(FrmAutoHost, ClosesOnlyOnceTheListIsSafe) {
    HostWorld w;
    auto* win = new FrmAutoHost(w.context);
    win->show();
    win->findChild<QPushButton*>("cmdaddall")->click();
    // "Yes, save", then Cancel in the file dialog: the window stays, no setting is written.
    w.prompts.push(Answer::Yes);
    w.prompts.push(std::optional<std::string>());
    EXPECT_FALSE(win->close());
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(slurp(w.settings.file()).find("TIMEMIN"), std::string::npos);
    // "Yes, save" into a file: saved, closed, settings written.
    const auto lst = w.root.path() / "saved.lst";
    w.prompts.push(Answer::Yes);
    w.prompts.pushText(lst.string());
    EXPECT_TRUE(win->close());
    EXPECT_EQ(hosting::loadMapList(lst).entries.size(), 2u);
    EXPECT_NE(slurp(w.settings.file()).find("TIMEMIN"), std::string::npos);
    delete win;
}

TEST(FrmGameType, SetsTheTickedTypesInEveryListedMap) {
    HostWorld w;
    FrmGameType empty([] { return std::vector<std::string>{}; }, w.prompts);
    empty.Command1_Click();
    EXPECT_EQ(w.prompts.texts().back(), "No maps in the list!");

    FrmGameType dialog(
        [&] {
            return std::vector<std::string>{w.mapFiles[0], "http://x.test/a.bms"};
        },
        w.prompts);
    dialog.ChGameType[2]->setChecked(true);  // Team Deathmatch
    dialog.Command1_Click();
    const std::string bytes = slurp(w.mapFiles[0]);
    EXPECT_EQ(uint8_t(bytes[122]) | uint8_t(bytes[123]) << 8, 0x2200);
    EXPECT_EQ(dialog.ProgressBar->Value(), 2);
    EXPECT_NE(w.prompts.texts().back().find("http://x.test/a.bms"), std::string::npos);
}

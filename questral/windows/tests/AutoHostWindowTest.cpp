// The auto-host window and its dialogs, driven headless through their widgets and by name, as
// add-ins reach them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include "questral/hosting/MapListFile.h"
#include "questral/ui/ProgressBar.h"
#include "questral/windows/AutoHostDialogs.h"
#include "questral/windows/FrmAutoHost.h"
#include "questral/windows/FrmChat.h"
#include "questral/windows/tests/AutoHostWorld.h"
#include "tools/BmsFixture.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

// Pumps the engine, as the window's timer does, until the insert under way has ended: its
// put-in comes back through the event loop.
bool inserted(FrmAutoHost& win) {
    return spinUntil([&] {
        win.engine().pump();
        return !win.engine().inserting();
    });
}

struct HostWorld : AutoHostWorld {
    std::vector<long long> versionAsked;
    AutoHostContext context{putIn(),
                            registry,
                            forms,
                            state,
                            connection,
                            input,
                            random,
                            clock,
                            [this](long long current, QWidget*) -> std::optional<long long> {
                                versionAsked.push_back(current);
                                return 2;
                            },
                            {}};
    std::string mapFiles[2];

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
    // A list whose TOTAL is no number ends the load with the error box; the play list stays.
    const auto bad = w.root.path() / "bad.lst";
    spit(bad, "[LIST]\r\nMAP0=x.bms\r\nTOTAL=many\r\n");
    w.prompts.push(Answer::No);
    ASSERT_TRUE(QMetaObject::invokeMethod(&win, "LoadList",
                                          Q_ARG(QString, QString::fromStdString(bad.string()))));
    EXPECT_EQ(w.prompts.texts().back().rfind("Error: 13\r\nThe TOTAL of the map list", 0), 0u)
        << w.prompts.texts().back();
    EXPECT_EQ(win.findChild<QListWidget*>("lstmaps")->count(), 2);
    EXPECT_EQ(win.property("OpenFileName").toString().toStdString(), lst.string());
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
    ASSERT_TRUE(inserted(win));
    EXPECT_TRUE(slurp(w.game / "D08M03.BMS") == slurp(w.mapFiles[0]));
    EXPECT_EQ(win.playList().at(0).inserts, 1);
    start->click();
    EXPECT_EQ(start->text(), "START!");
    EXPECT_EQ(win.playList().at(0).inserts, 0);
}

// A play-list map whose download fails says why, by its address, in the window's status line;
// the next try waits for the next tick, and nothing counts as inserted.
TEST(FrmAutoHost, AMapThatCannotBeDownloadedSaysWhyAndWaitsForTheNextTick) {
    HostWorld w;
    w.settings.setGameTimer(0);
    FrmAutoHost win(w.context);
    const std::string url = "http://maps.test/gone.bms";
    const auto lst = w.root.path() / "web.lst";
    ASSERT_TRUE(hosting::saveMapList(lst, {url}));
    ASSERT_TRUE(QMetaObject::invokeMethod(&win, "LoadList",
                                          Q_ARG(QString, QString::fromStdString(lst.string()))));
    win.findChild<QPushButton*>("Command2")->click();
    win.findChild<QPushButton*>("Command3")->click();  // "Insert now"
    const auto fetches = [&] {
        return std::count(w.net.requested.begin(), w.net.requested.end(), url);
    };
    const auto settle = [&] {
        return spinUntil([&] {
            w.net.deliver();
            win.engine().pump();
            return !win.engine().inserting();
        });
    };
    ASSERT_TRUE(settle());
    EXPECT_EQ(fetches(), 1);
    auto* status = win.findChild<QLabel*>("lblgame");
    EXPECT_TRUE(status->text().contains(QString::fromStdString(
        "\"" + url + "\" could not be downloaded: The server answered 404 Not Found")))
        << status->text().toStdString();
    spinUntil(
        [&] {
            w.net.deliver();
            win.engine().pump();
            return false;
        },
        300);
    EXPECT_EQ(fetches(), 1) << "fetched again before the next tick";
    win.engine().tick();
    ASSERT_TRUE(settle());
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(win.playList().at(0).inserts, 0);
    EXPECT_EQ(win.findChild<QListWidget*>("lstmaps")->count(), 1);
}

// The auto host and the messenger type through one queue. Closing either window at any step of
// a typed message leaves nothing that calls into it: the other's message still goes out whole,
// and every input line that was opened is closed with Enter.
TEST(FrmAutoHost, ClosingEitherToolWhileItTypesLeavesTheOtherWhole) {
    struct Row {
        const char* name;
        bool closeHost;  // else the messenger closes
        bool hostFirst;  // the auto host's command is typed first
        int64_t at;      // ms after the first message began
    } rows[] = {
        {"auto host, its command waiting", true, false, 100},
        {"auto host, after its open key", true, true, 100},
        {"auto host, after its text", true, true, 1000},
        {"messenger, its message waiting", false, true, 100},
        {"messenger, after its open key", false, true, 1500},
        {"messenger, after its text", false, true, 2200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HostWorld w;
        w.settings.setGameTimer(0);
        const hosting::ChatBuild& build = hosting::kChatBuilds[6];
        w.gameProcess.title = build.title;
        w.gameProcess.memory[build.inGameAddress] = 1;
        // Where the auto host types, and a state byte that says the round is over.
        w.state.MemoryAdress = build.chatAddress;
        w.state.GameEndAddr = 0x100;
        MessengerContext messenger{w.services, w.connection, w.input, w.random, w.clock};
        QPointer<FrmAutoHost> host = new FrmAutoHost(w.context);
        QPointer<FrmChat> chat = new FrmChat(messenger);
        chat->messenger().messages = {{"gl hf", hosting::kPublicChat}};
        chat->messenger().version = 6;
        chat->messenger().interval = "1";
        chat->Command3_Click();
        ASSERT_TRUE(w.prompts.texts().empty()) << w.prompts.texts()[0];

        // The auto host inserts a map and types "resetgames"; the messenger types a line.
        host->addToPlayList(w.mapFiles[0]);
        w.state.Edited = false;
        host->Check1->setChecked(true);
        const auto chatTypes = [&] {
            chat->messenger().tick();
            chat->messenger().tick();
        };
        if (!row.hostFirst) chatTypes();
        host->Insert_Map_List(false);
        if (row.hostFirst) chatTypes();
        const auto pumpBoth = [&] {
            if (host) host->engine().pump();
            if (chat) chat->messenger().pump();
        };
        for (int64_t t = 0; t < row.at; t += 10, w.clock.advance(10)) pumpBoth();
        QWidget* closing = row.closeHost ? static_cast<QWidget*>(host) : chat;
        ASSERT_TRUE(closing->close());
        delete closing;
        for (int t = 0; t < 6000; t += 10, w.clock.advance(10)) pumpBoth();
        if (host) {
            ASSERT_TRUE(inserted(*host));
        }

        EXPECT_FALSE(w.input.busy());
        const auto& events = w.gameProcess.events;
        const auto count = [&](const std::string& e) {
            return std::count(events.begin(), events.end(), e);
        };
        EXPECT_EQ(count("key 13"), count("key 192") + count("key 84")) << "a line left open";
        const std::string survivor =
            row.closeHost ? "write 0x5c2d5c gl hf" : "write 0x5c2d5c resetgames";
        EXPECT_EQ(count(survivor), 1) << survivor;
        if (host) {
            EXPECT_FALSE(host->engine().inserting());
            EXPECT_TRUE(slurp(w.game / "D08M03.BMS") == slurp(w.mapFiles[0]));
        }
        if (chat) {
            EXPECT_EQ(chat->messenger().problem(), "");
        }
        delete host.data();
        delete chat.data();
    }
}

// While an insert waits, the engine reports many times a second. The window shows anew only
// what changed: an interval the user is typing stays as typed, and the list shows the engine's
// choice beside the user's own selection.
TEST(FrmAutoHost, ReportsWhileInsertingLeaveTheUserAlone) {
    HostWorld w;
    w.settings.setGameTimer(0);
    const auto& build = hosting::kGameVersions[2];
    w.gameProcess.title = build.title;
    w.gameProcess.memory[build.state] = 1;  // a round runs: the insert waits for its end
    FrmAutoHost win(w.context);
    for (int i = 0; i < 3; ++i) win.addToPlayList(w.mapFiles[i % 2]);
    win.lstmaps->item(2)->setSelected(true);
    win.Check1->setChecked(true);
    win.Command2->click();
    ASSERT_EQ(win.engine().game(), hosting::AutoHostEngine::Game::Attached);
    win.Command3->click();
    ASSERT_TRUE(win.engine().inserting());

    win.TxtTimeMin->selectAll();
    QTest::keyClicks(win.TxtTimeMin, "20");
    const auto pump = [&](int ms) {
        for (int t = 0; t < ms; t += 10, w.clock.advance(10)) win.engine().pump();
    };
    pump(500);
    EXPECT_EQ(win.TxtTimeMin->text(), "20");
    const auto selected = [&] {
        std::vector<int> rows;
        for (int i = 0; i < win.lstmaps->count(); ++i)
            if (win.lstmaps->item(i)->isSelected()) rows.push_back(i);
        return rows;
    };
    EXPECT_EQ(selected(), (std::vector<int>{0, 2}));
    EXPECT_EQ(win.lstmaps->currentRow(), 0);

    // The round ends and the map goes in; the next insert takes entry 1.
    w.gameProcess.memory[build.state] = 0;
    pump(2000);
    ASSERT_TRUE(inserted(win));
    win.Command3->click();
    pump(2000);
    ASSERT_TRUE(inserted(win));
    EXPECT_EQ(selected(), (std::vector<int>{1, 2}));
    EXPECT_EQ(win.lstmaps->currentRow(), 1);
    EXPECT_EQ(win.lblinserts->text(), "1");
    EXPECT_EQ(win.engine().controls().timeMin, "20");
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
    EXPECT_EQ(hosting::loadMapList(lst)->entries.size(), 2u);
    EXPECT_NE(slurp(w.settings.file()).find("TIMEMIN"), std::string::npos);
    delete win;
}

TEST(FrmGameType, SetsTheTickedTypesInEveryListedMap) {
    HostWorld w;
    FrmGameType empty([] { return std::vector<std::string>{}; }, w.prompts, nullptr);
    empty.Command1_Click();
    EXPECT_EQ(w.prompts.texts().back(), "No maps in the list!");

    FrmGameType dialog(
        [&] {
            return std::vector<std::string>{w.mapFiles[0], "http://x.test/a.bms"};
        },
        w.prompts, nullptr);
    dialog.ChGameType[2]->setChecked(true);  // Team Deathmatch
    dialog.Command1_Click();
    const std::string bytes = slurp(w.mapFiles[0]);
    EXPECT_EQ(uint8_t(bytes[122]) | uint8_t(bytes[123]) << 8, 0x2200);
    EXPECT_EQ(dialog.ProgressBar->Value(), 2);
    EXPECT_NE(w.prompts.texts().back().find("http://x.test/a.bms"), std::string::npos);
}

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeGameProcess.h"
#include "platform/fakes/FakeRandom.h"
#include "questral/hosting/AutoHostEngine.h"

using namespace questral::hosting;
namespace fs = std::filesystem;

namespace {

// The run's private folder, for the test alone.
struct PrivateFolder {
    fs::path path;
    PrivateFolder() {
        std::string name = (fs::temp_directory_path() / "autohost-XXXXXX").string();
        EXPECT_NE(::mkdtemp(name.data()), nullptr);
        path = name;
    }
    ~PrivateFolder() { fs::remove_all(path); }
};

platform::Result<void> outcome(bool ok, const std::string& why) {
    if (ok) return {};
    return platform::Error{0, why, {}, platform::Severity::Warning};
}

// The engine over fakes: build 2 of the game, a list of maps "m0".."m<n-1>".
struct Rig {
    AutoHostState state;
    PlayList list;
    std::shared_ptr<platform::FakeGameProcess> connection =
        std::make_shared<platform::FakeGameProcess>();
    platform::FakeGameProcess& game = *connection;
    platform::FakeClock clock;
    platform::FakeRandom random;
    GameInput input{clock};
    std::vector<std::string> messages, putIns, downloads, logged;
    std::deque<bool> putInResults;  // empty: every put-in succeeds
    // With holdPutIns set a put-in ends only when the test calls its end, as a big map's copy
    // on a thread of its own does.
    bool holdPutIns = false;
    std::vector<AutoHostPorts::Done> heldPutIns;
    std::map<std::string, bool> downloadResults;
    PrivateFolder temp;
    AutoHostEngine engine{
        state,
        list,
        connection,
        input,
        random,
        clock,
        AutoHostPorts{
            [this](const std::string& file, const std::string& slot, AutoHostPorts::Done done) {
                putIns.push_back(file + "|" + slot);
                if (holdPutIns) return heldPutIns.push_back(std::move(done));
                bool ok = true;
                if (!putInResults.empty()) {
                    ok = putInResults.front();
                    putInResults.pop_front();
                }
                done(outcome(ok, "The disk is full"));
            },
            [this](const std::string& url, const std::string& file, AutoHostPorts::Done done) {
                downloads.push_back(url + ">" + file);
                std::ofstream(file) << url;  // what reached the disk, even when it failed
                done(outcome(downloadResults[url], "The server answered 404 Not Found"));
            },
            [this](const std::string& text) { messages.push_back(text); },
            {},
            [this](const std::string& text) { logged.push_back(text); }},
        temp.path.string()};
    const GameVersion& row = kGameVersions[2];

    explicit Rig(size_t n = 3) {
        state.KvVersion = 2;
        game.title = row.title;
        for (size_t i = 0; i < n; ++i) list.add("m" + std::to_string(i));
    }
    // The game runs a game: its state byte is not 0.
    void gameRunning(bool running) { game.memory[row.state] = running ? 1 : 0; }
    // Starts the engine bound to the game, as an earlier start with a box ticked leaves it.
    void startBound(const std::string& min, const std::string& sec) {
        engine.controls().timeMin = min;
        engine.controls().timeSec = sec;
        game.attachByTitle(row.title);
        state.GameEndAddr = row.state;
        ASSERT_EQ(engine.StartList(), AutoHostEngine::StartResult::Started);
    }
    // Inserts that went in so far (a running game makes each wait for its end before the
    // put-in).
    long long started() const {
        long long n = 0;
        for (const auto& e : list.entries()) n += e.inserts;
        return n;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) engine.tick();
    }
    // Lets clock time pass in steps of 10 ms, pumping as the window's timer would.
    void run(int64_t ms) {
        for (int64_t t = 0; t < ms; t += 10) {
            clock.advance(10);
            engine.pump();
        }
    }
};

// A running game a tool is bound to.
std::shared_ptr<platform::FakeGameProcess> boundGame() {
    auto game = std::make_shared<platform::FakeGameProcess>();
    game->title = "t";
    game->attachByTitle("t");
    return game;
}

}  // namespace

TEST(AutoHostEngine, CountdownInsertsOnItsTick) {
    struct Row {
        const char* min;
        const char* sec;
        std::vector<int> insertTicks;  // within the first `last` ticks
        int last;
    };
    const Row rows[] = {
        {"15", "58", {943}, 943},
        {"0", "1", {1, 2, 3}, 3},
        {"1", "0", {60}, 60},
        {"2", "5", {123}, 123},
    };
    for (const auto& r : rows) {
        Rig rig;
        rig.gameRunning(true);
        rig.startBound(r.min, r.sec);
        std::vector<int> at;
        for (int t = 1; t <= r.last; ++t) {
            const long long before = rig.started();
            rig.engine.tick();
            rig.run(6000);
            if (rig.started() != before) at.push_back(t);
        }
        EXPECT_EQ(at, r.insertTicks) << r.min << ":" << r.sec;
    }
}

TEST(AutoHostEngine, GameTimerShowsSecondsAndInsertsOnceAtZero) {
    Rig rig;
    rig.gameRunning(true);
    rig.engine.controls().useGameTimer = true;
    ASSERT_EQ(rig.engine.StartList(), AutoHostEngine::StartResult::Started);
    EXPECT_TRUE(rig.messages.empty());
    EXPECT_EQ(rig.state.GameTimer, rig.row.timer);
    for (auto [units, secs] : {std::pair{31, 0}, {62, 1}, {94, 2}, {156, 2}, {228813, 1}}) {
        rig.game.setLong(rig.row.timer, units);
        rig.engine.tick();
        EXPECT_EQ(rig.engine.secondsLeft(), secs) << units;
    }
    EXPECT_EQ(rig.engine.minutesLeft(), 61);
    EXPECT_TRUE(rig.putIns.empty());
    rig.game.setLong(rig.row.timer, 0);
    rig.ticks(3);
    rig.run(6000);
    EXPECT_EQ(rig.putIns, (std::vector<std::string>{"m0|D08M03.BMS"}));
}

TEST(AutoHostEngine, TheGameTurningIdleBringsOneMap) {
    Rig rig;
    rig.gameRunning(false);
    rig.startBound("15", "58");
    rig.ticks(2);  // idle at the first tick after the start: a map at once, then no more
    EXPECT_EQ(rig.putIns.size(), 1u);
    rig.gameRunning(true);
    rig.ticks(2);
    rig.gameRunning(false);
    rig.ticks(2);
    EXPECT_EQ(rig.putIns.size(), 2u);
    EXPECT_EQ(rig.engine.minutesLeft(), 15);
}

TEST(AutoHostEngine, ChoosesInOrderWithWrapOrUniformlyAtRandom) {
    Rig rig;
    rig.gameRunning(false);
    rig.startBound("15", "58");
    rig.list.setCurrent(2);
    for (int i = 0; i < 4; ++i) rig.engine.insertNow();
    EXPECT_EQ(rig.putIns, (std::vector<std::string>{"m0|D08M03.BMS", "m1|D08M03.BMS",
                                                    "m2|D08M03.BMS", "m0|D08M03.BMS"}));
    EXPECT_EQ(rig.list.at(0).inserts, 2);

    struct Row {
        size_t n;
        double r;
        const char* want;
    };
    for (const Row& row : {Row{1, 0.99, "m0"}, Row{2, 0.49, "m0"}, Row{2, 0.5, "m1"}}) {
        Rig r(row.n);
        r.gameRunning(false);
        r.startBound("15", "58");
        r.state.Random = true;
        r.random.values = {row.r};
        r.engine.insertNow();
        ASSERT_EQ(r.putIns.size(), 1u);
        EXPECT_EQ(r.putIns[0], std::string(row.want) + "|D08M03.BMS") << row.n << " " << row.r;
        EXPECT_EQ(r.engine.shownMap(), row.want);
        EXPECT_EQ(r.list.current(), -1) << "a random pick leaves the selection";
    }
}

// A failed insert is followed by the next map at the next tick, ten times in a row at most; a
// failure counts as no insert, and says why.
TEST(AutoHostEngine, RetriesTenTimesAtTheNextTicksThenStops) {
    Rig rig;
    rig.gameRunning(false);
    rig.startBound("15", "58");
    rig.putInResults.assign(20, false);
    rig.engine.insertNow();
    EXPECT_EQ(rig.putIns.size(), 1u) << "the next map waits for the next tick";
    EXPECT_EQ(rig.engine.insertFailure(), "\"m0\" could not be put in: The disk is full");
    EXPECT_EQ(rig.engine.warning(), std::string(kInsertFailedHead) + "m0" + kInsertFailedTail);
    for (int t = 1; t <= 12; ++t) {
        rig.engine.tick();
        EXPECT_EQ(rig.putIns.size(), std::min<size_t>(1 + t, 11)) << "tick " << t;
    }
    EXPECT_EQ(rig.state.Errors, 10);
    EXPECT_EQ(rig.engine.warning(), kLastTenFailed);
    EXPECT_FALSE(rig.engine.inserting());
    EXPECT_EQ(rig.started(), 0) << "nothing went in";

    // A success in between starts the count anew, and only it counts.
    Rig again;
    again.gameRunning(false);
    again.startBound("15", "58");
    again.putInResults = {false, false, false, true};
    again.engine.insertNow();
    again.ticks(5);
    EXPECT_EQ(again.putIns.size(), 4u);
    EXPECT_EQ(again.state.Errors, 0);
    EXPECT_EQ(again.engine.warning(), std::string(kInsertFailedHead) + "m2" + kInsertFailedTail);
    EXPECT_TRUE(again.engine.warningShown());
    EXPECT_EQ(again.engine.insertFailure(), "");
    EXPECT_EQ(again.started(), 1);
    EXPECT_EQ(again.list.at(0).inserts, 1) << "m0's second turn went in";
}

// The put-in of a big map takes a while: the insert waits for its end before it counts as
// done or failed, and no other insert begins meanwhile.
TEST(AutoHostEngine, AnInsertWaitsForItsPutInToEnd) {
    Rig rig;
    rig.gameRunning(false);
    rig.startBound("15", "58");
    rig.holdPutIns = true;
    rig.engine.insertNow();
    ASSERT_EQ(rig.heldPutIns.size(), 1u);
    rig.run(2000);
    rig.ticks(3);
    rig.engine.insertNow();
    EXPECT_TRUE(rig.engine.inserting());
    EXPECT_TRUE(rig.engine.busy()) << "the window's pump keeps looking";
    EXPECT_EQ(rig.putIns, std::vector<std::string>{"m0|D08M03.BMS"});

    rig.heldPutIns[0](outcome(false, "gone"));  // failed: the next map, as after any failure
    rig.engine.pump();
    EXPECT_EQ(rig.putIns, std::vector<std::string>{"m0|D08M03.BMS"});
    rig.engine.tick();
    EXPECT_EQ(rig.putIns, (std::vector<std::string>{"m0|D08M03.BMS", "m1|D08M03.BMS"}));
    EXPECT_EQ(rig.state.Errors, 1);
    ASSERT_EQ(rig.heldPutIns.size(), 2u);
    rig.heldPutIns[1]({});
    rig.engine.pump();
    EXPECT_FALSE(rig.engine.inserting());
    EXPECT_EQ(rig.state.Errors, 0);
    EXPECT_EQ(rig.putIns.size(), 2u);
}

TEST(AutoHostEngine, AFailedDownloadCountsAsAFailedInsert) {
    Rig rig(0);
    rig.list.append({"http://u:pw@example.test/a.bms", "/maps/b.bms", "http://example.test/c.bms"});
    rig.downloadResults["http://example.test/c.bms"] = true;
    rig.gameRunning(false);
    rig.startBound("15", "58");
    rig.engine.insertNow();
    EXPECT_TRUE(rig.putIns.empty());
    EXPECT_NE(rig.engine.warning().find("example.test/a.bms"), std::string::npos);
    EXPECT_EQ(rig.engine.insertFailure(),
              "\"http://u:***@example.test/a.bms\" could not be downloaded: The server answered "
              "404 Not Found");
    EXPECT_EQ(rig.list.at(0).inserts, 0);
    rig.engine.tick();
    EXPECT_EQ(rig.putIns, (std::vector<std::string>{"/maps/b.bms|D08M03.BMS"}));
    EXPECT_EQ(rig.engine.insertFailure(), "");
    rig.engine.insertNow();
    EXPECT_TRUE(rig.putIns.back().ends_with("/map.bms|D08M03.BMS")) << rig.putIns.back();
    EXPECT_EQ(rig.downloads.size(), 2u);
}

// Each download lies in a folder of its own in the private folder, so that no other download
// (Open Map's, another window's) writes where it does; the folder stays while its map is put in
// and goes when the insert ends, whether the map went in or the download or put-in failed.
TEST(AutoHostEngine, EachDownloadHasAFolderOfItsOwnThatGoesWithItsInsert) {
    Rig rig(0);
    rig.list.append(
        {"http://example.test/a.bms", "http://example.test/gone.bms", "http://example.test/a.bms"});
    rig.downloadResults["http://example.test/a.bms"] = true;
    rig.gameRunning(false);
    rig.startBound("15", "58");
    rig.holdPutIns = true;
    rig.putInResults = {};
    rig.engine.insertNow();
    ASSERT_EQ(rig.heldPutIns.size(), 1u);
    const fs::path first = rig.putIns[0].substr(0, rig.putIns[0].find('|'));
    EXPECT_EQ(first.parent_path().parent_path(), rig.temp.path);
    EXPECT_TRUE(first.parent_path().filename().string().starts_with("download-")) << first;
    EXPECT_TRUE(fs::exists(first)) << "the map stays while it is put in";
    rig.heldPutIns[0]({});
    rig.engine.pump();
    EXPECT_FALSE(rig.engine.inserting());
    EXPECT_TRUE(fs::is_empty(rig.temp.path)) << "gone once it went in";

    rig.engine.insertNow();  // the download fails
    EXPECT_EQ(rig.downloads.size(), 2u);
    EXPECT_TRUE(fs::is_empty(rig.temp.path)) << "gone with the failed download";

    rig.engine.tick();  // the next map; its put-in fails
    ASSERT_EQ(rig.heldPutIns.size(), 2u);
    const fs::path third = rig.putIns[1].substr(0, rig.putIns[1].find('|'));
    EXPECT_NE(third.parent_path(), first.parent_path());
    rig.heldPutIns[1](outcome(false, "gone"));
    rig.engine.pump();
    EXPECT_TRUE(fs::is_empty(rig.temp.path)) << "gone with the failed put-in";
}

// One map that always fails, alone in the list: it is asked for once a tick, never in a loop.
TEST(AutoHostEngine, AMapThatFailsAtOnceIsNotFetchedInALoop) {
    Rig rig(0);
    rig.list.add("http://example.test/gone.bms");
    rig.gameRunning(true);
    rig.startBound("15", "58");
    rig.engine.insertNow();
    EXPECT_EQ(rig.downloads.size(), 1u);
    rig.run(5000);
    EXPECT_EQ(rig.downloads.size(), 1u) << "the pump between ticks tries nothing";
    rig.ticks(3);
    EXPECT_EQ(rig.downloads.size(), 4u);
    EXPECT_EQ(rig.list.at(0).inserts, 0);
    rig.engine.StopList();
    rig.ticks(3);
    EXPECT_EQ(rig.downloads.size(), 4u);
    EXPECT_EQ(rig.engine.insertFailure(), "");
}

TEST(AutoHostEngine, TypesResetgamesThenWaitsForTheGameToEnd) {
    Rig rig;
    rig.gameRunning(true);
    rig.engine.controls().resetGames = true;
    rig.engine.controls().slotOption = 0;
    ASSERT_EQ(rig.engine.StartList(), AutoHostEngine::StartResult::Started);
    rig.engine.insertNow();
    EXPECT_EQ(rig.game.events, (std::vector<std::string>{"key 192"}));
    rig.run(890);
    EXPECT_EQ(rig.game.events.size(), 1u);
    rig.run(20);
    EXPECT_EQ(rig.game.events.back(), "write 0x5c2d5c resetgames");
    rig.run(500);
    EXPECT_EQ(rig.game.events.back(), "key 13");
    // A tick while the insert waits starts no second one.
    rig.gameRunning(false);
    rig.game.memory[rig.row.state] = 1;
    EXPECT_FALSE(rig.engine.Insert_Map_List(false));
    rig.run(1000);
    EXPECT_TRUE(rig.putIns.empty());
    rig.gameRunning(false);
    rig.run(10);
    EXPECT_EQ(rig.putIns, (std::vector<std::string>{"m0|D08M04.BMS"}));

    // A game that never ends gets its map after 500 reads, 10 ms apart.
    rig.gameRunning(true);
    const int readsBefore = rig.game.reads;
    rig.engine.insertNow();
    rig.run(1400 + 4980);
    EXPECT_EQ(rig.putIns.size(), 1u);
    rig.run(20);
    EXPECT_EQ(rig.putIns.size(), 2u);
    EXPECT_EQ(rig.game.reads - readsBefore, kIdleReads);
}

TEST(AutoHostEngine, NoGameOrAGameThatLeavesIsNeverWrittenTo) {
    Rig rig;
    rig.game.running = false;
    rig.engine.controls().resetGames = true;
    ASSERT_EQ(rig.engine.StartList(), AutoHostEngine::StartResult::Started);
    EXPECT_EQ(rig.messages, (std::vector<std::string>{"Qarn game is not open!"}));
    EXPECT_EQ(rig.engine.game(), AutoHostEngine::Game::NotFound);
    rig.engine.insertNow();
    rig.run(1500);
    EXPECT_TRUE(rig.game.events.empty());
    EXPECT_EQ(rig.putIns.size(), 1u) << "the map still goes into the game folder";

    // The game starts: the next tick binds to it. It closes in the middle of an insert, which
    // then puts nothing in.
    rig.game.running = true;
    rig.gameRunning(true);
    rig.engine.tick();
    EXPECT_EQ(rig.engine.game(), AutoHostEngine::Game::Attached);
    rig.engine.insertNow();
    rig.run(500);
    rig.game.running = false;
    rig.run(1500);
    EXPECT_EQ(rig.game.events, (std::vector<std::string>{"key 192"}));
    EXPECT_EQ(rig.putIns.size(), 1u);
    EXPECT_EQ(rig.engine.game(), AutoHostEngine::Game::Gone);
}

// The game closes (or another is started in its place) at each step of an insert that began
// with it: a game that has gone reads 0 like a round that is over, and gets no map.
TEST(AutoHostEngine, AGameThatClosesDuringAnInsertGetsNoMap) {
    struct Row {
        const char* name;
        int64_t at;      // ms after the insert began
        bool restarted;  // else killed
    } rows[] = {
        {"killed while resetgames is typed", 500, false},
        {"killed while the map waits for the round's end", 3000, false},
        {"started again while the map waits", 3000, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.gameRunning(true);
        rig.game.setLong(rig.row.timer, 6250);
        rig.engine.controls().resetGames = true;
        rig.engine.controls().useGameTimer = true;
        ASSERT_EQ(rig.engine.StartList(), AutoHostEngine::StartResult::Started);
        rig.engine.insertNow();
        rig.run(row.at);
        ASSERT_TRUE(rig.engine.inserting());
        if (row.restarted)
            rig.game.processId = 5151;
        else
            rig.game.running = false;
        rig.run(6000);
        EXPECT_TRUE(rig.putIns.empty());
        EXPECT_FALSE(rig.engine.inserting());
        EXPECT_EQ(rig.engine.game(), AutoHostEngine::Game::Gone);
        EXPECT_EQ(rig.engine.problem(),
                  "The game closed while \"m0\" waited for the round to end; it was not put in.");
    }
}

// While the console command waits to be tried again (the game window kept from the keys, a key
// of it taken as a shortcut, a click while it was typed), the map waits too: it goes in only
// after the command has been typed. What the command met is logged.
TEST(AutoHostEngine, TheMapWaitsForACommandThatIsTriedAgain) {
    using D = platform::GameProcess::Disturbance;
    struct Row {
        const char* name;
        int refusals;
        bool grabbed;
        int shortcut;
        D disturbance;  // after the command's open key, the first time
        const char* notice;
    } rows[] = {
        {"focus refused twice", 2, false, 0, D::Nothing,
         "\"resetgames\" was not sent: the game window did not take the input focus. It is "
         "tried again."},
        {"keyboard held by another program", 0, true, 0, D::Nothing,
         "\"resetgames\" was not sent: another program holds the keyboard or the mouse (an open "
         "menu, perhaps). It is tried again."},
        {"Enter taken as a shortcut", 0, false, 13, D::Nothing,
         "\"resetgames\" was not sent: another program uses Enter as a shortcut. It is tried "
         "again."},
        {"a click while it was typed", 0, false, 0, D::Input,
         "\"resetgames\" may not have arrived: a click or a key press came while it was typed. "
         "It is sent again."},
    };
    const std::vector<std::string> command = {"key 192", "write 0x5c2d5c resetgames", "key 13"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.gameRunning(false);
        rig.engine.controls().resetGames = true;
        rig.engine.controls().slotOption = 0;
        ASSERT_EQ(rig.engine.StartList(), AutoHostEngine::StartResult::Started);
        rig.game.focusRefusals = row.refusals;
        rig.game.grabbed = row.grabbed;
        if (row.shortcut) rig.game.shortcuts = {row.shortcut};
        rig.game.after = [&](const std::string& event) {
            if (event == "key 192" && rig.game.events.size() == 1)
                rig.game.disturb(row.disturbance);
        };
        rig.engine.insertNow();
        for (int t = 0; t < 3000 && rig.engine.problem().empty(); t += 10) rig.run(10);
        EXPECT_EQ(rig.engine.problem(), row.notice);
        EXPECT_TRUE(rig.putIns.empty());
        rig.run(2500);
        rig.game.grabbed = false;
        rig.game.shortcuts.clear();
        for (int t = 0; t < 5000 && rig.putIns.empty(); t += 10) rig.run(10);
        ASSERT_EQ(rig.putIns, (std::vector<std::string>{"m0|D08M04.BMS"}));
        std::vector<std::string> typed = command;
        if (row.disturbance != D::Nothing)
            typed.insert(typed.end(), command.begin(), command.end());
        EXPECT_EQ(rig.game.events, typed);
        EXPECT_EQ(rig.engine.problem(), "");
        EXPECT_EQ(rig.logged, std::vector<std::string>{row.notice});
    }
}

TEST(AutoHostEngine, WritesOnlyIntoTheBuildItAskedFor) {
    // The connection is already bound to the build-2 game (as another tool left it), and the
    // auto host is set to build 0: that game is not open for it.
    Rig rig;
    rig.gameRunning(false);
    ASSERT_TRUE(rig.game.attachByTitle(rig.row.title));
    rig.state.KvVersion = 0;
    rig.engine.controls().resetGames = true;
    ASSERT_EQ(rig.engine.StartList(), AutoHostEngine::StartResult::Started);
    EXPECT_EQ(rig.messages, (std::vector<std::string>{"Qarn game is not open!"}));
    EXPECT_NE(rig.engine.game(), AutoHostEngine::Game::Attached);
    rig.engine.insertNow();
    rig.engine.Writemessage("say hi", 192, kGameVersions[0].console);
    rig.run(3000);
    EXPECT_TRUE(rig.game.events.empty());
    EXPECT_EQ(rig.engine.problem(), "Qarn game is not open! \"say hi\" was not sent.");
    EXPECT_EQ(rig.putIns.size(), 1u) << "the map still goes into the game folder";

    // Set to the game's build, the next tick binds to it and the command goes out.
    rig.state.KvVersion = 2;
    rig.engine.tick();
    EXPECT_EQ(rig.engine.game(), AutoHostEngine::Game::Attached);
    rig.engine.Writemessage("say hi", 192, rig.row.console);
    rig.run(1500);
    EXPECT_EQ(rig.game.events,
              (std::vector<std::string>{"key 192", "write 0x5c2d5c say hi", "key 13"}));
    EXPECT_EQ(rig.engine.problem(), "");
}

TEST(AutoHostEngine, AGameThatHasGoneIsNotOpenNeverRoundOver) {
    struct Row {
        const char* name;
        bool gameTimer;    // else the countdown with "resetgames"
        bool duringARead;  // killed while the tick reads it, else between two ticks
    } rows[] = {{"game timer", true, false},
                {"countdown", false, false},
                {"game timer, killed during a read", true, true},
                {"countdown, killed during a read", false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.gameRunning(true);
        rig.game.setLong(rig.row.timer, 6250);  // 100 s left
        rig.engine.controls().useGameTimer = row.gameTimer;
        rig.engine.controls().resetGames = !row.gameTimer;
        ASSERT_EQ(rig.engine.StartList(), AutoHostEngine::StartResult::Started);
        rig.ticks(3);
        ASSERT_TRUE(rig.putIns.empty());

        // Killed: its timer and state byte read 0 now, which must not bring a map.
        if (row.duringARead)
            rig.game.readsLeft = 0;
        else
            rig.game.running = false;
        rig.ticks(5);
        rig.run(6000);
        EXPECT_TRUE(rig.putIns.empty());
        EXPECT_EQ(rig.engine.game(), AutoHostEngine::Game::Gone);

        // Started again and idle between games: one map.
        rig.game.running = true;
        rig.gameRunning(false);
        rig.game.setLong(rig.row.timer, 0);
        rig.ticks(3);
        rig.run(6000);
        EXPECT_EQ(rig.putIns.size(), 1u);
        EXPECT_EQ(rig.engine.game(), AutoHostEngine::Game::Attached);
    }
}

TEST(AutoHostEngine, StartRefusesAnEmptyListOrAnIntervalThatIsNoNumber) {
    Rig empty(0);
    EXPECT_EQ(empty.engine.StartList(), AutoHostEngine::StartResult::NoMaps);
    EXPECT_EQ(empty.messages, (std::vector<std::string>{"No maps?"}));
    EXPECT_EQ(empty.engine.run(), AutoHostEngine::Run::NeverStarted);

    Rig letters;
    letters.engine.controls().timeMin = "abc";
    letters.engine.controls().storedMin = "20";
    EXPECT_EQ(letters.engine.StartList(), AutoHostEngine::StartResult::BadMinutes);
    EXPECT_EQ(letters.messages, (std::vector<std::string>{"Enter a number for time!"}));
    EXPECT_EQ(letters.engine.controls().timeMin, "20");
    EXPECT_EQ(letters.engine.run(), AutoHostEngine::Run::NeverStarted);

    // Emptied while running: the next insert says so and the engine goes on.
    Rig emptied;
    emptied.gameRunning(true);
    emptied.startBound("0", "1");
    emptied.list.clear();
    emptied.engine.tick();
    EXPECT_EQ(emptied.messages.back(), "No maps?");
    EXPECT_FALSE(emptied.engine.inserting());
}

TEST(AutoHostEngine, CountdownBoxesStayInRange) {
    Rig rig;
    for (auto [in, want] : {std::pair{300LL, 240LL}, {-5LL, 0LL}, {240LL, 240LL}}) {
        rig.engine.setMinutesLeft(in);
        EXPECT_EQ(rig.engine.minutesLeft(), want);
    }
    for (auto [in, want] : {std::pair{75LL, 59LL}, {-5LL, 0LL}}) {
        rig.engine.setSecondsLeft(in);
        EXPECT_EQ(rig.engine.secondsLeft(), want);
    }
}

TEST(GameInput, MessagesNeverInterleave) {
    auto game = boundGame();
    platform::FakeClock clock;
    GameInput input(clock);
    GameInput::Client host(input, game), chat(input, game);
    const uint64_t a = host.type({192, "resetgames", 0x100, 79, 900, 500});
    const uint64_t b = chat.type({84, "hello \xE2\x82\xAC", 0x200, 79, 700, 500});
    const uint64_t c = chat.type({84, "\xE2\x98\x83", 0x200, 79, 700, 500});
    for (int t = 0; t < 5000; t += 10, clock.advance(10)) input.pump();
    EXPECT_EQ(game->events, (std::vector<std::string>{"key 192", "write 0x100 resetgames", "key 13",
                                                      "key 84", "write 0x200 hello \x80", "key 13",
                                                      "key 84", "write 0x200 ", "key 13"}));
    // Each client gets the results of its own messages only.
    const auto hostResults = host.takeResults();
    ASSERT_EQ(hostResults.size(), 1u);
    EXPECT_EQ(hostResults[0].id, a);
    EXPECT_EQ(hostResults[0].outcome, GameInput::Outcome::Sent);
    const auto chatResults = chat.takeResults();
    ASSERT_EQ(chatResults.size(), 2u);
    EXPECT_EQ(chatResults[0].id, b);
    EXPECT_EQ(chatResults[0].outcome, GameInput::Outcome::Sent);
    EXPECT_EQ(chatResults[1].id, c);
    EXPECT_EQ(chatResults[1].outcome, GameInput::Outcome::TextRefused);
    EXPECT_TRUE(chat.takeResults().empty());
    EXPECT_FALSE(input.busy());
    // The game window is made the one keys go to before each key, Enter too: another window
    // may have been given the focus while the text went in.
    EXPECT_EQ(game->focusCalls, 6);
}

// A tool that goes (its window closed) at any step of its message: what it queued and has not
// begun is dropped, a message under way is typed to its Enter, and the other tool's message
// follows whole.
TEST(GameInput, AClientThatGoesLeavesTheLineClosed) {
    const std::vector<std::string> hostKeys = {"key 192", "write 0x100 resetgames", "key 13"};
    const std::vector<std::string> chatKeys = {"key 84", "write 0x200 gl hf", "key 13"};
    struct Row {
        const char* name;
        bool hostGoes;       // else the messenger goes
        int64_t at;          // ms after the first message began
        size_t typedOfGoer;  // events of the closed tool that still reach the game
    } rows[] = {
        {"host before its first key", true, -1, 0},
        {"host after its open key", true, 100, 3},
        {"host after its text", true, 1000, 3},
        {"messenger while waiting its turn", false, 100, 0},
        {"messenger after its open key", false, 3000, 3},
        {"messenger after its text", false, 3600, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto game = boundGame();
        platform::FakeClock clock;
        GameInput input(clock);
        auto host = std::make_unique<GameInput::Client>(input, game);
        auto chat = std::make_unique<GameInput::Client>(input, game);
        host->type({192, "resetgames", 0x100, 79, 900, 500});
        host->type({192, "second", 0x100, 79, 900, 500});
        chat->type({84, "gl hf", 0x200, 79, 700, 500});
        chat->type({84, "again", 0x200, 79, 700, 500});
        auto& goer = row.hostGoes ? host : chat;
        if (row.at < 0) {
            goer.reset();
        } else {
            input.pump();
            for (int64_t t = 0; t < row.at; t += 10, clock.advance(10)) input.pump();
            goer.reset();
        }
        for (int t = 0; t < 8000; t += 10, clock.advance(10)) input.pump();
        EXPECT_FALSE(input.busy());
        auto& stays = row.hostGoes ? chat : host;
        EXPECT_FALSE(stays->typing());
        // The events, in order: what the goer had begun, then the other tool's, whole.
        std::vector<std::string> want;
        const auto& goerKeys = row.hostGoes ? hostKeys : chatKeys;
        if (row.hostGoes) {
            want.assign(goerKeys.begin(), goerKeys.begin() + long(row.typedOfGoer));
            want.insert(want.end(), chatKeys.begin(), chatKeys.end());
            want.insert(want.end(), {"key 84", "write 0x200 again", "key 13"});
        } else {
            want = hostKeys;
            want.insert(want.end(), {"key 192", "write 0x100 second", "key 13"});
            want.insert(want.end(), goerKeys.begin(), goerKeys.begin() + long(row.typedOfGoer));
        }
        EXPECT_EQ(game->events, want);
        EXPECT_EQ(stays->takeResults().size(), 2u);
    }
}

TEST(GameInput, TheRestOfAMessageGoesOnlyToTheGameThatTookItsOpenKey) {
    struct Row {
        const char* name;
        bool restarted;  // else the game has closed
    } rows[] = {{"game started again", true}, {"game closed", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto game = boundGame();
        platform::FakeClock clock;
        GameInput input(clock);
        GameInput::Client client(input, game);
        client.type({192, "resetgames", 0x100, 79, 900, 500});
        input.pump();
        if (row.restarted)
            game->processId = 5151;
        else
            game->running = false;
        for (int t = 0; t < 2000; t += 10, clock.advance(10)) input.pump();
        EXPECT_EQ(game->events, (std::vector<std::string>{"key 192"}));
        const auto results = client.takeResults();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, GameInput::Outcome::GameGone);
    }
}

// A key the game window does not take (it cannot be given the input focus, another program
// holds the keyboard or takes the key as a shortcut) is not pressed into whatever has it: the
// message is reported as not sent at once, with the reason, and tried again, the rest of it
// waits, and after the last try it is given up. A shortcut on Enter keeps even the open key back,
// so that no line is left open.
TEST(GameInput, AKeyTheGameDoesNotTakeIsTriedAgainNotLost) {
    using O = GameInput::Outcome;
    const std::vector<std::string> whole = {"key 192", "write 0x100 resetgames", "key 13"};
    struct Row {
        const char* name;
        int64_t refuseAt;  // ms after the message began; the refusals start there
        int refusals;
        int64_t grabMs;  // from refuseAt, another program holds the keyboard this long
        std::vector<O> notices;
        O outcome;
        std::vector<std::string> events;
        int shortcut = 0;  // the key the other program holds as a shortcut, not the keyboard
    } rows[] = {
        {"open key, focus refused twice", 0, 2, 0, {O::NoFocus}, O::Sent, whole},
        {"Enter, focus refused once", 1000, 1, 0, {}, O::Sent, whole},
        {"open key, focus refused for good", 0, 1000, 0, {O::NoFocus}, O::KeyFailed, {}},
        {"open key, keyboard held", 0, 0, 2500, {O::Grabbed}, O::Sent, whole},
        {"open key, keyboard held, then focus refused",
         0,
         1,
         1500,
         {O::Grabbed, O::NoFocus},
         O::Sent,
         whole},
        {"Enter, keyboard held", 1000, 0, 1500, {}, O::Sent, whole},
        {"open key, keyboard held for good", 0, 0, 100000, {O::Grabbed}, O::KeyFailed, {}},
        {"open key taken as a shortcut", 0, 0, 2500, {O::Shortcut}, O::Sent, whole, 192},
        {"Enter taken as a shortcut", 0, 0, 2500, {O::Shortcut}, O::Sent, whole, 13},
        {"Enter taken as a shortcut once the line is open", 1000, 0, 1500, {}, O::Sent, whole, 13},
        {"Enter taken as a shortcut for good", 0, 0, 100000, {O::Shortcut}, O::KeyFailed, {}, 13},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto game = boundGame();
        platform::FakeClock clock;
        GameInput input(clock);
        GameInput::Client client(input, game);
        client.type({192, "resetgames", 0x100, 79, 900, 500});
        for (int64_t t = 0; t < row.refuseAt; t += 10, clock.advance(10)) input.pump();
        // The focus refusals follow the grab.
        const bool held = row.grabMs > 0;
        if (row.shortcut)
            game->shortcuts = {row.shortcut};
        else
            game->grabbed = held;
        if (!held) game->focusRefusals = row.refusals;
        input.pump();
        // The first miss is told before any retry, with the key another program takes.
        if (!row.notices.empty()) {
            const auto first = client.takeResults();
            ASSERT_EQ(first.size(), 1u);
            EXPECT_EQ(first[0].outcome, row.notices[0]);
            EXPECT_TRUE(first[0].retrying);
            EXPECT_EQ(first[0].key, row.notices[0] == O::Shortcut ? row.shortcut : 0);
        }
        for (int64_t t = 0; t < 40000 && input.busy(); t += 10, clock.advance(10)) {
            if (held && t >= row.grabMs && (game->grabbed || !game->shortcuts.empty())) {
                game->grabbed = false;
                game->shortcuts.clear();
                game->focusRefusals = row.refusals;
            }
            input.pump();
        }
        EXPECT_FALSE(input.busy());
        EXPECT_EQ(game->events, row.events);
        std::vector<O> notices(row.notices.begin(), row.notices.begin() + !row.notices.empty());
        std::vector<O> outcomes;
        for (const auto& r : client.takeResults())
            (r.retrying ? notices : outcomes).push_back(r.outcome);
        EXPECT_EQ(notices, row.notices);
        EXPECT_EQ(outcomes, std::vector<O>{row.outcome});
    }
}

// A message counts as sent only when nothing that could move its keys came from the moment its
// game window was given the focus until the game had taken its Enter. Before the first key the
// message waits for a quiet moment; later, it is said that it may not have arrived and it is
// typed again, whole, after a quiet moment, as often as a key is tried.
TEST(GameInput, AMessageIsSentOnlyWhenNothingCouldHaveMovedItsKeys) {
    using O = GameInput::Outcome;
    using D = platform::GameProcess::Disturbance;
    const std::vector<std::string> once = {"key 192", "write 0x100 resetgames", "key 13"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    struct Row {
        const char* name;
        // After which event it comes ("focus": when the game window was given the focus,
        // "asked": when the game was asked whether it took the Enter, and said not yet), and at
        // how many of the message's typings.
        const char* after;
        D what;
        int typings;
        std::vector<O> notices;
        O outcome;
        size_t timesTyped;
    } rows[] = {
        {"nothing", "-", D::Nothing, 0, {}, O::Sent, 1},
        {"a click before the open key", "focus", D::Input, 1, {O::Restless}, O::Sent, 1},
        {"a click after the open key", "key 192", D::Input, 1, {O::MayNotHaveArrived}, O::Sent, 2},
        {"a window while the text waits",
         "write 0x100 resetgames",
         D::Window,
         1,
         {O::MayNotHaveArrived},
         O::Sent,
         2},
        {"a click before the game took the Enter",
         "asked",
         D::Input,
         1,
         {O::MayNotHaveArrived},
         O::Sent,
         2},
        {"a click at every typing", "key 192", D::Input, 1000,
         std::vector<O>(GameInput::kKeyTries - 1, O::MayNotHaveArrived), O::MayNotHaveArrived,
         size_t(GameInput::kKeyTries)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto game = boundGame();
        game->untakenAsks = 3;
        platform::FakeClock clock;
        GameInput input(clock);
        GameInput::Client client(input, game);
        client.type({192, "resetgames", 0x100, 79, 900, 500});
        int typings = 0;
        int64_t disturbedAt = -1, firstKeyAt = -1;
        game->after = [&](const std::string& event) {
            if (firstKeyAt < 0 && event == "key 192") firstKeyAt = clock.nowMs();
            if (event != row.after || typings >= row.typings) return;
            ++typings;
            disturbedAt = clock.nowMs();
            game->disturb(row.what);
        };
        for (int64_t t = 0; t < 200000 && input.busy(); t += 10, clock.advance(10)) input.pump();
        EXPECT_FALSE(input.busy());
        std::vector<std::string> events;
        for (size_t i = 0; i < row.timesTyped; ++i)
            events.insert(events.end(), once.begin(), once.end());
        EXPECT_EQ(game->events, events);
        std::vector<O> notices, outcomes;
        for (const auto& r : client.takeResults()) {
            (r.retrying ? notices : outcomes).push_back(r.outcome);
            if (r.outcome == O::MayNotHaveArrived) {
                EXPECT_EQ(r.disturbance, row.what);
            }
        }
        EXPECT_EQ(notices, row.notices);
        EXPECT_EQ(outcomes, std::vector<O>{row.outcome});
        // A click before the first key holds the message until the desktop has been quiet.
        if (std::string(row.after) == "focus") {
            EXPECT_GE(firstKeyAt - disturbedAt, GameInput::kKeyRetryMs);
        }
        // The desktop is not watched once the message has ended.
        EXPECT_FALSE(game->watching);
    }
}

// No key goes to a game that does not answer, none while another copy of the launcher types on
// the display, and none while the desktop's mouse and keyboard are never still: each is waited
// for, said once, and tried again as long as a key is; a game that stops answering once its keys
// are out may not have taken them.
TEST(GameInput, AMessageWaitsForAGameThatAnswersAndADesktopThatIsStill) {
    using O = GameInput::Outcome;
    using D = platform::GameProcess::Disturbance;
    const std::vector<std::string> once = {"key 192", "write 0x100 resetgames", "key 13"};
    constexpr int64_t kNever = 10'000'000;
    struct Row {
        const char* name;
        const char* hangAt;   // the event after which the game stops answering ("" from the start)
        int64_t hangMs;       // for how long
        int64_t otherCopyMs;  // another copy of the launcher holds the display's keys this long
        int restless;         // focus requests followed by a click, one at each
        std::vector<O> notices;
        O outcome;
        size_t timesTyped;
        int64_t firstKeyFrom;  // the first key goes no earlier
    } rows[] = {
        {"a game hung a while",
         "",
         GameInput::kTakenWaitMs + 2000,
         0,
         0,
         {O::NoAnswer},
         O::Sent,
         1,
         GameInput::kTakenWaitMs + 2000},
        {"a game hung for good", "", kNever, 0, 0, {O::NoAnswer}, O::NoAnswer, 0, 0},
        {"a game that stops answering once its Enter is out",
         "key 13",
         GameInput::kTakenWaitMs + 3000,
         0,
         0,
         {O::MayNotHaveArrived},
         O::Sent,
         2,
         0},
        {"another copy typing for 10 s", nullptr, 0, 10000, 0, {}, O::Sent, 1, 10000},
        {"another copy typing for 40 s", nullptr, 0, 40000, 0, {O::OtherCopy}, O::Sent, 1, 40000},
        {"another copy typing for good", nullptr, 0, kNever, 0, {O::OtherCopy}, O::OtherCopy, 0, 0},
        {"a desktop restless 3 times", nullptr, 0, 0, 3, {O::Restless}, O::Sent, 1, 3000},
        {"a desktop never still", nullptr, 0, 0, 1000, {O::Restless}, O::Restless, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto game = boundGame();
        platform::FakeClock clock;
        GameInput input(clock);
        GameInput::Client client(input, game);
        int64_t hungAt = -1, firstKeyAt = -1;
        int restless = 0;
        auto hang = [&] {
            game->answering = false;
            hungAt = clock.nowMs();
        };
        if (row.hangAt && !*row.hangAt) hang();
        game->otherCopyTyping = row.otherCopyMs > 0;
        game->after = [&](const std::string& event) {
            if (firstKeyAt < 0 && event.rfind("key ", 0) == 0) firstKeyAt = clock.nowMs();
            if (row.hangAt && event == row.hangAt && hungAt < 0) hang();
            if (event == "focus" && restless < row.restless) {
                ++restless;
                game->disturb(D::Input);
            }
        };
        client.type({192, "resetgames", 0x100, 79, 900, 500});
        for (int64_t t = 0; t < 2'000'000 && input.busy(); t += 10, clock.advance(10)) {
            if (hungAt >= 0 && t >= hungAt + row.hangMs) game->answering = true;
            if (t >= row.otherCopyMs) game->otherCopyTyping = false;
            input.pump();
        }
        EXPECT_FALSE(input.busy());
        std::vector<std::string> events;
        for (size_t i = 0; i < row.timesTyped; ++i)
            events.insert(events.end(), once.begin(), once.end());
        EXPECT_EQ(game->events, events);
        if (row.timesTyped > 0) {
            EXPECT_GE(firstKeyAt, row.firstKeyFrom);
        }
        std::vector<O> notices, outcomes;
        for (const auto& r : client.takeResults()) {
            (r.retrying ? notices : outcomes).push_back(r.outcome);
            if (r.outcome == O::MayNotHaveArrived) {
                EXPECT_EQ(r.disturbance, D::NoAnswer);
            }
        }
        EXPECT_EQ(notices, row.notices);
        EXPECT_EQ(outcomes, std::vector<O>{row.outcome});
        // Once the message has ended the desktop is not watched, and another copy may type.
        EXPECT_FALSE(game->watching);
        EXPECT_FALSE(game->keysHeld);
    }
}

// What the tools say after the message's text while it waits and once it has failed.
TEST(GameInput, WhyAMessageWasNotSentIsSaid) {
    using O = GameInput::Outcome;
    using D = platform::GameProcess::Disturbance;
    const struct Row {
        O outcome;
        bool retrying;
        D disturbance;
        const char* said;
    } rows[] = {
        {O::NoAnswer, true, D::Nothing,
         "was not sent: the game does not answer. It is tried again."},
        {O::NoAnswer, false, D::Nothing, "was not sent: the game does not answer."},
        {O::OtherCopy, true, D::Nothing,
         "was not sent: another copy of the launcher is typing into the game. It is tried "
         "again."},
        {O::Restless, true, D::Nothing,
         "was not sent yet: it waits for the keyboard and the mouse to be still."},
        {O::Restless, false, D::Nothing,
         "was not sent: the keyboard and the mouse were never still for long enough."},
        {O::MayNotHaveArrived, true, D::NoAnswer,
         "may not have arrived: the game stopped answering while it was typed. It is sent "
         "again."},
    };
    for (const auto& row : rows) {
        GameInput::Result r;
        r.outcome = row.outcome;
        r.retrying = row.retrying;
        r.disturbance = row.disturbance;
        EXPECT_EQ(GameInput::whyNot(r), row.said);
    }
}

TEST(GameInput, TextIsCappedWindows1252) {
    std::string out;
    ASSERT_TRUE(platform::gameTextBytes(std::string(100, 'x'), 79, out));
    EXPECT_EQ(out, std::string(79, 'x') + '\0');
    ASSERT_TRUE(platform::gameTextBytes("a\xC3\xA9", 79, out));
    EXPECT_EQ(out, std::string("a\xE9") + '\0');
    EXPECT_FALSE(platform::gameTextBytes("\xE2\x98\x83", 79, out));
    ASSERT_TRUE(platform::gameTextBytes(std::string("say\0more", 8), 79, out));
    EXPECT_EQ(out, std::string("say") + '\0');
}

/*
 * Tests the text mission metafile: save and load round trips, the writer's exact line layout,
 * refusal of texts that would not read back, files cut short, failed writes, keys of older files,
 * numbers past their fields, hostile values, and backup files. A failed save leaves the old file;
 * loads return 1 on success and 0 on failure, with reports in ctx->reports. Backups live under
 * XDG_STATE_HOME, which useStateHome points at the test folder and TearDown restores; a second
 * editor, a file-size limit or a backup lock of its own runs in a forked process.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/fakes/FakePrompts.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/tests/MissionFixture.h"
#include "tools/DemoWorld.h"

using namespace qarnedit;
using namespace qarnedit::testing;

namespace {

// Drops the first line, which holds the save date, so two saves compare byte for byte; a text with
// no line break comes back whole, as npos + 1 is 0.
std::string withoutFirstLine(const std::string& text) { return text.substr(text.find('\n') + 1); }

// What a save and a load keep: the fields the metafile carries, with the rebuilt tables rebuilt.
void normalise(MissionContext& ctx, MissionPage& p) {
    mission_BuildAreaTriggers(ctx, p);
    mission_BuildWaypointLists(ctx, p);
    mission_CountGroupMembers(p);
    p.selCount = 0;
    std::memset(p.selection, 0, sizeof p.selection);
    for (int i = 0; i < p.itemCount; ++i) p.items[i].markBits = 0;
}

class MetafileTest : public MissionTest {
protected:
    std::filesystem::path file(const std::string& name) { return dir / name; }
    // Loads into a new page and checks mis_Load's result against expected; the page is returned
    // either way so a partial load can be checked.
    std::unique_ptr<MissionPage> load(const std::string& name, int expected = 1) {
        auto p = mission_NewPage(false);
        EXPECT_EQ(mis_Load(*mctx, *p, file(name).string()), expected) << name;
        return p;
    }
    std::unique_ptr<MissionPage> loadText(const std::string& text, int expected = 1) {
        writeFile("hand.mis", text);
        return load("hand.mis", expected);
    }
    static std::string general(const std::string& extra = {}) {
        return "begin general_information\r\n  file_version 2\r\n  num_items 1\r\n" + extra +
               "end general_information\r\n";
    }
    // Restores XDG_STATE_HOME only if useStateHome changed it, unsetting it when it was unset.
    void TearDown() override {
        if (stateHomeTaken_) {
            if (stateHome_)
                ::setenv("XDG_STATE_HOME", stateHome_->c_str(), 1);
            else
                ::unsetenv("XDG_STATE_HOME");
        }
        MissionTest::TearDown();
    }
    // The user's state folder, where the backups go, is `folder` until the test ends.
    void useStateHome(const std::filesystem::path& folder) {
        if (!stateHomeTaken_) {
            if (const char* old = std::getenv("XDG_STATE_HOME")) stateHome_ = old;
            stateHomeTaken_ = true;
        }
        ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    // What another editor, a process of its own, calls its backups of pages 1 and 2.
    static std::string anotherEditorsBackupNames() {
        // The child works out the names as a fresh editor would, writes them into the pipe and
        // leaves with _exit so no test cleanup or exit handlers run in it; the parent closes its
        // write end so read meets end of file once the child is gone, and waits for it so it has
        // ended before the caller goes on. A failed pipe gives an empty string.
        int fds[2];
        if (::pipe(fds) != 0) return std::string();
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string names =
                mis_BackupPath(1).string() + "\n" + mis_BackupPath(2).string();
            [[maybe_unused]] const ssize_t n = ::write(fds[1], names.data(), names.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string names;
        char buffer[512];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) names.append(buffer, n);
        ::close(fds[0]);
        ::waitpid(child, nullptr, 0);
        return names;
    }

private:
    std::optional<std::string> stateHome_;
    // Set once the old value is taken, telling TearDown whether to restore.
    bool stateHomeTaken_ = false;
};

}  // namespace

// A full page saved and loaded must match table by table, then as a whole MissionRecord, once both
// are normalised, with no report raised.
TEST_F(MetafileTest, EveryTableSurvivesASaveAndALoadFieldByField) {
    fillPage(*page);
    ASSERT_TRUE(mis_Save(*mctx, *page, file("full.mis")));
    auto back = load("full.mis");
    normalise(*mctx, *page);
    normalise(*mctx, *back);
    ASSERT_EQ(back->itemCount, page->itemCount);
    for (int i = 0; i < page->itemCount; ++i)
        EXPECT_EQ(std::memcmp(&page->items[i], &back->items[i], sizeof(MissionItem)), 0)
            << "item " << i;
    for (int e = 0; e < kMaxEvents; ++e)
        EXPECT_EQ(std::memcmp(&page->events[e], &back->events[e], sizeof(MissionEvent)), 0)
            << "event " << e;
    for (int w = 0; w < kMaxWaypointLists; ++w)
        EXPECT_EQ(std::memcmp(&page->waypoints[w], &back->waypoints[w], sizeof(WaypointList)), 0)
            << "waypoint list " << w;
    EXPECT_EQ(std::memcmp(page->groups, back->groups, sizeof page->groups), 0);
    EXPECT_EQ(std::memcmp(page->areaTriggers, back->areaTriggers, sizeof page->areaTriggers), 0);
    EXPECT_EQ(std::memcmp(page->wavs, back->wavs, sizeof page->wavs), 0);
    EXPECT_EQ(std::memcmp(page->layers, back->layers, sizeof page->layers), 0);
    EXPECT_STREQ(back->briefing, page->briefing);
    EXPECT_STREQ(back->designer, "Tests, with commas");
    EXPECT_EQ(back->attrib, page->attrib);
    EXPECT_EQ(back->notvisible_if, 0x80000000u);
    EXPECT_EQ(std::memcmp(page->loadout, back->loadout, sizeof page->loadout), 0);
    EXPECT_EQ(std::memcmp(page->wpNames, back->wpNames, sizeof page->wpNames), 0);
    EXPECT_EQ(std::memcmp(static_cast<MissionRecord*>(page.get()),
                          static_cast<MissionRecord*>(back.get()), sizeof(MissionRecord)),
              0)
        << "the whole record";
    EXPECT_TRUE(ctx->reports.list().empty());
}

// The expected text pins the writer's form: three blank lines before the header, an empty terrain
// written as an empty value, the action row held as 0 5 7 1 2 3 4 9 written as 0 5 1 2 3 4 7 9,
// and the briefing split into brief lines where a trailing bar marks each break, a CR LF counting
// as one. Loaded back, the briefing has plain LF breaks.
TEST_F(MetafileTest, WriterLaysOutTheFileAsTheGameToolsExpect) {
    fillPage(*page);
    mission_SetText(page->terrain, "");
    page->layers[3].color = 12;
    page->eventCount = 1;
    page->events[0].actions[0] = EventRow{{0, 5, 7, 1, 2, 3, 4, 9}};
    mission_SetText(page->briefing, std::string(99, 'a') + "\r\n" + std::string(99, 'b') + "\n" +
                                        std::string(30, 'c'));
    ASSERT_TRUE(mis_Save(*mctx, *page, file("a.mis")));
    std::string text = readAll(file("a.mis"));
    EXPECT_EQ(text.rfind("// mission metafile, saved on ", 0), 0u);
    EXPECT_NE(text.find("\r\n\r\n\r\nbegin general_information\r\n  file_version 2\r\n"
                        "  name \"Full page\"\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\r\n  terrain \r\n"), std::string::npos) << "no terrain";
    EXPECT_NE(text.find("  default_loadout 3 14 15 5 77 31\r\n"), std::string::npos);
    EXPECT_NE(text.find("  begin actions 1\r\n    0 5 1 2 3 4 7 9\r\n  end actions\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("begin briefing\r\n  brief \"" + std::string(99, 'a') +
                        "|\"\r\n  brief \"" + std::string(99, 'b') + "|\"\r\n  brief \"" +
                        std::string(30, 'c') + "\"\r\nendbriefing\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("begin layer 3\r\n  description \"Roadblocks\"\r\n  color \"12\"\r\n"),
              std::string::npos);
    EXPECT_NE(text.find(" blink_group_a 1\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\n\n"), std::string::npos) << "every line ends in CR LF";
    // The checks above put the comment line first, so the first LF found has a byte before it.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_EQ(text[at - 1], '\r') << "at " << at;

    ASSERT_TRUE(mis_Save(*mctx, *page, file("b.mis")));
    EXPECT_EQ(withoutFirstLine(readAll(file("b.mis"))), withoutFirstLine(text))
        << "saving twice gives the same file but for the date";
    auto back = load("a.mis");
    EXPECT_EQ(back->terrain[0], 0);
    EXPECT_EQ(mission_Text(back->briefing),
              std::string(99, 'a') + "\n" + std::string(99, 'b') + "\n" + std::string(30, 'c'));
}

// Opening a mission and saving it with no edit in between changes nothing but the date line:
// not the demo missions, not the seed missions, not a briefing whose ten lines just fit the
// field's 255 bytes with one byte per break.
TEST_F(MetafileTest, AnUntouchedOpenAndSaveKeepsEveryByteButTheDate) {
    const std::vector<tools::DemoMission> demo = tools::writeDemoWorld(dir, dir / "maps");
    makeRoomForTerrain();  // the demo's definitions and room for its terrain
    // Ten lines of 24 letters joined by nine breaks: 10*24 + 9 = 249 bytes, one byte per break.
    std::string tenLines;
    for (int i = 0; i < 10; ++i) tenLines += (i > 0 ? "\n" : "") + std::string(24, char('a' + i));
    ASSERT_EQ(tenLines.size(), 249u);
    mission_SetText(page->briefing, tenLines);
    ASSERT_TRUE(mis_Save(*mctx, *page, file("ten.mis")));

    // The seed missions are read from the source tree, which QARN_SOURCE_DIR must name.
    const char* source = std::getenv("QARN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::filesystem::path seeds =
        std::filesystem::path(source) / "fuzz/corpus/qarnedit_mission";
    std::vector<std::filesystem::path> files{file("ten.mis")};
    for (const auto& m : demo) files.push_back(dir / "missions" / m.mis);
    for (const auto& entry : std::filesystem::directory_iterator(seeds))
        files.push_back(entry.path());
    for (const auto& original : files) {
        SCOPED_TRACE(original.filename().string());
        const std::string before = readAll(original);
        auto p = mission_NewPage(true);
        if (!mis_Load(*mctx, *p, original.string())) continue;  // a damaged seed
        ASSERT_TRUE(mis_Save(*mctx, *p, file("again.mis")));
        const std::string once = readAll(file("again.mis"));
        // Only files already in the writer's form, which start with the date line, must match on
        // the first save.
        if (before.rfind("// mission metafile, saved on ", 0) == 0) {
            EXPECT_EQ(withoutFirstLine(once), withoutFirstLine(before));
        }
        // A file of an older editor changes once, to the writer's form, and then no more.
        ASSERT_EQ(mis_Load(*mctx, *p, file("again.mis").string()), 1);
        ASSERT_TRUE(mis_Save(*mctx, *p, file("again.mis")));
        EXPECT_EQ(withoutFirstLine(readAll(file("again.mis"))), withoutFirstLine(once));
    }
    EXPECT_EQ(mission_Text(load("ten.mis")->briefing), tenLines);
}

// Each row spoils one text of a copy of the full page so that it could not read back; the save
// must fail, name the part spoilt and leave keep.mis as it was.
TEST_F(MetafileTest, TextsThatCannotReadBackTheSameAreRefusedAndTheOldFileStays) {
    fillPage(*page);
    writeFile("keep.mis", "old contents");
    const struct {
        const char* what;
        std::function<void(MissionPage&)> spoil;
        const char* named;
    } rows[] = {
        {"quote in a description",
         [](MissionPage& p) { mission_SetText(p.groups[5].description, "the \"best\""); },
         "group 5"},
        {"line break in an event name",
         [](MissionPage& p) { mission_SetText(p.events[1].name, "two\nlines"); }, "event 1"},
        {"quote in the terrain name", [](MissionPage& p) { mission_SetText(p.terrain, "a\"b"); },
         "terrain"},
        {"quote in the briefing", [](MissionPage& p) { mission_SetText(p.briefing, "say \"go\""); },
         "briefing"},
    };
    for (const auto& r : rows) {
        auto spoilt = mission_NewPage(false);
        *static_cast<MissionRecord*>(spoilt.get()) = *page;
        r.spoil(*spoilt);
        const platform::Result<void> saved = mis_Save(*mctx, *spoilt, file("keep.mis"));
        ASSERT_FALSE(saved) << r.what;
        EXPECT_NE(saved.error().text.find(r.named), std::string::npos) << saved.error().text;
        EXPECT_EQ(readAll(file("keep.mis")), "old contents") << r.what;
    }
    // Separators in a bare value are quoted, so they read back.
    mission_SetText(page->terrain, "my hills");
    ASSERT_TRUE(mis_Save(*mctx, *page, file("blank.mis")));
    EXPECT_STREQ(load("blank.mis")->terrain, "my hills");
}

// A file cut short (a copy or a download that stopped) must not open as a whole mission: cut
// between two sections it still reads line by line, but the items and events its header
// announces are not all there, and saving it would write blank ones in their place.
TEST_F(MetafileTest, AFileCutShortAtAnyLineIsNotReadAsWhole) {
    fillPage(*page);
    ASSERT_GT(page->itemCount, 1);
    ASSERT_TRUE(mis_Save(*mctx, *page, file("full.mis")));
    const std::string whole = readAll(file("full.mis"));
    const size_t lastEnd = whole.rfind("end item\r\n");
    for (size_t cut = whole.find('\n'); cut < lastEnd; cut = whole.find('\n', cut + 1)) {
        ctx->reports.take();
        writeFile("cut.mis", whole.substr(0, cut + 1));
        auto p = mission_NewPage(false);
        EXPECT_EQ(mis_Load(*mctx, *p, file("cut.mis").string()), 0) << "cut after byte " << cut;
        // A cut lies between sections when the next bytes are a blank line or a begin line.
        const bool betweenSections =
            whole.compare(cut + 1, 2, "\r\n") == 0 || whole.compare(cut + 1, 6, "begin ") == 0;
        if (betweenSections && cut > whole.find("end general_information")) {
            EXPECT_FALSE(ctx->reports.list().empty())
                << "the user hears why, cut after byte " << cut;
        }
    }
    // lastEnd + 10 keeps all of "end item\r\n", 10 bytes, so only the trailing blank line is lost
    // and every item must load.
    writeFile("cut.mis", whole.substr(0, lastEnd + 10));
    EXPECT_EQ(load("cut.mis")->itemCount, page->itemCount) << "only the closing blank line lost";
}

// The hook set through setWriteFaultHook answers differently for the step named "rename", and with
// it in place the save fails; it is cleared before the first assertion so a failing check cannot
// leave it set for later tests. A save into folders that do not exist fails too.
TEST_F(MetafileTest, AFailedWriteLeavesTheOldFileAndSaysSo) {
    fillPage(*page);
    writeFile("keep.mis", "old contents");
    platform::setWriteFaultHook([](const char* step) { return std::strcmp(step, "rename") != 0; });
    const platform::Result<void> saved = mis_Save(*mctx, *page, file("keep.mis"));
    platform::setWriteFaultHook(nullptr);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().text.find("keep.mis"), std::string::npos);
    EXPECT_EQ(readAll(file("keep.mis")), "old contents");
    EXPECT_FALSE(mis_Save(*mctx, *page, file("no/such/folder/x.mis")));
}

// An LF-only file with version 1 keys. As checked: attrib 4294967295 stays as an unsigned flag
// word; waccuracy 87.9 and perception -3.7 lose their fractions toward zero; heading 40000 wraps
// to 40000 - 65536 = -25536; a six-letter bumper keeps four; "12abc -4 x" gives x 12 and z 0; two
// triggers are counted though a third row is stored; actions 99 is held to 10.
TEST_F(MetafileTest, OlderFilesAndTheirKeysAreRead) {
    auto p = loadText(
        "// written by an older editor\n"
        "begin general_information\n  file_version 1\n  num_items 2\n  num_events 4\n"
        "  mapkey_circle 1\n  attribA 3\n  loadout 1 2 3 4 5 6\n  time_limit 600\n"
        "  wp_names_blue 4 5\n  attrib 4294967295\nend general_information\n"
        "begin item 0\n  type_id 6005\n  alignment 2\n  movetimer 7\n  waccuracy 87.9\n"
        "  perception -3.7\n  blink_group 12\n  blink_parent 1\n  facing 33\n  bumper ABCDEF\n"
        "  ai_name \"Bob\"\n  camo_type 2\nend item\n"
        "begin item 1\n  type_id 7\n  id 40\n  movetimer 7\n  position 12abc -4 x\nend item\n"
        "begin waypoint 3\n  noloop 1\n  speed 4\nend waypoint\n"
        "begin wind 1\n  name \"Gust\"\n  start 5\n  heading 40000\n  whatever 1\nend wind\n"
        "begin wind 2\n  speed 9\nend wind\n"
        "begin event 3\n  name \"Late\"\n  begin triggers 2\n    1 2 3 4 5 6 7 8\n"
        "    1 2 3 4 5 6 7\n    9 9 9 9 9 9 9 9\n  end triggers\n"
        "  begin actions 99\n    0 5 1 2 3 4\n  end actions\nend event\n"
        "begin briefing\n  brief \"one|two\"\n  anything \"|three\"\nendbriefing\n");
    EXPECT_EQ(p->itemCount, 2);
    EXPECT_EQ(p->attrib, 0xFFFFFFFFu) << "a flag word written unsigned";
    EXPECT_EQ(p->generalLoadout[5], 6);
    EXPECT_EQ(p->time_limit, 600);
    EXPECT_EQ(p->wpNames[0][1], 5);
    EXPECT_EQ(p->wpNames[0][2], 0);
    const MissionItem& marker = p->items[0];
    EXPECT_EQ(marker.team, 2);
    EXPECT_EQ(marker.movetimer, 0) << "version 1 drops a waypoint marker's movetimer";
    EXPECT_EQ(marker.waccuracy2, 87);
    EXPECT_EQ(marker.perception2, -3);
    EXPECT_EQ(marker.blink_group_a, 12);
    EXPECT_EQ(marker.blink_parent_a, 1);
    EXPECT_EQ(marker.facing, 0) << "one facing value is ignored";
    EXPECT_EQ(std::string(marker.bumper, 4), "ABCD");
    EXPECT_EQ(marker.camo_type, 2);
    // Item 1 has id 40, so the marker, which has none, is given 41 after the load.
    EXPECT_EQ(marker.id, 41) << "a serial is given after the load";
    EXPECT_EQ(marker.type, kItemMarker);
    EXPECT_EQ(p->items[1].movetimer, 7);
    EXPECT_EQ(p->items[1].x, 12);
    EXPECT_EQ(p->items[1].z, 0);
    EXPECT_EQ(p->waypoints[3].flags, 1);
    ASSERT_EQ(p->windGusts.size(), 2u);
    EXPECT_STREQ(p->windGusts[0].name, "Gust");
    EXPECT_EQ(p->windGusts[0].heading, int16_t(40000 - 65536));
    EXPECT_EQ(p->windGusts[1].speed, 9);
    const MissionEvent& e = p->events[3];
    EXPECT_EQ(e.triggerCount, 2);
    EXPECT_EQ(e.triggers[1].v[6], 7);
    EXPECT_EQ(e.triggers[1].v[7], 0) << "seven values leave slot 7";
    EXPECT_EQ(e.triggers[2].v[0], 9) << "a third row is stored beyond the count";
    EXPECT_EQ(e.actionCount, 10) << "counts are kept to the ten rows";
    EXPECT_EQ(e.actions[0].v[1], 5);
    EXPECT_EQ(e.actions[0].v[2], 0);
    // A bar at the end of one brief line and at the start of the next each make a break, giving
    // three lines; the unknown wind key raises no report.
    EXPECT_EQ(mission_Text(p->briefing), "one\ntwo\nthree");
    EXPECT_TRUE(ctx->reports.list().empty());
}

// Every number the reader takes goes into a field of 32, 16 or 8 bits. What those bits hold,
// read signed or not, is read as ever (a sign in front included, decimal only); a number past
// them would come out as another one, so it reads as 0 and its line is told.
TEST_F(MetafileTest, NumbersPastTheirFieldsAreToldAndReadAsZero) {
    const auto item = [](const std::string& lines) {
        return general() + "begin item 0\r\n  type_id 100007\r\n" + lines + "end item\r\n";
    };
    struct Field {
        std::string what;  // as the report names it
        std::function<std::string(const std::string& value)> mission;
        std::function<int64_t(const MissionPage&)> read;
        int bits;                   // 0: a real number, held in 32 signed bits
        bool readAsWritten = true;  // the field keeps a number that fits as it is
        int64_t whenUnfit = 0;
    };
    using V = const std::string&;
    using P = const MissionPage&;
    const Field fields[] = {
        {"attrib", [&](V v) { return general("  attrib " + v + "\r\n") + item(""); },
         [](P p) { return int32_t(p.attrib); }, 32},
        {"fog_level", [&](V v) { return general("  fog_level " + v + "\r\n") + item(""); },
         [](P p) { return p.fog_level; }, 32},
        {"wind", [&](V v) { return general("  wind 3 " + v + "\r\n") + item(""); },
         [](P p) { return p.wind[1]; }, 32},
        {"num_items",
         [](V v) {
             return "begin general_information\r\n  num_items " + v +
                    "\r\nend general_information\r\n";
         },
         [](P p) { return p.itemCount; }, 32, false},
        {"position", [&](V v) { return item("  position " + v + " 5 6\r\n"); },
         [](P p) { return p.items[0].x; }, 32},
        {"begin item",
         [&](V v) { return item("") + "begin item " + v + "\r\n  type_id 100030\r\nend item\r\n"; },
         [](P p) { return p.items[0].type_id; }, 32, false, 100007},
        {"the trigger row's",
         [&](V v) {
             return general("  num_events 1\r\n") + item("") +
                    "begin event 0\r\n  begin triggers 1\r\n    1 " + v +
                    " 3 4 5 6 7\r\n  end triggers\r\nend event\r\n";
         },
         [](P p) { return p.events[0].triggers[0].v[1]; }, 32},
        {"heading",
         [&](V v) { return item("") + "begin wind 1\r\n  heading " + v + "\r\nend wind\r\n"; },
         [](P p) { return p.windGusts.empty() ? -1 : p.windGusts[0].heading; }, 16},
        {"grenades", [&](V v) { return item("  grenades " + v + "\r\n"); },
         [](P p) { return p.items[0].grenades; }, 8},
        {"subgoals_win",
         [&](V v) { return general("  subgoals_win 1 " + v + " 3 4\r\n") + item(""); },
         [](P p) { return p.subgoals_win[1]; }, 8},
        {"waccuracy", [&](V v) { return item("  waccuracy " + v + "\r\n"); },
         [](P p) { return p.items[0].waccuracy2; }, 0},
    };
    // Each load starts from an empty report list, so told holds only that load's reports.
    const auto load = [&](const std::string& text) {
        ctx->reports.take();
        writeFile("n.mis", text);
        auto p = mission_NewPage(false);
        const int loaded = mis_Load(*mctx, *p, file("n.mis").string());
        return std::pair{std::move(p), loaded};
    };
    for (const Field& f : fields) {
        const int bits = f.bits == 0 ? 32 : f.bits;
        const int64_t lowest = -(int64_t{1} << (bits - 1));
        const int64_t highest = f.bits == 0 ? -lowest - 1 : (int64_t{1} << bits) - 1;
        // One past each end, numbers past 32 and past 64 bits, and thirty sevens of either sign.
        for (const std::string& v : {std::to_string(highest + 1), std::to_string(lowest - 1),
                                     std::string("4295044096"), std::string("18446744073709551621"),
                                     std::string(30, '7'), "-" + std::string(30, '7')}) {
            SCOPED_TRACE(f.what + " " + v);
            const auto [p, loaded] = load(f.mission(v));
            EXPECT_EQ(loaded, 1);
            // An unfit number reads as whenUnfit, 0 except for begin item, whose section is
            // skipped so the first item's type id 100007 stays.
            EXPECT_EQ(f.read(*p), f.whenUnfit);
            const std::vector<platform::Error> told = ctx->reports.take();
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(
                told[0].text.find(
                    ": " + f.what + " " + v + " does not fit its field (" + std::to_string(bits) +
                    " bits: " + std::to_string(lowest) + " to " + std::to_string(highest) + "); " +
                    (f.what == "begin item" ? "the section is skipped." : "it is read as 0.")),
                std::string::npos)
                << told[0].text;
        }
        if (!f.readAsWritten) continue;
        // Kept as the field's bits: the highest is the unsigned form of -1.
        const int64_t highestKept =
            f.bits == 0 ? highest : int64_t(uint64_t(highest) << (64 - bits)) >> (64 - bits);
        // A leading plus is read, and 0x4C reads as 0 with no report.
        for (const auto& [v, n] : {std::pair{std::to_string(highest), highestKept},
                                   {std::to_string(lowest), lowest},
                                   {"+76", 76},
                                   {"-76", -76},
                                   {"0x4C", 0}}) {
            SCOPED_TRACE(f.what + " " + v);
            const auto [p, loaded] = load(f.mission(v));
            EXPECT_EQ(loaded, 1);
            EXPECT_EQ(f.read(*p), n);
            for (const platform::Error& e : ctx->reports.list()) ADD_FAILURE() << e.text;
        }
    }
    // Not a number at all, a real field's NaN is no number it holds either.
    {
        const auto [p, loaded] = load(item("  waccuracy nan\r\n"));
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(p->items[0].waccuracy2, 0);
        const std::vector<platform::Error> told = ctx->reports.take();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].text.find(": waccuracy nan does not fit its field (32 bits"),
                  std::string::npos)
            << told[0].text;
    }
    // One line however many: a file written wrongly may have such a number on every item.
    const auto [p, loaded] = load(general("  attrib 4294967296\r\n  fog_level 4294967296\r\n") +
                                  item("  position 4295044096 4295044096 0\r\n"));
    EXPECT_EQ(loaded, 1);
    ASSERT_EQ(ctx->reports.list().size(), 1u);
    EXPECT_NE(ctx->reports.list()[0].text.find(
                  "Line 4: attrib 4294967296 does not fit its field (32 bits: -2147483648 to "
                  "4294967295); it is read as 0, and so are 3 more numbers of the file that do "
                  "not fit theirs."),
              std::string::npos)
        << ctx->reports.list()[0].text;
}

TEST_F(MetafileTest, BadLinesAreNamedAndWhatCameBeforeStays) {
    auto p = loadText(general() + "begin item 0\r\n  type_id 30\r\n  sparkle 3\r\nend item\r\n", 0);
    ASSERT_EQ(ctx->reports.list().size(), 1u);
    EXPECT_EQ(ctx->reports.list()[0].text, "Error in line 7");
    EXPECT_EQ(p->items[0].type_id, 30);
    EXPECT_EQ(p->items[0].type, kItemVehicle) << "the partial page is consistent";

    loadText(general() + "begin item 0\r\n  type_id 30\r\n", 0);
    EXPECT_EQ(ctx->reports.list().size(), 1u) << "an unfinished section fails quietly";
    loadText("nonsense\r\n", 0);
    EXPECT_EQ(ctx->reports.list().back().text, "Error in line 1");
    EXPECT_EQ(load("missing.mis", 0)->itemCount, 0);
}

TEST_F(MetafileTest, HostileValuesAreCutToTheTables) {
    std::string text =
        "begin general_information\r\n  num_items 9000\r\n  num_events -4\r\n"
        "  terrain ..\\..\\etc\r\n  default_loadout 9 1 2 3 4 5\r\n"
        "  name \"" +
        std::string(100000, 'n') +
        "\"\r\nend general_information\r\n"
        "begin item 4999\r\n  type_id 7\r\nend item\r\n"
        "begin item 7000\r\n  type_id 7\r\nend item\r\n"
        "begin item -1\r\n  type_id 7\r\nend item\r\n"
        "begin waypoint 0\r\n  description \"zero\"\r\nend waypoint\r\n"
        "begin group 64\r\n  description \"past the end\"\r\nend group\r\n"
        "begin event 256\r\n  begin triggers 3\r\n    1\r\n  end triggers\r\nend event\r\n"
        "begin layer 31\r\n  description \"" +
        std::string(5000, 'L') + "\"\r\nend layer\r\n";
    auto p = loadText(text);
    EXPECT_EQ(p->itemCount, kMaxItems);
    EXPECT_EQ(p->eventCount, 0);
    EXPECT_EQ(p->terrain[0], 0) << "a path is never taken as a terrain name";
    EXPECT_EQ(mission_Text(p->name), std::string(79, 'n'));
    EXPECT_EQ(mission_Text(p->layers[31].name).size(), 255u);
    EXPECT_EQ(p->items[4999].type_id, 7);
    EXPECT_EQ(p->waypoints[0].description[0], 0);
    ASSERT_EQ(ctx->reports.list().size(), 2u);
    EXPECT_NE(ctx->reports.list()[0].text.find("Line 2: the mission has 9000 items"),
              std::string::npos);
    EXPECT_NE(ctx->reports.list()[1].text.find("Line 4: the terrain"), std::string::npos);
}

// Two editors running at once write backups of their own, in the same folder: the one started
// second never overwrites the first one's, and its names are free again once it ended.
TEST_F(MetafileTest, EditorsRunningAtOnceKeepTheirBackupsApart) {
    // This process takes the plain names; each child gets the -2 names, the second the same as the
    // first since the first has ended. Names stay fixed within one editor, and the character map
    // backup swaps the extension for PCX.
    useStateHome(dir / "state");
    const std::filesystem::path mine[] = {mis_BackupPath(1), mis_BackupPath(2)};
    const std::string first = anotherEditorsBackupNames(), second = anotherEditorsBackupNames();
    const std::filesystem::path folder = dir / "state" / "qarnedit";
    EXPECT_EQ(first,
              (folder / "MEDP1BCK-2.MIS").string() + "\n" + (folder / "MEDP2BCK-2.MIS").string());
    EXPECT_EQ(second, first) << "the names of an editor that ended are taken again";
    EXPECT_EQ(mine[0], folder / "MEDP1BCK.MIS");
    EXPECT_EQ(mine[1], folder / "MEDP2BCK.MIS");
    EXPECT_EQ(mis_BackupPath(1), mine[0]) << "an editor keeps its names";
    EXPECT_EQ(mis_CharMapBackupPath(folder / "MEDP1BCK-2.MIS"), folder / "MEDP1BCK-2.PCX");
}

// Editors that cannot take a backup lock (its file a link to nowhere, or a file system without
// locks) name their backups each by its own process: neither takes the first editor's names
// nor the other's.
TEST_F(MetafileTest, EditorsWithoutABackupLockKeepTheirBackupsApartToo) {
    useStateHome(dir / "state");
    const std::filesystem::path folder = dir / "state" / "qarnedit";
    std::filesystem::create_directories(folder);
    // A link to a missing path sits where backup-1.lock would be, so the children cannot take that
    // lock; each must still avoid the plain names and the other's, all starting with MEDP1BCK-.
    std::filesystem::create_symlink(dir / "gone" / "backup.lock", folder / "backup-1.lock");
    const std::string first = anotherEditorsBackupNames(), second = anotherEditorsBackupNames();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    for (const std::string& names : {first, second}) {
        EXPECT_EQ(names.find((folder / "MEDP1BCK.MIS").string()), std::string::npos) << names;
        EXPECT_EQ(names.find((folder / "MEDP2BCK.MIS").string()), std::string::npos) << names;
        EXPECT_EQ(names.rfind((folder / "MEDP1BCK-").string(), 0), 0u) << names;
    }
}

// A backup that the disk cannot hold whole (here a file-size limit) never leaves a mission beside
// another backup's paint, which opening the backup would put on it; and one whose mission is not
// written leaves the earlier backup whole, its mission with its own paint.
TEST_F(MetafileTest, ABackupCutShortByAFullDiskKeepsMissionAndPaintPaired) {
    const std::filesystem::path folder = dir / "state" / "qarnedit";
    // 256 KiB fits the mission but not the noisy character map; 64 bytes fits no mission.
    const struct {
        rlim_t room;
        bool missionWritten;
    } cases[] = {
        {256 << 10, true},  // the mission fits, a noisy character map does not
        {64, false},        // less than any mission
    };
    fillPage(*page);
    page->terrainLayers = std::make_unique<TerrainLayers>();
    TerrainLayers& layers = *page->terrainLayers;
    layers.charMapModified = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        // Each case starts without the backup folder, so the files checked come from this case
        // alone.
        std::filesystem::remove_all(folder);
        // In a process of its own: the limit and the backup lock go with it.
        const pid_t child = ::fork();
        if (child == 0) {
            useStateHome(dir / "state");
            // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending
            // the child.
            std::signal(SIGXFSZ, SIG_IGN);
            mission_SetText(page->name, "First");
            const bool first = mis_SaveBackup(*mctx, *page, 1);
            // Cell values vary from cell to cell, so the character map image is too large for the
            // first room.
            for (size_t i = 0; i < TerrainLayers::kCells; ++i)
                layers.charMap[i] = uint8_t((i * 2654435761u) >> 13);
            mission_SetText(page->name, "Second");
            // The limit applies only to the second backup; the first is written without it.
            const rlimit room{c.room, c.room};
            const bool second =
                ::setrlimit(RLIMIT_FSIZE, &room) == 0 && mis_SaveBackup(*mctx, *page, 1);
            const bool told =
                std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& l) {
                    return l.find("character map not written") != std::string::npos;
                });
            ::_exit(first && second == c.missionWritten && told == c.missionWritten ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the first backup written, the second one's paint not (nor its mission when the "
               "room is too small for it), and that told";
        // When the second mission fit, it names "Second" and no PCX stands beside it; when it
        // failed, the first mission and its PCX both remain.
        const std::string mission = readAll(folder / "MEDP1BCK.MIS");
        EXPECT_NE(mission.find(c.missionWritten ? "\"Second\"" : "\"First\""), std::string::npos);
        if (c.missionWritten) {
            EXPECT_LT(mission.size(), c.room);
        }
        EXPECT_EQ(std::filesystem::exists(folder / "MEDP1BCK.PCX"), !c.missionWritten)
            << (c.missionWritten ? "the first backup's paint stands beside the second one's mission"
                                 : "the first backup's paint went with the second one's failed "
                                   "write");
    }
}

// Backups go to XDG_STATE_HOME/qarnedit. A page with no items gives no backup, a full page's
// backup loads back whole, and a relative XDG_STATE_HOME set later does not move the backups out
// of the state folder.
TEST_F(MetafileTest, BackupsGoToTheUsersStateFolder) {
    useStateHome(dir / "state");
    EXPECT_EQ(mis_BackupPath(2), dir / "state" / "qarnedit" / "MEDP2BCK.MIS");
    EXPECT_FALSE(mis_SaveBackup(*mctx, *page, 1)) << "a page without items has no backup";
    fillPage(*page);
    EXPECT_TRUE(mis_SaveBackup(*mctx, *page, 1));
    EXPECT_EQ(load("state/qarnedit/MEDP1BCK.MIS")->itemCount, page->itemCount);
    ::setenv("XDG_STATE_HOME", "relative/ignored", 1);
    EXPECT_EQ(mis_BackupPath(1).parent_path().parent_path().filename(), "state");
}

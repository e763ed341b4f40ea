// The map exchange's pure rules as tables: map headers, comments files, map names, replies of
// the map center, picture links and the updater's up-to-date test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "platform/Prompts.h"
#include "questral/exchange/MapCenter.h"
#include "questral/exchange/MapInfo.h"
#include "questral/exchange/MapUpdater.h"
#include "questral/exchange/Previews.h"
#include "tools/BmsFixture.h"

using namespace questral::exchange;

namespace {

// Builds a fake map header: a zero-filled buffer of the given size that starts with the BMS magic.
// Each poke writes its bytes at its offset. Bytes that would fall past the end are dropped, so a
// small size gives a cut header.
std::vector<uint8_t> header(std::initializer_list<std::pair<size_t, std::string>> pokes,
                            size_t size = kMapHeaderBytes) {
    std::vector<uint8_t> h(size, 0);
    // The min keeps the magic from being written past a buffer shorter than four bytes.
    std::memcpy(h.data(), "BMS\x0f", std::min<size_t>(4, size));
    for (const auto& [at, bytes] : pokes)
        for (size_t i = 0; i < bytes.size() && at + i < size; ++i)
            h[at + i] = static_cast<uint8_t>(bytes[i]);
    return h;
}

}  // namespace

TEST(MapInfoTable, HeaderFieldsAsTheWindowShowsThem) {
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        MapInfo want;
    };
    // Starts from what an all-zero header reads as: no map types, item colour "Green", fog colour
    // "0, 0, 0", fog level 0 and water 0. Each row then states only the fields its pokes change.
    auto with = [](auto set) {
        MapInfo m;
        m.mapTypes = "";
        m.itemColors = "Green";
        m.fogColor = "0, 0, 0";
        m.fogLevel = "0";
        m.water = "0";
        set(m);
        return m;
    };
    // Numbers are little-endian. Water bytes 05 01 read as 0x0105 = 261. Water 70000 (0x11170)
    // written in four bytes shows only its low 16 bits, 0x1170 = 4464. FE FF at the fog level
    // reads signed as -2. Map type bytes 00 92 read as 0x9200 and name three types. Item colour 3
    // shows "Alpha", while 4 leaves the box empty.
    const Row rows[] = {
        {"water 261", header({{136, "\x05\x01"}}), with([](MapInfo& m) { m.water = "261"; })},
        {"water 65535", header({{136, "\xff\xff"}}), with([](MapInfo& m) { m.water = "65535"; })},
        {"water 70000 shows its low half", header({{136, std::string("\x70\x11\x01\x00", 4)}}),
         with([](MapInfo& m) { m.water = "4464"; })},
        {"types 0x9200", header({{122, std::string("\x00\x92", 2)}}),
         with([](MapInfo& m) { m.mapTypes = "Deathmatch, Capture the flag, Search and destroy"; })},
        {"fog colour", header({{144, "\x0a\x14\x1e"}}), with([](MapInfo& m) {
             m.fogColor = "10, 20, 30";
             // The bytes 10, 20, 30 at offset 144 show as "10, 20, 30", yet red comes from the
             // third byte and blue from the first.
             m.fogRed = 30, m.fogGreen = 20, m.fogBlue = 10;
         })},
        {"negative fog level", header({{140, "\xfe\xff"}}),
         with([](MapInfo& m) { m.fogLevel = "-2"; })},
        {"item colour 3", header({{116, "\x03"}}),
         with([](MapInfo& m) { m.itemColors = "Alpha"; })},
        {"item colour 4 leaves the box empty", header({{116, "\x04"}}),
         with([](MapInfo& m) { m.itemColors = ""; })},
        {"names, Windows-1252", header({{4, "Desert \xc9t\xe9"}, {36, "Ren\xe9"}}),
         with([](MapInfo& m) {
             // Windows-1252 bytes come back as UTF-8: 0xC9 becomes C3 89 and 0xE9 becomes C3 A9.
             m.missionName = "Desert \xc3\x89t\xc3\xa9";
             m.designer = "Ren\xc3\xa9";
         })},
        {"a full terrain name runs into the dialog file name",
         header({{68, "ABCDEFGHIJKLMNOP"}, {84, "talk.cnv"}, {224, "dusk"}}), with([](MapInfo& m) {
             // The terrain field at 68 has 16 bytes. When all 16 are used, nothing ends the name,
             // and the read runs on into the dialog file name at 84.
             m.terrain = "ABCDEFGHIJKLMNOPtalk.cnv";
             m.sun = "dusk";
         })},
        {"a short file reads as zero-filled", header({{4, "Cut"}}, 10),
         with([](MapInfo& m) { m.missionName = "Cut"; })},
    };
    // Each field is compared on its own and tagged with the row's label, so a failure names the
    // row.
    for (const auto& row : rows) {
        const MapInfo got = readMapInfo(row.bytes);
        EXPECT_EQ(got.missionName, row.want.missionName) << row.what;
        EXPECT_EQ(got.designer, row.want.designer) << row.what;
        EXPECT_EQ(got.terrain, row.want.terrain) << row.what;
        EXPECT_EQ(got.mapTypes, row.want.mapTypes) << row.what;
        EXPECT_EQ(got.itemColors, row.want.itemColors) << row.what;
        EXPECT_EQ(got.fogColor, row.want.fogColor) << row.what;
        EXPECT_EQ(got.fogLevel, row.want.fogLevel) << row.what;
        EXPECT_EQ(got.water, row.want.water) << row.what;
        EXPECT_EQ(got.sun, row.want.sun) << row.what;
        EXPECT_EQ(got.fogRed, row.want.fogRed) << row.what;
        EXPECT_EQ(got.fogBlue, row.want.fogBlue) << row.what;
    }
    // A ZIP signature fails the magic test, and so does an empty span.
    const std::string zip = "PK\x03\x04rest";
    EXPECT_FALSE(IsBmsMagic(std::span(reinterpret_cast<const uint8_t*>(zip.data()), zip.size())));
    EXPECT_FALSE(IsBmsMagic({}));
}

// Map info reads the header on the window's thread: a pipe or a device under a map's name is
// no map and is said so at once. Opened by name as a stream, a pipe held the window until a
// writer came.
TEST(MapInfoTable, TheHeaderOfWhatIsNoFileIsReadWithoutWaiting) {
    namespace fs = std::filesystem;
    // A folder per process id keeps runs going at once from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("map-header-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto map = tools::makeBmsMap("Valley Raid", tools::kTypeDeathmatch, "Ren");
    std::ofstream(dir / "map.bms", std::ios::binary)
        .write(reinterpret_cast<const char*>(map.data()), static_cast<std::streamsize>(map.size()));
    // A three-byte file, whose header must come back as just those bytes with no padding.
    std::ofstream(dir / "short.bms") << "BMS";
    // A named pipe under a map's name. Opening it for reading by name would wait until a writer
    // came.
    ASSERT_EQ(::mkfifo((dir / "pipe.bms").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.bms");

    // ReadMapHeader runs on another thread, so a blocked read shows as a failure after 30 seconds
    // instead of hanging the whole test.
    const auto read = [&](const char* name) {
        auto header = std::async(std::launch::async, [&] { return ReadMapHeader(dir / name); });
        if (header.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Let a reader that waits for a writer go, so the failure is said, not hung.
            const int w = ::open((dir / name).c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
            ADD_FAILURE() << name << " waited for a writer";
        }
        // After a timeout, the writer opened above lets a reader stuck on the pipe return, so
        // get() does not block for good.
        return header.get();
    };
    const auto whole = read("map.bms");
    ASSERT_TRUE(whole);
    EXPECT_TRUE(IsBmsMagic(*whole));
    EXPECT_EQ(whole->size(), kMapHeaderBytes);
    EXPECT_EQ(read("short.bms"), std::vector<uint8_t>({'B', 'M', 'S'}));
    // The pipe yields a header, but one without the magic, so it is no map.
    const auto pipe = read("pipe.bms");
    ASSERT_TRUE(pipe);
    EXPECT_FALSE(IsBmsMagic(*pipe));
    // A folder gives no header at all, and neither does a path that does not exist.
    EXPECT_FALSE(read("folder.bms"));
    EXPECT_FALSE(read("gone.bms"));
    fs::remove_all(dir);
}

// Round trip: a map built by the fixture reads back with the name, designer and type it was given,
// through both readMapInfo and GetBMSInfo.
TEST(MapInfoTable, AnExportedMapReadsBack) {
    const auto map = tools::makeBmsMap("Valley Raid", tools::kTypeDeathmatch, "Ren");
    ASSERT_TRUE(IsBmsMagic(map));
    const MapInfo info = readMapInfo(map);
    EXPECT_EQ(info.missionName, "Valley Raid");
    EXPECT_EQ(info.designer, "Ren");
    EXPECT_EQ(info.mapTypes, "Deathmatch");
    const auto bms = GetBMSInfo(map);
    ASSERT_TRUE(bms);
    EXPECT_EQ(bms->name, "Valley Raid");
    EXPECT_EQ(bms->gameType, tools::kTypeDeathmatch);
}

// Text with no sections is all comments. Every line comes back ending in CR LF, and a final break
// is added. After [ADDONS], every line goes to addons, even a later [COMMENTS] header. Blank lines
// and blank padding stay, and empty text gives two empty parts.
TEST(MapCenterTable, CommentsFiles) {
    struct Row {
        const char* text;
        const char* comments;
        const char* addons;
    } rows[] = {
        {"Great map, enjoy it\n", "Great map, enjoy it\r\n", ""},
        {"[COMMENTS]\r\nOne\r\nTwo\r\n[ADDONS]\r\nTanks\r\n", "One\r\nTwo\r\n", "Tanks\r\n"},
        {"[ADDONS]\nA\n[COMMENTS]\n", "", "A\r\n[COMMENTS]\r\n"},
        {"no final line break", "no final line break\r\n", ""},
        {"  blanks kept  \n\nafter empty\n", "  blanks kept  \r\n\r\nafter empty\r\n", ""},
        {"", "", ""},
    };
    for (const auto& row : rows) {
        const auto c = ParseCommentsFile(row.text);
        EXPECT_EQ(c.comments, row.comments) << row.text;
        EXPECT_EQ(c.addons, row.addons) << row.text;
    }
}

TEST(MapCenterTable, HeaderFieldsForTheUpload) {
    // The name field holds two blanks, "Storm", two NULs and "x". The type field at 122 gets 00
    // 80, and the two bytes after it get 01 02.
    const auto h = header({{4, std::string("  Storm\0\0x", 10)},
                           {36, "Designer"},
                           {122, std::string("\x00\x80\x01\x02", 4)}});
    const auto info = GetBMSInfo(h);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Storm  x");  // NULs are blanks, then the ends are trimmed
    EXPECT_EQ(info->designer, "Designer");
    // Only the first two bytes count: 00 80 read as 0x8000 = 32768.
    EXPECT_EQ(info->gameType, 32768);  // whatever the next field holds
    // Writing "PK" over the magic makes the buffer no BMS header.
    EXPECT_FALSE(GetBMSInfo(header({{0, "PK"}})));
}

// A file name that holds the mission name, ignoring case, is taken without asking. Otherwise the
// user is asked until an answer cleans to a non-empty name; "", blanks and "***" are asked again,
// and a cancel gives no name. Brackets and stars match literally ("map[1]*" holds "Map[1]*",
// "map1" does not) and are removed from the result, giving "Map1".
TEST(MapCenterTable, ValidMapNames) {
    struct Row {
        const char* file;
        const char* name;
        std::vector<std::optional<std::string>> answers;
        std::optional<std::string> want;
        size_t asked;
    } rows[] = {
        {"desert storm final.bms", "Desert Storm", {}, "Desert Storm", 0},
        {"ds.bms", "Desert Storm", {"", "  ", "DS"}, "DS", 3},
        {"ds.bms", "Desert Storm", {std::nullopt}, std::nullopt, 1},
        {"map[1]*.bms", "Map[1]*", {}, "Map1", 0},
        {"map1.bms", "Map[1]*", {"Map[1]*"}, "Map1", 1},  // no wildcard match
        {"m.bms", "", {"***", "Fort"}, "Fort", 2},
        {"x.bms", "x", {}, "x", 0},
        {"a-very-long-name-of-more-than-thirty-two.bms",
         "a-very-long-name-of-more-than-thirty-two",
         {},
         "a-very-long-name-of-more-than-thi",
         0},
    };
    for (const auto& row : rows) {
        size_t asked = 0;
        const AskText ask = [&](const std::string& prompt,
                                const std::string& initial) -> std::optional<std::string> {
            // Every question names the file and the header's name, and offers that name as the
            // starting text.
            EXPECT_EQ(prompt, std::string("Map name Error:\r\nmap: ") + row.file +
                                  "\r\nHas not the same mission name: " + row.name +
                                  "\r\nPlease enter a valid name for this map");
            EXPECT_EQ(initial, row.name);
            // asked counts every call, and answers are handed out in order.
            if (asked++ < row.answers.size()) return row.answers[asked - 1];
            return std::nullopt;  // nobody left to answer: as a cancel
        };
        auto got = GetValidMapName(ask, row.file, row.name);
        // The last row's expected name has 33 characters, so only the cut to 32 is checked.
        if (row.want && row.want->size() > 32) {
            ASSERT_TRUE(got);
            EXPECT_EQ(got->size(), 32u);
        } else {
            EXPECT_EQ(got, row.want) << row.file << " / " << row.name;
        }
        EXPECT_EQ(asked, row.asked) << row.file << " / " << row.name;
    }
    EXPECT_EQ(CleanMapName(std::string(40, 'a')).size(), 32u);
    // Quotes, slashes, backslashes, apostrophes and question marks are removed.
    EXPECT_EQ(CleanMapName("\"a/b\\c'd?\""), "abcd");
    // 32 characters, not 32 bytes.
    std::string accents;
    // 40 "é" are 80 bytes, so the 32 characters kept are the first 64 bytes.
    for (int i = 0; i < 40; ++i) accents += "\xc3\xa9";
    EXPECT_EQ(CleanMapName(accents), accents.substr(0, 64));
}

// An upload is a success only when the request completed with status 200 and a body that is not
// empty. That body, after leading blanks and line breaks, must not start with "error" in any case.
TEST(MapCenterTable, RepliesOfTheMapCenter) {
    auto reply = [](bool ok, int status, std::string body) {
        platform::HttpResponse r;
        r.ok = ok;
        r.status = status;
        r.body = std::move(body);
        return r;
    };
    struct Row {
        platform::HttpResponse r;
        bool success;
    } rows[] = {
        {reply(true, 200, "OK"), true},          {reply(true, 200, "UPLOADED map 12"), true},
        {reply(true, 200, "error"), false},      {reply(true, 200, "ERROR: wrong password"), false},
        {reply(true, 200, "\r\n Error"), false}, {reply(true, 200, ""), false},
        {reply(true, 500, "OK"), false},         {reply(false, 0, ""), false},
    };
    for (const auto& row : rows) EXPECT_EQ(IsUploadSuccess(row.r), row.success) << row.r.body;

    using V = std::vector<std::string>;
    // A game list needs a first line of exactly OK, with a trailing CR allowed; the lines after it
    // are the games. "ERROR" gives no list, and neither does "OKAY".
    EXPECT_EQ(ParseGameList("OK\nKestrava\nKestrava Demo\n"), (V{"Kestrava", "Kestrava Demo"}));
    EXPECT_EQ(ParseGameList("OK\r\nOne\r\n"), (V{"One"}));
    EXPECT_EQ(ParseGameList("ERROR\nOne"), V{});
    EXPECT_EQ(ParseGameList("OKAY\nOne"), V{});
    // The scheme test ignores case, and https does not count as plain.
    EXPECT_TRUE(IsPlainHttp("HTTP://center.example/"));
    EXPECT_FALSE(IsPlainHttp("https://center.example/"));
}

// An exact lowercase ".zip" becomes ".bms", both at the end and before a slash. ".ZIP" stays, and
// so does the ".zip" inside "D.zip.bms". Without full, only the name after the last slash or
// backslash is kept.
TEST(PreviewTable, LinkKeysPatternsAndReplies) {
    struct KeyRow {
        const char* map;
        bool full;
        const char* key;
    } keys[] = {
        {"C:\\maps\\mymap.zip", true, "C:\\maps\\mymap.bms"},
        {"C:\\maps\\mymap.zip", false, "mymap.bms"},
        {"/home/u/maps/a.ZIP", false, "a.ZIP"},  // only an exact ".zip" is replaced
        {"/maps/x.zip/b.zip", true, "/maps/x.bms/b.bms"},
        {"D.zip.bms", false, "D.zip.bms"},
        {"/maps/fort.bms", true, "/maps/fort.bms"},
    };
    for (const auto& k : keys) EXPECT_EQ(MapLinkKey(k.map, k.full), k.key) << k.map;

    // Each digit becomes %digit%, and brackets, stars and question marks are dropped. Outer blanks
    // are trimmed; inner ones stay.
    struct PatternRow {
        const char* name;
        const char* pattern;
    } patterns[] = {
        {"map12", "map%1%%2%"},
        {"dm 2 fight!", "dm %2% fight!"},
        {"[CTF]*Base", "CTFBase"},
        {" ?a? ", "a"},
        {"", ""},
    };
    for (const auto& p : patterns) EXPECT_EQ(MakeSearchPattern(p.name), p.pattern) << p.name;

    // A reply of "no map" gives no rows, and so does an empty reply.
    EXPECT_TRUE(ParsePreviewReply("no map").empty());
    EXPECT_TRUE(ParsePreviewReply("").empty());
    // Each line gives a row, and a CR before the LF is dropped. The text is the last path part,
    // without its query and with %20 decoded to a blank.
    const auto rows = ParsePreviewReply("http://c/p/My%20Map.jpg?x=1\r\nhttp://c/a.png\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "My Map.jpg");
    EXPECT_EQ(rows[0].address, "http://c/p/My%20Map.jpg?x=1");
    EXPECT_EQ(rows[1].text, "a.png");
    EXPECT_EQ(rows[2].address, "");  // a final line feed gives an empty row

    // The folder and the extension are dropped.
    EXPECT_EQ(PictureBaseName("/maps/fort.bms"), "fort");
    EXPECT_EQ(PictureBaseName("ab"), "ab");  // a short name without an extension stays whole
    EXPECT_EQ(PictureBaseName(""), "");
    // The file name is taken after a backslash too, and ".bmp" is added inside the given folder. A
    // path with no file name gives "".
    EXPECT_EQ(PastedPictureTarget("/pics", "C:\\maps\\mymap.bms"), "/pics/mymap.bms.bmp");
    EXPECT_EQ(PastedPictureTarget("/pics", "/maps/.."), "");
}

// Facts are size, modification time and CRC, and the tests switch on CRC, size and date, in that
// order. Each test that is on must pass: equal CRCs, equal sizes, and a local time no older than
// the remote one. With no test on, every map is up to date.
TEST(UpdaterTable, UpToDate) {
    const MapFacts base{100, 1000, 7u};
    auto f = [&](long long size, std::time_t t, uint32_t crc) { return MapFacts{size, t, crc}; };
    struct Row {
        const char* what;
        UpdateTests tests;
        MapFacts local, remote;
        bool upToDate;
    } rows[] = {
        {"same everything", {true, true, true}, base, base, true},
        {"size only: equal size, other content",
         {false, true, false},
         f(100, 1, 1),
         f(100, 9, 2),
         true},
        {"size differs", {false, true, false}, f(100, 1, 1), f(101, 1, 1), false},
        {"date: local newer is kept", {false, false, true}, f(1, 2000, 1), f(9, 1000, 2), true},
        {"date: local older is replaced", {false, false, true}, f(1, 999, 1), f(1, 1000, 1), false},
        {"crc differs", {true, false, false}, f(1, 1, 1), f(1, 1, 2), false},
        {"no test at all", {false, false, false}, f(1, 1, 1), f(2, 2, 2), true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsUpToDate(r.tests, r.local, r.remote), r.upToDate) << r.what;
}

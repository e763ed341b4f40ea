/*
 * Tests entry-level file handling for archives. DosToDate turns packed DOS date and time words
 * into a DateTime, and gives an empty DateTime for impossible values. safeRelativePath normalizes
 * an entry name into a relative path or refuses it. WriteFileData writes an entry's bytes under a
 * target folder and refuses paths through symlinked folders with one exclamation prompt titled
 * "SETUP". It replaces a symlinked file instead of writing through it, and stamps the modification
 * time from the DOS fields read as local time. The fixture gives each test a temporary folder and
 * a recording fake prompt object.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/archives/DiskIO.h"

namespace questral::archives {
namespace {

namespace fs = std::filesystem;

// Packs the year since 1980 into bits 9 to 15, the month into 5 to 8 and the day into 0 to 4. For
// example, 2020-06-15 gives (40<<9)|(6<<5)|15 = 20687.
constexpr uint16_t dosDate(int y, int m, int d) {
    return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
}
// Packs hours into bits 11 to 15, minutes into 5 to 10 and seconds halved into 0 to 4. Odd seconds
// drop one, so 3 seconds stores 1 and decodes as 2.
constexpr uint16_t dosTime(int h, int mi, int s) {
    return static_cast<uint16_t>((h << 11) | (mi << 5) | (s / 2));
}

TEST(DosToDate, FieldsAndInvalidValues) {
    const struct {
        uint16_t date, time;
        DateTime expected;
    } rows[] = {
        {dosDate(2020, 6, 15), dosTime(12, 34, 56), {2020, 6, 15, 12, 34, 56}},
        {dosDate(1980, 1, 1), 0, {1980, 1, 1, 0, 0, 0}},
        {dosDate(2107, 12, 31), dosTime(23, 59, 58), {2107, 12, 31, 23, 59, 58}},
        {dosDate(2024, 2, 29), dosTime(1, 2, 3), {2024, 2, 29, 1, 2, 2}},  // 2-second steps
        {dosDate(2023, 2, 29), 0, {}},                                     // no such day
        {dosDate(2020, 13, 1), 0, {}},
        {dosDate(2020, 0, 1), 0, {}},
        {0, 0, {}},  // day 0
        {dosDate(2020, 1, 1), dosTime(24, 0, 0), {}},
        {dosDate(2020, 1, 1), dosTime(0, 60, 0), {}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DosToDate(row.date, row.time), row.expected) << row.date << " " << row.time;
    }
}

// Backslashes become slashes, and "." parts, empty parts and trailing slashes vanish. Empty names,
// rooted names, drive letters (even "c:a.bms") and any whole ".." part are refused, while
// "..a.bms" passes.
TEST(SafeRelativePath, HostileAndOddNames) {
    const struct {
        const char* name;
        const char* expected;  // nullptr: refused
    } rows[] = {
        {"maps/a.bms", "maps/a.bms"},
        {"Maps\\Sub\\A.BMS", "Maps/Sub/A.BMS"},
        {"./a.bms", "a.bms"},
        {"a//b", "a/b"},
        {"dir/", "dir"},
        {"..a.bms", "..a.bms"},
        {"", nullptr},
        {"/", nullptr},
        {"./", nullptr},
        {"../a.bms", nullptr},
        {"a/../../b", nullptr},
        {"a/..", nullptr},
        {"..\\a.bms", nullptr},
        {"/etc/passwd", nullptr},
        {"\\windows\\a", nullptr},
        {"C:\\a.bms", nullptr},
        {"c:a.bms", nullptr},
    };
    for (const auto& row : rows) {
        const auto got = safeRelativePath(row.name);
        if (row.expected == nullptr) {
            EXPECT_FALSE(got.has_value()) << row.name;
        } else {
            ASSERT_TRUE(got.has_value()) << row.name;
            EXPECT_EQ(got->string(), row.expected) << row.name;
        }
    }
    // Built with an explicit length so the embedded NUL survives into the name, which must be
    // refused.
    EXPECT_FALSE(safeRelativePath(std::string("a\0b", 3)).has_value());
}

class DiskIOFiles : public ::testing::Test {
protected:
    platform::RunTempFolder temp{"diskio-test"};
    platform::FakePrompts prompts;
};

TEST_F(DiskIOFiles, WritesReplaceFilesAndLinksButNeverFollowThem) {
    const fs::path outside = temp.path() / "outside";
    const fs::path target = temp.path() / "target";
    fs::create_directories(outside);
    fs::create_directories(target);
    const std::string secret = "keep";
    platform::writeFileAtomic(outside / "file", secret);
    // Both links sit inside the target and point outside it, so following either would touch files
    // beyond the target.
    fs::create_directory_symlink(outside, target / "linkdir");
    fs::create_symlink(outside / "file", target / "linkfile");

    const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
    // Through a linked folder: refused with the folder message.
    EXPECT_FALSE(WriteFileData(target, "linkdir/x.bms", bytes, 0, 0, prompts));
    EXPECT_FALSE(fs::exists(outside / "x.bms"));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].title, "SETUP");
    EXPECT_EQ(prompts.asked()[0].icon, platform::Icon::Exclamation);
    // Over a linked file: the link is replaced, its target stays as it was.
    EXPECT_TRUE(WriteFileData(target, "linkfile", bytes, 0, 0, prompts));
    EXPECT_FALSE(fs::is_symlink(target / "linkfile"));
    EXPECT_EQ(fs::file_size(target / "linkfile"), 3u);
    // The link's former target keeps its original four bytes.
    EXPECT_EQ(fs::file_size(outside / "file"), secret.size());
    // New folders keep the case of the name.
    EXPECT_TRUE(WriteFileData(target, "Maps/Sub/A.bms", bytes, 0, 0, prompts));
    EXPECT_TRUE(fs::is_regular_file(target / "Maps/Sub/A.bms"));
}

// The DOS time is local time: the same entry gets a different UTC time under another zone.
TEST_F(DiskIOFiles, FileTimeIsTheDosTimeInTheLocalZone) {
    // TZ is process-wide, so it is saved here and restored after the loop, including unsetting it
    // if it was absent.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    const struct {
        const char* tz;
        long offsetSeconds;  // east of UTC
    } zones[] = {{"UTC0", 0}, {"QRN-3", 3 * 3600}};
    std::tm tm{};
    tm.tm_year = 2021 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 5;
    tm.tm_min = 6;
    tm.tm_sec = 8;
    // timegm reads the fields as UTC. The same wall-clock time in a zone three hours east is 10800
    // seconds earlier, which gives the expected asUtc - offset. Eight seconds is even, so the
    // 2-second DOS step loses nothing.
    const time_t asUtc = timegm(&tm);
    for (const auto& zone : zones) {
        ::setenv("TZ", zone.tz, 1);
        ::tzset();
        const fs::path file = temp.path() / "t.bms";
        ASSERT_TRUE(WriteFileData(temp.path(), "t.bms", std::vector<uint8_t>{1},
                                  dosDate(2021, 3, 4), dosTime(5, 6, 8), prompts));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, asUtc - zone.offsetSeconds) << zone.tz;
        // Access time follows the write, not the DOS stamp.
        EXPECT_GE(st.st_atime, std::time(nullptr) - 60) << zone.tz;
    }
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// A date and time of 0 leave the modification time at the moment of writing rather than decoding a
// stamp.
TEST_F(DiskIOFiles, ZeroDosDateAndTimeKeepTheWriteTime) {
    ASSERT_TRUE(WriteFileData(temp.path(), "now.bms", std::vector<uint8_t>{1}, 0, 0, prompts));
    struct stat st {};
    ASSERT_EQ(::stat((temp.path() / "now.bms").c_str(), &st), 0);
    EXPECT_GE(st.st_mtime, std::time(nullptr) - 60);
}

}  // namespace
}  // namespace questral::archives

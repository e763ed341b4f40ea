// The player save file's names on byte fixtures: what is read, which bytes a save changes, and
// the files and names that are refused without a byte changing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "questral/core/tests/TestWorld.h"
#include "questral/hosting/PlayerNames.h"

using namespace questral::hosting;
namespace fs = std::filesystem;

namespace {

// Five records of game data (no zero bytes, so a name's end is only where we put one), with
// the given raw name bytes at offset 12 of each record, each followed by a zero byte.
std::string saveFile(const std::array<std::string, 5>& rawNames) {
    std::string b(kPlayerSlots * kPlayerRecordSize, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(1 + (i * 7) % 250);
    for (size_t s = 0; s < 5; ++s) {
        b.replace(s * kPlayerRecordSize + 12, rawNames[s].size(), rawNames[s]);
        b[s * kPlayerRecordSize + 12 + rawNames[s].size()] = 0;
    }
    return b;
}

TEST(PlayerNames, ReadsEachNameWithinItsRecord) {
    std::string bytes = saveFile({"Ann", "", "Bj\xF6rn", "TwentyCharactersLong", "x"});
    // The last record's name has no zero byte before the record (and the file) ends.
    std::fill(bytes.begin() + 4 * kPlayerRecordSize + 12, bytes.end(), 'Z');
    const auto r = decodePlayerNames(bytes);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, (PlayerNames{"Ann", "", "Bj\xC3\xB6rn", "TwentyCharacter", "ZZZZZZZZZZZZZZZ"}));
    // One byte short of five records: not a save file.
    bytes.pop_back();
    EXPECT_FALSE(decodePlayerNames(bytes));
}

TEST(PlayerNames, SaveChangesOnlyTheNamesAndTheirTwoZeros) {
    const std::string before = saveFile({"NineChars", "Old", "", "Keep", "Player5"});
    std::string after = before;
    const PlayerNames names{"Neo", "FifteenCharsXYZ", "", "Keep", "Andr\xC3\xA9"};
    ASSERT_TRUE(patchPlayerNames(after, names));
    ASSERT_EQ(after.size(), before.size());
    auto at = [](size_t slot) { return slot * kPlayerRecordSize + 12; };
    // 3 bytes over 9: the new name, two zeros, and the last 4 bytes of the old one.
    EXPECT_EQ(after.substr(at(0), 9), std::string("Neo\0\0hars", 9));
    // 15 characters: 15 bytes and two zeros, 17 in all.
    EXPECT_EQ(after.substr(at(1), 17), std::string("FifteenCharsXYZ\0\0", 17));
    EXPECT_EQ(after.substr(at(2), 2), std::string("\0\0", 2));
    EXPECT_EQ(after.substr(at(4), 8), std::string("Andr\xE9\0\0", 8));
    // Every other byte is the game's own and unchanged.
    const size_t written[5] = {5, 17, 2, 6, 7};
    for (size_t i = 0; i < before.size(); ++i) {
        const size_t slot = i / kPlayerRecordSize, off = i % kPlayerRecordSize;
        if (off >= 12 && off < 12 + written[slot]) continue;
        ASSERT_EQ(before[i], after[i]) << "byte " << i;
    }
    EXPECT_EQ(decodePlayerNames(after).value(), names);
}

TEST(PlayerNames, RefusedInputChangesNoByte) {
    testworld::World w;
    const fs::path file = w.game / "QarnPlyr.SAV";
    const std::string good = saveFile({"A", "B", "C", "D", "E"});
    struct Case {
        const char* name;
        std::string fileBytes;  // "" = no file
        PlayerNames names;
    } cases[] = {
        {"a character outside the code page", good, {"A", "B", "\xE5\x90\x8D", "D", "E"}},
        {"sixteen characters", good, {"A", "SixteenCharacter", "C", "D", "E"}},
        {"file of the wrong size", good.substr(0, 5000), {"A", "B", "C", "D", "E"}},
        {"no file", "", {"A", "B", "C", "D", "E"}},
    };
    for (const auto& c : cases) {
        fs::remove(file);
        if (!c.fileBytes.empty()) testworld::spit(file, c.fileBytes);
        const auto r = writePlayerNames(playerSaveFile(w.game), c.names);
        ASSERT_FALSE(r) << c.name;
        EXPECT_FALSE(r.error().text.empty()) << c.name;
        if (c.fileBytes.empty())
            EXPECT_FALSE(fs::exists(file)) << c.name << ": a missing file is not created";
        else
            EXPECT_EQ(testworld::slurp(file), c.fileBytes) << c.name;
    }
    // The file is found whatever the case of its name, and a good save goes through.
    testworld::spit(file, good);
    EXPECT_EQ(playerSaveFile(w.game), file);
    ASSERT_TRUE(writePlayerNames(file, {"V", "W", "X", "Y", "Z"}));
    EXPECT_EQ(readPlayerNames(file).value(), (PlayerNames{"V", "W", "X", "Y", "Z"}));
    const auto missing = readPlayerNames(w.game / "nothing.sav");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, kPlayerSaveMissing);
}

TEST(PlayerNames, TwoWritersAtOnceNeverLeaveAMixedFile) {
    testworld::World w;
    const fs::path file = w.game / kPlayerSaveName;
    const std::string start = saveFile({"A", "B", "C", "D", "E"});
    testworld::spit(file, start);
    const PlayerNames first{"One", "One", "One", "One", "One"};
    const PlayerNames second{"Second", "Second", "Second", "Second", "Second"};
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            const auto r = readPlayerNames(file);
            if (!r || (*r != first && *r != second && (*r)[0] != "A")) ++bad;
        }
    });
    std::thread a([&] {
        for (int i = 0; i < 100; ++i) EXPECT_TRUE(writePlayerNames(file, first));
    });
    std::thread b([&] {
        for (int i = 0; i < 100; ++i) EXPECT_TRUE(writePlayerNames(file, second));
    });
    a.join();
    b.join();
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(fs::file_size(file), start.size());
}

TEST(PlayerNames, RememberedNamesKeepKeysZeroToTwenty) {
    testworld::World w;
    const fs::path index = w.program / "names.index";
    std::string text = "[NAME0]\n";
    for (int k = 0; k <= 24; ++k) text += std::to_string(k) + "=n" + std::to_string(k) + "\n";
    text += "[NAME3]\n0=\n1=Solo\n";
    testworld::spit(index, text);
    auto lists = readRememberedNames(index);
    EXPECT_EQ(lists[0].size(), 21u);
    EXPECT_EQ(lists[0].back(), "n20");
    EXPECT_EQ(lists[3], std::vector<std::string>{"Solo"});
    EXPECT_TRUE(lists[4].empty());
    lists[4] = {"New", "Older"};
    ASSERT_TRUE(writeRememberedNames(index, lists));
    EXPECT_EQ(readRememberedNames(index)[4], (std::vector<std::string>{"New", "Older"}));
}

}  // namespace

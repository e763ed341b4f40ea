#include <gtest/gtest.h>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "questral/core/tests/TestWorld.h"
#include "questral/hosting/GameTypeSetter.h"
#include "tools/BmsFixture.h"

namespace fs = std::filesystem;
using namespace questral::hosting;
using Kind = GameTypeOutcome::Kind;

namespace {

using testworld::slurp;
using testworld::spit;

// A map whose field at 122 holds `types` and whose bytes 124-125 hold 0xCD 0xAB.
std::string map(uint16_t types) {
    auto b = tools::makeBmsMap("Fixture", types);
    b[124] = 0xCD;
    b[125] = 0xAB;
    return std::string(b.begin(), b.end());
}

uint32_t wordAt122(const std::string& bytes) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[122 + i])) << (8 * i);
    return v;
}

}  // namespace

TEST(GameTypeSetter, OrsTheMaskAndKeepsTheNextField) {
    platform::RunTempFolder tmp("gt");
    const fs::path a = tmp.path() / "a.bms", b = tmp.path() / "b.bms";
    spit(a, map(0x0280));
    spit(b, map(0x2000));
    std::vector<std::pair<size_t, size_t>> progress;
    auto report =
        addGameTypes({a, b}, 0x2000, [&](size_t d, size_t t) { progress.emplace_back(d, t); });
    EXPECT_EQ(wordAt122(slurp(a)), 0xABCD2280u);
    EXPECT_EQ(wordAt122(slurp(b)), 0xABCD2000u);
    EXPECT_EQ(report.count(Kind::Changed), 1u);
    EXPECT_EQ(report.count(Kind::Unchanged), 1u);
    EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{1, 2}, {2, 2}}));

    // Again with the same mask, and with no box ticked: every byte stays.
    const std::string once = slurp(a);
    for (uint16_t mask : {uint16_t(0x2000), uint16_t(0)}) {
        auto again = addGameTypes({a}, mask);
        EXPECT_EQ(slurp(a), once);
        EXPECT_EQ(again.count(Kind::Unchanged), 1u);
    }
}

TEST(GameTypeSetter, SkipsWhatIsNoMapAndGoesOn) {
    platform::RunTempFolder tmp("gt");
    const fs::path shortMap = tmp.path() / "short.bms", zip = tmp.path() / "maps.zip",
                   good = tmp.path() / "good.bms";
    const std::string shortBytes = map(0x0200).substr(0, 125);
    spit(shortMap, shortBytes);
    const std::string zipBytes = "PK\x03\x04" + std::string(200, 'z');
    spit(zip, zipBytes);
    spit(good, map(0x0200));
    auto report = addGameTypes({"http://example.test/x.bms", shortMap, "ERROR!", zip,
                                (tmp.path() / "gone.bms").string(), good},
                               0x1000);
    EXPECT_EQ(report.count(Kind::Skipped), 5u);
    EXPECT_EQ(report.count(Kind::Changed), 1u);
    EXPECT_EQ(slurp(shortMap), shortBytes);
    EXPECT_EQ(slurp(zip), zipBytes);
    EXPECT_EQ(wordAt122(slurp(good)) & 0xFFFF, 0x1200u);
    EXPECT_NE(report.problems().find("ERROR!: "), std::string::npos);
}

TEST(GameTypeSetter, AFailedWriteLeavesTheMapWholeAndTheRunGoesOn) {
    platform::RunTempFolder tmp("gt");
    const fs::path a = tmp.path() / "a.bms", b = tmp.path() / "b.bms";
    spit(a, map(0x0200));
    spit(b, map(0x0200));
    const std::string before = slurp(a);
    int renames = 0;
    platform::setWriteFaultHook(
        [&](const char* step) { return std::string(step) != "rename" || renames++ > 0; });
    auto report = addGameTypes({a, b}, 0x4000);
    platform::setWriteFaultHook({});
    EXPECT_EQ(slurp(a), before);
    EXPECT_EQ(report.files[0].kind, Kind::Failed);
    EXPECT_EQ(report.files[1].kind, Kind::Changed);
    EXPECT_EQ(wordAt122(slurp(b)) & 0xFFFF, 0x4200u);
}

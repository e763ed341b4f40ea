// "questral -pack" as server admins script it: a child process with no display, no settings and
// no terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "questral/archives/ClsPFF.h"
#include "questral/core/tests/TestWorld.h"
#include "tools/FixtureGame.h"

using namespace testworld;

namespace {

struct PackWorld {
    platform::RunTempFolder root{"qarn-pack"};
    fs::path program = root.path() / "program";
    fs::path game = root.path() / "game";
    fs::path maps = root.path() / "maps";

    PackWorld() {
        // A copy of the program in a folder of its own keeps its settings and log apart.
        fs::create_directories(program);
        const char* bin = std::getenv("QARN_BINARY_DIR");
        fs::copy_file(fs::path(bin ? bin : ".") / "questral/app/questral", program / "questral");
        tools::writeFixtureGame(game, maps);
    }

    // Runs the program with `args` (each quoted for sh here, never by the program); exit status.
    int run(const std::vector<std::string>& args) {
        std::string cmd = "cd '" + root.path().string() +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                          (program / "questral").string() + "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        cmd += " </dev/null >'" + (root.path() / "out").string() + "' 2>'" +
               (root.path() / "err").string() + "'";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string entry(const std::string& name) {
        questral::archives::ClsPFF pff;
        if (!pff.LoadPff((game / "qarn.pff").string())) return "<no archive>";
        int32_t index = -1;
        if (!pff.PFFFileExists(name, index)) return "<none>";
        questral::archives::PffBytes bytes;
        pff.ExtractFile(index, bytes);
        return asText(bytes);
    }
    std::string log() { return slurp(program / "kolvane.log"); }
};

}  // namespace

TEST(PackCommand, SeparateArgumentsQuotedTextAndZips) {
    PackWorld w;
    const std::string archive = (w.game / "qarn.pff").string();
    const std::string map = (w.maps / "Sand Fort.bms").string();
    ASSERT_EQ(w.run({"-pack", archive, "D08M03.BMS", map}), 0) << slurp(w.root.path() / "err");
    EXPECT_TRUE(w.entry("D08M03.BMS") == slurp(map));
    EXPECT_EQ(w.log(), map + " --> " + archive + ":D08M03.BMS ~>OK\r\n");
    EXPECT_EQ(slurp(w.root.path() / "out"), "");

    const std::string zip = (w.maps / "two maps.zip").string();
    ASSERT_EQ(w.run({"-pack \"" + archive + "\" \"ZIP\" \"" + zip + "\" /z"}), 0)
        << slurp(w.root.path() / "err");
    EXPECT_EQ(w.entry("Harbour.bms").substr(0, 3), "BMS");
    EXPECT_EQ(w.entry("Canyon.BMS").substr(0, 3), "BMS");
    ASSERT_EQ(w.run({"-pack", archive, "V.BMS", (w.maps / "Valley.zip").string(), "/Z"}), 0);
    EXPECT_EQ(w.entry("Valley.bms").substr(0, 3), "BMS");
    EXPECT_TRUE(w.log().ends_with(" --> " + archive + ":V.BMS ~>OK\r\n"));
}

TEST(PackCommand, FailuresExitNonZeroAndSaySoInTheLog) {
    PackWorld w;
    const std::string archive = (w.game / "qarn.pff").string();
    const std::string before = slurp(archive);
    const std::string map = (w.maps / "ridge.BMS").string();

    EXPECT_EQ(w.run({"-pack", (w.game / "none.pff").string(), "D08M03.BMS", map}), 1);
    EXPECT_TRUE(w.log().starts_with(map + " --> " + (w.game / "none.pff").string() +
                                    ":D08M03.BMS ~>FAILED cannot open"))
        << w.log();
    EXPECT_NE(slurp(w.root.path() / "err").find("Error: packfile 53"), std::string::npos);

    // The game folder cannot be asked for without a display: said, not waited for.
    EXPECT_EQ(w.run({"-pack", "%GAMEDIR%/qarn.pff", "D08M03.BMS", map}), 1);
    EXPECT_TRUE(w.log().ends_with("~>FAILED No qarn game folder was chosen.\r\n")) << w.log();

    // Fewer than six quotes: nothing packed, nothing logged.
    const std::string logBefore = w.log();
    EXPECT_EQ(w.run({"-pack \"" + archive + "\" \"D08M03.BMS\" " + map}), 1);
    EXPECT_EQ(w.log(), logBefore);

    // From a web page, "-pack" is data: nothing is packed.
    EXPECT_EQ(w.run({"kolvane://-pack", archive, "D08M03.BMS", map}), 1);
    EXPECT_EQ(w.log(), logBefore);
    EXPECT_EQ(slurp(archive), before);
}

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "qarnedit/engine/tests/EngineFixture.h"
#include "tools/DemoWorld.h"

using namespace qarnedit::testing;

namespace {

class MissionToolTest : public EngineTest {
protected:
    struct Run {
        int status;
        std::string output;  // standard output and standard error
    };
    Run run(const std::string& arguments) {
        const char* build = std::getenv("QARN_BINARY_DIR");
        std::string command = std::string(build != nullptr ? build : ".") + "/tools/mission_tool " +
                              arguments + " 2>&1";
        Run r{-1, {}};
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return r;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) r.output.append(chunk, n);
        int raw = ::pclose(pipe);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return r;
    }
    std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
};

}  // namespace

TEST_F(MissionToolTest, ChecksAndExportsMissionsWithTheirExitStatus) {
    tools::writeDemoWorld(dir, dir / "maps");
    const std::string game = "--game " + quoted(dir) + " ";
    Run check = run(game + "check " + quoted(dir / "missions" / "valley_assault.mis"));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("63 items, 3 events"), std::string::npos) << check.output;

    Run exported = run(game + "export " + quoted(dir / "missions" / "river_crossing.mis") + " " +
                       quoted(dir / "rc.bms"));
    EXPECT_EQ(exported.status, 0) << exported.output;
    std::ifstream a(dir / "rc.bms", std::ios::binary), b(dir / "maps" / "River Crossing.bms");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));

    writeFile("bad.mis", "begin general_information\r\n  num_items 1\r\n  bogus 1\r\n");
    Run bad = run(game + "check " + quoted(dir / "bad.mis"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("Error in line 3"), std::string::npos) << bad.output;

    writeFile("unknown.mis",
              "begin general_information\r\n  num_items 1\r\nend general_information\r\n"
              "begin item 0\r\n  type_id 999\r\nend item\r\n");
    Run unknown = run(game + "check " + quoted(dir / "unknown.mis"));
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.output.find("definition 999"), std::string::npos) << unknown.output;

    EXPECT_EQ(run(game + "export " + quoted(dir / "missing.mis") + " x.bms").status, 1);
    EXPECT_EQ(run("frobnicate").status, 2);
}

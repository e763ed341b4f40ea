// The map view of the two demo missions, drawn headless by `mission_tool render`, against
// pictures kept in golden/ beside this file, pixel for pixel. Terrain, grid, symbols and model
// outlines all take part, so a change anywhere on that road that moves one pixel fails here.
//
// To make new pictures on purpose (and say why in the commit that carries them):
//   QARN_REGENERATE_GOLDEN=1 ctest --test-dir build/dev -R RenderGolden
// writes the pictures rendered now into qarnedit/view/tests/golden/ of the source tree.
// A failing comparison leaves what was drawn in <build>/golden-actual/ for a look.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/DemoWorld.h"

namespace fs = std::filesystem;

namespace {

class RenderGolden : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "qarngolden-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        tools::writeDemoWorld(dir_ / "game", dir_ / "maps");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static std::string env(const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr ? v : "";
    }
    static std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }
    // Runs the tool with its model log in the test's folder; the exit status.
    static int render(const std::string& arguments) {
        std::string command = "XDG_STATE_HOME=" + quoted(dir_ / "state") + " " +
                              quoted(fs::path(env("QARN_BINARY_DIR")) / "tools" / "mission_tool") +
                              " --game " + quoted(dir_ / "game") + " render " + arguments + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return -1;
        char chunk[512];
        while (std::fread(chunk, 1, sizeof chunk, pipe) > 0) {
        }
        int raw = ::pclose(pipe);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    static fs::path mission(const char* name) { return dir_ / "game" / "missions" / name; }

    static inline fs::path dir_;
};

TEST_F(RenderGolden, DemoMissionsDrawAsTheirGoldenPictures) {
    struct Row {
        const char* golden;
        const char* mission;
        const char* view;  // width height [zoom [cx cy [mode]]]
    };
    const Row rows[] = {
        {"valley_assault_fit.png", "valley_assault.mis", "320 240"},
        {"valley_assault_bridge.png", "valley_assault.mis", "320 240 0.015 85760 101120 0"},
        {"river_crossing_relief.png", "river_crossing.mis", "320 240 0.0012 131072 131072 1"},
        {"river_crossing_edges.png", "river_crossing.mis", "320 240 0.005 84480 104960 2"},
    };
    const fs::path goldenDir = fs::path(env("QARN_SOURCE_DIR")) / "qarnedit/view/tests/golden";
    const bool regenerate = !env("QARN_REGENERATE_GOLDEN").empty();
    for (const Row& row : rows) {
        const fs::path out = dir_ / row.golden;
        ASSERT_EQ(render(quoted(mission(row.mission)) + " " + quoted(out) + " " + row.view), 0)
            << row.golden;
        if (regenerate) {
            fs::copy_file(out, goldenDir / row.golden, fs::copy_options::overwrite_existing);
            continue;
        }
        QImage want(QString::fromStdString((goldenDir / row.golden).string()));
        QImage got(QString::fromStdString(out.string()));
        ASSERT_FALSE(want.isNull()) << row.golden << " is missing from " << goldenDir;
        ASSERT_EQ(got.size(), want.size()) << row.golden;
        want = want.convertToFormat(QImage::Format_RGB32);
        got = got.convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        std::string first;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                if (want.pixel(x, y) != got.pixel(x, y) && differing++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        if (differing > 0) {
            fs::path keep = fs::path(env("QARN_BINARY_DIR")) / "golden-actual";
            fs::create_directories(keep);
            fs::copy_file(out, keep / row.golden, fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(differing, 0) << row.golden << ": first difference at " << first;
    }
    // Every model the missions name was read: no item fell back to an arrow.
    std::ifstream log(dir_ / "state" / "qarnedit" / "modelbin.txt");
    std::string text(std::istreambuf_iterator<char>(log), {});
    EXPECT_EQ(text.find("Could not"), std::string::npos) << text;
    EXPECT_NE(text.find("Loading External Texture crate.tga"), std::string::npos) << text;
}

TEST_F(RenderGolden, WrongViewArgumentsAreUsageErrors) {
    const std::string files =
        quoted(mission("river_crossing.mis")) + " " + quoted(dir_ / "x.png") + " ";
    for (const char* view : {"320", "320 240 0", "320 240 abc", "0 240", "320 240 0.1 5",
                             "320 240 0.1 5 5 1 9", "320 240 0.1 5 5 1.5"})
        EXPECT_EQ(render(files + view), 2) << view;
    EXPECT_EQ(render(quoted(dir_ / "missing.mis") + " " + quoted(dir_ / "x.png")), 1);
    EXPECT_FALSE(fs::exists(dir_ / "x.png"));
    EXPECT_EQ(
        render(quoted(mission("river_crossing.mis")) + " " + quoted(dir_ / "no-folder" / "x.png")),
        1);
    EXPECT_EQ(render(files + "8 8"), 0);
    EXPECT_EQ(QImage(QString::fromStdString((dir_ / "x.png").string())).size(), QSize(8, 8));
}

}  // namespace

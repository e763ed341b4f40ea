#pragma once
// Helpers shared by the dialog tests: the application object of widget tests, and a world with
// the demo game folder, the shipped text table, a small "qarnwpn.bin" and a page of the demo.

#include <QApplication>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/fakes/FakeRandom.h"
#include "qarnedit/dialogs/DlgKit.h"
#include "qarnedit/dialogs/StatusWindow.h"
#include "qarnedit/dialogs/fakes/FakeDlgHost.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/tests/MissionFixture.h"
#include "qarnedit/view/ViewState.h"
#include "tools/DemoWorld.h"

namespace qarnedit::dlg::test {

// The application object of a widget test; it lives as long as the test's holder.
struct QtAppHolder {
    int argc = 1;
    char name[8] = "dialogs";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

// The bytes of a page's plain data, to show that a dialog left it exactly as it was.
inline std::vector<char> pageBytes(const MissionPage& page) {
    std::vector<char> bytes(sizeof(MissionRecord));
    std::memcpy(bytes.data(), static_cast<const MissionRecord*>(&page), bytes.size());
    return bytes;
}

class DialogWorld : public qarnedit::testing::MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        tools::writeDemoWorld(dir, dir / "maps");
        makeRoomForTerrain("items.def", kItemDefsKey);
        ASSERT_EQ(sky_LoadList(*ctx, mctx->sky), 1);
        std::filesystem::copy_file(std::filesystem::path(QARNEDIT_TEXT_TABLE_DIR) / "text.bin",
                                   dir / "text.bin");
        text = texttable_Load(*ctx, "text.bin");
        ASSERT_NE(text, nullptr);
        texttool_SetTable(*ctx, text.get());
        auto wpn = rtxt_Write({
            {"WinConditions", {{"STRWINCOND000", "Kill all"}, {"STRWINCOND001", "Hold area"}}},
            {"LoseConditions", {{"STRLOSECOND000", "All dead"}, {"STRLOSECOND001", "Time out"}}},
            {"PeopleNames", {{"STRNAME000", "Adams"}, {"STRNAME001", "Baker"}}},
            {"WPNames", {{"STRWPNAME000", "Alpha"}, {"STRWPNAME001", "Bravo"}}},
        });
        writeFile("qarnwpn.bin",
                  std::string_view(reinterpret_cast<const char*>(wpn.data()), wpn.size()));
        weapons = texttable_Load(*ctx, "qarnwpn.bin");
        ASSERT_NE(weapons, nullptr);
        page = mission_NewPage(true);
        ASSERT_EQ(mis_Load(*mctx, *page, (dir / "missions" / "valley_assault.mis").string()), 1);
        dlg_RegisterStandard(registry, *ctx);
        env = std::make_unique<DlgEnv>(*mctx, view, runner, registry, random);
        env->weaponTable = weapons.get();
    }
    void TearDown() override {
        env.reset();
        texttool_SetTable(*ctx, nullptr);
        text.reset();
        weapons.reset();
        MissionTest::TearDown();
    }

    std::unique_ptr<RtxtTable> text, weapons;
    FakeDlgRunner runner;
    DlgRegistry registry;
    platform::FakeRandom random;
    ViewState view;
    std::unique_ptr<DlgEnv> env;
};

}  // namespace qarnedit::dlg::test

#pragma once
// A mission page with the shipped text table and a dialog environment whose dialogs run on fake
// hosts played by queued scripts.

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/fakes/FakeRandom.h"
#include "qarnedit/dialogs/DlgKit.h"
#include "qarnedit/dialogs/fakes/FakeDlgHost.h"
#include "qarnedit/mission/tests/MissionFixture.h"
#include "qarnedit/view/ViewState.h"

namespace qarnedit::dlg::test {

class EditorDialogTest : public qarnedit::testing::MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        showReportsAsMessages();  // as the editor's session does
        std::ifstream in(std::filesystem::path(QARNEDIT_TEXT_TABLE_DIR) / "text.bin",
                         std::ios::binary);
        writeFile("text.bin", std::string(std::istreambuf_iterator<char>(in), {}));
        table = texttable_Load(*ctx, "text.bin");
        ASSERT_NE(table, nullptr);
        texttool_SetTable(*ctx, table.get());
        env = std::make_unique<DlgEnv>(*mctx, view, runner, registry, random, prompts);
    }
    void TearDown() override {
        env.reset();
        table.reset();  // its block lives in the engine's pools
        MissionTest::TearDown();
    }

    // The page's plain data as bytes, to show that nothing changed.
    static std::vector<char> snapshot(const MissionPage& p) {
        std::vector<char> bytes(sizeof(MissionRecord));
        std::memcpy(bytes.data(), static_cast<const MissionRecord*>(&p), bytes.size());
        return bytes;
    }
    // Chooses the entry of a combo or list that carries `data`, as the user would.
    static void chooseData(FakeDlgHost& host, AnyCtrl id, int64_t data) {
        for (int i = 0; i < host.count(id); ++i) {
            if (host.itemData(id, i) == data) return host.choose(id, i);
        }
        FAIL() << "control " << id.id << " offers no entry with " << data;
    }
    static std::vector<std::string> items(const FakeDlgHost& host, AnyCtrl id) {
        std::vector<std::string> out;
        for (int i = 0; i < host.count(id); ++i) out.push_back(host.itemText(id, i));
        return out;
    }

    std::unique_ptr<RtxtTable> table;
    ViewState view;
    FakeDlgRunner runner;
    DlgRegistry registry;
    platform::FakeRandom random;
    std::unique_ptr<DlgEnv> env;
};

}  // namespace qarnedit::dlg::test

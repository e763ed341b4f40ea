#pragma once
// A fresh engine and mission context per test, with a small set of item definitions of every
// type (ids as items.def writes them: the definition id plus 100000).

#include <memory>
#include <string>
#include <vector>

#include "qarnedit/engine/tests/EngineFixture.h"
#include "qarnedit/mission/Mission.h"

namespace qarnedit::testing {

inline constexpr const char* kTestItemDefs =
    "begin Jeep\r\nid 100007\r\ntype vehicle\r\nend\r\n"
    "begin Tank\r\nid 100030\r\ntype vehicle\r\nattrib: evil\r\nend\r\n"
    "begin Rifleman\r\nid 100100\r\ntype person\r\nattrib: good\r\nend\r\n"
    "begin Bush\r\nid 100200\r\ntype decoration\r\nend\r\n"
    "begin Hut\r\nid 100300\r\ntype building\r\nend\r\n"
    "begin Crate\r\nid 100400\r\ntype object\r\nend\r\n"
    "begin Waypoint\r\nid 106005\r\ntype marker\r\nend\r\n"
    "begin Radius\r\nid 106006\r\ntype marker\r\nend\r\n"
    "begin AreaTrigger\r\nid 106013\r\ntype marker\r\nend\r\n";

class RecordingLog : public MessageLog {
public:
    void addLine(std::string_view line) override { lines.emplace_back(line); }
    void show() override { ++shown; }
    std::vector<std::string> lines;
    int shown = 0;
};

class MissionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        mctx = std::make_unique<MissionContext>(*ctx);
        mctx->log = &log;
        writeFile("items.def", kTestItemDefs);
        ASSERT_EQ(itemdef_Load(*ctx, mctx->items, "items.def", 0), 1);
        page = mission_NewPage(false);
        mission_Clear(*mctx, *page);
    }
    void TearDown() override {
        page.reset();
        mctx.reset();
        EngineTest::TearDown();
    }
    int add(int32_t typeId, int32_t x = 0, int32_t y = 0) {
        return mission_AddItem(*mctx, *page, typeId, x, y, 0);
    }

    RecordingLog log;
    std::unique_ptr<MissionContext> mctx;
    std::unique_ptr<MissionPage> page;
};

}  // namespace qarnedit::testing

/*
 * Builds binary mission map bytes for tests by running the editor's own export on a fresh, cleared
 * page. A local engine and mission context are created, and the page gets a name, designer, fixed
 * terrain, briefing and game-type bits before bms_Build turns it into bytes.
 */
#include "BmsFixture.h"

#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/mission/Export.h"
#include "qarnedit/mission/Mission.h"

namespace tools {

std::vector<uint8_t> makeBmsMap(const std::string& missionName, uint16_t gameTypes,
                                const std::string& designer, const std::string& briefing) {
    // A real export of a page without items: the header and the empty fixed tables.
    qarnedit::EngineContext engine;
    qarnedit::MissionContext ctx(engine);
    auto page = qarnedit::mission_NewPage(false);
    qarnedit::mission_Clear(ctx, *page);
    qarnedit::mission_SetText(page->name, missionName);
    qarnedit::mission_SetText(page->designer, designer);
    qarnedit::mission_SetText(page->terrain, "desert");
    // An empty briefing is replaced by one built from the mission name.
    qarnedit::mission_SetText(
        page->briefing, briefing.empty() ? missionName + ": a map made for tests." : briefing);
    // The 16 game-type bits become the upper half of attrib; e.g. gameTypes 0x0003 gives attrib
    // 0x00030000.
    page->attrib = uint32_t(gameTypes) << 16;
    page->water_level = 0x00010000;  // 1 m
    return qarnedit::bms_Build(ctx, *page);
}

}  // namespace tools

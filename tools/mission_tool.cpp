// Mission files from the command line, for tests and admins' scripts:
//   mission_tool [--game <folder>] export <file.mis> <file.bms>
//   mission_tool [--game <folder>] check <file.mis>
// The game folder (default: the working folder) gives items.def, sunsets.def and the terrains,
// as it does for the editor. Exit status: 0 done and nothing to report, 1 the mission has
// problems (listed on standard error) or could not be read or written, 2 wrong usage.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Prompts.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/mission/Export.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/Mission.h"

namespace fs = std::filesystem;
using namespace qarnedit;

namespace {

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--game <folder>] export <file.mis> <file.bms>\n"
                 "       %s [--game <folder>] check <file.mis>\n",
                 program, program);
    return 2;
}

// Every message the engine would have shown, as lines on standard error.
void report(const platform::FakePrompts& prompts, size_t from = 0) {
    const auto& asked = prompts.asked();
    for (size_t i = from; i < asked.size(); ++i)
        std::fprintf(stderr, "%s%s%s\n", asked[i].title.c_str(), asked[i].title.empty() ? "" : ": ",
                     asked[i].text.c_str());
}

// Problems a map maker should hear about before exporting; one line each.
std::vector<std::string> problems(MissionContext& ctx, MissionPage& page) {
    std::vector<std::string> out;
    for (int i = 0; i < page.itemCount; ++i) {
        const MissionItem& it = page.items[i];
        if (it.defIndex < 0)
            out.push_back("item " + std::to_string(i) + " (serial " + std::to_string(it.id) +
                          ") names definition " + std::to_string(it.type_id) +
                          ", which items.def does not hold");
    }
    if (int extra = mission_BuildWaypointLists(ctx, page); extra > 0)
        out.push_back(std::to_string(extra) + " waypoint marker(s) beyond the 32 a list holds");
    int counts[4] = {};
    for (int i = 0; i < page.itemCount; ++i) ++counts[bms_BlockOf(page.items[i].type)];
    const char* blocks[4] = {"vehicles and objects", "decorations and buildings", "markers",
                             "people"};
    for (int b = 0; b < 4; ++b) {
        if (counts[b] > kBmsBlockLimit[b])
            out.push_back(std::to_string(counts[b]) + " " + blocks[b] + ", more than the " +
                          std::to_string(kBmsBlockLimit[b]) + " a map holds");
    }
    if (page.terrain[0] != 0 && !terrain_IsBareName(mission_Text(page.terrain)))
        out.push_back("the terrain name is not a plain file name");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    fs::path game = fs::current_path();
    if (args.size() >= 2 && args[0] == "--game") {
        game = fs::absolute(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() ||
        !((args[0] == "export" && args.size() == 3) || (args[0] == "check" && args.size() == 2)))
        return usage(argv[0]);

    platform::FakePrompts prompts;
    EngineContext engine(prompts, game);
    if (mem_Init(engine) != 0) {
        std::fprintf(stderr, "mission_tool: no memory for the editor's engine\n");
        return 1;
    }
    file_Init(engine);
    MissionContext ctx(engine);
    itemdef_Load(engine, ctx.items, "items.def", kItemDefsKey);
    sky_LoadList(engine, ctx.sky);
    if (ctx.items.count == 0)
        std::fprintf(stderr, "mission_tool: no item definitions in %s\n", game.c_str());

    const std::string mis = fs::absolute(args[1]).string();
    auto page = mission_NewPage(false);
    int loaded = mis_Load(ctx, *page, mis);
    report(prompts);
    if (!loaded) {
        std::fprintf(stderr, "mission_tool: %s could not be read as a mission file\n", mis.c_str());
        return 1;
    }
    if (args[0] == "check") {
        std::vector<std::string> found = problems(ctx, *page);
        std::printf("%s: %d items, %d events\n", mis.c_str(), page->itemCount, page->eventCount);
        for (const std::string& p : found) std::fprintf(stderr, "%s: %s\n", mis.c_str(), p.c_str());
        return found.empty() && prompts.asked().empty() ? 0 : 1;
    }
    size_t before = prompts.asked().size();
    BmsExportResult exported = bms_Export(ctx, *page, fs::absolute(args[2]));
    report(prompts, before);
    if (!exported) {
        std::fprintf(stderr, "mission_tool: %s\n", exported.error.c_str());
        return 1;
    }
    return 0;
}

// Mission files from the command line, for tests and admins' scripts:
//   mission_tool [--game <folder>] export <file.mis> <file.bms>
//   mission_tool [--game <folder>] check <file.mis>
//   mission_tool [--game <folder>] render <file.mis> <out.png> [w h [zoom [cx cy [mode]]]]
// The game folder gives items.def, sunsets.def, the terrains and the models, loose or inside
// its qarn.pff and terrains.pff, as it does for the editor: the one named by --game, else the
// mission's own folder or the one above it (a game's missions/ folder) when it holds item
// definitions, else the working folder. "render" draws the page as the editor's map view does
// (default 640 x 480, the whole 1024 m terrain in view, centred on it, map mode 0); cx and cy are
// world units (1/256 m), zoom pixels per world unit. Exit status: 0 done and nothing to report,
// 1 the mission has problems (listed on standard error, the same for an export as for a check; the
// export is written all the same) or could not be read or written, 2 wrong usage.
#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/ProgramInfo.h"
#include "platform/Result.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/Util.h"
#include "qarnedit/mission/Export.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/MissionContext.h"
#include "qarnedit/mission/Model.h"
#include "qarnedit/mission/Terrain.h"
#include "qarnedit/view/Renderer.h"

namespace fs = std::filesystem;
using namespace qarnedit;

namespace {

constexpr const char* kUsage =
    "Usage: mission_tool [--game <folder>] export <file.mis> <file.bms>\n"
    "       mission_tool [--game <folder>] check <file.mis>\n"
    "       mission_tool [--game <folder>] render <file.mis> <out.png> "
    "[width height [zoom [cx cy [mode]]]]\n\n"
    "The game folder (item definitions, skies, terrains, models, loose or in its archives) is\n"
    "the one --game names, else the mission's folder or the one above it when it holds item\n"
    "definitions, else the working folder.\n"
    "Exit status: 0 done; 1 the mission has problems, listed on standard error (an export of\n"
    "it is written all the same), or a file could not be read or written; 2 wrong usage.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// What the engine reported, as lines on standard error; the count of them.
size_t report(platform::Reports& reports) {
    const std::vector<platform::Error> taken = reports.take();
    for (const platform::Error& e : taken)
        std::fprintf(stderr, "%s%s%s\n", e.title.c_str(), e.title.empty() ? "" : ": ",
                     e.text.c_str());
    return taken.size();
}

// A value that a field of `bits` bits in the map does not hold, read either way (signed or not).
bool narrowed(int64_t value, int bits) {
    return value < -(int64_t{1} << (bits - 1)) || value >= (int64_t{1} << bits);
}

// Problems a map maker should hear about before exporting; one line each. What an export writes
// although the game will not take it as meant, or writes cut or clamped to fit its fields:
std::vector<std::string> unfit(MissionContext& ctx, const MissionPage& page) {
    std::vector<std::string> out;
    for (int i = 0; i < page.itemCount; ++i) {
        const MissionItem& it = page.items[i];
        const std::string item =
            "item " + std::to_string(i) + " (serial " + std::to_string(it.id) + ")";
        if (it.defIndex < 0)
            out.push_back(item + " names definition " + std::to_string(it.type_id) +
                          ", which items.def does not hold");
        // Positions become 16.16 metres in 32 bits; the rest keep their low bits alone.
        for (const auto& [value, what] : {std::pair{it.x, "x"}, {it.y, "y"}, {it.z, "z"}}) {
            if (int64_t{value} * 256 >= INT32_MIN && int64_t{value} * 256 <= INT32_MAX) continue;
            out.push_back(item + " has " + what + " " + std::to_string(value) +
                          ", outside the map's positions; it is written at their edge");
        }
        const std::pair<int32_t, const char*> fields[] = {
            {it.facing2, "facing2"},         {it.fov, "fov"},
            {it.movetimer, "movetimer"},     {it.crouchtimer, "crouchtimer"},
            {it.shoottimer, "shoottimer"},   {it.attention, "attention"},
            {it.alert_state, "alert_state"}, {it.team, "team"},
            {it.nomorethan, "nomorethan"},   {it.nolessthan, "nolessthan"},
            {it.weapon_type, "weapon_type"}, {it.sweapon_type, "sweapon_type"},
            {it.group_id, "group_id"},       {it.waypoint_id, "waypoint_id"},
            {it.wpnumber, "wpnumber"},       {it.obliqueness, "obliqueness"},
            {it.map_symbol, "map_symbol"},
        };
        for (size_t f = 0; f < std::size(fields); ++f) {
            const int bits = f < 6 ? 16 : 8;
            if (!narrowed(fields[f].first, bits)) continue;
            out.push_back(item + " has " + fields[f].second + " " +
                          std::to_string(fields[f].first) + ", more than the " +
                          std::to_string(bits) + " bits the map holds it in");
        }
    }
    if (page.terrain[0] != 0 && !terrain_IsBareName(mission_Text(page.terrain)))
        out.push_back("the terrain name is not a plain file name");
    // What the mission names must be in the game folder: the game has no other terrain or sky.
    std::string trn(mission_Text(page.terrain));
    util_SetExtension(trn, "trn");
    if (page.terrain[0] != 0 && terrain_IsBareName(mission_Text(page.terrain)) &&
        !file_Exists(ctx.engine, trn))
        out.push_back("the terrain \"" + std::string(mission_Text(page.terrain)) +
                      "\" is not in the game folder (no " + trn + ", loose or in its archives)");
    if (ctx.sky.count == 0)
        out.push_back("the sky " + std::to_string(page.sunset) +
                      " is not in the game folder (no sky list, sunsets.def); the map gets "
                      "no sky");
    else if (std::none_of(ctx.sky.entries, ctx.sky.entries + ctx.sky.count,
                          [&](const SkyEntry& e) { return e.id == page.sunset; }))
        out.push_back("the sky " + std::to_string(page.sunset) +
                      " is not in the game folder's sky list (sunsets.def); the map gets the sky " +
                      std::to_string(ctx.sky.entries[0].id) + " (\"" +
                      std::string(mission_Text(ctx.sky.entries[0].name)) + "\") in its place");
    for (int row = 0; row < 5; ++row)
        for (int c = 0; c < 5; ++c)
            if (narrowed(page.loadout[row][c], 8))
                out.push_back("the loadout of row " + std::to_string(row) + ", class " +
                              std::to_string(c) + " is " + std::to_string(page.loadout[row][c]) +
                              ", more than the 8 bits the map holds it in");
    for (int t = 0; t < 2; ++t)
        if (narrowed(page.teammate[t], 8))
            out.push_back(std::string(t == 0 ? "the primary" : "the secondary") + " teammate is " +
                          std::to_string(page.teammate[t]) +
                          ", more than the 8 bits the map holds it in");
    for (int g = 0; g < kMaxGroups; ++g)
        if ((page.groups[g].flags & ~3) != 0)
            out.push_back("group " + std::to_string(g) + " has flags " +
                          std::to_string(page.groups[g].flags) +
                          "; the map holds bits 0 and 1 alone, and gets " +
                          std::to_string(page.groups[g].flags & 3));
    // Texts longer than their field in the map are cut; times outside its 16 bits are clamped.
    auto cut = [&](std::string_view text, size_t room, const std::string& what) {
        if (text.size() > room)
            out.push_back(what + " is " + std::to_string(text.size()) +
                          " bytes long; the map holds its first " + std::to_string(room));
    };
    cut(mission_Text(page.name), kBmsNameBytes, "the mission name");
    cut(mission_Text(page.designer), kBmsNameBytes, "the designer's name");
    for (int n = 0; n < kMaxWavLists; ++n)
        cut(mission_Text(page.wavs[n].file_name), kBmsWavFileBytes,
            "the file name of wav list " + std::to_string(n));
    for (int e = 0; e < page.eventCount; ++e) {
        const MissionEvent& ev = page.events[e];
        for (const auto& [seconds, what] :
             {std::pair{ev.delay, "delay"}, {ev.reset, "reset time"}}) {
            if (seconds >= 0 && seconds <= kBmsLongestEventSeconds) continue;
            char longest[16];
            std::snprintf(longest, sizeof longest, "%g", 65535 / 50.0);
            out.push_back("event " + std::to_string(e) + " (\"" +
                          std::string(mission_Text(ev.name)) + "\") has a " + what + " of " +
                          std::to_string(seconds) + " seconds, outside the 0 to " +
                          std::to_string(kBmsLongestEventSeconds) +
                          " the map holds; it is written as " + (seconds < 0 ? "0" : longest));
        }
    }
    return out;
}

// and what it cuts to fit the map.
std::vector<std::string> overfull(MissionContext& ctx, MissionPage& page) {
    std::vector<std::string> out;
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
    return out;
}

// The lines as the check prints them; their count.
size_t tell(const std::string& mis, const std::vector<std::string>& problems) {
    for (const std::string& p : problems) std::fprintf(stderr, "%s: %s\n", mis.c_str(), p.c_str());
    return problems.size();
}

// The view of a render: size, zoom, centre and map mode.
struct RenderView {
    int32_t width = 640, height = 480;
    float zoom = 0;  // 0: the whole terrain fits
    int32_t cx = TerrainLayers::kSide * 128, cy = TerrainLayers::kSide * 128;
    int32_t mode = 0;
};

bool parseInt(const std::string& text, int32_t& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The optional arguments after the output file, any leading part of them (width and height
// come together, so do cx and cy); false when one is not a number or out of range.
bool parseView(const std::vector<std::string>& args, RenderView& v) {
    const size_t n = args.size();
    if (n == 1 || n == 4 || n > 6) return false;
    if (n >= 2 && !(parseInt(args[0], v.width) && parseInt(args[1], v.height) && v.width >= 1 &&
                    v.width <= 16384 && v.height >= 1 && v.height <= 16384))
        return false;
    if (n >= 3) {
        float zoom = 0;
        auto [end, ec] = std::from_chars(args[2].data(), args[2].data() + args[2].size(), zoom);
        if (ec != std::errc() || end != args[2].data() + args[2].size() || !(zoom > 0))
            return false;
        v.zoom = view_ClampZoom(zoom);
    }
    if (n >= 5 && !(parseInt(args[3], v.cx) && parseInt(args[4], v.cy))) return false;
    return n < 6 || parseInt(args[5], v.mode);
}

// Draws the page into a framebuffer of our own and writes it as a PNG through a temporary file.
bool renderPage(MissionContext& ctx, MissionPage& page, const RenderView& v, const fs::path& out) {
    std::vector<uint32_t> pixels(size_t(v.width) * size_t(v.height), 0);
    Renderer r;
    RenderDescription d{v.width, v.height, v.width * 4, pixels.data(), nullptr, 32};
    if (!render_SetTarget(r, d)) return false;
    ViewState state;
    state.zoom = v.zoom > 0 ? v.zoom : float(std::min(v.width, v.height)) / float(1 << 18);
    state.centerX = v.cx;
    state.centerY = v.cy;
    state.mapMode = v.mode;
    r.state = &state;
    r.mission = &ctx;
    view_DrawPage(r, page);

    QImage image(v.width, v.height, QImage::Format_RGB32);
    for (int32_t y = 0; y < v.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int32_t x = 0; x < v.width; ++x)  // the top byte means nothing on screen
            row[x] = 0xFF000000u | (pixels[size_t(y) * size_t(v.width) + size_t(x)] & 0xFFFFFFu);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return false;
    auto written = platform::writeFileAtomic(
        out, std::as_bytes(std::span(png.constData(), size_t(png.size()))));
    if (!written) std::fprintf(stderr, "mission_tool: %s\n", written.error().text.c_str());
    return bool(written);
}

// One game folder's files, opened as the editor opens them. Its messages are kept apart so that
// a folder that is only tried says nothing.
struct GameFiles {
    explicit GameFiles(const fs::path& where) : folder(where), engine(where), ctx(engine) {}
    // False when the folder has no item definitions (or no memory could be had).
    bool open() {
        if (!engine_OpenGameFiles(engine)) return false;
        itemdef_LoadAll(ctx, nullptr);
        sky_LoadList(engine, ctx.sky);
        return ctx.items.count > 0;
    }
    fs::path folder;
    EngineContext engine;
    MissionContext ctx;  // goes before the engine whose pools it holds blocks of
};

std::unique_ptr<GameFiles> openGame(const std::vector<fs::path>& candidates) {
    for (const fs::path& folder : candidates) {
        auto files = std::make_unique<GameFiles>(folder);
        if (files->open()) return files;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const platform::ProgramInfo info{"mission_tool", "mission_tool, QARN mission files for scripts",
                                     QARN_VERSION, kUsage};
    if (auto status = platform::answerInfoOption(argc, argv, info)) return *status;
    file_IgnoreSizeLimitSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<fs::path> folders;
    if (args.size() >= 2 && args[0] == "--game") {
        folders.push_back(fs::absolute(args[1]));
        args.erase(args.begin(), args.begin() + 2);
    }
    RenderView view;
    const bool render = !args.empty() && args[0] == "render" && args.size() >= 3 &&
                        parseView({args.begin() + 3, args.end()}, view);
    if (args.empty() || !((args[0] == "export" && args.size() == 3) ||
                          (args[0] == "check" && args.size() == 2) || render))
        return usage();

    const std::string mis = fs::absolute(args[1]).lexically_normal().string();
    if (folders.empty()) {
        const fs::path own = fs::path(mis).parent_path();
        for (const fs::path& f : {own, own.parent_path(), fs::current_path()})
            if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
    }
    // Without definitions every item would land in the first block of an export that looks
    // whole; nothing is done then.
    std::unique_ptr<GameFiles> game = openGame(folders);
    if (!game) {
        std::string tried;
        for (const fs::path& f : folders) tried += (tried.empty() ? "" : ", ") + f.string();
        std::fprintf(stderr,
                     "mission_tool: no item definitions (items.def, loose or in qarn.pff) in %s; "
                     "name the game folder with --game\n",
                     tried.c_str());
        return 1;
    }
    MissionContext& ctx = game->ctx;
    auto page = mission_NewPage(render);
    int loaded = mis_Load(ctx, *page, mis);
    // The terrain's file is read as the editor reads it, so a number it does not hold is said.
    if (loaded && page->terrain[0] != 0)
        terrain_LoadDef(game->engine, mission_Text(page->terrain), ctx.terrain);
    const size_t reported = report(game->engine.reports);
    if (!loaded) {
        std::fprintf(stderr, "mission_tool: %s could not be read as a mission file\n", mis.c_str());
        return 1;
    }
    if (render) {
        model_LoadPageModels(ctx, *page);
        if (!renderPage(ctx, *page, view, fs::absolute(args[2]))) {
            std::fprintf(stderr, "mission_tool: %s could not be written\n", args[2].c_str());
            return 1;
        }
        return 0;
    }
    // Taken before the export, which puts the items in the game's order: an export says what
    // the check says, in its words.
    if (args[0] == "check")
        std::printf("%s: %d items, %d events\n", mis.c_str(), page->itemCount, page->eventCount);
    const size_t found = tell(mis, unfit(ctx, *page)) + tell(mis, overfull(ctx, *page));
    if (args[0] == "check") return found == 0 && reported == 0 ? 0 : 1;
    const platform::Result<void> exported = bms_Export(ctx, *page, fs::absolute(args[2]));
    // What the export cut it says again in the editor's words: the lines above said it.
    std::vector<platform::Error> cuts = game->engine.reports.take();
    const size_t restated = size_t(std::count_if(
        cuts.begin(), cuts.end(), [](const auto& e) { return e.code == kReportExport; }));
    std::erase_if(cuts, [](const platform::Error& e) { return e.code == kReportExport; });
    for (const platform::Error& e : cuts) game->engine.reports.add(e);
    const size_t warned = report(game->engine.reports) + restated;
    if (!exported) {
        std::fprintf(stderr, "mission_tool: %s\n", exported.error().text.c_str());
        return 1;
    }
    // Written as the editor's Export writes it, but not the whole mission: a script must not
    // take it for a clean export.
    if (reported + found + warned > 0) {
        std::fprintf(stderr,
                     "mission_tool: %s was written, but it is not the whole mission: what is "
                     "listed above was left out or changed to fit\n",
                     args[2].c_str());
        return 1;
    }
    return 0;
}

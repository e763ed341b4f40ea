/*
 * Writes a small demo world to disk and then builds two missions against it. The terrain pictures
 * come from cellAt, which mixes sine hills with a wrapping river and a road, and the same
 * riverColumn and roadRow also place the bridge in the missions. writeDemoWorld first writes the
 * item definitions, sky list, text table, terrain files and three hand-built 3DI models. It then
 * starts an editor engine on that folder and loads the definitions and skies back. Only after that
 * does it build each mission with a Builder, save it, load it again and export the map from the
 * loaded copy. writeBytes and writeText write atomically, and every failure here throws
 * std::runtime_error.
 */
#include "DemoWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/AtomicFile.h"
#include "platform/Prompts.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/Pcx.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/mission/Export.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/Mission.h"

namespace tools {
namespace fs = std::filesystem;
using namespace qarnedit;

namespace {

// Side of every terrain picture in cells, and the period over which the river and road wrap.
constexpr int kSide = 1024;
constexpr double kTau = 6.283185307179586;
constexpr uint8_t kBarkNoPicture = 0x80;  // a texture the game holds itself

// Appends the low `bytes` bytes of v, least significant first; e.g. v 0x0400 with bytes 2 appends
// 00 04.
void putLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A failed write becomes a runtime_error carrying the platform's error text, so the caller stops
// at the first file that cannot be written.
void writeBytes(const fs::path& file, std::span<const uint8_t> bytes) {
    auto r = platform::writeFileAtomic(file, std::as_bytes(bytes));
    if (!r) throw std::runtime_error(r.error().text);
}

// Writes the string's bytes unchanged, so the CRLF line ends in the generated text files reach
// disk as they are.
void writeText(const fs::path& file, const std::string& text) {
    writeBytes(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// ---- the terrain ----

// Where the river runs (its centre column for a row) and where the road runs (its centre row
// for a column); both wrap with the terrain.
double riverColumn(int row) { return 300 + 70 * std::sin(kTau * 2 * row / kSide); }
// riverColumn swings twice over kSide rows: row 0 gives 300 and row 128 gives 370. roadRow swings
// once: column 256 gives 650.
double roadRow(int column) { return 620 + 30 * std::sin(kTau * column / kSide); }

// Ground codes double as palette indices in the detail-character picture, and writeDemoTerrain
// fills palette entries 1 to 4 in this order.
enum Ground : uint8_t { kGrass = 1, kWater = 2, kRoad = 3, kSand = 4 };

struct Cell {
    double height;  // metres above the river bed, 0 to about 60
    Ground ground;
};

// Water is tested before road, so the road is cut where it meets the river. Road cells are capped
// at 24 m, and everything else ramps from 4 m at the water's edge up to the hills.
Cell cellAt(int row, int column) {
    double x = kTau * column / kSide, y = kTau * row / kSide;
    // Every term repeats a whole number of times across kSide, so the hills tile seamlessly, and
    // their height stays between 4 and 56 m.
    double hills = 30 + 14 * std::sin(2 * x) * std::cos(3 * y) + 8 * std::sin(5 * (x + y)) +
                   4 * std::cos(7 * x - 2 * y);
    double river = std::abs(column - riverColumn(row));
    // The river distance wraps across the east and west edges; e.g. column 1000 against a river at
    // 300 is 324 away, not 700. The road distance does not wrap.
    river = std::min(river, kSide - river);
    double road = std::abs(row - roadRow(column));
    if (river < 14) return {2, kWater};
    if (road < 5) return {std::min(hills, 24.0), kRoad};
    // bank rises from 0 at 14 columns out to 1 at 54. E.g. 34 columns out gives 0.5, and with
    // hills of 30 that yields 4 + 26 × 0.5 = 17 m. Sand covers the cells up to 22 columns out.
    double bank = std::clamp((river - 14) / 40, 0.0, 1.0);
    return {4 + (hills - 4) * bank, river < 22 ? kSand : kGrass};
}

// Packs a colour as 0xAARRGGBB with alpha 255, which a little-endian write stores as blue, green,
// red, alpha. Components are clamped, so bgr(300, -5, 0) is 0xFFFF0000.
uint32_t bgr(int r, int g, int b) {
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(b) | c(g) << 8 | c(r) << 16 | 0xFF000000u;
}

// Three parallel kSide × kSide pictures, stored row-major with row 0 first: display colour, relief
// height in millimetres, and the Ground code of each cell.
struct DemoPictures {
    std::vector<uint32_t> color = std::vector<uint32_t>(size_t(kSide) * kSide);
    std::vector<uint16_t> relief = std::vector<uint16_t>(size_t(kSide) * kSide);
    std::vector<uint8_t> chars = std::vector<uint8_t>(size_t(kSide) * kSide);
};

DemoPictures drawTerrain() {
    DemoPictures p;
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c) {
            Cell cell = cellAt(r, c);
            size_t i = size_t(r) * kSide + size_t(c);
            // shade is twice the height, so grass lightens as it climbs; e.g. 30 m gives shade 60
            // and the colour (80, 150, 40).
            int shade = int(cell.height * 2);
            // Heights are stored in millimetres and clamped to 16 bits; e.g. 17 m becomes 17000.
            p.relief[i] = uint16_t(std::clamp(cell.height * 1000, 0.0, 65535.0));
            p.chars[i] = cell.ground;
            switch (cell.ground) {
                case kWater:
                    p.color[i] = bgr(40, 70, 160);
                    break;
                case kRoad:
                    p.color[i] = bgr(112, 104, 92);
                    break;
                case kSand:
                    p.color[i] = bgr(196, 180, 128);
                    break;
                default:
                    p.color[i] = bgr(50 + shade / 2, 90 + shade, 40);
                    break;
            }
        }
    }
    return p;
}

// A small grainy detail picture whose alpha says how strongly it shows.
std::vector<uint32_t> drawDetail(int side) {
    std::vector<uint32_t> out(size_t(side) * side);
    uint32_t seed = 12345;
    for (uint32_t& px : out) {
        // A fixed-seed linear congruential step, so the detail picture is identical on every run.
        // Bits 16 to 21 of the state give a grain from 0 to 63.
        seed = seed * 1103515245u + 12345u;
        int grain = int((seed >> 16) & 63);
        // Grain sets both the grey (96 to 159) and the alpha (64 to 127), so lighter grains also
        // show more strongly.
        px = (bgr(96 + grain, 96 + grain, 96 + grain) & 0xFFFFFFu) | uint32_t(64 + grain) << 24;
    }
    return out;
}

// The file names here must match the ones writeDemoTerrain writes, and water_height 2 matches the
// height cellAt gives water cells.
std::string demoTrn() {
    return "// Demo valley: hills, a river running north to south and a road across it\r\n"
           "terrain_name \"Demo Valley\"\r\n"
           "terrain_creator \"Questral demo\"\r\n"
           "color_map valley.tga\r\n"
           "elev_map valley.r16\r\n"
           "detail_color valleydt.tga\r\n"
           "detail_map valleych.pcx\r\n"
           "camouflage green\r\n"
           "water_height 2\r\n"
           "sky_height 1400\r\n"
           "horizon 1.25\r\n"
           "fog_color 180 190 200\r\n"
           "fog_level 600\r\n"
           "type 60 110 40 grass\r\n"
           "type 40 70 160 other\r\n"
           "type 112 104 92 cement\r\n"
           "type 196 180 128 sand\r\n";
}

// ---- the missions ----

int32_t metres(double m) { return int32_t(std::lround(m * 256)); }

// Holds the context and page so the mission builders can place catalogue items by position in
// metres. Each helper adds items through mission_AddItem and then edits the added item through its
// returned index.
struct Builder {
    MissionContext& ctx;
    MissionPage& page;

    // Positions pass through metres, so x 300.5 becomes 76928. A negative index from
    // mission_AddItem throws, and the default team -1 leaves the team as mission_AddItem set it.
    int item(int32_t id, double x, double y, int team = -1, int facing = 0) {
        int i = mission_AddItem(ctx, page, id, metres(x), metres(y), 0);
        if (i < 0) throw std::runtime_error("the demo mission does not fit a page");
        if (team >= 0) page.items[i].team = team;
        page.items[i].facing = facing;
        return i;
    }
    // Each point becomes a 6005 item tied to the list and numbered 1, 2, … in point order. The
    // list's colour is its index plus 2, so list 1 draws in colour 3.
    void route(int list, const char* description, int flags,
               std::initializer_list<std::pair<double, double>> points) {
        mission_SetText(page.waypoints[list].description, description);
        page.waypoints[list].flags = flags;
        page.waypoints[list].color = list + 2;
        int n = 1;
        for (auto [x, y] : points) {
            int i = item(6005, x, y);
            page.items[i].waypoint_id = list;
            page.items[i].wpnumber = n++;
        }
    }
    // Places four 6013 items at the rectangle's corners, in order around it. Each corner carries
    // the trigger number in wpnumber, not in waypoint_id.
    void area(int trigger, const char* description, double x0, double y0, double x1, double y1) {
        mission_SetText(page.areaTriggers[trigger].description, description);
        page.areaTriggers[trigger].color = 3;
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
            page.items[item(6013, x, y)].wpnumber = trigger;
    }
    // Lines members up diagonally, 4 m further in x and 3 m lower in y each. Team 1 faces 90 and
    // every other team 270, and weapon types cycle 2, 3, 4.
    void squad(int32_t id, int team, int group, double x, double y, int count, int route) {
        for (int k = 0; k < count; ++k) {
            MissionItem& it =
                page.items[item(id, x + 4 * k, y - 3 * k, team, team == 1 ? 90 : 270)];
            it.group_id = group;
            it.waypoint_id = route;
            it.weapon_type = 2 + k % 3;
            it.grenades = 2;
            it.alert_state = 1;
        }
    }
    // Takes the next slot and raises eventCount, so events are numbered in call order starting at
    // 0; triggers that name another event depend on that order.
    MissionEvent& event(const char* name, int flags, int reset, int delay) {
        MissionEvent& e = page.events[page.eventCount++];
        mission_SetText(e.name, name);
        e.flags = flags;
        e.reset = reset;
        e.delay = delay;
        return e;
    }
};

// Fills a page for a cooperative attack-and-defend mission: two routes and an area first, then
// squads, vehicles and scenery around the bridge, the two start markers, and three events that
// refer to the groups, routes and wav list set up above. Sunset 3 is DAWN1 in the list
// demoSunsetsDef writes.
void buildAssault(MissionContext& ctx, MissionPage& page) {
    mission_SetText(page.name, "Valley Assault");
    mission_SetText(page.designer, "Questral demo");
    mission_SetText(page.terrain, kDemoTerrain);
    mission_SetText(page.briefing,
                    "Red holds the bridge over the river.\nBlue attacks from the east: take "
                    "the bridge and hold it until the reinforcements arrive.");
    page.attrib = kMissionAttackDefend | kMissionCooperative | kMissionFogLevelOverride;
    page.fog_level = 500;
    page.sunset = 3;
    page.wind[0] = 6;
    page.wind[1] = 225;
    page.teammate[0] = 4;
    mission_SetText(page.layers[1].name, "Defences");
    mission_SetText(page.layers[2].name, "Scenery");
    mission_SetText(page.groups[3].description, "Red bridge guard");
    page.groups[3].flags = 1;
    page.groups[3].commander = 1;
    mission_SetText(page.groups[4].description, "Blue armour");
    page.groups[4].flags = 2;
    mission_SetText(page.wavs[1].description, "Radio call");
    mission_SetText(page.wavs[1].file_name, "radio1.wav");

    Builder b{ctx, page};
    // The road crosses the river here; y runs north, rows run south.
    double bridgeX = riverColumn(620), bridgeY = kSide - roadRow(int(bridgeX));
    b.route(1, "Red patrol along the river", 0, {{300, 500}, {330, 420}, {340, 380}, {310, 300}});
    b.route(2, "Blue advance to the bridge", 1 | 2,
            {{700, 420}, {560, 410}, {450, 405}, {bridgeX + 20, bridgeY}});
    b.area(1, "The bridge", bridgeX - 25, bridgeY - 15, bridgeX + 25, bridgeY + 15);
    b.item(6006, bridgeX, bridgeY);
    // Red (team 2): six riflemen on route 1 and two gunners with no route, all in group 3. The
    // blue squads below, six riflemen and two medics, follow route 2 in group 1.
    b.squad(100, 2, 3, bridgeX - 10, bridgeY + 6, 6, 1);
    b.squad(101, 2, 3, bridgeX - 30, bridgeY - 20, 2, 0);
    b.squad(102, 1, 1, 720, 430, 6, 2);
    b.squad(103, 1, 1, 730, 410, 2, 2);
    // Two blue tanks in group 4, the group that the Reinforcements event sends along route 2.
    for (int k = 0; k < 2; ++k) page.items[b.item(31, 700 + 15 * k, 400, 1, 270)].group_id = 4;
    b.item(30, 380, 440, 1, 270);
    b.item(32, bridgeX - 40, bridgeY + 30, 2, 90);
    b.item(33, bridgeX - 60, bridgeY - 30, 2, 90);
    // Twelve trees of four kinds in a 6 × 2 grid, 37 m apart in x and 90 m in y, all on scenery
    // layer 2.
    for (int k = 0; k < 12; ++k) {
        MissionItem& tree = page.items[b.item(200 + k % 4, 420 + 37 * (k % 6), 300 + 90 * (k / 6))];
        tree.layer = 2;
    }
    for (int k = 0; k < 6; ++k) page.items[b.item(210 + k % 3, 150 + 20 * k, 700)].layer = 2;
    // Three buildings in a row west of the bridge go on layer 1, the defences, and so does the
    // bunker below.
    for (int k = 0; k < 3; ++k)
        page.items[b.item(300 + k, bridgeX - 70 - 25 * k, bridgeY + 50)].layer = 1;
    page.items[b.item(304, bridgeX - 45, bridgeY - 5)].layer = 1;
    for (int k = 0; k < 4; ++k) b.item(400 + k, bridgeX - 80 + 8 * k, bridgeY + 20);
    b.item(410, bridgeX + 5, bridgeY);
    // Blue starts in the east and attacks, red starts behind the bridge it holds in the west.
    b.item(6010, 780, 420, 1);
    b.item(6011, bridgeX - 100, bridgeY + 80, 2);

    // Groups: 1 the blue infantry, 3 the red bridge guard, 4 the blue armour.
    MissionEvent& taken = b.event("Bridge taken", 0, 0, 5);
    taken.triggers[0] = EventRow{{0, 1, 10, 1, 1, 0, 0, 0}};  // group 1 is within area 1
    // The counts are set by hand after the rows are written; writing a row alone does not change
    // them.
    taken.triggerCount = 1;
    taken.actions[0] = EventRow{{0, 7, 0, 1, 0, 0, 0, 0}};  // play wav list 1, the radio call
    taken.actionCount = 1;
    MissionEvent& reinforce = b.event("Reinforcements", 1, 60, 30);
    reinforce.triggers[0] = EventRow{{0, kEventTriggerKind, 0, 0, 0, 0, 0, 0}};  // event 0
    reinforce.triggers[1] = EventRow{{0, 1, 5, 1, 0, 0, 0, 0}};  // group 1 is still alive
    reinforce.triggerCount = 2;
    reinforce.actions[0] = EventRow{{0, 1, 0, 4, 2, 0, 0, 0}};  // group 4 takes route 2
    reinforce.actions[1] = EventRow{{0, 6, 0, 2, 0, 0, 0, 0}};  // text message 2
    reinforce.actionCount = 2;
    MissionEvent& briefing = b.event("Opening words", 2, 0, 0);
    briefing.actions[0] = EventRow{{0, 6, 0, 1, 0, 0, 0, 0}};  // text message 1
    briefing.actionCount = 1;
}

// A night team deathmatch with eight start markers per team in two columns 260 m apart. Reeds,
// bushes and log piles run on a diagonal, three objects sit at x 330, and the supply truck stands
// at the bridge point computed as in buildAssault. Sunset 12 is NIGHT1 in demoSunsetsDef's list.
void buildCrossing(MissionContext& ctx, MissionPage& page) {
    mission_SetText(page.name, "River Crossing");
    mission_SetText(page.designer, "Questral demo");
    mission_SetText(page.terrain, kDemoTerrain);
    mission_SetText(page.briefing, "Two teams, one river. Last team standing wins.");
    page.attrib = kMissionDeathmatch | kMissionTeamDeathmatch | kMissionNight;
    page.sunset = 12;
    Builder b{ctx, page};
    for (int k = 0; k < 8; ++k) {
        b.item(6010, 200, 200 + 60 * k, 1);
        b.item(6011, 460, 200 + 60 * k, 2);
    }
    for (int k = 0; k < 10; ++k) b.item(220 + k % 3, 250 + 20 * k, 150 + 70 * k);
    for (int k = 0; k < 3; ++k) b.item(400 + k, 330, 300 + 150 * k);
    b.item(1, riverColumn(620), kSide - roadRow(int(riverColumn(620))));
}

// ---- the models ----

using Vertex = std::array<int16_t, 3>;

// A quad (corners in order around it) as two triangles whose shared diagonal is hidden, so the
// outline shows the quad's own sides only.
void addQuad(Model3di::Object& o, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    // The diagonal is edge 2 of (a, b, c) and edge 0 of (a, c, d), because c to a and a to c sit
    // in those positions; bit k + 1 marks edge k.
    o.faces.push_back({{a, b, c}, 1u << 3});  // edge 2 (c to a) hidden
    o.faces.push_back({{a, c, d}, 1u << 1});  // edge 0 (a to c) hidden
}

// The farthest vertex from the origin, rounded up and shifted left by 8; e.g. a corner at (512,
// 256, 512) lies 768 away and gives 196608.
int32_t radiusOf(const Model3di::Object& o) {
    double r = 0;
    for (const Vertex& v : o.vertices) r = std::max(r, std::hypot(v[0], v[1], v[2]));
    return int32_t(std::ceil(r)) << 8;
}

// Every demo level built here holds exactly one object and one material.
Model3di::Mesh meshOf(Model3di::Object object, Model3di::Material material) {
    Model3di::Mesh mesh;
    mesh.radius = radiusOf(object);
    mesh.objects.push_back(std::move(object));
    mesh.materials.push_back(material);
    return mesh;
}

// A box of the given size in metres (x along the facing), its bottom at 0.
Model3di::Object boxObject(double length, double width, double height, bool topOnly) {
    Model3di::Object o;
    const int16_t x = int16_t(metres(length / 2)), y = int16_t(metres(width / 2)),
                  z = int16_t(metres(height));
    // Vertices 0 to 3 form the bottom ring and 4 to 7 the top, each going +x+y, −x+y, −x−y, +x−y;
    // the face indices below rely on this order. E.g. a 4 × 2 × 2 box has x 512, y 256 and z 512.
    for (int16_t h : {int16_t(0), z})
        for (auto [vx, vy] :
             {std::pair{x, y}, {int16_t(-x), y}, {int16_t(-x), int16_t(-y)}, {x, int16_t(-y)}})
            o.vertices.push_back({vx, vy, h});
    // The roof-only shape lifts all eight vertices to z and keeps the first four, leaving one quad
    // at roof height.
    if (topOnly) {
        for (Vertex& v : o.vertices) v[2] = z;
        o.vertices.resize(4);
        addQuad(o, 0, 1, 2, 3);
        return o;
    }
    addQuad(o, 4, 5, 6, 7);  // top
    // The bottom is listed in reverse, so its winding runs opposite to the top's.
    addQuad(o, 3, 2, 1, 0);  // bottom
    // Side k joins bottom k, bottom k + 1 (wrapping from 3 to 0) and the two vertices above them;
    // for k = 3 that is 3, 0, 4, 7.
    for (uint16_t k = 0; k < 4; ++k) {
        uint16_t n = uint16_t((k + 1) % 4);
        addQuad(o, k, n, uint16_t(n + 4), uint16_t(k + 4));
    }
    return o;
}

// A wedge: a box whose top slopes down to a sharp front edge at +x.
Model3di::Object wedgeObject(double length, double width, double height) {
    Model3di::Object o;
    const int16_t x = int16_t(metres(length / 2)), y = int16_t(metres(width / 2)),
                  z = int16_t(metres(height));
    // Only the back edge is raised (vertices 4 and 5), so the top slopes from there down to the
    // front bottom edge made by 0 and 3.
    o.vertices = {{x, y, 0},           {int16_t(-x), y, 0}, {int16_t(-x), int16_t(-y), 0},
                  {x, int16_t(-y), 0}, {int16_t(-x), y, z}, {int16_t(-x), int16_t(-y), z}};
    addQuad(o, 3, 2, 1, 0);             // bottom
    // The triangular ends have flags 0, so all three of their edges show.
    o.faces.push_back({{0, 1, 4}, 0});  // left side
    o.faces.push_back({{3, 5, 2}, 0});  // right side
    addQuad(o, 1, 2, 5, 4);             // back
    addQuad(o, 0, 4, 5, 3);             // sloping top
    return o;
}

Model3di::Object cylinderObject(double radius, double height, int sides) {
    Model3di::Object o;
    const int16_t z = int16_t(metres(height));
    // Vertices alternate bottom and top for each angle, so 2k is on the bottom and 2k + 1 on top;
    // e.g. radius 2 and k = 0 give (512, 0).
    for (int k = 0; k < sides; ++k) {
        double a = kTau * k / sides;
        int16_t vx = int16_t(std::lround(metres(radius) * std::cos(a)));
        int16_t vy = int16_t(std::lround(metres(radius) * std::sin(a)));
        o.vertices.push_back({vx, vy, 0});
        o.vertices.push_back({vx, vy, z});
    }
    for (int k = 0; k < sides; ++k) {
        uint16_t b0 = uint16_t(2 * k), b1 = uint16_t(2 * ((k + 1) % sides));
        addQuad(o, b0, b1, uint16_t(b1 + 1), uint16_t(b0 + 1));  // side
        // The top as a fan from the first top vertex: the sides draw the rim already, so only
        // the fan's first and last edges, which lie on the rim, are left to show.
        if (k > 0 && k + 1 < sides) {
            // Bit 2 always hides edge 1. Bit 1 hides edge 0 except on the first fan triangle, and
            // bit 3 hides edge 2 except on the last. With 4 sides, k = 1 gets 12 and k = 2 gets 6.
            uint16_t flags =
                uint16_t(1u << 2 | (k > 1 ? 1u << 1 : 0) | (k + 2 < sides ? 1u << 3 : 0));
            o.faces.push_back({{1, uint16_t(b0 + 1), uint16_t(b1 + 1)}, flags});
        }
    }
    return o;
}

// Overwrites bytes that already exist, least significant first; out must already reach at + bytes.
void putAt(std::vector<uint8_t>& out, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Copies at most `field` bytes and adds no terminator, so the rest of the field keeps the zeros of
// a freshly sized buffer.
void putText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t field) {
    std::copy_n(text.begin(), std::min(text.size(), field), out.begin() + long(at));
}

// Appends a 232-byte header and then the vertex, face, object and material arrays. Offset 20 holds
// their total size; e.g. a full box with 8 vertices, 12 faces, one object and one material gives
// 64 + 960 + 120 + 128 = 1272.
void appendMesh(std::vector<uint8_t>& out, const Model3di::Mesh& mesh) {
    uint32_t vertices = 0, faces = 0;
    for (const auto& o : mesh.objects) {
        vertices += uint32_t(o.vertices.size());
        faces += uint32_t(o.faces.size());
    }
    const uint32_t objects = uint32_t(mesh.objects.size()),
                   materials = uint32_t(mesh.materials.size());
    std::vector<uint8_t> header(232, 0);
    putAt(header, 16, mesh.flags, 4);
    putAt(header, 20, vertices * 8 + faces * 80 + objects * 120 + materials * 128, 4);
    putAt(header, 28, uint32_t(mesh.radius), 4);
    // Counts in the header's order: vertices, second vertices, faces, 12-byte records,
    // objects, 12-byte records, materials, 8-byte records, 80-byte records.
    putAt(header, 32, vertices, 4);
    putAt(header, 48, faces, 4);
    putAt(header, 64, objects, 4);
    putAt(header, 80, materials, 4);
    out.insert(out.end(), header.begin(), header.end());

    // The block: vertices, faces, objects, materials (the other arrays are empty).
    std::vector<uint8_t> v, f, ob, m;
    for (size_t i = 0; i < mesh.objects.size(); ++i) {
        const auto& o = mesh.objects[i];
        for (const Vertex& p : o.vertices) {
            v.resize(v.size() + 8);
            for (int k = 0; k < 3; ++k) putAt(v, v.size() - 8 + 2 * size_t(k), uint16_t(p[k]), 2);
            // The last two bytes of each 8-byte vertex record hold the index of its object in the
            // mesh.
            putAt(v, v.size() - 2, uint32_t(i), 2);
        }
        for (const auto& face : o.faces) {
            f.resize(f.size() + 80);
            size_t at = f.size() - 80;
            // Face records hold flags at 0, the material at 4 and the three vertex indices from
            // 28; the rest of the 80 bytes stays zero.
            putAt(f, at, face.flags, 2);
            putAt(f, at + 4, uint32_t(face.material), 4);
            for (int k = 0; k < 3; ++k) putAt(f, at + 28 + 2 * size_t(k), face.vertex[k], 2);
        }
        ob.resize(ob.size() + 120);
        size_t at = ob.size() - 120;
        putAt(ob, at, o.flags, 4);
        putAt(ob, at + 4, uint32_t(o.vertices.size()), 4);
        putAt(ob, at + 12, uint32_t(o.faces.size()), 4);
        putAt(ob, at + 44, uint32_t(o.parent), 4);
        for (int k = 0; k < 3; ++k) putAt(ob, at + 60 + 4 * size_t(k), uint32_t(o.position[k]), 4);
    }
    for (const auto& mat : mesh.materials) {
        m.resize(m.size() + 128);
        size_t at = m.size() - 128;
        putAt(m, at, mat.flags, 4);
        putAt(m, at + 6, mat.value, 2);
        m[at + 8] = uint8_t(mat.factor);
        m[at + 9] = uint8_t(mat.kind);
        m[at + 18] = uint8_t(mat.textureId[0]);
        m[at + 19] = uint8_t(mat.textureId[1]);
    }
    // The arrays follow the header in the same order as their counts in it.
    for (const auto* part : {&v, &f, &ob, &m}) out.insert(out.end(), part->begin(), part->end());
}

}  // namespace

// Writes an 18-byte TGA header: twelve bytes set image type 2 with no colour map, then width,
// height, 32 bits per pixel and descriptor 8.
std::vector<uint8_t> tgaEncode32(std::span<const uint32_t> pixels, int width, int height) {
    // The header starts the vector rather than being inserted into it: GCC 12 misreads an
    // insert into reserved space as an overflow in optimised builds.
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // uncompressed true colour
    out.reserve(18 + pixels.size() * 4);
    putLe(out, uint32_t(width), 2);
    putLe(out, uint32_t(height), 2);
    out.push_back(32);
    out.push_back(8);  // 8 alpha bits, rows from the bottom
    // Rows are written last row first, so row 0 of pixels ends up at the top of the picture.
    for (int r = height - 1; r >= 0; --r)
        for (int c = 0; c < width; ++c)
            putLe(out, pixels[size_t(r) * size_t(width) + size_t(c)], 4);
    return out;
}

// A four-byte tag, a 32-bit width and height, then the samples as little-endian 16-bit values. The
// sizes come from width and height, not from samples.size().
std::vector<uint8_t> r16Encode(std::span<const uint16_t> samples, int width, int height) {
    std::vector<uint8_t> out = {'R', '1', '6', 'a'};
    putLe(out, uint32_t(width), 4);
    putLe(out, uint32_t(height), 4);
    for (uint16_t s : samples) putLe(out, s, 2);
    return out;
}

// A 160-byte header holds the tag, version, name, level count, first level's radius and the count
// of 20-byte records. Those records follow as spaces, then a texture count, 80-byte texture
// records, and each level's mesh in order.
std::vector<uint8_t> encode3di(const Model3di& model) {
    std::vector<uint8_t> out(160, 0);
    putText(out, 0, "3DI", 3);
    out[3] = model.version;
    putText(out, 4, model.name, 31);
    putAt(out, 36, uint32_t(model.levels.size()), 4);
    putAt(out, 56, model.levels.empty() ? 0 : uint32_t(model.levels[0].radius), 4);
    putAt(out, 68, model.records20, 4);
    out.resize(out.size() + 20 * size_t(model.records20), 0x20);
    out.resize(out.size() + 4);
    putAt(out, out.size() - 4, uint32_t(model.textures.size()), 4);
    for (const auto& t : model.textures) {
        std::vector<uint8_t> r(80, 0);
        putText(r, 0, t.name, 16);
        putText(r, 16, t.secondName, 16);
        putAt(r, 40, uint16_t(t.id), 2);
        r[42] = t.flags;
        putAt(r, 44, uint16_t(t.width), 2);
        putAt(r, 46, uint16_t(t.height), 2);
        putAt(r, 56, t.value, 4);
        out.insert(out.end(), r.begin(), r.end());
    }
    for (const auto& mesh : model.levels) appendMesh(out, mesh);
    return out;
}

std::vector<Model3di> demoModels() {
    Model3di box{"box", 10, 0, {{"crate.tga", "", 1, 0x20, 64, 64, 7}}, {}};
    const Model3di::Material crate{0x1, 100, 2, 1, {1, 0}};
    // The box has two levels: the full box and a roof-only quad of the same size.
    box.levels = {meshOf(boxObject(4, 2, 2, false), crate),
                  meshOf(boxObject(4, 2, 2, true), crate)};

    Model3di wedge{"wedge", 10, 0, {{"camo.pcx", "", 2, 0, 32, 32, 9}}, {}};
    const Model3di::Material camo{0x8000, 50, 3, 2, {0, 2}};
    wedge.levels = {meshOf(wedgeObject(6, 3, 2), camo), meshOf(boxObject(6, 3, 2, true), camo),
                    meshOf(boxObject(6, 3, 2, true), camo)};
    wedge.levels[2].objects[0].faces.pop_back();  // the far outline: one triangle of the top

    Model3di cylinder{"cylinder", 10, 0, {{"bark", "", 3, kBarkNoPicture, 16, 16, 0}}, {}};
    const Model3di::Material plain{};
    // Four levels, each a cylinder of radius 2 m and height 6 m, with 16, 8, 6 and then 4 sides.
    for (int sides : {16, 8, 6, 4})
        cylinder.levels.push_back(meshOf(cylinderObject(2, 6, sides), plain));
    return {box, wedge, cylinder};
}

// Writes the textures the models name: crate.tga as a 64 × 64 TGA with darker lines every 16
// pixels, and camo.pcx as 32 × 32 with four palette greens. bark gets no file.
void writeDemoModels(const fs::path& game) {
    fs::create_directories(game);
    for (const Model3di& m : demoModels()) writeBytes(game / (m.name + ".3di"), encode3di(m));
    std::vector<uint32_t> crate(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            crate[size_t(y) * 64 + size_t(x)] =
                (x % 16 < 2 || y % 16 < 2) ? bgr(90, 60, 30) : bgr(160, 120, 70);
    writeBytes(game / "crate.tga", tgaEncode32(crate, 64, 64));
    std::vector<uint8_t> camo(32 * 32), palette(768, 0);
    const uint8_t greens[4][3] = {{60, 80, 40}, {90, 110, 60}, {50, 60, 35}, {120, 120, 80}};
    for (int k = 0; k < 4; ++k) std::copy_n(greens[k], 3, palette.begin() + 3 * k);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            camo[size_t(y) * 32 + size_t(x)] = uint8_t(((x / 5) ^ (y / 3)) & 3);
    writeBytes(game / "camo.pcx", pcx_Encode(camo, palette, 32, 32));
}

// Each entry becomes a begin/end block with its id offset by 100000, e.g. 30 becomes 100030. The
// graphic and attrib lines appear only for non-empty strings, and every entry gets hp 100 100.
std::string demoItemsDef() {
    struct Def {
        int id;
        const char* name;
        const char* type;
        const char* graphic;
        const char* attrib;
    };
    static constexpr Def kDefs[] = {
        {1, "Supply truck", "vehicle", "box", ""},
        {30, "Light tank", "vehicle", "wedge", "good"},
        {31, "Blue tank", "vehicle", "wedge", "good"},
        {32, "Red tank", "vehicle", "wedge", "evil"},
        {33, "Red jeep", "vehicle", "box", "evil"},
        {34, "Blue jeep", "vehicle", "box", "good"},
        {35, "Boat", "vehicle", "wedge", ""},
        {100, "Red rifleman", "person", "", "evil flesh"},
        {101, "Red gunner", "person", "", "evil flesh"},
        {102, "Blue rifleman", "person", "", "good flesh"},
        {103, "Blue medic", "person", "", "good flesh"},
        {104, "Villager", "person", "", "flesh"},
        {200, "Pine tree", "decoration", "cylinder", ""},
        {201, "Oak tree", "decoration", "cylinder", ""},
        {202, "Birch tree", "decoration", "cylinder", ""},
        {203, "Dead tree", "decoration", "cylinder", ""},
        {210, "Rock", "decoration", "box", ""},
        {211, "Boulder", "decoration", "box", ""},
        {212, "Hedge", "decoration", "box", ""},
        {220, "Reeds", "decoration", "cylinder", ""},
        {221, "Bush", "decoration", "cylinder", ""},
        {222, "Log pile", "decoration", "cylinder", ""},
        {300, "Hut", "building", "box", ""},
        {301, "Barn", "building", "wedge", ""},
        {302, "Watch tower", "building", "cylinder", ""},
        {303, "Farm house", "building", "wedge", ""},
        {304, "Bunker", "building", "box", ""},
        {400, "Ammo crate", "object", "box", "powerup"},
        {401, "Fuel drum", "object", "cylinder", ""},
        {402, "Sandbags", "object", "box", ""},
        {403, "Medical kit", "object", "box", "powerup"},
        {410, "Flag", "object", "cylinder", ""},
        {6005, "Waypoint", "marker", "", "hidden"},
        {6006, "Radius marker", "marker", "", ""},
        {6010, "Blue start", "marker", "", "good"},
        {6011, "Red start", "marker", "", "evil"},
        {6013, "Area trigger", "marker", "", "hidden"},
    };
    std::string out = "// Item definitions of the demo world\r\n";
    for (const Def& d : kDefs) {
        out += "begin \"" + std::string(d.name) + "\"\r\n";
        out += "id " + std::to_string(100000 + d.id) + "\r\n";
        out += "type " + std::string(d.type) + "\r\n";
        if (d.graphic[0] != 0) out += "graphic " + std::string(d.graphic) + ".3di\r\n";
        if (d.attrib[0] != 0) out += "attrib: " + std::string(d.attrib) + "\r\n";
        out += "hp 100 100\r\nend\r\n";
    }
    return out;
}

std::string demoSunsetsDef() {
    static constexpr const char* kNames[] = {
        "DAY1",      "DAY2",      "DAY3",   "DAWN1", "DAWN2", "DUSK1",   "DUSK2",
        "OVERCAST1", "OVERCAST2", "STORM1", "HAZE1", "HAZE2", "NIGHT1",  "NIGHT2",
        "MOON1",     "FOG1",      "FOG2",   "SNOW1", "SNOW2", "DESERT1", "DESERT2",
        "JUNGLE1",   "ARCTIC1",   "RED1",   "GOLD1",
    };
    // Ids follow list order from 0, and each sky's gradient is its own name in lower case; e.g.
    // DAWN1 gets id 3 and skygrad dawn1.
    std::string out = "// Skies of the demo world\r\n";
    int id = 0;
    for (const char* name : kNames) {
        std::string lower(name);
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        out += "begin " + std::string(name) + "\r\nid " + std::to_string(id++) + "\r\nskygrad " +
               lower + "\r\nend\r\n";
    }
    return out;
}

void writeDemoTerrain(const fs::path& game) {
    fs::create_directories(game);
    DemoPictures p = drawTerrain();
    writeText(game / "valley.trn", demoTrn());
    writeBytes(game / "valley.tga", tgaEncode32(p.color, kSide, kSide));
    writeBytes(game / "valley.r16", r16Encode(p.relief, kSide, kSide));
    writeBytes(game / "valleydt.tga", tgaEncode32(drawDetail(256), 256, 256));
    // Palette entries 0 to 4 follow the Ground codes, and each packed colour is split back into
    // red, green and blue bytes.
    std::vector<uint8_t> palette(768, 0);
    const uint32_t colours[] = {0, bgr(60, 120, 40), bgr(40, 70, 160), bgr(112, 104, 92),
                                bgr(196, 180, 128)};
    for (size_t i = 0; i < std::size(colours); ++i) {
        palette[i * 3] = uint8_t(colours[i] >> 16);
        palette[i * 3 + 1] = uint8_t(colours[i] >> 8);
        palette[i * 3 + 2] = uint8_t(colours[i]);
    }
    writeBytes(game / "valleych.pcx", pcx_Encode(p.chars, palette, kSide, kSide));
}

std::vector<uint8_t> demoWeaponTable() {
    // Keys are the prefix plus a three-digit index, e.g. STRWINCOND000 for "None".
    auto numbered = [](const char* category, const char* prefix, std::vector<std::string> texts) {
        RtxtSourceCategory c{category, {}};
        for (size_t i = 0; i < texts.size(); ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "%s%03zu", prefix, i);
            c.entries.emplace_back(key, texts[i]);
        }
        return c;
    };
    const std::vector<std::byte> bytes = rtxt_Write({
        numbered("WinConditions", "STRWINCOND",
                 {"None", "Destroy all enemies", "Capture the flag", "Reach the extraction point",
                  "Protect the convoy"}),
        numbered("LoseConditions", "STRLOSECOND",
                 {"None", "All players killed", "Flag lost", "Convoy destroyed"}),
        numbered("PeopleNames", "STRNAME", {"Anders", "Brook", "Castell", "Dunmore", "Ellery"}),
        numbered("WPNames", "STRWPNAME", {"Alpha", "Bravo", "Charlie", "Delta"}),
    });
    // Copies rtxt_Write's std::byte output into the uint8_t vector that writeBytes takes.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return {data, data + bytes.size()};
}

// Every data file is written before the engine starts on the game folder, because the definitions
// and sky list are read back from it before any mission is built.
std::vector<DemoMission> writeDemoWorld(const fs::path& game, const fs::path& maps) {
    fs::create_directories(game / "missions");
    fs::create_directories(maps);
    writeText(game / "items.def", demoItemsDef());
    writeText(game / "sunsets.def", demoSunsetsDef());
    writeBytes(game / "qarnwpn.bin", demoWeaponTable());
    writeDemoTerrain(game);
    writeDemoModels(game);

    platform::TerminalPrompts prompts;
    EngineContext engine(game);
    // Engine reports are shown on the terminal as they arrive.
    engine.reports.listen([&prompts](const platform::Error& e) { platform::show(prompts, e); });
    if (mem_Init(engine) != 0) throw std::runtime_error("no memory for the editor's engine");
    file_Init(engine);
    MissionContext ctx(engine);
    // A load that succeeds but yields no definitions is also treated as failure.
    if (!itemdef_Load(engine, ctx.items, "items.def", kItemDefsKey) || ctx.items.count == 0)
        throw std::runtime_error("the demo item definitions do not read back");
    if (!sky_LoadList(engine, ctx.sky)) throw std::runtime_error("the demo sky list does not read");

    const struct {
        DemoMission names;
        void (*build)(MissionContext&, MissionPage&);
    } missions[] = {
        {{"valley_assault.mis", "Valley Assault.bms"}, buildAssault},
        {{"river_crossing.mis", "River Crossing.bms"}, buildCrossing},
    };
    std::vector<DemoMission> written;
    for (const auto& m : missions) {
        // Each mission starts from a new cleared page, so nothing carries over from the previous
        // mission.
        auto page = mission_NewPage(false);
        mission_Clear(ctx, *page);
        m.build(ctx, *page);
        const platform::Result<void> saved = mis_Save(ctx, *page, game / "missions" / m.names.mis);
        if (!saved) throw std::runtime_error(saved.error().text);
        // The map is exported from the saved file, as a map maker would do it.
        auto loaded = mission_NewPage(false);
        if (!mis_Load(ctx, *loaded, (game / "missions" / m.names.mis).string()))
            throw std::runtime_error(m.names.mis + " does not read back");
        const platform::Result<void> exported = bms_Export(ctx, *loaded, maps / m.names.bms);
        if (!exported) throw std::runtime_error(exported.error().text);
        // Only missions that were saved and exported are listed; a throw partway leaves the
        // earlier files on disk.
        written.push_back(m.names);
    }
    return written;
}

}  // namespace tools

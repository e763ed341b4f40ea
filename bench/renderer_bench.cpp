// The map view at 1920 x 1080: terrain passes and a full redraw of a page of 5,000 items, each
// beside a yardstick that draws the same view the plain Qt way: a QPainter on a QImage of the
// same size, filling the view with the terrain's colour map as a texture brush (and a detail
// texture multiplied over it where ours blends one in), and drawing the grid, the boundaries and
// each item as lines and outlines, one QPainter call after the other. The two take turns
// (bench/Turns.h: A B, B A...), and each figure is the ratio of their median times, which what
// else the machine does changes little. The items are drawn as symbols, then with the demo
// world's models as the editor loads them (as it shows a whole mission, and close up with every
// model at its finest level).
// Targets on a quiet machine: terrain under 8 ms (mode 0), under 15 ms with the detail blend; a
// full redraw under 16 ms. The ratio says how far the machine of the day stands from that.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "bench/Turns.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/MissionContext.h"
#include "qarnedit/mission/Model.h"
#include "qarnedit/view/Renderer.h"
#include "tools/DemoWorld.h"

namespace {

using namespace qarnedit;

struct World {
    World() : pixels(size_t(1920) * 1080), page(mission_NewPage(true)) {
        RenderDescription d{1920, 1080, 1920 * 4, pixels.data(), nullptr, 32};
        render_SetTarget(r, d);
        r.state = &state;
        std::mt19937 random(7);
        TerrainLayers& t = *page->terrainLayers;
        for (size_t i = 0; i < TerrainLayers::kCells; ++i) {
            t.color[i] = random() & 0xFFFFFF;
            t.relief[i] = random() & 0xFFFF;
            t.edge[i] = (random() & 1) ? 0x404040 : 0;
            t.charMap[i] = uint8_t(random());
            t.shadedDetail[i] = random() & 0x7FFFFFFF;
        }
        t.detailFlag = 1;
        page->terrainWaterHeight = 0x30;
        page->itemCount = kMaxItems;
        for (int i = 0; i < kMaxItems; ++i) {
            MissionItem& it = page->items[i];
            it.type = 1 + int(random() % 8);
            it.type_id = it.type == 4 ? kRadiusMarkerId : 7;
            it.x = int32_t(random() % 200000) - 100000;
            it.y = int32_t(random() % 120000) - 60000;
            it.facing = int32_t(random() % 360);
            it.fov = 90;
            it.wpdistance = 3;
            it.defIndex = -1;
        }
        state.zoom = 0.01f;
    }
    std::vector<uint32_t> pixels;
    std::unique_ptr<MissionPage> page;
    ViewState state;
    Renderer r;
};

World& world() {
    static World w;
    return w;
}

// The demo world's definitions and models, loaded through the editor's own loaders.
struct Models {
    Models() : engine(folder), mission(engine) {
        std::filesystem::create_directories(folder);
        tools::writeDemoModels(folder);
        std::string defs = tools::demoItemsDef();
        FILE* f = std::fopen((folder / "items.def").c_str(), "wb");
        std::fwrite(defs.data(), 1, defs.size(), f);
        std::fclose(f);
        mem_Init(engine);
        file_Init(engine);
        mission.models.log.file = folder / "modelbin.txt";
        itemdef_LoadAll(mission, nullptr);
        for (int i = 0; i < mission.items.count; ++i) {
            ItemDef& d = mission.items.defs[i];
            if (d.graphic[0] != 0 && d.type != kItemPerson) d.model = model_Get(mission, d.graphic);
            if (d.model != nullptr) withModel.push_back(i);
            if (d.type == kItemPerson || d.type == kItemMarker) symbol.push_back(i);
        }
    }
    ~Models() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("qarn_renderer_bench_" + std::to_string(::getpid()));
    EngineContext engine;
    MissionContext mission;
    std::vector<int> withModel, symbol;
};

// The page of `world()` with its items given definitions: three in four with a model, the rest
// people and markers; `spread` is the half size of the square they stand in.
void useModels(World& w, Models& m, int32_t spread) {
    std::mt19937 random(11);
    for (int i = 0; i < kMaxItems; ++i) {
        MissionItem& it = w.page->items[i];
        bool model = random() % 4 != 0;
        const std::vector<int>& pool = model ? m.withModel : m.symbol;
        it.defIndex = pool[random() % pool.size()];
        const ItemDef& d = m.mission.items.defs[it.defIndex];
        it.type = d.type;
        it.type_id = d.id;
        it.team = int32_t(random() % 3);
        it.x = int32_t(random() % uint32_t(2 * spread)) - spread;
        it.y = int32_t(random() % uint32_t(2 * spread)) - spread;
    }
    w.r.mission = &m.mission;
}

Models& models() {
    static Models m;
    return m;
}

// The yardstick's picture and what it draws from: the terrain's colour layer and one detail tile
// as images, as a Qt program would hold them.
struct Painted {
    QImage target{1920, 1080, QImage::Format_RGB32};
    QImage colours, detail;
    explicit Painted(const TerrainLayers& t)
        : colours(reinterpret_cast<const uchar*>(t.color.data()), TerrainLayers::kSide,
                  TerrainLayers::kSide, TerrainLayers::kSide * 4, QImage::Format_RGB32),
          detail(reinterpret_cast<const uchar*>(t.shadedDetail.data()), 64, 64, 64 * 4,
                 QImage::Format_RGB32) {}
};

Painted& painted() {
    static Painted p(*world().page->terrainLayers);
    return p;
}

QColor colourOf(uint32_t rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

// Where a world point lands on the view, as ours places it.
QPointF onView(const ViewTransform& x, double wx, double wy) {
    return {(wx - x.cx) * x.zoom + x.halfWidth, x.halfHeight - (wy - x.cy) * x.zoom};
}

// The terrain: a cell is 256 world units; the colour map repeats across the view as ours wraps it.
void paintTerrain(QPainter& p, const ViewTransform& x, bool withDetail) {
    Painted& d = painted();
    const double cell = 256.0 * x.zoom;
    QTransform place =
        QTransform::fromTranslate(x.halfWidth - x.cx * x.zoom, x.halfHeight + x.cy * x.zoom);
    QBrush terrain(d.colours);
    terrain.setTransform(QTransform::fromScale(cell, cell) * place);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(d.target.rect(), terrain);
    if (!withDetail) return;
    QBrush detail(d.detail);
    detail.setTransform(QTransform::fromScale(cell / 64, cell / 64) * place);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(d.target.rect(), detail);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// An item's arrow (or a marker's circle and arrow), or its model's outline, as ours draws them.
void paintItem(QPainter& p, const Renderer& r, const MissionPage& page, int index) {
    const MissionItem& item = page.items[index];
    const ViewTransform& x = r.transform;
    const ItemDef* def = r.mission != nullptr && item.defIndex >= 0
                             ? &r.mission->items.defs[item.defIndex]
                             : nullptr;
    const ModelRecord* model =
        def != nullptr && item.type != 3 && item.type != 4 ? def->model : nullptr;
    const double radius = x.zoom * (model != nullptr ? double(model->radius >> 8) : 512.0);
    const QPointF at = onView(x, item.x, item.y);
    if (at.x() + radius < 0 || at.x() - radius > 1920 || at.y() + radius < 0 ||
        at.y() - radius > 1080)
        return;
    p.setPen(colourOf(view_ItemColor(r, page, index, 0)));
    const double a = (90.0 - item.facing) * M_PI / 180.0, c = std::cos(a), sn = std::sin(a);
    const auto turned = [&](double lx, double ly) {
        return onView(x, item.x + lx * c - ly * sn, item.y + lx * sn + ly * c);
    };
    const int outline = model != nullptr ? view_ChooseOutline(*model, float(radius)) : -1;
    if (model == nullptr || outline < 0 || outline >= kMaxModelLevels ||
        model->levels[outline] == nullptr) {
        const double s = item.type == 4 && item.type_id == kRadiusMarkerId ? 256.0 * 0.5468 : 256.0;
        const QPointF d[4] = {turned(s, 0), turned(0, s), turned(-s, 0), turned(0, -s)};
        p.drawLine(turned(0, 0), turned(1.3 * s, 0));
        for (int k = 0; k < 4; ++k) p.drawLine(d[k], d[(k + 1) % 4]);
        double cone = 0, coneRadius = 0;  // degrees, world units
        if (item.type == 4 && item.type_id == kRadiusMarkerId) {
            cone = 360;
            coneRadius = 256.0 * item.wpdistance;
        } else if (item.type == 3 && (r.state->showFlags & kShowFieldsOfView)) {
            cone = item.fov;
            coneRadius = 8.0 * 256.0;
        }
        if (cone != 0) {
            const double rr = coneRadius * x.zoom;
            p.drawPie(QRectF(at.x() - rr, at.y() - rr, 2 * rr, 2 * rr),
                      int((90 - item.facing - cone / 2) * 16), int(cone * 16));
        }
        return;
    }
    const ModelMesh& mesh = *model->levels[outline];
    const double k = (def->scale == 0 ? 65536 : def->scale) / 65536.0;
    static std::vector<QLineF> lines;
    static std::vector<QPointF> points;
    lines.clear();
    for (const ModelObject& object : mesh.objects) {
        if (object.firstFace + object.faceCount > mesh.faces.size() ||
            object.firstVertex + object.vertexCount > mesh.vertices.size())
            continue;
        points.clear();
        for (uint32_t v = 0; v < object.vertexCount; ++v) {
            const ModelVertex& mv = mesh.vertices[object.firstVertex + v];
            points.push_back(turned(mv.x * k, mv.y * k));
        }
        for (uint32_t f = 0; f < object.faceCount; ++f) {
            const ModelFace& face = mesh.faces[object.firstFace + f];
            for (int e = 0; e < 3; ++e) {
                const uint16_t ia = face.vertex[e], ib = face.vertex[(e + 1) % 3];
                if (!(face.flags & (1u << (e + 1))) && ia < points.size() && ib < points.size())
                    lines.emplace_back(points[ia], points[ib]);
            }
        }
    }
    p.drawLines(lines.data(), int(lines.size()));
}

// The whole page the plain Qt way: terrain, grid, boundaries, items.
void paintPage(QPainter& p, const Renderer& r, const MissionPage& page) {
    const ViewTransform& x = r.transform;
    paintTerrain(p, x, (r.state->showFlags & kShowDetailTextures) != 0);
    const double g = r.state->gridSize;
    if (r.state->gridShown && g > 0) {
        p.setPen(colourOf(kColorGrid));
        const double x0 = (std::trunc(x.cx / g) - 32) * g, y0 = (std::trunc(x.cy / g) - 32) * g;
        for (int k = 0; k <= 64; ++k) {
            p.drawLine(onView(x, x0 + k * g, y0), onView(x, x0 + k * g, y0 + 64 * g));
            p.drawLine(onView(x, x0, y0 + k * g), onView(x, x0 + 64 * g, y0 + k * g));
        }
    }
    for (auto [half, colour] :
         {std::pair{kInnerBoundary, kColorInnerBoundary}, {kOuterBoundary, kColorOuterBoundary}}) {
        p.setPen(colourOf(colour));
        const double h = half;
        p.drawPolygon(
            QPolygonF({onView(x, -h, h), onView(x, h, h), onView(x, h, -h), onView(x, -h, -h)}));
    }
    for (int i = 0; i < std::clamp(page.itemCount, 0, kMaxItems); ++i) paintItem(p, r, page, i);
}

std::map<std::string, std::pair<double, double>> gMedians;  // ours and the yardstick, by case

// Ours and the yardstick in turns on the view the state describes.
void inTurns(benchmark::State& s, const char* name, std::function<void()> ours,
             std::function<void(QPainter&)> yardstick) {
    World& w = world();
    Painted& d = painted();
    std::vector<turns::Side> sides{{"ours",
                                    turns::timed([&] {
                                        ours();
                                        benchmark::DoNotOptimize(w.pixels.data());
                                        return true;
                                    }),
                                    {}},
                                   {"QPainter",
                                    turns::timed([&] {
                                        QPainter p(&d.target);
                                        yardstick(p);
                                        p.end();
                                        benchmark::DoNotOptimize(d.target.constBits());
                                        return true;
                                    }),
                                    {}}};
    turns::take(s, sides);
    gMedians[name] = {turns::medianSeconds(sides[0]), turns::medianSeconds(sides[1])};
}

void terrain(benchmark::State& s, const char* name, float zoom, uint32_t flags) {
    World& w = world();
    w.state.zoom = zoom;
    w.state.showFlags = flags;
    view_SetTransform(w.r);
    inTurns(
        s, name, [&] { view_DrawTerrain(w.r, *w.page); },
        [&](QPainter& p) { paintTerrain(p, w.r.transform, flags & kShowDetailTextures); });
}
void BM_TerrainColour(benchmark::State& s) { terrain(s, "terrain", 0.001f, 0x1F03FE); }
void BM_TerrainColourWithDetail(benchmark::State& s) {
    terrain(s, "terrain with detail", 0.02f, 0x1F03FE | kShowDetailTextures);
}

void redraw(benchmark::State& s, const char* name, float zoom) {
    World& w = world();
    w.state.zoom = zoom;
    w.state.showFlags = 0x1F03FE | kShowDetailTextures;
    view_SetTransform(w.r);
    inTurns(
        s, name, [&] { view_DrawPage(w.r, *w.page); },
        [&](QPainter& p) { paintPage(p, w.r, *w.page); });
}

void BM_FullRedraw5000Items(benchmark::State& s) { redraw(s, "redraw, symbols", 0.01f); }

void redrawWithModels(benchmark::State& s, const char* name, float zoom, int32_t spread) {
    World& w = world();
    useModels(w, models(), spread);
    redraw(s, name, zoom);
    s.counters["outline_level"] =
        view_ChooseOutline(*models().mission.items.defs[models().withModel[0]].model, zoom * 768);
}
// The whole page in view: the models small, at their coarsest levels.
void BM_FullRedraw5000ItemsModels(benchmark::State& s) {
    redrawWithModels(s, "redraw, models", 0.01f, 90000);
}
// Close up: every item on screen at its finest level (a screen radius above 150 pixels).
void BM_FullRedraw5000ItemsModelsFinest(benchmark::State& s) {
    redrawWithModels(s, "redraw, models close up", 0.25f, 2000);
}

BENCHMARK(BM_TerrainColour)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainColourWithDetail)
    ->UseManualTime()
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw5000Items)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw5000ItemsModels)
    ->UseManualTime()
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw5000ItemsModelsFinest)
    ->UseManualTime()
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf(
        "\nOurs / the same view drawn by QPainter (median times, in turns; below 1 ours "
        "is faster):\n");
    // The times ours was asked to keep within on a quiet machine, beside the ratio.
    const std::pair<const char*, double> targetsMs[] = {{"terrain", 8},
                                                        {"terrain with detail", 15},
                                                        {"redraw, symbols", 16},
                                                        {"redraw, models", 16},
                                                        {"redraw, models close up", 16}};
    for (const auto& [name, targetMs] : targetsMs) {
        const auto [ours, painter] = gMedians[name];
        if (painter > 0)
            std::printf("  %-26s %.2fx (ours %.1f ms, target %.0f ms; QPainter %.1f ms)\n", name,
                        ours / painter, 1000 * ours, targetMs, 1000 * painter);
    }
    benchmark::Shutdown();
    return 0;
}

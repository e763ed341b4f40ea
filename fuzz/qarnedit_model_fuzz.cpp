// 3DI models from outside: whatever loads must hold only ranges and indices that stay inside
// its own arrays, since the map view follows them without looking again.
#include <cstddef>
#include <cstdint>

#include "QarneditFuzzSupport.h"
#include "qarnedit/mission/MissionContext.h"
#include "qarnedit/mission/Model.h"

namespace {

// The arguments are 64-bit, so the sum cannot wrap for 32-bit fields: a first of 0xFFFFFFFF with a
// count of 2 gives 0x100000001, which is larger than any real size.
bool inside(uint64_t first, uint64_t count, uint64_t size) { return first + count <= size; }

bool wellFormed(const qarnedit::ModelMesh& mesh) {
    for (const auto& o : mesh.objects) {
        if (!inside(o.firstVertex, o.vertexCount, mesh.vertices.size()) ||
            !inside(o.firstFace, o.faceCount, mesh.faces.size()))
            return false;
        // The signed comparison lets a negative parent through; any other parent must be below the
        // object count.
        if (o.parent >= int64_t(mesh.objects.size())) return false;
        for (uint32_t f = o.firstFace; f < o.firstFace + o.faceCount; ++f)
            for (uint16_t v : mesh.faces[f].vertex)
                if (v >= o.vertexCount) return false;
    }
    // Every face's material must index the materials array.
    for (const auto& f : mesh.faces)
        if (f.material < 0 || size_t(f.material) >= mesh.materials.size()) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qarnedit::fuzz::FuzzEngine engine;
    auto& ctx = engine.reset("input.3di", data, size);
    qarnedit::MissionContext mission(ctx);
    // The model log is written inside the fuzz folder.
    mission.models.log.file = engine.dir / "modelbin.txt";
    const qarnedit::ModelRecord* model = qarnedit::model_Get(mission, "input");
    if (model == nullptr) return 0;
    // A loaded model must have a first level and no more than kMaxModelLevels levels.
    if (model->levels[0] == nullptr || model->levelCount > qarnedit::kMaxModelLevels)
        __builtin_trap();
    for (const auto* mesh : model->levels)
        if (mesh != nullptr && !wellFormed(*mesh)) __builtin_trap();
    return 0;
}

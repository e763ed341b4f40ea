// PFF archives from outside: open, look names up, stream and load entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "QarneditFuzzSupport.h"
#include "qarnedit/engine/FileLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qarnedit::fuzz::FuzzEngine engine;
    auto& ctx = engine.reset("qarn.pff", data, size);
    // Entries are unscrambled with a fixed XOR that always succeeds.
    ctx.scramble.entry = [](std::span<std::byte> b) {
        for (auto& x : b) x ^= std::byte{0x5A};
        return true;
    };
    qarnedit::pff_OpenGameArchives(ctx, "qarn.pff", "terrains.pff");
    qarnedit::file_SetDiskFirst(ctx, 1);
    qarnedit::PffArchive* a = ctx.file.slots[0];
    if (a == nullptr) return 0;
    char buffer[64];
    // At most 64 entries are tried for each input.
    for (uint32_t i = 0; i < a->count() && i < 64; ++i) {
        std::string name(a->entry(i).nameView());
        if (name == "qarn.pff") continue;  // the loose archive itself would win
        long size = qarnedit::file_FileSizeEx(ctx, name);
        qarnedit::PoolBlock whole = qarnedit::file_LoadFileEx(ctx, name);
        // A whole load must be exactly as long as the size query reported.
        if (whole && static_cast<long>(whole.size()) != size) __builtin_trap();
        if (qarnedit::file_OpenEx(ctx, name) == qarnedit::kArchiveEntryHandle) {
            qarnedit::file_Seek(ctx, 3, 0);
            qarnedit::file_Read(ctx, buffer, sizeof buffer);
            // From five bytes before the end, a read must return at most five bytes, whatever the
            // buffer's size.
            qarnedit::file_Seek(ctx, -5, 2);
            if (qarnedit::file_Read(ctx, buffer, sizeof buffer) > 5) __builtin_trap();
            qarnedit::file_Close(ctx);
        }
    }
    // The list, when one is built, is destroyed at once; only the building is exercised.
    if (auto* list = qarnedit::strlist_FromPattern(ctx, "*.*"))
        qarnedit::strlist_Destroy(ctx, list);
    return 0;
}

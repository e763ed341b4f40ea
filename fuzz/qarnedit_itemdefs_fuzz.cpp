// Item definition files from outside, through the line parser (both of its forms).
#include <cstddef>
#include <cstdint>

#include "QarneditFuzzSupport.h"
#include "qarnedit/engine/LineParser.h"
#include "qarnedit/mission/ItemDefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qarnedit::fuzz::FuzzEngine engine;
    auto& ctx = engine.reset("items.def", data, size);
    // An XOR with the key, cast to a byte, that always succeeds lets any bytes reach the parser.
    ctx.scramble.text = [](std::span<std::byte> b, uint32_t key) {
        for (auto& x : b) x ^= static_cast<std::byte>(key);
        return true;
    };
    qarnedit::ItemDefTable table;
    qarnedit::itemdef_Load(ctx, table, "items.def", qarnedit::kItemDefsKey);
    for (int i = 0; i < table.count; ++i) {
        const qarnedit::ItemDef& d = table.defs[i];
        // The last byte of both the name and the graphic arrays must be NUL, so that string reads
        // stay inside them.
        if (d.name[sizeof d.name - 1] != '\0' || d.graphic[sizeof d.graphic - 1] != '\0') {
            __builtin_trap();
        }
        // Lookup by id must not land after i: when ids repeat, an earlier entry is found first.
        if (qarnedit::itemdef_IndexById(table, d.id) > i) __builtin_trap();
    }
    qarnedit::itemdef_Free(table);
    // The same bytes also go through the plain token parser, and any token count outside 0 to
    // kMaxTokens traps.
    qarnedit::ascii_ParseStdioFile(ctx, "items.def", [](const qarnedit::AsciiTokens* t, int) {
        if (t != nullptr && (t->count < 0 || t->count > qarnedit::kMaxTokens)) __builtin_trap();
        return 0;
    });
    return 0;
}

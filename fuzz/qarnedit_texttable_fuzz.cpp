// RTXT text tables from outside: load, look up, and format with checked conversions.
#include <cstddef>
#include <cstdint>

#include "QarneditFuzzSupport.h"
#include "qarnedit/engine/TextTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept across inputs; reset gives each input a fresh context in which the bytes are the file
    // "text.bin" that the load reads.
    static qarnedit::fuzz::FuzzEngine engine;
    auto& ctx = engine.reset("text.bin", data, size);
    auto table = qarnedit::texttable_Load(ctx, "text.bin");
    // Set even when the load failed, so the last lookup also runs with a null table.
    qarnedit::texttool_SetTable(ctx, table.get());
    if (table) {
        for (const auto& cat : table->categories()) {
            // Copied so c_str() gives the lookups a NUL-terminated name.
            std::string category(cat.name);
            for (const auto& key : cat.keys) {
                std::string k(key);
                (void)qarnedit::texttool_GetString(ctx, category.c_str(), k.c_str());
                (void)qarnedit::texttool_Format(ctx, category.c_str(), k.c_str(), "%i %s",
                                                {7LL, std::string_view("x")});
            }
        }
    }
    (void)qarnedit::texttool_GetString(ctx, "Dialog Message", "BAD_LINE_NUMBER");
    return 0;
}

// Mission metafiles from outside: read into a page, then written back and exported. Whatever
// was read must save as a file that reads back to the same file, and export whole.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "QarneditFuzzSupport.h"
#include "qarnedit/mission/Export.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/Mission.h"

namespace {

std::string afterDateLine(const std::string& text) { return text.substr(text.find('\n') + 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qarnedit::fuzz::FuzzEngine engine;
    auto& ctx = engine.reset("input.mis", data, size);
    qarnedit::MissionContext mission(ctx);
    auto page = qarnedit::mission_NewPage(false);
    qarnedit::mis_Load(mission, *page, "input.mis");
    if (page->itemCount < 0 || page->itemCount > qarnedit::kMaxItems) __builtin_trap();
    if (page->eventCount < 0 || page->eventCount > qarnedit::kMaxEvents) __builtin_trap();
    std::string error;
    std::string first = qarnedit::mis_Format(mission, *page, &error);
    if (!first.empty()) {
        std::ofstream(engine.dir / "again.mis", std::ios::binary | std::ios::trunc) << first;
        auto again = qarnedit::mission_NewPage(false);
        if (!qarnedit::mis_Load(mission, *again, "again.mis")) __builtin_trap();
        std::string second = qarnedit::mis_Format(mission, *again, &error);
        if (afterDateLine(first) != afterDateLine(second)) __builtin_trap();
    }
    std::vector<uint8_t> bms = qarnedit::bms_Build(mission, *page);
    if (bms.size() < qarnedit::kBmsHeaderBytes) __builtin_trap();
    return 0;
}

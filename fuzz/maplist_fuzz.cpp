// Map-list files from outside: parse, then save the entries into the same text and read them
// back; the entries must survive and the count must stay within its bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "questral/hosting/MapListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto loaded = questral::hosting::parseMapList(text);
    if (!loaded) return 0;
    if (loaded->entries.size() > questral::hosting::kMaxListEntries) __builtin_trap();
    std::string out;
    if (!questral::hosting::renderMapList(text, loaded->entries, out)) return 0;
    const auto again = questral::hosting::parseMapList(out);
    if (!again || again->entries != loaded->entries) __builtin_trap();
    return 0;
}

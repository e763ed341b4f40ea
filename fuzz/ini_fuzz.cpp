// INI text from outside (map lists, the site's map list): parse, query, change, serialise.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "questral/core/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = questral::IniDocument::parse(text);
    (void)doc.get("LIST", "TOTAL");
    (void)doc.get("launcher", "PATH");
    doc.set("LIST", "MAP0", "x.bms");
    auto again = questral::IniDocument::parse(doc.serialize());
    if (again.get("LIST", "MAP0") != "x.bms") __builtin_trap();
    return 0;
}

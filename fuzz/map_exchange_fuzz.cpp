// What the map exchange reads from outside: map headers (information window, uploader),
// comments files, and the map center's replies (game list, picture search).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "questral/exchange/MapCenter.h"
#include "questral/exchange/MapInfo.h"
#include "questral/exchange/Previews.h"

using namespace questral::exchange;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const MapInfo info = readMapInfo(bytes);
    if (info.missionName.size() > 32 * 3 || info.terrain.size() > 32 * 3) std::abort();
    if (auto bms = GetBMSInfo(bytes); bms && !IsBmsMagic(bytes)) std::abort();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CommentsFile c = ParseCommentsFile(text);
    if (c.comments.size() + c.addons.size() > 2 * size + 2) std::abort();
    for (const auto& row : ParsePreviewReply(text))
        if (row.address.find('\n') != std::string::npos) std::abort();
    for (const auto& game : ParseGameList(text))
        if (game.empty()) std::abort();
    if (CleanMapName(text).find_first_of("?'*\\/[]\"") != std::string::npos) std::abort();
    return 0;
}

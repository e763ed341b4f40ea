#pragma once
// What the two information windows beside the map say: the selected item's details and the
// view centre. Texts come from the text table (converted to UTF-8); placing them is the
// windows' business.

#include <cstdint>
#include <string>
#include <vector>

namespace qarnedit {

class EngineContext;
struct MissionContext;
struct MissionPage;
struct ViewState;

struct InfoLine {
    enum class Gap { None, Line, LineAndHalf };  // space above the line: 0, h or 1.5 h
    Gap gap = Gap::Line;
    bool indented = false;  // moved right by c
    std::string text;
};

std::vector<InfoLine> iteminfo_Lines(MissionContext& ctx, const MissionPage& page,
                                     const ViewState& state);
std::string centerinfo_Text(EngineContext& ctx, const ViewState& state);

}  // namespace qarnedit

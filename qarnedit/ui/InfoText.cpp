/*
 * Turns the selected item and the view centre into lines of text for the information windows.
 * Writer collects InfoLine entries. Each text is looked up under "Med Selection" with a built-in
 * fallback and converted from the code page to UTF-8. iteminfo_Lines describes only the last
 * selected item. centerinfo_Text gives the view centre in metres.
 */
#include "qarnedit/ui/InfoText.h"

#include "platform/Cp1252.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/view/ViewState.h"

namespace qarnedit {

namespace {

using Gap = InfoLine::Gap;

struct Writer {
    EngineContext& e;
    std::vector<InfoLine> lines;

    std::string format(const char* key, const char* builtin, std::initializer_list<TextArg> args) {
        return platform::cp1252ToUtf8(texttool_Format(e, "Med Selection", key, builtin, args));
    }
    void add(Gap gap, bool indented, std::string text) {
        lines.push_back({gap, indented, std::move(text)});
    }
    // Positions are fixed point with 8 fraction bits: the value shifted right by 8 and the low
    // byte are printed as two integers. Example: 640 gives 2 and 128, shown as "2.128".
    void position(const char* key, const char* builtin, int32_t value) {
        add(Gap::Line, true,
            format(key, builtin,
                   {static_cast<long long>(value >> 8), static_cast<long long>(value & 255)}));
    }
};

// Widens a value to the long long that the text arguments take.
long long ll(int32_t v) { return v; }

}  // namespace

std::vector<InfoLine> iteminfo_Lines(MissionContext& ctx, const MissionPage& page,
                                     const ViewState& state) {
    Writer w{ctx.engine, {}};
    if (page.selCount <= 0) {
        w.add(Gap::None, false, w.format("NO_ITEMS", "No Items Selected", {}));
        return w.lines;
    }
    // The item most recently added to the selection is the one described.
    const int index = page.selection[page.selCount - 1];
    w.add(Gap::None, false, w.format("SELECTED_NUM", "Selected: %i", {ll(page.selCount)}));
    w.add(Gap::LineAndHalf, false, w.format("ITEM_NUM", "Item #%i", {ll(index)}));
    // An index outside the page's items still shows the selection count and the item number, and
    // nothing more.
    if (index < 0 || index >= page.itemCount) return w.lines;
    const MissionItem& it = page.items[index];

    // Without a definition of that id the first definition names it; with no definitions at
    // all there is no name to give.
    const ItemDef* def = itemdef_FindById(ctx.items, it.type_id);
    if (def == nullptr && ctx.items.count > 0) def = &ctx.items.defs[0];
    const std::string_view name = def != nullptr ? mission_Text(def->name) : std::string_view{};
    w.add(Gap::Line, true, w.format("ITEM_NAME", "Name: %s", {name}));
    w.add(Gap::Line, true, w.format("SSN#", "SSN: %i", {ll(it.id)}));
    w.add(Gap::Line, true, w.format("ITEM_TYPE", "Type: %i", {ll(it.type)}));
    w.add(Gap::Line, true, w.format("HEADING", "Heading: %i", {ll(it.facing)}));
    w.add(Gap::Line, true,
          w.format("ITEM_WAYPOINT", "Waypoint: %i, %i", {ll(it.waypoint_id), ll(it.wpnumber)}));
    w.position("ITEM_X_POS", "X: %i.%i", it.x);
    w.position("ITEM_Y_POS", "Y: %i.%i", it.y);
    int32_t z = it.z;
    if (state.showFlags & kShowAbsoluteHeight)
        z = int32_t(uint32_t(z) + uint32_t(terrain_HeightAt(page, it.x, it.y)));
    w.position("ITEM_Z_POS", "Z: %i.%i", z);

    w.add(Gap::LineAndHalf, false, w.format("LAYER", "Layer:", {}));
    // Layers are shown numbered from one: layer 0 appears as "1 - name".
    const bool layerKnown = it.layer >= 0 && it.layer < kMaxLayers;
    if (layerKnown && page.layers[it.layer].name[0] != 0)
        w.add(Gap::Line, true,
              platform::cp1252ToUtf8(std::to_string(it.layer + 1) + " - " +
                                     std::string(mission_Text(page.layers[it.layer].name))));
    else
        w.add(Gap::Line, true, w.format("LAYER_NUM", "%i - (unnamed)", {ll(it.layer) + 1}));

    w.add(Gap::LineAndHalf, false, w.format("GROUP_COLON", "Group:", {}));
    // Group 0 means none. Groups from 1 to kMaxGroups-1 show their description when one is set.
    // Unlike layers, groups keep their stored number, and unnamed groups reuse the LAYER_NUM text.
    const bool groupKnown = it.group_id > 0 && it.group_id < kMaxGroups;
    if (it.group_id == 0)
        w.add(Gap::Line, true, w.format("GROUP_NONE", "0 - None", {}));
    else if (groupKnown && page.groups[it.group_id].description[0] != 0)
        w.add(Gap::Line, true,
              platform::cp1252ToUtf8(
                  std::to_string(it.group_id) + " - " +
                  std::string(mission_Text(page.groups[it.group_id].description))));
    else
        w.add(Gap::Line, true, w.format("LAYER_NUM", "%i - (unnamed)", {ll(it.group_id)}));

    // This line is plain text, not looked up in the text table.
    w.add(Gap::Line, false,
          "Blink Groups: A:" + std::to_string(it.blink_group_a) +
              "  B:" + std::to_string(it.blink_group_b));
    return w.lines;
}

std::string centerinfo_Text(EngineContext& ctx, const ViewState& state) {
    // The centre is held in 1/256 metre: centerX 512 is shown as 2.0.
    return platform::cp1252ToUtf8(
        texttool_Format(ctx, "Center Info", "KV_CENTER_POS", "X: %f, Y: %f (m)",
                        {double(state.centerX) / 256.0, double(state.centerY) / 256.0}));
}

}  // namespace qarnedit

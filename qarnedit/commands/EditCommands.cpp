/*
 * Carries out the main window's commands that need no dialog, working on the EditorView's current
 * page, its clipboard page and its ViewState. Copy, cut, paste and move go through the selection
 * and the mission_ functions. cmd_Key either changes the zoom, the selection or the centre itself,
 * or hands back a Command for the window to run. Saving the character map checks the file name
 * that the page's own terrain gives, encodes the map as PCX and writes it through
 * FileCommandPorts. The save-if-changed helpers ask Yes/No/Cancel, always about pages before maps,
 * and any Cancel or failed save stops the chain.
 */
#include "qarnedit/commands/EditCommands.h"

#include <algorithm>

#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/Pcx.h"
#include "qarnedit/engine/Util.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/Terrain.h"
#include "qarnedit/view/MouseTools.h"

namespace qarnedit {

namespace {

// Formats the table text under `key` in the Dialog Message category, with `builtin` and `args`,
// and converts it from Windows-1252 to the UTF-8 the prompts take.
std::string uiText(EngineContext& ctx, const char* key, const char* builtin,
                   std::initializer_list<TextArg> args = {}) {
    return platform::cp1252ToUtf8(texttool_Format(ctx, "Dialog Message", key, builtin, args));
}

// Returns null when nothing is selected or when the count lies outside 1..kMaxItems; Copy uses the
// result as its anchor, and Cut and Move use it as their test for a selection.
const MissionItem* lastSelected(const MissionPage& page) {
    if (page.selCount <= 0 || page.selCount > kMaxItems) return nullptr;
    return &page.items[page.selection[page.selCount - 1]];
}

// Multiplies the zoom and clamps the result to kMinZoom..kMaxZoom; for example 2 × 1.1 gives 2.2.
// Already at kMaxZoom, ×1.1 clamps back to the same value, so redraw stays false.
void zoomBy(ViewState& state, float factor, KeyEffect& effect) {
    float before = state.zoom;
    float zoom = before * factor;
    state.zoom = zoom > kMaxZoom ? kMaxZoom : zoom < kMinZoom ? kMinZoom : zoom;
    // A zoom held at its end still changed, so the view is drawn again.
    effect.redraw = state.zoom != before;
}

void shiftCentre(int32_t& centre, int64_t step, KeyEffect& effect) {
    // The sum is taken in 64 bits so it cannot overflow before util_Saturate brings it back to
    // int32_t.
    centre = util_Saturate(int64_t(centre) + step);
    effect.refreshCenter = effect.redraw = true;
}

// The character map's file name as the terrain gives it, or an empty one when it would reach
// outside the game folder.
std::string mapFileName(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    // Backslashes count as separators; an absolute path or anything with a drive colon is refused.
    if (path.empty() || path.front() == '/' || path.find(':') != std::string::npos) return {};
    size_t start = 0;
    // Splits on '/' and refuses an empty part or "..": "maps/a.pcx" passes, while "maps//a.pcx",
    // "../a.pcx" and "maps/" all give an empty name. The `<=` lets a trailing slash produce the
    // empty last part that gets it refused.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "..") return {};
        start = end + 1;
    }
    return path;
}

enum class Asked { Yes, No, Cancel };

Asked ask(FileCommandPorts& ports, const std::string& question, const std::string& caption) {
    platform::Answer a = ports.prompts.message(question, platform::Buttons::YesNoCancel,
                                               platform::Icon::Question, caption);
    // Any answer other than Yes or No counts as Cancel.
    return a == platform::Answer::Yes  ? Asked::Yes
           : a == platform::Answer::No ? Asked::No
                                       : Asked::Cancel;
}

}  // namespace

bool cmd_ToolIdle(const EditorView& view) {
    return view.mouse.toolMode == kToolNone && view.mouse.dragState == kDragNone;
}

void cmd_Copy(EditorView& view) {
    MissionPage& page = view.current();
    const MissionItem* last = lastSelected(page);
    if (last == nullptr || view.clipboard == nullptr) return;
    int32_t x0 = last->x, y0 = last->y;
    // The clipboard is emptied first. The negation happens in 64 bits, since -INT32_MIN does not
    // fit in int32_t. For example, with the last item at (500, -20), an item at (510, 0) lands at
    // (10, 20).
    mission_Clear(*view.mission, *view.clipboard);
    mission_CopySelection(*view.clipboard, page, util_Saturate(-int64_t(x0)),
                          util_Saturate(-int64_t(y0)), 0);
}

int cmd_Cut(EditorView& view) {
    // With no selection it returns 0 before copying, so neither the clipboard nor the page
    // changes.
    if (lastSelected(view.current()) == nullptr) return 0;
    cmd_Copy(view);
    mission_DeleteSelected(view.current());
    return 1;
}

int cmd_Paste(EditorView& view) {
    // It only arms the tool, and needs a non-empty clipboard plus no armed tool or drag.
    if (view.clipboard == nullptr || view.clipboard->selCount <= 0 || !cmd_ToolIdle(view)) return 0;
    page_ArmPaste(view);
    return 1;
}

int cmd_Move(EditorView& view) {
    if (lastSelected(view.current()) == nullptr || !cmd_ToolIdle(view)) return 0;
    page_ArmMove(view);
    return 1;
}

void cmd_ApplyNumericMoveCopy(EditorView& view, MissionPage& scratch, const NumericMoveCopy& a) {
    if (a.cancelled) return;
    MissionPage& page = view.current();
    if (!a.copy) {
        mission_MoveSelection(page, a.dx, a.dy, a.dz);
        return;
    }
    // For a copy, the selection goes unmoved into the cleared scratch page, the page's own
    // selection is cleared, and the scratch is copied back shifted by dx, dy, dz. The originals
    // therefore stay in place, unselected.
    mission_Clear(*view.mission, scratch);
    mission_CopySelection(scratch, page, 0, 0, 0);
    sel_Clear(page);
    mission_CopySelection(page, scratch, a.dx, a.dy, a.dz);
}

KeyEffect cmd_Key(EditorView& view, EditorKey key, bool ctrl) {
    KeyEffect e;
    ViewState& s = view.state;
    // With Ctrl, the arrow keys nudge by 256 units instead of 1; Up adds to y and Down subtracts.
    int32_t step = ctrl ? 256 : 1;
    switch (key) {
        case EditorKey::Tab:
            e.toStrip = true;
            break;
        case EditorKey::Space:
            e.redraw = true;
            break;
        case EditorKey::PageUp:
        case EditorKey::Pad9:
        case EditorKey::PadPlus:
            zoomBy(s, 1.1f, e);
            break;
        case EditorKey::PageDown:
        case EditorKey::Pad3:
        case EditorKey::PadMinus:
            zoomBy(s, 0.9f, e);
            break;
        case EditorKey::Left:
        case EditorKey::Right:
            mission_NudgeSelection(view.current(), key == EditorKey::Left ? -step : step, 0);
            e.redraw = true;
            break;
        case EditorKey::Up:
        case EditorKey::Down:
            mission_NudgeSelection(view.current(), 0, key == EditorKey::Up ? step : -step);
            e.redraw = true;
            break;
        // Keypad 4/6/8/2 shift the centre by a tenth of the grid size: a grid of 1000 moves 100.
        // Because of integer division, a grid under 10 moves nothing, yet a redraw is still asked
        // for.
        case EditorKey::Pad4:
            shiftCentre(s.centerX, -(s.gridSize / 10), e);
            break;
        case EditorKey::Pad6:
            shiftCentre(s.centerX, s.gridSize / 10, e);
            break;
        case EditorKey::Pad8:
            shiftCentre(s.centerY, s.gridSize / 10, e);
            break;
        case EditorKey::Pad2:
            shiftCentre(s.centerY, -(s.gridSize / 10), e);
            break;
        case EditorKey::Insert:
            e.command = Command::InsertMode;
            break;
        case EditorKey::Delete:
            e.command = Command::Delete;
            break;
        case EditorKey::U:
            e.command = Command::UnselectAll;
            break;
        case EditorKey::F1:
            e.command = Command::MapColour;
            break;
        case EditorKey::F2:
            e.command = Command::MapDepth;
            break;
        case EditorKey::F3:
            e.command = Command::MapFirstOrder;
            break;
        case EditorKey::F4:
            break;
    }
    return e;
}

int cmd_SaveCharacterMap(FileCommandPorts& ports, MissionPage& page) {
    EngineContext& ctx = ports.mission.engine;
    auto tell = [&](const std::string& text) {
        ports.prompts.message(text, platform::Buttons::Ok, platform::Icon::Exclamation,
                              uiText(ctx, "ERROR", "ERROR"));
        return 0;
    };
    // A page without terrain layers has no map, so this returns 0 without any message.
    if (!page.terrainLayers) return 0;
    // The page's own terrain: the one loaded last may belong to the other page.
    TerrainDef def{};
    std::string terrain(mission_Text(page.terrain));
    if (terrain.empty() || !terrain_LoadDef(ctx, terrain, def))
        return tell("The character map was not saved: the terrain \"" +
                    platform::cp1252ToUtf8(terrain) + "\" of this page cannot be read.");
    std::string named = platform::cp1252ToUtf8(mission_Text(def.detail_map));
    std::string name = mapFileName(named);
    // The name must be longer than its four-letter extension, which is compared without regard to
    // case: "a.PCX" passes, while ".pcx" and the empty name from a refused path fail with the same
    // message.
    bool pcx = name.size() > 4 && util_StrEqualNoCase(name.c_str() + name.size() - 4, ".pcx");
    if (!pcx)
        return tell("The character map was not saved: the terrain names it \"" + named +
                    "\", which is not a PCX file inside the game folder.");
    std::filesystem::path folder =
        ctx.file.workFolder.empty() ? std::filesystem::current_path() : ctx.file.workFolder;
    auto target = platform::resolveCaseBlindForWrite(folder, name);
    if (!target)
        return tell("The character map was not saved: the folder of \"" + name +
                    "\" does not exist in the game folder.");
    const TerrainLayers& layers = *page.terrainLayers;
    std::vector<uint8_t> bytes =
        pcx_Encode(layers.charMap, layers.palette, TerrainLayers::kSide, TerrainLayers::kSide);
    platform::Result<void> written = platform::writeFileAtomic(
        *target,
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
    if (!written)
        return tell("The character map could not be saved to \"" + target->string() +
                    "\": " + written.error().text + ". The file was left as it was.");
    // The mark is cleared only after a successful write, so after a failed save the map still
    // counts as painted and is asked about again.
    page.terrainLayers->charMapModified = 0;
    return 1;
}

namespace {

// Returns true when the caller may go on: the page is unchanged, the answer was No, or the answer
// was Yes and Save As returned 1. It returns false on Cancel or when Save As returns anything
// else, including when its file dialog is dismissed.
bool savePageIfChanged(FileCommandPorts& ports, MissionPage& page, int pageIndex,
                       const std::string& caption) {
    if (!mis_PageChanged(ports.mission, page)) return true;
    EngineContext& ctx = ports.mission.engine;
    // Index 1 is page 2; every other index asks about page 1.
    const std::string question = pageIndex == 1
                                     ? uiText(ctx, "SAVE_PAGE_2?", "Do you wish to save Page 2?")
                                     : uiText(ctx, "SAVE_PAGE_1?", "Do you wish to save Page 1?");
    const Asked a = ask(ports, question, caption);
    if (a == Asked::Cancel) return false;
    return a == Asked::No || cmd_SaveAs(ports, page) == 1;
}

bool saveMapIfPainted(FileCommandPorts& ports, MissionPage& page, const std::string& question,
                      const std::string& caption) {
    if (!page.terrainLayers || page.terrainLayers->charMapModified == 0) return true;
    const Asked a = ask(ports, question, caption);
    if (a == Asked::Cancel) return false;
    return a == Asked::No || cmd_SaveCharacterMap(ports, page) == 1;
}

std::string mapQuestion(EngineContext& ctx) {
    return uiText(ctx, "SAVE_CHARACTER_MAP?", "Do you wish to save changes to the character map?");
}

}  // namespace

bool cmd_SaveCharacterMapIfPainted(FileCommandPorts& ports, MissionPage& page,
                                   const std::string& caption) {
    return saveMapIfPainted(ports, page, mapQuestion(ports.mission.engine), caption);
}

bool cmd_SaveIfChanged(FileCommandPorts& ports, MissionPage& page, int pageIndex,
                       const std::string& caption) {
    // Because of the short-circuit, the map question is skipped when the page question was
    // cancelled or its save failed.
    return savePageIfChanged(ports, page, pageIndex, caption) &&
           cmd_SaveCharacterMapIfPainted(ports, page, caption);
}

bool cmd_QueryClose(FileCommandPorts& ports, MissionPage* const pages[2], int currentPage) {
    EngineContext& ctx = ports.mission.engine;
    const std::string caption = uiText(ctx, "EXIT", "Exit");
    // Both page questions come before any map question, and the first false ends the loop, so
    // nothing after it is asked.
    for (int p = 0; p < 2; ++p)
        if (!savePageIfChanged(ports, *pages[p], p, caption)) return false;
    // The current page's map first: that is the one the user has been painting.
    const int current = currentPage == 1 ? 1 : 0;
    for (int p : {current, 1 - current}) {
        const std::string question =
            p == current
                ? mapQuestion(ctx)
                : uiText(ctx, "SAVE_CHARACTER_MAP_PAGE?",
                         "Do you wish to save changes to the character map of Page %i?", {p + 1});
        if (!saveMapIfPainted(ports, *pages[p], question, caption)) return false;
    }
    return true;
}

}  // namespace qarnedit

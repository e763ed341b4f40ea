/*
 * Builds the editor's per-run state, loads the start-up tables and item definitions, and releases
 * them in the reverse order. The constructor sends each engine report to the prompts. It also
 * points the view and its renderer at the session's own mission and view state, so those pointers
 * lead back into the session itself. app_InitEngine has to run before app_LoadItemDefinitions,
 * because that step reads itemNames and formats its warning through the text table that
 * app_InitEngine hooks in.
 */
#include "qarnedit/ui/EditorSession.h"

#include "platform/Cp1252.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/mission/ItemDefs.h"
#include "qarnedit/mission/Model.h"

namespace qarnedit {

EditorSession::EditorSession(platform::Prompts& prompts, const std::filesystem::path& gameFolder)
    : prompts(prompts), engine(gameFolder), mission(engine) {
    // Each engine report is shown at once through the same prompts the session keeps for its own
    // messages.
    engine.reports.listen([&prompts](const platform::Error& e) { platform::show(prompts, e); });
    view.mission = &mission;
    view.renderer.state = &view.state;
    view.renderer.mission = &mission;
}

// The pages and tables hold blocks of the engine's pools: they go before the engine does.
EditorSession::~EditorSession() {
    for (auto& p : pages) p.reset();
    clipboard.reset();
    scratch.reset();
    // The text tool is unhooked before the text table is freed, so the engine never holds a
    // pointer to a freed table.
    texttool_SetTable(engine, nullptr);
    text.reset();
    weapons.reset();
    itemNames.reset();
    // These are the definitions that app_LoadItemDefinitions filled.
    itemdef_Free(mission.items);
}

namespace {

bool loadRequiredTable(EditorSession& s, const char* name, std::unique_ptr<RtxtTable>& table) {
    table = texttable_Load(s.engine, name);
    if (table) return true;
    // Where it was looked for, and how the file gets there.
    const bool ours = std::string_view(name) == "text.bin";
    s.prompts.message(std::string("Warning: Unable to load file ") + name +
                      "\n\nIt was looked for in the game folder " +
                      s.engine.file.workFolder.string() + " and in its qarn.pff. " +
                      (ours ? "Questral's \"Launch Editor\" writes the editor's files there."
                            : "It is one of the game's own files: is this the game folder?"));
    return false;
}

}  // namespace

bool app_InitEngine(EditorSession& s) {
    EngineContext& e = s.engine;
    if (!engine_OpenGameFiles(e)) {
        s.prompts.message("Warning: Unable to set up the editor's memory");
        return false;
    }
    // text.bin is hooked into the text tool before anything else, so every later lookup through
    // texttool_Format finds it.
    if (!loadRequiredTable(s, "text.bin", s.text)) return false;
    texttool_SetTable(e, s.text.get());
    if (!loadRequiredTable(s, "qarnwpn.bin", s.weapons)) return false;
    // kv3items.bin is not required: when it is absent itemNames stays null and is passed on as
    // null to the item definitions.
    s.itemNames = texttable_Load(e, "kv3items.bin");

    // The two user pages are created with true and the clipboard and scratch pages with false; all
    // four are then cleared the same way.
    s.pages[0] = mission_NewPage(true);
    s.pages[1] = mission_NewPage(true);
    s.clipboard = mission_NewPage(false);
    s.scratch = mission_NewPage(false);
    for (auto* page : {s.pages[0].get(), s.pages[1].get(), s.clipboard.get(), s.scratch.get()})
        mission_InitNewPage(s.mission, *page);
    // The view keeps raw pointers to the pages and never owns them. The scratch page is not handed
    // to the view.
    s.view.pages[0] = s.pages[0].get();
    s.view.pages[1] = s.pages[1].get();
    s.view.clipboard = s.clipboard.get();
    view_InitState(s.view.state);
    // The /16 switch is copied here only once, so switches must already be parsed before this
    // call.
    s.mission.falseColourRelief = s.switches.heights16;
    return true;
}

void app_LoadItemDefinitions(EditorSession& s) {
    EngineContext& e = s.engine;
    // A scrambled file is refused by the reader with its own message; one message is enough.
    const bool refusalShownBefore = e.scramble.textRefusalShown;
    // The model tables start afresh with the definitions that name the models.
    const int loaded = itemdef_LoadAll(s.mission, s.itemNames.get());
    // Success needs both a nonzero return and at least one definition; in every other case
    // whatever was loaded is freed.
    if (loaded && s.mission.items.count > 0) return;
    itemdef_Free(s.mission.items);
    // Example: the flag was false before the load and is true after it, so the reader has already
    // shown its message and no second one follows. If the flag was already true beforehand, this
    // warning is shown.
    if (e.scramble.textRefusalShown && !refusalShownBefore) return;
    s.prompts.message(platform::cp1252ToUtf8(texttool_Format(
        e, "Dialog Message", "CANT_LOAD_ITEMS_DEF", "Warning: Unable to load file items.def")));
}

std::string ui_Text(EngineContext& ctx, const char* category, const char* key) {
    return platform::cp1252ToUtf8(texttool_GetString(ctx, category, key));
}

}  // namespace qarnedit

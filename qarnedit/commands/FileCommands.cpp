#include "qarnedit/commands/FileCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <utility>

#include "platform/Cp1252.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/mission/Export.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/Mission.h"

namespace qarnedit {

namespace {

// Texts of the table are Windows-1252; the prompts take UTF-8.
std::string uiText(EngineContext& ctx, const char* category, const char* key, const char* builtin) {
    return platform::cp1252ToUtf8(texttool_Format(ctx, category, key, builtin));
}

void tellError(FileCommandPorts& ports, const std::string& text) {
    ports.prompts.message(text, platform::Buttons::Ok, platform::Icon::Exclamation,
                          uiText(ports.mission.engine, "Dialog Message", "ERROR", "ERROR"));
}

std::string_view fileTitle(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A file the user made read-only is his statement that it must not change; replacing it by a
// rename would ignore that (and would succeed for root), so it is refused before any write.
std::optional<std::string> refusedTarget(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0)
        return std::nullopt;
    return "\"" + path +
           "\" is read-only, so it was not replaced. Choose another name or make "
           "the file writable.";
}

// True when `path` is the page's own file and something else wrote it since the page read or
// wrote it: a second editor on the same mission, say. A file that is gone is not asked about.
bool changedSinceRead(const MissionPage& page, const std::string& path) {
    if (page.path.empty()) return false;
    std::error_code ec;
    if (!std::filesystem::equivalent(page.path, path, ec)) return false;
    return file_StampOf(path) != page.pathStamp;
}

// Asks for a name to write to; with `nameRule`, a name too long for a mission is refused and
// asked for again.
std::optional<std::string> askWriteName(FileCommandPorts& ports, FileUse use, bool nameRule,
                                        std::string suggested) {
    EngineContext& ctx = ports.mission.engine;
    for (;;) {
        auto chosen = ports.dialogs.askSaveFileName(use, suggested);
        if (!chosen) return std::nullopt;
        if (nameRule && !cmd_NameFits(*chosen)) {
            ports.prompts.message(
                uiText(ctx, "Dialog Message", "ERROR_NAMETOOLONG",
                       "The filename you have entered is too long.  With the extension, it must "
                       "be less than 32 characters.  Please shorten the name and try again."),
                platform::Buttons::Ok, platform::Icon::None,
                uiText(ctx, "Dialog Message", "ERROR", "ERROR"));
            suggested = *chosen;
            continue;
        }
        if (auto refused = refusedTarget(*chosen)) {
            tellError(ports, *refused);
            suggested = *chosen;
            continue;
        }
        return chosen;
    }
}

using TextBuilder =
    std::function<std::string(EngineContext&, const MissionPage&, const LocalTime&)>;

int printListing(FileCommandPorts& ports, const MissionPage& page, const TextBuilder& build) {
    auto file = askWriteName(ports, FileUse::Text, false, {});
    if (!file) return 0;
    std::string text = build(ports.mission.engine, page, ports.clock());
    platform::Result<void> written = list_WriteText(*file, text);
    if (!written) {
        tellError(ports, "The listing could not be written to \"" + *file +
                             "\": " + written.error().text + ".");
        return 0;
    }
    return 1;
}

}  // namespace

namespace {

// The table's descriptions carry their pattern ("ASCII Mission file (*.mis)") for Windows'
// dialog; the desktop's dialog adds it itself, so it is taken off here to be shown once.
platform::FileFilter filterOf(std::string description, std::string patterns) {
    const std::string shown = " (" + patterns + ")";
    if (description.size() > shown.size() &&
        description.compare(description.size() - shown.size(), shown.size(), shown) == 0)
        description.resize(description.size() - shown.size());
    return {std::move(description), std::move(patterns)};
}

}  // namespace

platform::FileFilter cmd_FileFilter(EngineContext& ctx, FileUse use) {
    switch (use) {
        case FileUse::Mission:
            return filterOf(
                uiText(ctx, "File I/O", "KV_IN_FILTER_DES", "ASCII Mission file (*.mis)"),
                uiText(ctx, "File I/O", "KV_IN_FILTER_EXT", "*.mis"));
        case FileUse::Binary:
            return filterOf(
                uiText(ctx, "File I/O", "KV_OUT_FILTER_DES", "Binary mission file (*.bms)"),
                uiText(ctx, "File I/O", "KV_OUT_FILTER_EXT", "*.bms"));
        case FileUse::Text:
            break;
    }
    return filterOf(uiText(ctx, "File I/O", "TEXT_FILE_FILTER_DES", "Text file (*.txt)"),
                    uiText(ctx, "File I/O", "TEXT_FILE_FILTER_EXT", "*.txt"));
}

std::string_view cmd_DefaultExtension(FileUse use) {
    switch (use) {
        case FileUse::Mission:
            return "mis";
        case FileUse::Binary:
            return "bms";
        case FileUse::Text:
            break;
    }
    return "txt";
}

bool cmd_NameFits(std::string_view path) {
    std::string_view title = fileTitle(path);
    size_t n = title.size() + (title.find('.') == std::string_view::npos ? 4 : 0);
    return n < 32;
}

namespace {

void tellNotRead(FileCommandPorts& ports, const std::string& file) {
    tellError(ports, "\"" + file +
                         "\" could not be read to its end, so it was not opened. The page was "
                         "left as it was.");
}

}  // namespace

std::optional<std::string> cmd_ChooseMissionToOpen(FileCommandPorts& ports) {
    auto file = ports.dialogs.askOpenFileName(FileUse::Mission);
    if (!file || file->empty()) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*file, ec)) {
        tellError(ports, "\"" + *file + "\" cannot be opened: there is no such file.");
        return std::nullopt;
    }
    return file;
}

int cmd_Open(FileCommandPorts& ports, MissionPage& page) {
    auto file = cmd_ChooseMissionToOpen(ports);
    if (!file) return 0;
    auto scratch = mission_NewPage(page.terrainLayers != nullptr);
    // Taken before the read: a write while it reads shows as a change at the save.
    const std::optional<FileStamp> stamp = file_StampOf(*file);
    if (mis_Load(ports.mission, *scratch, *file) != 1) {
        tellNotRead(ports, *file);
        return 0;
    }
    mission_SwapPages(page, *scratch);
    page.path = *file;
    page.pathStamp = stamp;
    mis_MarkPageUnchanged(ports.mission, page);
    return 1;
}

MissionReading::MissionReading(MissionContext& mission, std::string file, bool withTerrain)
    : file_(std::move(file)),
      stamp_(file_StampOf(file_)),
      engine_(std::make_unique<EngineContext>(mission.engine.file.workFolder)),
      mission_(std::make_unique<MissionContext>(*engine_)),
      page_(mission_NewPage(withTerrain)) {
    // What the editor's engine learnt at start: descramblers, refusals told, the texts.
    engine_->scramble = mission.engine.scramble;
    texttool_SetTable(*engine_, mission.engine.text.table);
    // Looked at, never changed: the table stays the editor's.
    mission_->items.defs = mission.items.defs;
    mission_->items.count = mission.items.count;
    mission_->falseColourRelief = mission.falseColourRelief;
}

MissionReading::~MissionReading() {
    mission_->items.defs = nullptr;
    mission_->items.count = 0;
}

void MissionReading::run() {
    try {
        result_ = engine_OpenGameFiles(*engine_) ? mis_Load(*mission_, *page_, file_) : 0;
    } catch (const std::exception& e) {
        // Out of memory, most likely; told like any file that could not be read.
        engine_->reports.add({0, e.what(), {}, platform::Severity::Warning});
        result_ = 0;
    }
}

int cmd_FinishOpen(FileCommandPorts& ports, MissionPage& page, MissionReading& reading) {
    EngineContext& engine = ports.mission.engine;
    engine.scramble.entryRefusalShown |= reading.engine_->scramble.entryRefusalShown;
    engine.scramble.textRefusalShown |= reading.engine_->scramble.textRefusalShown;
    // The reading's engine has nobody listening: what it met waits for the window's thread.
    for (const platform::Error& e : reading.engine_->reports.take())
        platform::show(ports.prompts, e);
    if (reading.result_ != 1) {
        tellNotRead(ports, reading.file_);
        return 0;
    }
    ports.mission.terrain = reading.mission_->terrain;
    mission_SwapPages(page, *reading.page_);
    page.path = reading.file_;
    page.pathStamp = reading.stamp_;
    mis_MarkPageUnchanged(ports.mission, page);
    return 1;
}

int cmd_SaveAs(FileCommandPorts& ports, MissionPage& page) {
    std::string suggested = page.path;
    for (;;) {
        auto file = askWriteName(ports, FileUse::Mission, true, suggested);
        if (!file) return 0;
        if (changedSinceRead(page, *file)) {
            const platform::Answer answer = ports.prompts.message(
                "\"" + *file +
                    "\" has changed on disk since you opened it, perhaps in another editor.\n\n"
                    "Yes: overwrite it with this page (the other changes are lost).\n"
                    "No: save this page under another name.\nCancel: save nothing.",
                platform::Buttons::YesNoCancel, platform::Icon::Exclamation);
            if (answer == platform::Answer::No) {
                suggested = *file;
                continue;
            }
            if (answer != platform::Answer::Yes) return 0;
        }
        const platform::Result<void> saved = mis_Save(ports.mission, page, *file);
        if (!saved) {
            tellError(ports, saved.error().text);
            return 0;
        }
        page.path = *file;
        page.pathStamp = file_StampOf(*file);
        mis_MarkPageUnchanged(ports.mission, page);
        return 1;
    }
}

int cmd_ExportBinary(FileCommandPorts& ports, MissionPage& page) {
    auto file = askWriteName(ports, FileUse::Binary, true, {});
    if (!file) return 0;
    // The export sorts the items into the game's order: no change of the user's.
    const bool wasChanged = mis_PageChanged(ports.mission, page);
    const platform::Result<void> exported = bms_Export(ports.mission, page, *file);
    if (!wasChanged) mis_MarkPageUnchanged(ports.mission, page);
    if (!exported) {
        tellError(ports, exported.error().text);
        return 0;
    }
    return 1;
}

int cmd_PrintGroupList(FileCommandPorts& ports, const MissionPage& page) {
    return printListing(ports, page, list_GroupsText);
}

int cmd_PrintAreaTriggerList(FileCommandPorts& ports, const MissionPage& page) {
    return printListing(ports, page, list_AreaTriggersText);
}

int cmd_PrintWaypointList(FileCommandPorts& ports, const MissionPage& page) {
    return printListing(ports, page, list_WaypointsText);
}

int cmd_PrintEvent(FileCommandPorts& ports, const MissionPage& page, int index) {
    if (index < 0 || index >= page.eventCount) return 0;
    return printListing(ports, page,
                        [index](EngineContext& ctx, const MissionPage& p, const LocalTime& at) {
                            return list_EventText(ctx, p, index, at).value_or(std::string());
                        });
}

int cmd_PrintAllEvents(FileCommandPorts& ports, const MissionPage& page) {
    return printListing(ports, page, list_AllEventsText);
}

}  // namespace qarnedit

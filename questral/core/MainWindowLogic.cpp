/*
 * Holds the main window's state apart from its widgets: the listed folder, its map rows and the
 * selected row. Every change of folder goes through refresh(), which rebuilds the rows and clears
 * the selection, so a selection never points past the rows. putIn builds a Road that adds an
 * unpacking step for zipped maps and then puts the map in. putInSaid turns the walked turn into
 * the window's message.
 */
#include "MainWindowLogic.h"

#include <algorithm>
#include <system_error>

#include "platform/CaseBlindPath.h"
#include "questral/core/FileNames.h"
#include "questral/core/Files.h"
#include "questral/core/GameFolder.h"

namespace questral {
namespace fs = std::filesystem;

// A read error ends the listing quietly with what was found so far. Pairs sort by lower-case name,
// with the real name breaking ties, so "b.BMS" and "A.zip" list as A.zip (icon 1) then b.BMS (icon
// 0).
std::vector<MapRow> ListMapFolder(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found;  // (lower-case name, name)
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        // Entries whose type cannot be read are skipped.
        if (!it->is_regular_file(typeEc)) continue;
        std::string name = it->path().filename().string();
        std::string lower = platform::asciiLower(name);
        if (lower.ends_with(".bms") || lower.ends_with(".zip"))
            found.emplace_back(std::move(lower), std::move(name));
    }
    std::sort(found.begin(), found.end());
    std::vector<MapRow> rows;
    rows.reserve(found.size());
    for (auto& [lower, name] : found)
        rows.push_back({std::move(name), lower.ends_with(".zip") ? 1 : 0});
    return rows;
}

std::string MainWindowLogic::loadFolder(std::string& txtoutput) {
    Settings& settings = c_.services.settings;
    txtoutput = settings.getTxtOutputText();
    std::string text = GetMapFolder(c_.services);
    // A map folder that is gone gives way to the game folder; without a game folder there is
    // no map folder yet, and the window says so (never the program's own folder, which holds no
    // maps).
    if (!text.empty() && !FileExists(text)) text = FindGameFolder(c_.services);
    return text;
}

std::string MainWindowLogic::noGameFolderText() {
    const std::string gone = LookForGameFolder(c_.services.settings).goneFolder;
    return (gone.empty() ? std::string("No game folder is set.")
                         : "The game folder " + gone + " no longer exists.") +
           " Choose the folder where QARN is installed to put maps into the game and start it.";
}

std::string MainWindowLogic::chooseGameFolder() {
    Services& s = c_.services;
    const std::string game = ChooseGameFolder(s);
    // A cancel gives ""; otherwise a stored map folder wins over the new game folder.
    if (game.empty()) return {};
    const std::string maps = s.settings.getMapFolder();
    return maps.empty() ? game : maps;
}

void MainWindowLogic::folderTextChanged(const std::string& text) {
    // The text is stored even when it names no folder; folder_ then stays as it was, and refresh
    // lists it again.
    c_.services.settings.setMapFolder(text);
    std::error_code ec;
    if (fs::is_directory(text, ec)) folder_ = text;
    refresh();
}

void MainWindowLogic::listFolder(const std::string& folder) {
    folder_ = folder;
    refresh();
}

void MainWindowLogic::refresh() {
    rows_ = folder_.empty() ? std::vector<MapRow>() : ListMapFolder(folder_);
    // Any relisting drops the selection, since row indexes may change.
    selected_ = -1;
}

void MainWindowLogic::select(int index) {
    selected_ = index >= 0 && index < static_cast<int>(rows_.size()) ? index : -1;
}

std::string MainWindowLogic::selectedPath() const {
    if (selected_ < 0) return {};
    // Relies on selected_ lying within rows_, which select and refresh keep.
    return (fs::path(folder_) / rows_[static_cast<size_t>(selected_)].name).string();
}

Road MainWindowLogic::putIn(std::shared_ptr<PutInTurn> turn) {
    Road road;
    // With no selection the command ends at once with a message and an empty road.
    if (selected_ < 0) {
        turn->said = Message("Select map!");
        return road;
    }
    auto map = turn->map = std::make_shared<MapTake>();
    auto way = turn->way = std::make_shared<PutInWay>();
    map->file = selectedPath();
    // Only a zipped map gets the unpacking step before the question below.
    if (GetMapFileKind(&c_.services.net, *map->file) == MapFileKind::Zip)
        road.then(GetFileFromZip(c_, map));
    // The step captures the shared pointers, so its state outlives putIn while the road is walked.
    road.ask([turn, map, way] {
        if (!map->file || map->file->empty()) {
            turn->said = map->file;  // a failure, or nothing to say
            return Step::End;
        }
        way->mapFile = *map->file;
        way->slot = turn->txtoutput;
        // Capture the flag and deathmatch replace both the slot used and the slot text the window
        // shows; Rename keeps the typed text.
        if (turn->option == SlotOption::CaptureTheFlag)
            way->slot = turn->txtoutput = kSlotCaptureTheFlag;
        if (turn->option == SlotOption::Deathmatch) way->slot = turn->txtoutput = kSlotDeathmatch;
        way->mode = turn->mode;
        return Step::Next;
    });
    return road.then(PutMapIn(c_, way));
}

platform::Result<std::string> MainWindowLogic::putInSaid(const PutInTurn& turn) {
    // An early end wins. When said is unset, putIn got past the selection check, so way is set.
    if (turn.said) return *turn.said;
    const auto& end = turn.way->end;
    if (!end) return end.error();  // one box per failure
    std::string text = PutInEndText(*end);
    // Loose-only mode names the map file after the end text.
    if (turn.mode == kPutLooseOnly) text += ": " + GetFileName(nullptr, turn.way->mapFile, false);
    return text;
}

std::string MainWindowLogic::hintFor(const std::string& controlName) {
    static const std::pair<const char*, const char*> kHints[] = {
        {"ListBox", "All the *.BMS and *.ZIP files in the selected folder."},
        {"FileMaps", "All the *.BMS and *.ZIP files in the selected folder."},
        {"Text1", "The current folder you are looking for *.bms (maps) files"},
        {"ImgPreview", "A preview of this map click load image to load a screen shot"},
        {"opcapflag", "Insert map as a capture the flag map"},
        {"opdeath", "insert map as a deathmatch"},
        {"oprename", "rename the map & insert"},
    };
    // Matches the control's name exactly, with case.
    for (const auto& [name, hint] : kHints)
        if (controlName == name) return hint;
    return {};
}

}  // namespace questral

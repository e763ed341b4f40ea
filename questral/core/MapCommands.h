#pragma once
// The main window's commands on the selected map file: delete, rename, copy to, copy the name,
// open the folder. Each takes the map folder and the selected file name ("" = no selection);
// the window asks for what a command needs (a new name, a target file) and shows what it ends
// with: whether the folder's list changed, or the message to show.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/AtomicFile.h"
#include "questral/core/Road.h"
#include "questral/core/Services.h"

namespace questral {

// The check every map command makes first: `message` to show when nothing is selected.
platform::Result<void> MapSelected(const std::string& name, const char* message = "Select map!");

platform::Result<bool> DeleteMap(Services& s, const std::string& folder, const std::string& name);
// What the window asks for the new name, with the old one as the answer it starts from.
inline constexpr const char* kRenameMapPrompt =
    "Enter a new name for the map. Don't forget the .bms / .zip !";
// Renames to `newName` as the user typed it; "" or the same name changes nothing.
platform::Result<bool> RenameMap(Services& s, const std::string& folder, const std::string& name,
                                 const std::string& newName);
// What the window asks for the copy's target, with the map's own path as the suggestion.
inline constexpr const char* kCopyMapToPrompt = "Select folder and filename to copy map to";
inline constexpr const char* kCopyMapToFilter = "BMS files (*.bms)|*.bms|All files (*.*)|*.*|";
// A copy of a map on its way (CopyMapTo): once the road is walked, whether a file changed, or
// the failure to show.
struct MapCopyTo {
    platform::Result<bool> changed = false;
    // What the asking step finds for the file step: what stood at the target when the user was
    // asked is all the copy may replace.
    std::filesystem::path from, target;
    platform::SeenTarget seen;
    // Another file took the target's name during the copy: the user is asked afresh, once.
    bool takenMeanwhile = false, askedAgain = false;
};
// Copies the map to `target`, the file the user chose: the checks and the overwrite question,
// then the copy (a map may be big) on a file step.
Road CopyMapTo(Services& s, const std::string& folder, const std::string& name,
               const std::string& target, std::shared_ptr<MapCopyTo> copy);
platform::Result<void> CopyMapName(const std::string& name,
                                   const std::function<void(const std::string&)>& setClipboard);
platform::Result<void> OpenMapFolder(Services& s, const std::string& folder);

}  // namespace questral

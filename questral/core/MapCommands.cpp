#include "MapCommands.h"

namespace questral {
namespace fs = std::filesystem;

namespace {

using platform::Buttons;
using platform::Icon;

void check(const std::error_code& ec, const fs::path& what) {
    if (ec) throw Failure(platform::kErrFileAccess, ec.message() + ": " + what.string());
}

}  // namespace

bool MapSelected(Services& s, const std::string& name, const char* message) {
    if (!name.empty()) return true;
    s.prompts.message(message, Buttons::Ok, Icon::None, kAppTitle);
    return false;
}

bool DeleteMap(Services& s, const std::string& folder, const std::string& name) {
    if (!MapSelected(s, name)) return false;
    try {
        if (!s.prompts.question("Are you sure you want to delete " + name + "?", kAppTitle,
                                Icon::Exclamation))
            return false;
        std::error_code ec;
        const fs::path map = fs::path(folder) / name;
        if (!fs::remove(map, ec) && !ec)
            ec = std::make_error_code(std::errc::no_such_file_or_directory);
        check(ec, map);
        return true;
    } catch (const std::exception& e) {
        ShowError(s.prompts, "", e);
        return false;
    }
}

bool RenameMap(Services& s, const std::string& folder, const std::string& name) {
    if (!MapSelected(s, name)) return false;
    try {
        const auto answer = s.prompts.input(
            "Enter a new name for the map. Don't forget the .bms / .zip !", kAppTitle, name);
        if (!answer || answer->empty()) return false;
        const fs::path from = fs::path(folder) / name;
        const fs::path to = fs::path(folder) / *answer;
        if (from == to) return false;
        // Another file of that name is asked about; the same file under another letter case
        // (a case-blind folder) is simply renamed.
        if (FileExists(to.string()) && !SameFile(from, to) &&
            !s.prompts.question(
                "The new file name already exists are you sure you want to overwrite the map?",
                kAppTitle))
            return false;
        std::error_code ec;
        fs::rename(from, to, ec);
        check(ec, from);
        return true;
    } catch (const std::exception& e) {
        ShowError(s.prompts, "", e);
        return false;
    }
}

bool CopyMapTo(Services& s, const std::string& folder, const std::string& name) {
    if (!MapSelected(s, name, "Select a map")) return false;
    try {
        const fs::path from = fs::path(folder) / name;
        const auto target =
            s.prompts.saveFile("Select folder and filename to copy map to", from.string(),
                               ParseFilter("BMS files (*.bms)|*.bms|All files (*.*)|*.*|"));
        if (!target || target->empty()) return false;  // cancelled: nothing to say
        if (SameFile(from, *target)) {
            s.prompts.message("The map cannot be copied onto itself.", Buttons::Ok,
                              Icon::Exclamation, kAppTitle);
            return false;
        }
        if (FileExists(*target) &&
            !s.prompts.question("This file already exists do you want to overwrite it?", kAppTitle))
            return false;
        if (auto copied = CopyFileWhole(from, *target); !copied) {
            ShowError(s.prompts, "", copied.error());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        ShowError(s.prompts, "", e);
        return false;
    }
}

void CopyMapName(Services& s, const std::string& name,
                 const std::function<void(const std::string&)>& setClipboard) {
    if (!MapSelected(s, name, "Please select map!")) return;
    setClipboard(name);
}

void OpenMapFolder(Services& s, const std::string& folder) {
    const auto r = s.runner.open(folder);
    if (!r) {
        s.prompts.message("Could not open " + folder + "\r\n" + r.error, Buttons::Ok,
                          Icon::Critical, kAppTitle);
    }
}

}  // namespace questral

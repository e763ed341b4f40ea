#include "MapCommands.h"

#include "questral/core/Files.h"

namespace questral {
namespace fs = std::filesystem;

namespace {

platform::Error fileError(const std::error_code& ec, const fs::path& what) {
    return ErrorBox("", Fail(platform::kErrFileAccess, ec.message() + ": " + what.string()));
}

}  // namespace

platform::Result<void> MapSelected(const std::string& name, const char* message) {
    if (!name.empty()) return {};
    return Message(message);
}

platform::Result<bool> DeleteMap(Services& s, const std::string& folder, const std::string& name) {
    if (auto selected = MapSelected(name); !selected) return selected.error();
    if (!s.questions.yes({"Are you sure you want to delete " + name + "?", kAppTitle,
                          platform::Icon::Exclamation}))
        return false;
    std::error_code ec;
    const fs::path map = fs::path(folder) / name;
    if (!fs::remove(map, ec) && !ec)
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) return fileError(ec, map);
    return true;
}

platform::Result<bool> RenameMap(Services& s, const std::string& folder, const std::string& name,
                                 const std::string& newName) {
    if (auto selected = MapSelected(name); !selected) return selected.error();
    if (newName.empty()) return false;
    const fs::path from = fs::path(folder) / name;
    const fs::path to = fs::path(folder) / newName;
    if (from == to) return false;
    // Another file of that name is asked about; the same file under another letter case
    // (a case-blind folder) is simply renamed.
    if (FileExists(to.string()) && !SameFile(from, to) &&
        !s.questions.yes(
            {"The new file name already exists are you sure you want to overwrite the map?"}))
        return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return fileError(ec, from);
    return true;
}

platform::Result<bool> CopyMapTo(Services& s, const std::string& folder, const std::string& name,
                                 const std::string& target) {
    if (auto selected = MapSelected(name, "Select a map"); !selected) return selected.error();
    if (target.empty()) return false;  // cancelled: nothing to say
    const fs::path from = fs::path(folder) / name;
    if (SameFile(from, target))
        return Message("The map cannot be copied onto itself.", platform::Severity::Warning);
    if (FileExists(target) &&
        !s.questions.yes({"This file already exists do you want to overwrite it?"}))
        return false;
    if (auto copied = CopyFileWhole(from, target); !copied) return ErrorBox("", copied.error());
    return true;
}

platform::Result<void> CopyMapName(const std::string& name,
                                   const std::function<void(const std::string&)>& setClipboard) {
    if (auto selected = MapSelected(name, "Please select map!"); !selected) return selected;
    setClipboard(name);
    return {};
}

platform::Result<void> OpenMapFolder(Services& s, const std::string& folder) {
    if (const auto r = s.runner.open(folder); !r)
        return Message("Could not open " + folder + "\r\n" + r.error().text,
                       platform::Severity::Critical);
    return {};
}

}  // namespace questral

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

Road CopyMapToRoad(Services& s, const std::string& folder, const std::string& name,
                   const std::string& target, std::shared_ptr<MapCopyTo> copy) {
    Road road;
    road.ask([&s, folder, name, target, copy] {
        if (auto selected = MapSelected(name, "Select a map"); !selected) {
            copy->changed = selected.error();
            return false;
        }
        copy->changed = false;
        if (target.empty()) return false;  // cancelled: nothing to say
        copy->from = fs::path(folder) / name;
        copy->target = target;
        if (SameFile(copy->from, target)) {
            copy->changed =
                Message("The map cannot be copied onto itself.", platform::Severity::Warning);
            return false;
        }
        return !FileExists(target) ||
               s.questions.yes({"This file already exists do you want to overwrite it?"});
    });
    road.work([copy] {
        if (auto copied = CopyFileWhole(copy->from, copy->target); !copied)
            copy->changed = ErrorBox("", copied.error());
        else
            copy->changed = true;
        return true;
    });
    return road;
}

platform::Result<bool> CopyMapTo(Services& s, const std::string& folder, const std::string& name,
                                 const std::string& target) {
    auto copy = std::make_shared<MapCopyTo>();
    CopyMapToRoad(s, folder, name, target, copy).walk();
    return copy->changed;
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

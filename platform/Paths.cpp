#include "Paths.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace platform {

std::filesystem::path runningProgramFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path chooseSettingsFolder(const std::filesystem::path& programFolder,
                                           bool programFolderWritable,
                                           const std::string& xdgConfigHome,
                                           const std::string& home) {
    // A prefix's bin folder is shared by every installed program: an installed launcher keeps
    // its settings in the XDG folder, also where that bin folder is the user's own (~/.local/bin).
    const bool installed = programFolder.filename() == "bin";
    if (programFolderWritable && !installed) return programFolder;
    // The XDG rules ignore a relative value.
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
        return std::filesystem::path(xdgConfigHome) / "questral";
    }
    if (!home.empty()) return std::filesystem::path(home) / ".config" / "questral";
    return programFolder;
}

RunTempFolder::RunTempFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = (tmp && *tmp) ? tmp : "/tmp";
    std::string tmpl = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp creates the folder with mode 0700.
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
}

RunTempFolder::~RunTempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

Paths detectPaths(const RunTempFolder& temp) {
    Paths p;
    p.programFolder = runningProgramFolder();
    const bool writable = ::access(p.programFolder.c_str(), W_OK) == 0;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    p.settingsFolder =
        chooseSettingsFolder(p.programFolder, writable, xdg ? xdg : "", home ? home : "");
    p.portable = p.settingsFolder == p.programFolder;
    std::error_code ec;
    std::filesystem::create_directories(p.settingsFolder, ec);
    p.tempFolder = temp.path();
    return p;
}

}  // namespace platform

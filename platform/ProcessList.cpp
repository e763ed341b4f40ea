/*
 * Lists running programs by scanning the numbered entries under a /proc-like root, collecting up
 * to three names per process: its process name, the file name of its first argument and the file
 * name of its program link. isProgramRunning then matches a wanted name against that list without
 * regard to case.
 */
#include "ProcessList.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "CaseBlindPath.h"

namespace platform {
namespace {

// One read of at most 4096 bytes: longer content is cut there, and a missing or vanished file
// gives "".
std::string readSmallFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string s;
    char buf[4096];
    in.read(buf, sizeof buf);
    s.assign(buf, static_cast<size_t>(in.gcount()));
    return s;
}

// Empty is rejected, so only numbered entries (processes) pass, never "self" or "sys".
bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

// Either separator splits, so "C:\Games\x.exe" gives "x.exe"; a path without one comes back whole.
std::string fileNamePart(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool isProgramRunning(ProcessList& processes, const std::string& name) {
    for (const auto& n : processes.runningProgramNames()) {
        if (equalsNoCase(n, name)) return true;
    }
    return false;
}

std::vector<std::string> ProcProcessList::runningProgramNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root_, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (!allDigits(pid)) continue;
        // A process may end while we look: every read below may come back empty.
        std::string comm = readSmallFile(it->path() / "comm");
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
        if (!comm.empty()) names.push_back(comm);
        const std::string cmdline = readSmallFile(it->path() / "cmdline");
        // Arguments are NUL-separated; with no NUL, find gives npos and the whole string is taken.
        const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
        if (!argv0.empty()) names.push_back(fileNamePart(argv0));
        std::error_code linkEc;
        const auto exe = std::filesystem::read_symlink(it->path() / "exe", linkEc);
        // The link is unreadable for other users' processes, so their program file name is
        // skipped.
        if (!linkEc) names.push_back(exe.filename().string());
    }
    return names;
}

}  // namespace platform

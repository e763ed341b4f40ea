#include "Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"

namespace platform {
namespace {

// The private folders of this process, for the signal handler: fixed storage, because a handler
// may neither allocate nor take locks. A slot is in use while its owner is not 0.
struct TempSlot {
    std::atomic<pid_t> owner{0};
    char path[PATH_MAX] = {};
};
constexpr int kTempSlots = 64;
TempSlot tempSlots[kTempSlots];
std::mutex tempSlotsMutex;

// Removes `name` below the folder `parent` with everything in it, by system calls that are safe
// in a signal handler. Links are removed, never followed.
void removeTreeAt(int parent, const char* name) {
    if (::unlinkat(parent, name, 0) == 0) return;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char buffer[4096];
    bool removedAny = true;
    // Entries removed while a folder is read can hide others from that pass: read again until
    // a pass removes nothing.
    while (removedAny) {
        removedAny = false;
        ::lseek(fd, 0, SEEK_SET);
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                struct Entry {
                    uint64_t ino;
                    int64_t off;
                    unsigned short reclen;
                    unsigned char type;
                    char name[1];
                };
                const auto* e = reinterpret_cast<const Entry*>(buffer + at);
                at += e->reclen;
                if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) continue;
                if (e->type == DT_DIR || ::unlinkat(fd, e->name, 0) != 0) {
                    removeTreeAt(fd, e->name);
                }
                removedAny = true;
            }
        }
    }
    ::close(fd);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Stopped by the session, the terminal or `kill`: the private folders go, then the signal ends
// the program as it would have.
void removeTempFoldersAndStop(int signal) {
    const int saved = errno;
    const pid_t self = ::getpid();
    for (auto& slot : tempSlots) {
        if (slot.owner.load() == self) removeTreeAt(AT_FDCWD, slot.path);
    }
    errno = saved;
    ::raise(signal);  // the handler was reset on entry: this one takes the default way
}

void installCleanupOnSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        // A program that ignores the signal or handles it itself keeps doing so.
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = removeTempFoldersAndStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &action, nullptr);
    }
}

void registerTempFolder(const std::filesystem::path& path) {
    const std::string text = path.string();
    if (text.size() >= PATH_MAX) return;
    std::lock_guard lock(tempSlotsMutex);
    installCleanupOnSignals();
    for (auto& slot : tempSlots) {
        if (slot.owner.load() != 0) continue;
        std::memcpy(slot.path, text.c_str(), text.size() + 1);
        slot.owner.store(::getpid());
        return;
    }
}

void unregisterTempFolder(const std::filesystem::path& path) {
    std::lock_guard lock(tempSlotsMutex);
    for (auto& slot : tempSlots) {
        if (slot.owner.load() == ::getpid() && path == slot.path) slot.owner.store(0);
    }
}

}  // namespace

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

std::filesystem::path userStateFolder(const std::string& program) {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::filesystem::path(state) / program;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr && home[0] != 0 ? home : "/tmp") / ".local" /
           "state" / program;
}

uint64_t processStartTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The name in parentheses may hold blanks and parentheses: the fields follow the last ")".
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
    }
    return 0;
}

namespace {

// "<pid>-<start>-<host>-" behind the prefix: whose folder it is.
std::string ownerTag(pid_t pid, uint64_t start) {
    return std::to_string(pid) + "-" + std::to_string(start) + "-" + hostTag() + "-";
}

// The process a run's folder name gives, when it was made on this computer: pid and start.
std::optional<std::pair<pid_t, uint64_t>> folderOwner(std::string_view name,
                                                      const std::string& prefix) {
    if (!name.starts_with(prefix + "-")) return std::nullopt;
    name.remove_prefix(prefix.size() + 1);
    long pid = 0;
    unsigned long long start = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-')
        return std::nullopt;
    name.remove_prefix(static_cast<size_t>(end - name.data()) + 1);
    const auto read = std::from_chars(name.data(), name.data() + name.size(), start);
    if (read.ec != std::errc() || read.ptr == name.data() + name.size() || *read.ptr != '-')
        return std::nullopt;
    name.remove_prefix(static_cast<size_t>(read.ptr - name.data()) + 1);
    if (name.size() != hostTag().size() + 7 || !name.starts_with(hostTag() + "-"))
        return std::nullopt;
    return std::pair{static_cast<pid_t>(pid), static_cast<uint64_t>(start)};
}

// True unless the process is known to be gone: no process has the pid, or the one that has it
// started at another moment (the pid was given again).
bool ownerRuns(pid_t pid, uint64_t start) {
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    const uint64_t now = processStartTime(pid);
    return now == 0 || now == start;
}

// Removes the folders of runs of `prefix` under `base` whose process is gone: a run killed
// before it could remove its own left it, maybe with a half-extracted map inside. Only real
// folders of this user go; links are never followed.
void removeDeadRunFolders(const std::filesystem::path& base, const std::string& prefix) {
    const int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* list = ::fdopendir(::dup(dir));
    std::vector<std::string> dead;
    if (list != nullptr) {
        while (const dirent* e = ::readdir(list)) {
            const auto owner = folderOwner(e->d_name, prefix);
            if (owner && !ownerRuns(owner->first, owner->second)) dead.emplace_back(e->d_name);
        }
        ::closedir(list);
    }
    for (const std::string& name : dead) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid())
            removeTreeAt(dir, name.c_str());
    }
    ::close(dir);
}

}  // namespace

RunTempFolder::RunTempFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = (tmp && *tmp) ? tmp : "/tmp";
    removeDeadRunFolders(base, prefix);
    std::string tmpl =
        (base / (prefix + "-" + ownerTag(::getpid(), processStartTime(::getpid())) + "XXXXXX"))
            .string();
    // mkdtemp creates the folder with mode 0700.
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    owner_ = ::getpid();
    registerTempFolder(path_);
}

RunTempFolder::~RunTempFolder() {
    // A child made by fork() shares the object but not the folder: only its maker removes it.
    if (path_.empty() || owner_ != ::getpid()) return;
    unregisterTempFolder(path_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool carryOverSettings(const std::filesystem::path& portableFolder,
                       const std::filesystem::path& settingsFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(settingsFolder / "stowly.ini", ec) ||
        !fs::is_regular_file(portableFolder / "stowly.ini", ec) ||
        fs::equivalent(portableFolder, settingsFolder, ec))
        return false;
    fs::create_directories(settingsFolder, ec);
    bool carried = false;
    // stowly.ini last: once it is there, the settings folder is in use and nothing more comes.
    for (const char* name : {"uservalues.ini", "names.index", "stowly.ini"}) {
        const fs::path from = portableFolder / name, to = settingsFolder / name;
        if (!fs::is_regular_file(from, ec)) continue;
        std::ifstream in(from, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (!in) continue;
        const std::string text = bytes.str();
        const OwnTempFile temp = createOwnTempFile(settingsFolder);
        if (temp.fd < 0) return false;
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(temp.fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        const bool written = done == text.size() && ::fsync(temp.fd) == 0;
        ::close(temp.fd);
        // A link never replaces: a file another start carried over, or made, first stays.
        if (written && ::link(temp.path.c_str(), to.c_str()) == 0)
            carried = carried || std::string_view(name) == "stowly.ini";
        ::unlink(temp.path.c_str());
    }
    return carried;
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

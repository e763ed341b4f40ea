#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/DiskSpace.h"
#include "platform/RuntimeError.h"

namespace platform {
namespace {

WriteFaultHook& faultHook() {
    static WriteFaultHook hook;
    return hook;
}

Error failure(const std::filesystem::path& target, const char* what) {
    return writeFailure(std::string(what) + " " + target.string() + ": " + fileErrorText(errno));
}

// A rename over a symbolic link would replace the link with a plain file and leave the file
// it names unchanged: the file the link names is the one to replace.
std::filesystem::path finalTarget(const std::filesystem::path& target) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(target, ec)) return target;
    std::filesystem::path real = std::filesystem::weakly_canonical(target, ec);
    return ec ? target : real;
}

// The pid in the name of a temporary file of ours made on this computer, or 0.
pid_t ownerOf(std::string_view name) {
    if (name.substr(0, kTempFilePrefix.size()) != kTempFilePrefix) return 0;
    name.remove_prefix(kTempFilePrefix.size());
    long pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '.') return 0;
    name.remove_prefix(static_cast<size_t>(end - name.data()) + 1);
    const std::string& host = hostTag();
    if (name.size() != host.size() + 7 || name.substr(0, host.size()) != host ||
        name[host.size()] != '.')
        return 0;
    return static_cast<pid_t>(pid);
}

bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

Error writeFailure(std::string why) {
    return Error{kErrFileAccess, std::move(why), {}, Severity::Warning};
}

const std::string& hostTag() {
    static const std::string tag = [] {
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        uint32_t h = 2166136261u;  // FNV-1a
        for (const char* p = name; *p != 0; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
        char out[9];
        std::snprintf(out, sizeof out, "%08x", h);
        return std::string(out);
    }();
    return tag;
}

std::optional<std::string> readOnlyRefusal(const std::filesystem::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return std::nullopt;  // missing: the write creates it
    if ((st.st_mode & 0222) != 0 && ::access(target.c_str(), W_OK) == 0) return std::nullopt;
    return target.string() + " is read-only, so it was not changed";
}

OwnTempFile createOwnTempFile(const std::filesystem::path& folder) {
    const std::filesystem::path in = folder.empty() ? std::filesystem::path(".") : folder;
    std::string tmpl = (in / (std::string(kTempFilePrefix) + std::to_string(::getpid()) + "." +
                              hostTag() + ".XXXXXX"))
                           .string();
    OwnTempFile made;
    made.fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (made.fd >= 0) made.path = tmpl;
    return made;
}

size_t removeStaleTempFiles(const std::filesystem::path& folder) {
    const std::filesystem::path in = folder.empty() ? std::filesystem::path(".") : folder;
    DIR* dir = ::opendir(in.c_str());
    if (dir == nullptr) return 0;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const pid_t owner = ownerOf(e->d_name);
        if (owner != 0 && owner != ::getpid() && !processRuns(owner)) stale.emplace_back(e->d_name);
    }
    ::closedir(dir);
    size_t removed = 0;
    for (const std::string& name : stale) {
        const std::filesystem::path p = in / name;
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(p.c_str()) == 0)
            ++removed;
    }
    return removed;
}

void setWriteFaultHook(WriteFaultHook hook) { faultHook() = std::move(hook); }

bool writeStepAllowed(const char* step) {
    const auto& hook = faultHook();
    if (hook && !hook(step)) {
        errno = EIO;
        return false;
    }
    return true;
}

namespace {

// Past this many folders a flush round gets another thread, up to the most threads below:
// flushes that reach the disk together are merged.
constexpr size_t kFoldersPerFlusher = 16;
constexpr size_t kMaxFlushers = 32;

// Runs step(i) for i in [0, n) on a few threads at once; fewer threads when no more can be made.
template <typename Step>
void inParallel(size_t n, Step step) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < n;) step(i);
    };
    const size_t wanted = std::min(kMaxFlushers, (n + kFoldersPerFlusher - 1) / kFoldersPerFlusher);
    std::vector<std::thread> helpers;
    try {
        for (size_t t = 1; t < wanted; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // The threads made so far and this one do the work.
    }
    work();
    for (auto& t : helpers) t.join();
}

int flushFolder(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int r = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return r;
}

}  // namespace

void FlushBatch::addFolder(const std::filesystem::path& folder) {
    std::string name = folder.empty() ? std::string(".") : folder.string();
    if (knownFolders_.insert(name).second) folders_.push_back(std::move(name));
}

bool FlushBatch::firstVisit(const std::filesystem::path& folder) {
    return visitedFolders_.insert(folder.empty() ? std::string(".") : folder.string()).second;
}

Result<void> FlushBatch::finish() {
    // All at once: the more flushes reach the disk together, the more of them it merges.
    std::vector<int> errors(folders_.size(), 0);
    for (size_t i = 0; i < folders_.size(); ++i)
        if (!writeStepAllowed("fsync")) errors[i] = EIO;
    inParallel(folders_.size(), [&](size_t i) {
        if (errors[i] == 0 && flushFolder(folders_[i]) != 0) errors[i] = errno != 0 ? errno : EIO;
    });
    Result<void> result;
    for (size_t i = 0; i < folders_.size() && result; ++i)
        if (errors[i] != 0)
            result = writeFailure("cannot flush " + folders_[i] + ": " + std::strerror(errors[i]));
    folders_.clear();
    knownFolders_.clear();
    return result;
}

SeenTarget seeTarget(const std::filesystem::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return {};
    return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

namespace {

bool sameFile(const SeenTarget& a, const SeenTarget& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode;
}

Error takenMeanwhile(const std::filesystem::path& to) {
    return Error{
        kErrFileAlreadyExists,
        to.string() + " was left as it is: another file took that name after it was looked at",
        {},
        Severity::Warning};
}

// Our roads check and rename under this lock, so that none replaces what another road of this
// process put there between its check and its rename.
std::mutex& replaceLock() {
    static std::mutex lock;
    return lock;
}

// The rename of renameOnto. errno says why a failure other than a taken name failed.
Result<void> placeOnto(const std::filesystem::path& from, const std::filesystem::path& to,
                       const SeenTarget& seen) {
    if (!writeStepAllowed("rename")) return failure(to, "cannot replace");
    const std::lock_guard<std::mutex> held(replaceLock());
    const SeenTarget now = seeTarget(to);
    if (now.exists) {
        if (!sameFile(now, seen)) return takenMeanwhile(to);
        if (::rename(from.c_str(), to.c_str()) != 0) return failure(to, "cannot replace");
        return {};
    }
    // No file there now (the one seen may have gone): the name is taken only while it is free.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno == EEXIST) return takenMeanwhile(to);
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return failure(to, "cannot write");
    // A file system without it (NFS, some FUSE ones): a new link is made only where no file is.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? takenMeanwhile(to) : failure(to, "cannot write");
    ::unlink(from.c_str());
    return {};
}

// Writes bytes to a temporary file beside `target` and renames it over the target (over the
// file `seen` names only, when given). With no batch the file and the rename are flushed before
// this returns; with one, the file goes to it.
Result<void> writePieces(const std::filesystem::path& target, const ContentProducer& produce,
                         FlushBatch* later, const SeenTarget* seen = nullptr) {
    const auto folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // The rename would replace a file whatever its mode says; a read-only one is the user's word
    // that it must not change.
    if (auto refused = readOnlyRefusal(target)) return writeFailure(*refused);
    // Many files into one folder sweep it once; a single save sweeps it every time.
    if (!later || later->firstVisit(folder)) removeStaleTempFiles(folder);

    mode_t mode = 0644;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

    if (!writeStepAllowed("open")) return failure(target, "cannot create a temporary file for");
    OwnTempFile temp = createOwnTempFile(folder);
    int fd = temp.fd;
    if (fd < 0) return failure(target, "cannot create a temporary file for");
    const std::string tmpl = temp.path.string();

    auto abandon = [&](const char* what) {
        Error r = failure(target, what);
        if (fd >= 0) ::close(fd);
        ::unlink(tmpl.c_str());
        return r;
    };

    int writeErrno = 0;
    const PieceWriter put = [&](std::span<const std::byte> piece) {
        if (writeErrno != 0) return false;
        const auto* p = reinterpret_cast<const char*>(piece.data());
        size_t left = piece.size();
        while (left > 0) {
            ssize_t n = writeStepAllowed("write") ? ::write(fd, p, left) : -1;
            if (n < 0) {
                if (errno == EINTR) continue;
                writeErrno = errno != 0 ? errno : EIO;
                return false;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        return true;
    };
    const bool complete = produce(put);
    if (writeErrno != 0) {
        errno = writeErrno;
        return abandon("cannot write");
    }
    if (!complete) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return writeFailure("incomplete");
    }
    if (::fchmod(fd, mode) != 0) return abandon("cannot set the mode of");
    // One of many files (`later`) is whole under its name at the rename, and only the folders
    // that list it are flushed at the end: flushing each file, or even starting each one's
    // writeback at once, made extracting thousands of small files slower than other tools by
    // half again, and a file lost to a power cut can be extracted again from its zip.
    if (!later && (!writeStepAllowed("fsync") || ::fsync(fd) != 0)) return abandon("cannot flush");
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
        Error r = failure(target, "cannot close");
        ::unlink(tmpl.c_str());
        return r;
    }
    if (seen) {
        if (auto placed = placeOnto(tmpl, target, *seen); !placed) {
            ::unlink(tmpl.c_str());
            return placed;
        }
    } else if (!writeStepAllowed("rename") || ::rename(tmpl.c_str(), target.c_str()) != 0) {
        return abandon("cannot replace");
    }
    if (later) {
        later->addFolder(folder);
        return {};
    }
    // Make the rename itself durable.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

Result<void> writeWhole(const std::filesystem::path& target, std::span<const std::byte> bytes,
                        FlushBatch* later) {
    return writePieces(
        target, [bytes](const PieceWriter& put) { return put(bytes); }, later);
}

}  // namespace

Result<void> writeFileAtomicPieces(const std::filesystem::path& target,
                                   const ContentProducer& produce, FlushBatch* later) {
    return writePieces(later ? target : finalTarget(target), produce, later);
}

Result<void> writeFileAtomicPieces(const std::filesystem::path& target,
                                   const ContentProducer& produce, const SeenTarget& seen) {
    return writePieces(finalTarget(target), produce, nullptr, &seen);
}

Result<void> renameOnto(const std::filesystem::path& from, const std::filesystem::path& to,
                        const SeenTarget& seen) {
    return placeOnto(from, to, seen);
}

Result<void> writeFileAtomic(const std::filesystem::path& target, std::string_view bytes) {
    return writeFileAtomic(target, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

Result<void> writeFileAtomic(const std::filesystem::path& target,
                             std::span<const std::byte> bytes) {
    return writeWhole(finalTarget(target), bytes, nullptr);
}

Result<void> writeFileAtomic(const std::filesystem::path& target, std::span<const std::byte> bytes,
                             FlushBatch& later) {
    return writeWhole(target, bytes, &later);
}

}  // namespace platform

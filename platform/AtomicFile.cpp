#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {
namespace {

WriteFaultHook& faultHook() {
    static WriteFaultHook hook;
    return hook;
}

WriteResult failure(const std::filesystem::path& target, const char* what) {
    return {false, std::string(what) + " " + target.string() + ": " + std::strerror(errno)};
}

// A rename over a symbolic link would replace the link with a plain file and leave the file
// it names unchanged: the file the link names is the one to replace.
std::filesystem::path finalTarget(const std::filesystem::path& target) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(target, ec)) return target;
    std::filesystem::path real = std::filesystem::weakly_canonical(target, ec);
    return ec ? target : real;
}

}  // namespace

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

WriteResult FlushBatch::finish() {
    // All at once: the more flushes reach the disk together, the more of them it merges.
    std::vector<int> errors(folders_.size(), 0);
    for (size_t i = 0; i < folders_.size(); ++i)
        if (!writeStepAllowed("fsync")) errors[i] = EIO;
    inParallel(folders_.size(), [&](size_t i) {
        if (errors[i] == 0 && flushFolder(folders_[i]) != 0) errors[i] = errno != 0 ? errno : EIO;
    });
    WriteResult result;
    for (size_t i = 0; i < folders_.size() && result.ok; ++i)
        if (errors[i] != 0)
            result = {false, "cannot flush " + folders_[i] + ": " + std::strerror(errors[i])};
    folders_.clear();
    knownFolders_.clear();
    return result;
}

namespace {

// Writes bytes to a temporary file beside `target` and renames it over the target. With no
// batch the file and the rename are flushed before this returns; with one, the file goes to it.
WriteResult writeWhole(const std::filesystem::path& target, std::span<const std::byte> bytes,
                       FlushBatch* later) {
    const auto folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string tmpl = (folder / ("." + target.filename().string() + ".XXXXXX")).string();

    mode_t mode = 0644;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

    if (!writeStepAllowed("open")) return failure(target, "cannot create a temporary file for");
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return failure(target, "cannot create a temporary file for");

    auto abandon = [&](const char* what) {
        WriteResult r = failure(target, what);
        if (fd >= 0) ::close(fd);
        ::unlink(tmpl.c_str());
        return r;
    };

    const auto* p = reinterpret_cast<const char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        if (!writeStepAllowed("write")) return abandon("cannot write");
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("cannot write");
        }
        p += n;
        left -= static_cast<size_t>(n);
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
        WriteResult r = failure(target, "cannot close");
        ::unlink(tmpl.c_str());
        return r;
    }
    if (!writeStepAllowed("rename") || ::rename(tmpl.c_str(), target.c_str()) != 0) {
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

}  // namespace

WriteResult writeFileAtomic(const std::filesystem::path& target, std::string_view bytes) {
    return writeFileAtomic(target, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

WriteResult writeFileAtomic(const std::filesystem::path& target, std::span<const std::byte> bytes) {
    return writeWhole(finalTarget(target), bytes, nullptr);
}

WriteResult writeFileAtomic(const std::filesystem::path& target, std::span<const std::byte> bytes,
                            FlushBatch& later) {
    return writeWhole(target, bytes, &later);
}

}  // namespace platform

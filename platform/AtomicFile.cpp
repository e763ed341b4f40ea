#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

WriteResult writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                            Flush flush) {
    return writeFileAtomic(target, std::as_bytes(std::span(bytes.data(), bytes.size())), flush);
}

bool FlushFileSystemOf(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = writeStepAllowed("fsync") && ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

WriteResult writeFileAtomic(const std::filesystem::path& named, std::span<const std::byte> bytes,
                            Flush flush) {
    const std::filesystem::path target = finalTarget(named);
    const auto folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string tmpl = (folder / ("." + target.filename().string() + ".XXXXXX")).string();

    mode_t mode = 0644;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

    if (!writeStepAllowed("open")) return failure(target, "cannot create a temporary file for");
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return failure(target, "cannot create a temporary file for");

    auto abandon = [&](const char* what) {
        WriteResult r = failure(target, what);
        ::close(fd);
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
    if (flush == Flush::Now && (!writeStepAllowed("fsync") || ::fsync(fd) != 0))
        return abandon("cannot flush");
    if (::close(fd) != 0) {
        WriteResult r = failure(target, "cannot close");
        ::unlink(tmpl.c_str());
        return r;
    }
    if (!writeStepAllowed("rename") || ::rename(tmpl.c_str(), target.c_str()) != 0) {
        WriteResult r = failure(target, "cannot replace");
        ::unlink(tmpl.c_str());
        return r;
    }
    if (flush == Flush::Later) return {};
    // Make the rename itself durable.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

}  // namespace platform

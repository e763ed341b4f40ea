#include "questral/exchange/MapUpdater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/CaseBlindPath.h"
#include "questral/archives/Crc32.h"
#include "questral/core/Failures.h"
#include "questral/core/FileNames.h"

namespace questral::exchange {
namespace fs = std::filesystem;
using platform::Result;

namespace {

const char* const kCrLf = "\r\n";

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

platform::Error failWith(int number, const std::string& what, const fs::path& file) {
    return Fail(number, what + " " + file.string() + ": " + std::strerror(errno));
}

}  // namespace

bool IsUpToDate(const UpdateTests& tests, const MapFacts& local, const MapFacts& remote) {
    if (tests.size && local.size != remote.size) return false;
    if (tests.date && local.modified < remote.modified) return false;
    if (tests.crc && local.crc != remote.crc) return false;
    return true;
}

Result<uint32_t> StreamFileCrc32(const fs::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return failWith(platform::kErrFileNotFound, "Cannot read", file);
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<uint8_t> block(64 * 1024);
    uint32_t crc = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWith(platform::kErrFileAccess, "Cannot read", file);
        }
        if (n == 0) return crc;
        crc = archives::crc32Update(crc, std::span(block.data(), static_cast<size_t>(n)));
    }
}

Result<MapFacts> ReadMapFacts(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return failWith(platform::kErrFileNotFound, "Cannot read", file);
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return failWith(platform::kErrFileAccess, "Not a file:", file);
    }
    MapFacts facts;
    facts.size = st.st_size;
    facts.modified = st.st_mtim.tv_sec;
    return facts;
}

Result<void> CopyMapKeepingTime(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0)
        return failWith(platform::kErrFileNotFound, "Cannot read", from);
    fs::path temp = to;
    // A name of its own per copy, so two copies at once never write into one temporary file.
    static std::atomic<unsigned> copies{0};
    temp += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(copies++);
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(temp, ec);
        return Fail(platform::kErrFileAccess,
                    "Cannot copy " + from.string() + " to " + to.string());
    }
    // The copy carries the source's time, so a later run by date sees it as up to date.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, temp.c_str(), times, 0) != 0 || (fs::rename(temp, to, ec), ec)) {
        const int saved = errno;
        fs::remove(temp, ec);
        errno = saved;
        return failWith(platform::kErrFileAccess, "Cannot replace", to);
    }
    return {};
}

std::vector<std::string> ListMaps(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        if (it->is_regular_file(typeEc) && platform::asciiLower(GetFileExtension(name)) == "bms")
            out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string TrimTrailingSeparator(std::string folder) {
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

MapUpdateRun::MapUpdateRun(std::string localFolder, std::string remoteFolder,
                           std::vector<std::string> maps, UpdateTests tests, bool ask,
                           UpdateView view)
    : local_(TrimTrailingSeparator(std::move(localFolder))),
      remote_(TrimTrailingSeparator(std::move(remoteFolder))),
      maps_(std::move(maps)),
      tests_(tests),
      ask_(ask),
      view_(std::move(view)) {}

void MapUpdateRun::Start() {
    view_.append(std::string(kCrLf) + " USE AT OWN RISK!" + kCrLf + "Starting updating maps " +
                 std::to_string(maps_.size()) + " at " + view_.formatTime(std::time(nullptr)) +
                 kCrLf);
}

Result<std::string> MapUpdateRun::crcText(const fs::path& file,
                                          std::optional<uint32_t>& crc) const {
    if (!tests_.crc) return std::string("0");
    if (!crc) {
        const auto read = StreamFileCrc32(file);
        if (!read) return read.error();
        crc = *read;
    }
    return std::to_string(*crc);
}

Result<void> MapUpdateRun::handle(const std::string& entry, size_t count) {
    const fs::path remote = remote_ / entry;
    const fs::path local = local_ / entry;
    view_.append(std::string(kCrLf) + "Checking file " + std::to_string(count) + ": " + entry);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(local, ec))) {
        view_.append(std::string(kCrLf) + "Copying new map from " + remote.string() +
                     " to localmap...");
        return CopyMapKeepingTime(remote, local_ / remote.filename());
    }
    auto localFacts = ReadMapFacts(local);
    if (!localFacts) return localFacts.error();
    auto remoteFacts = ReadMapFacts(remote);
    if (!remoteFacts) return remoteFacts.error();
    MapFacts &l = *localFacts, &r = *remoteFacts;
    // The cheap tests first: a CRC is read only when they pass, or for the texts below.
    UpdateTests cheap = tests_;
    cheap.crc = false;
    if (IsUpToDate(cheap, l, r)) {
        if (!tests_.crc) return {};
        for (auto [file, facts] : {std::pair{&local, &l}, std::pair{&remote, &r}}) {
            const auto crc = StreamFileCrc32(*file);
            if (!crc) return crc.error();
            facts->crc = *crc;
        }
        if (IsUpToDate(tests_, l, r)) return {};
    }
    const std::string lt = view_.formatTime(l.modified), rt = view_.formatTime(r.modified);
    const auto localCrc = crcText(local, l.crc);
    if (!localCrc) return localCrc.error();
    const auto remoteCrc = crcText(remote, r.crc);
    if (!remoteCrc) return remoteCrc.error();
    const std::string &lc = *localCrc, &rc = *remoteCrc;
    const std::string details = local.string() + " edited: " + lt +
                                " Size: " + std::to_string(l.size) + " CRC: " + lc +
                                " with map from " + remote.string() + " edited: " + rt +
                                " Size: " + std::to_string(r.size) + " CRC: " + rc;
    if (ask_) {
        const std::string question =
            "Do you want to overwrite the file:\r\n" + local.string() + "\r\nEdited: " + lt +
            "\r\nFile Size: " + std::to_string(l.size) + "\r\nCRC: " + lc +
            "\r\n\r\nWith the file: \r\n" + remote.string() + "\r\nEdited: " + rt +
            "\r\nFile size: " + std::to_string(r.size) + "\r\nCRC: " + rc;
        if (!view_.askOverwrite(question)) {
            view_.append(std::string(kCrLf) + "Map not updated user canceled.");
            return {};
        }
        view_.append(std::string(kCrLf) + "Overwriting map after asking " + details);
    } else {
        view_.append(std::string(kCrLf) + "Overwriting map " + details);
    }
    return CopyMapKeepingTime(remote, local);
}

Result<bool> MapUpdateRun::Next() {
    if (next_ >= maps_.size()) return false;
    const size_t count = ++next_;
    if (auto handled = handle(maps_[count - 1], count); !handled) return handled.error();
    view_.append(std::string(kCrLf) + "File " + std::to_string(count) + " done." + kCrLf);
    if (next_ == maps_.size())
        view_.append(std::string(kCrLf) + kCrLf + "All " + std::to_string(maps_.size()) +
                     " done. " + view_.formatTime(std::time(nullptr)));
    return next_ < maps_.size();
}

std::string MapUpdateRun::ErrorBanner(int number, const std::string& text) {
    return std::string(kCrLf) + kCrLf + kCrLf +
           "---------------- ERROR: " + std::to_string(number) + " " + text + "----------------";
}

}  // namespace questral::exchange

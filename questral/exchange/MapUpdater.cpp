/*
 * Brings the maps of a local folder up to date from a remote folder, one map per Road built by
 * MapUpdateRun::Next. Each road logs the map, inspects both copies in a file step, then decides,
 * possibly by asking the user. It copies only when that decision set `copy`, and its last step
 * says whether maps remain. All of these steps share one MapUpdateTurn, which holds the paths, the
 * facts found and, on failure, the error. Copies are written under a temporary name, given the
 * source's times and then renamed over the target.
 */
#include "questral/exchange/MapUpdater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <span>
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

// Owns one descriptor and closes it when destroyed; a negative value, as a failed open returns, is
// never closed. Copying is deleted so no descriptor is closed twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The reason comes from errno at the moment of this call, so nothing that may change errno can run
// in between; ReadMapFacts sets errno and CopyMapKeepingTime restores it for that.
platform::Error failWith(int number, const std::string& what, const fs::path& file) {
    return Fail(number, what + " " + file.string() + ": " + std::strerror(errno));
}

// Reads `fd` to its end in 64 KB blocks, each handed to `take`; false when a read failed (errno
// says why) or `take` said stop.
bool readBlocks(int fd, const std::function<bool(std::span<const uint8_t>)>& take) {
    // One buffer is reused for every read, so `take` must not keep the span past its own call.
    std::vector<uint8_t> block(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            // A read cut short by a signal is retried rather than counted as a failure.
            if (errno == EINTR) continue;
            return false;
        }
        // A read of zero bytes is the end of the file, the only way this returns true.
        if (n == 0) return true;
        if (!take(std::span<const uint8_t>(block.data(), static_cast<size_t>(n)))) return false;
    }
}

// The bytes of `from` into a new file `to` with the source's permission bits. By hand rather
// than std::filesystem::copy_file, which takes nothing but a plain file: a map that arrives
// through a pipe copies as its bytes come.
bool copyBytes(const fs::path& from, const fs::path& to, mode_t mode) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return false;
    const auto create = [&] {
        // O_EXCL refuses an existing name, and the file starts readable and writable by its owner
        // only; the source's bits come at the end through fchmod.
        return ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    };
    int fd = create();
    // A leftover of a killed run that had our process number: ours to replace.
    if (fd < 0 && errno == EEXIST && ::unlink(to.c_str()) == 0) fd = create();
    Fd out(fd);
    if (out.get() < 0) return false;
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // fchmod runs only after every block was written; `mode & 07777` keeps the permission, set-id
    // and sticky bits of st_mode and drops its file type bits.
    return readBlocks(in.get(),
                      [&](std::span<const uint8_t> block) {
                          // write may take fewer bytes than offered; the rest goes in the next
                          // round, and a write of zero bytes counts as failure so the loop cannot
                          // spin.
                          while (!block.empty()) {
                              const ssize_t n = ::write(out.get(), block.data(), block.size());
                              if (n < 0 && errno == EINTR) continue;
                              if (n <= 0) return false;
                              block = block.subspan(static_cast<size_t>(n));
                          }
                          return true;
                      }) &&
           ::fchmod(out.get(), mode & 07777) == 0;
}

// A file step of a map's road: what it found goes to the turn; a failure (or, as a safety net,
// an exception, which must not escape a thread) ends the road with it.
Road::Action fileStep(const std::shared_ptr<MapUpdateTurn>& turn,
                      std::function<Result<void>(MapUpdateTurn&)> work) {
    // The step holds its own shared pointer, so the turn lives as long as the step.
    return [turn, work = std::move(work)] {
        try {
            if (auto done = work(*turn); !done) {
                // `more` then holds the error, and the road ends before its closing step can set
                // it.
                turn->more = done.error();
                return Step::End;
            }
            return Step::Next;
        } catch (const std::exception& e) {
            turn->more = Fail(platform::kErrFileAccess, e.what());
            return Step::End;
        }
    };
}

Result<void> readCrc(const fs::path& file, MapFacts& facts) {
    if (facts.crc) return {};
    const auto crc = StreamFileCrc32(file);
    if (!crc) return crc.error();
    facts.crc = *crc;
    return {};
}

// The file step that looks at both copies of a map: whether it is new, up to date, and the
// facts (with the CRCs when that test is on) the log and the question show.
Result<void> inspect(const UpdateTests& tests, MapUpdateTurn& t) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as an existing copy, not a
    // new map, and ReadMapFacts then fails on it with "Cannot read".
    if (!fs::exists(fs::symlink_status(t.local, ec))) {
        t.isNew = true;
        return {};
    }
    auto localFacts = ReadMapFacts(t.local);
    if (!localFacts) return localFacts.error();
    auto remoteFacts = ReadMapFacts(t.remote);
    if (!remoteFacts) return remoteFacts.error();
    t.localFacts = *localFacts;
    t.remoteFacts = *remoteFacts;
    // The cheap tests first: a CRC is read only when they pass, or for the texts.
    UpdateTests cheap = tests;
    cheap.crc = false;
    // With the CRC test on, both CRCs are read whatever the cheap tests say, because decide shows
    // them in the log and the question.
    if (IsUpToDate(cheap, t.localFacts, t.remoteFacts) && !tests.crc) {
        t.upToDate = true;
        return {};
    }
    // CRC test off and a cheap test failed: not up to date, CRCs unread, and decide shows them as
    // "0".
    if (!tests.crc) return {};
    if (auto read = readCrc(t.local, t.localFacts); !read) return read;
    if (auto read = readCrc(t.remote, t.remoteFacts); !read) return read;
    t.upToDate = IsUpToDate(tests, t.localFacts, t.remoteFacts);
    return {};
}

}  // namespace

bool IsUpToDate(const UpdateTests& tests, const MapFacts& local, const MapFacts& remote) {
    if (tests.size && local.size != remote.size) return false;
    // The local copy passes when it is as new or newer: local 100 against remote 90 passes, local
    // 90 against remote 100 fails.
    if (tests.date && local.modified < remote.modified) return false;
    if (tests.crc && local.crc != remote.crc) return false;
    return true;
}

Result<uint32_t> StreamFileCrc32(const fs::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return failWith(platform::kErrFileNotFound, "Cannot read", file);
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // Starts at 0, and crc32Update folds in each block in file order.
    uint32_t crc = 0;
    if (!readBlocks(fd.get(), [&](std::span<const uint8_t> block) {
            crc = archives::crc32Update(crc, block);
            return true;
        }))
        return failWith(platform::kErrFileAccess, "Cannot read", file);
    return crc;
}

Result<MapFacts> ReadMapFacts(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return failWith(platform::kErrFileNotFound, "Cannot read", file);
    // stat follows links, so a link to a regular file passes; a folder, pipe or device is refused,
    // with errno set so the message has a reason.
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return failWith(platform::kErrFileAccess, "Not a file:", file);
    }
    MapFacts facts;
    facts.size = st.st_size;
    // Only whole seconds are kept, so two times within the same second compare equal under the
    // date test.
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
    // Copying to maps/a.bms from process 4242 first writes maps/a.bms.part-4242-0, and the next
    // copy in that process uses part-4242-1. The temporary file sits in the target's own folder.
    temp += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(copies++);
    std::error_code ec;
    if (!copyBytes(from, temp, st.st_mode)) {
        fs::remove(temp, ec);
        return Fail(platform::kErrFileAccess,
                    "Cannot copy " + from.string() + " to " + to.string());
    }
    // The copy carries the source's time, so a later run by date sees it as up to date.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The comma expression runs the rename and then tests its error code; the rename happens only
    // when utimensat succeeded, and the temporary file is removed on either failure.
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
    // An error opening or walking the folder ends the listing quietly with what was found so far;
    // a folder that cannot be opened gives an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        // The extension is compared in lower case, so "A.BMS" is listed; entries whose type cannot
        // be read are skipped.
        if (it->is_regular_file(typeEc) && platform::asciiLower(GetFileExtension(name)) == "bms")
            out.push_back(name);
    }
    // Sorted by bytes, so upper-case names come before lower-case ones.
    std::sort(out.begin(), out.end());
    return out;
}

std::string TrimTrailingSeparator(std::string folder) {
    // Only one separator goes, and a lone "/" is kept: "maps//" becomes "maps/", "/" stays "/".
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

void MapUpdateRun::decide(MapUpdateTurn& t) {
    // A new map is always copied, without a question.
    if (t.isNew) {
        view_.append(std::string(kCrLf) + "Copying new map from " + t.remote.string() +
                     " to localmap...");
        t.copy = true;
        return;
    }
    // An up-to-date map writes nothing to the log and is left alone.
    if (t.upToDate) return;
    const MapFacts &l = t.localFacts, &r = t.remoteFacts;
    const std::string lt = view_.formatTime(l.modified), rt = view_.formatTime(r.modified);
    const auto crcText = [this](const MapFacts& facts) {
        // With the CRC test off the CRCs were never read, so "0" is shown instead.
        return tests_.crc ? std::to_string(*facts.crc) : std::string("0");
    };
    const std::string lc = crcText(l), rc = crcText(r);
    const std::string local = t.local.string(), remote = t.remote.string();
    const std::string details = local + " edited: " + lt + " Size: " + std::to_string(l.size) +
                                " CRC: " + lc + " with map from " + remote + " edited: " + rt +
                                " Size: " + std::to_string(r.size) + " CRC: " + rc;
    if (ask_) {
        const std::string question = "Do you want to overwrite the file:\r\n" + local +
                                     "\r\nEdited: " + lt +
                                     "\r\nFile Size: " + std::to_string(l.size) + "\r\nCRC: " + lc +
                                     "\r\n\r\nWith the file: \r\n" + remote + "\r\nEdited: " + rt +
                                     "\r\nFile size: " + std::to_string(r.size) + "\r\nCRC: " + rc;
        // A refused question leaves `copy` false, so the road's copy step is skipped.
        if (!view_.askOverwrite(question)) {
            view_.append(std::string(kCrLf) + "Map not updated user canceled.");
            return;
        }
        view_.append(std::string(kCrLf) + "Overwriting map after asking " + details);
    } else {
        view_.append(std::string(kCrLf) + "Overwriting map " + details);
    }
    t.copy = true;
}

Road MapUpdateRun::Next(std::shared_ptr<MapUpdateTurn> turn) {
    Road road;
    turn->more = false;
    // Every entry was handled: an empty road, with `more` already false.
    if (next_ >= maps_.size()) return road;
    const size_t count = ++next_;
    const std::string& entry = maps_[count - 1];
    turn->remote = remote_ / entry;
    turn->local = local_ / entry;
    // These steps capture `this` and a reference into maps_, so the run must outlive the road.
    road.ask([this, count, &entry] {
        view_.append(std::string(kCrLf) + "Checking file " + std::to_string(count) + ": " + entry);
        return Step::Next;
    });
    road.work(fileStep(turn, [tests = tests_](MapUpdateTurn& t) { return inspect(tests, t); }));
    road.ask([this, turn] {
        decide(*turn);
        return Step::Next;
    });
    // The second callable is the condition: the copy runs only when decide set `copy`.
    road.work(
        fileStep(turn, [](MapUpdateTurn& t) { return CopyMapKeepingTime(t.remote, t.local); }),
        [turn] { return turn->copy; });
    road.ask([this, turn, count] {
        view_.append(std::string(kCrLf) + "File " + std::to_string(count) + " done." + kCrLf);
        if (next_ == maps_.size())
            view_.append(std::string(kCrLf) + kCrLf + "All " + std::to_string(maps_.size()) +
                         " done. " + view_.formatTime(std::time(nullptr)));
        // True while entries remain for later calls to Next.
        turn->more = next_ < maps_.size();
        return Step::Next;
    });
    return road;
}

std::string MapUpdateRun::ErrorBanner(int number, const std::string& text) {
    // Three CR LF pairs set the banner apart; the text runs straight into the closing dashes with
    // no blank between them.
    return std::string(kCrLf) + kCrLf + kCrLf +
           "---------------- ERROR: " + std::to_string(number) + " " + text + "----------------";
}

}  // namespace questral::exchange

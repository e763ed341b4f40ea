/*
 * Puts archive entries on disk below a target folder. Entry names pass through safeRelativePath
 * before they become paths; WriteFileData then makes the missing folders with CreateDirectoryPath,
 * clears whatever stands at the file's place, and writes the content either in place
 * (writePrivate, then WriteOpenFile) or through platform::writeFileAtomicPieces. Last, the entry's
 * DOS date and time become the file's last-write time. Folders whose contents changed are handed
 * to an optional FlushBatch, so the caller can flush them together.
 */
#include "questral/archives/DiskIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/DiskSpace.h"

namespace questral::archives {
namespace fs = std::filesystem;

namespace {

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `month` must be 1 to 12, as DosToDate checks before calling; February gains a day in leap years
// (2000 is one, 1900 is not).
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

timespec toTimespec(const DateTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;  // let the time zone's rules decide, as local times are meant
    // mktime reads the fields as local time; nanoseconds stay 0, so DOS times land on whole
    // seconds.
    return timespec{std::mktime(&tm), 0};
}

DateTime nowLocal() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

DateTime DosToDate(uint16_t dosDate, uint16_t dosTime) {
    DateTime t;
    // The date packs 7 bits of years since 1980, 4 of month and 5 of day; the time packs 5 of
    // hour, 6 of minute and 5 of two-second steps. For example 0x5A21 gives 45, 1 and 1, so 1
    // January 2025.
    const int year = 1980 + (dosDate >> 9);
    const int month = (dosDate >> 5) & 15;
    const int day = dosDate & 31;
    const int hour = dosTime >> 11;
    const int minute = (dosTime >> 5) & 63;
    const int second = (dosTime & 31) * 2;
    // Fields that fit their bits but name no real time, such as month 0, 30 February or the
    // seconds values 60 and 62, give the default DateTime instead.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return t;
    }
    return {year, month, day, hour, minute, second};
}

bool SetFileDateTime(const fs::path& file, const DateTime& lastWrite, const DateTime& lastAccess) {
    // utimensat takes the access time first and the modification time second; with
    // AT_SYMLINK_NOFOLLOW a link gets its own times changed.
    const timespec times[2] = {toTimespec(lastAccess), toTimespec(lastWrite)};
    return ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SetFileDosTime(const fs::path& file, uint16_t dosDate, uint16_t dosTime) {
    return SetFileDateTime(file, DosToDate(dosDate, dosTime), nowLocal());
}

std::optional<fs::path> safeRelativePath(std::string_view name) {
    // A leading "/" or "\" would make the name absolute, and "C:" would name a drive.
    if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        return std::nullopt;
    }
    fs::path out;
    std::string part;
    auto flush = [&]() -> bool {
        // A ".." part is refused wherever it stands, even where a later part would come back
        // inside, as in "a/../b".
        if (part == "..") return false;
        if (!part.empty() && part != ".") out /= part;
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '\0') return std::nullopt;
        if (c == '/' || c == '\\') {
            if (!flush()) return std::nullopt;
        } else {
            part.push_back(c);
        }
    }
    // Names made only of separators and "." parts, such as "./", leave `out` empty and are refused
    // too; "a//.\b" gives "a/b".
    if (!flush() || out.empty()) return std::nullopt;
    return out;
}

platform::Result<void> CreateDirectoryPath(const fs::path& root, const fs::path& relative,
                                           platform::FlushBatch* later) {
    // The target folder itself is the caller's and is made as given.
    std::error_code ec;
    bool ok = fs::is_directory(root, ec);
    if (!ok) {
        fs::path existing = root;
        // Climbs to the deepest ancestor that already exists, so that only the folders
        // create_directories makes below it are reported to `later`.
        while (existing.has_relative_path() && !fs::exists(existing, ec))
            existing = existing.parent_path();
        fs::create_directories(root, ec);
        ok = fs::is_directory(root, ec);
        // Every folder made lives in the one above it, which must reach the disk too.
        if (ok && later) {
            for (fs::path p = root; p != existing && p.has_relative_path(); p = p.parent_path())
                later->addFolder(p.parent_path());
        }
    }
    std::string inTheWay;
    fs::path cur = root;
    for (auto it = relative.begin(); ok && it != relative.end(); ++it) {
        cur /= *it;
        struct stat st {};
        // lstat, not stat, so that a link to a folder counts as something in the way.
        if (::lstat(cur.c_str(), &st) == 0) {
            // A link is never followed: it could lead out of the target folder.
            if (!S_ISDIR(st.st_mode)) {
                ok = false;
                inTheWay = cur.string();
            }
        } else if (errno != ENOENT || (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)) {
            ok = false;
        } else if (later) {
            later->addFolder(cur.parent_path());
        }
    }
    if (!ok) {
        // A file and a folder of the same name (in the archive, or one already in the target)
        // cannot both be made: say which one is in the way.
        std::string text = "Error While Attempting to Create Directories on Destination Drive.";
        if (!inTheWay.empty()) text += "\n" + inTheWay + " is not a folder.";
        return platform::Error{kFoldersNotMade, text, "SETUP", platform::Severity::Warning};
    }
    return {};
}

namespace {

// In the private folder nobody else writes: the file is created afresh and written in place.
platform::Result<void> writePrivate(const fs::path& full,
                                    const platform::ContentProducer& produce) {
    // O_EXCL fails on any existing name, which is why WriteFileData unlinks first for the private
    // folder; O_NOFOLLOW refuses a link put there since.
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return platform::writeFailure("cannot create " + full.string() + ": " +
                                      platform::fileErrorText(errno));
    }
    return WriteOpenFile(fd, full, produce);
}

}  // namespace

platform::Result<void> WriteOpenFile(int fd, const fs::path& full,
                                     const platform::ContentProducer& produce) {
    auto failure = [&](const char* what) -> platform::Result<void> {
        return platform::writeFailure(std::string(what) + " " + full.string() + ": " +
                                      platform::fileErrorText(errno));
    };
    int writeErrno = 0;
    const platform::PieceWriter put = [&](std::span<const std::byte> piece) {
        const auto* p = reinterpret_cast<const char*>(piece.data());
        size_t left = piece.size();
        // Short writes are resumed and EINTR retried. A write of 0 bytes is taken as a full disk,
        // and after the first error each later piece is refused at once, which tells `produce` to
        // stop.
        while (left > 0 && writeErrno == 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                writeErrno = n < 0 ? errno : ENOSPC;
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        return writeErrno == 0;
    };
    const bool complete = produce(put);
    if (writeErrno != 0 || !complete) {
        // failure() reads errno, so it is set back to the write's error; with no write error it is
        // 0 and only "incomplete" is reported.
        errno = writeErrno;
        const platform::Result<void> r =
            writeErrno != 0 ? failure("cannot write") : platform::writeFailure("incomplete");
        ::close(fd);
        ::unlink(full.c_str());
        return r;
    }
    // A failing close can report a write error held back until then, so the file is removed as for
    // any other write failure.
    if (::close(fd) != 0) {
        const platform::Result<void> r = failure("cannot write");
        ::unlink(full.c_str());
        return r;
    }
    return {};
}

platform::Result<void> WriteFileData(const fs::path& root, const fs::path& relative,
                                     std::span<const uint8_t> bytes, uint16_t dosDate,
                                     uint16_t dosTime, platform::Reports& reports, ExtractInto into,
                                     platform::FlushBatch* later) {
    const auto whole = std::as_bytes(bytes);
    // The whole span goes out as one piece, and the producer always reports it complete.
    return WriteFileData(
        root, relative, [whole](const platform::PieceWriter& put) { return put(whole); }, dosDate,
        dosTime, reports, into, later);
}

platform::Result<void> WriteFileData(const fs::path& root, const fs::path& relative,
                                     const platform::ContentProducer& produce, uint16_t dosDate,
                                     uint16_t dosTime, platform::Reports& reports, ExtractInto into,
                                     platform::FlushBatch* later) {
    const fs::path full = root / relative;
    // The error from the folders goes to `reports`, and the caller receives a separate write
    // failure that names the file.
    if (auto made = CreateDirectoryPath(root, relative.parent_path(), later); !made) {
        reports.add(made.error());
        return platform::writeFailure("cannot create the folders of " + full.string());
    }
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return platform::writeFailure(full.string() + " is a folder, not a file");
        // A link goes first, so the new file's permissions are not taken from its target; a
        // file in a user's folder stays until the new one is renamed over it.
        if (S_ISLNK(st.st_mode) || into == ExtractInto::PrivateFolder) ::unlink(full.c_str());
    }
    platform::Result<void> result = into == ExtractInto::PrivateFolder
                                        ? writePrivate(full, produce)
                                        : platform::writeFileAtomicPieces(full, produce, later);
    // The time is set only after a successful write; whether setting it worked does not change the
    // result.
    if (result && (dosDate != 0 || dosTime != 0)) SetFileDosTime(full, dosDate, dosTime);
    return result;
}

}  // namespace questral::archives

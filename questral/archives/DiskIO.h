#pragma once
// Writing extracted ZIP entries below a target folder: folders made as needed, files replaced,
// and the entry's DOS date and time given to the file. Names come from the archive, so every
// path is checked to stay inside the target folder and no link found there is followed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/Result.h"

namespace questral::archives {

// Where extracted files go, which decides what a crash may cost.
enum class ExtractInto {
    // A folder of the user's: each file is written whole under a temporary name and renamed, so
    // no half-written file ever stands under the entry's name; it is flushed to the disk at once,
    // or with the others when the caller gives a batch.
    UserFolder,
    // The run's private temporary folder, gone after the run: written in place, never flushed.
    PrivateFolder,
};

// Calendar fields in local time, seconds in 2-second steps when they come from DOS values.
struct DateTime {
    int year = 1601;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The fields of a DOS date and time; 1 January 1601, 00:00:00 when they are not a valid date.
DateTime DosToDate(uint16_t dosDate, uint16_t dosTime);

// Sets the last-write and last-access times (local times; Linux keeps no settable creation
// time). Never follows a symbolic link. True when both were set.
bool SetFileDateTime(const std::filesystem::path& file, const DateTime& lastWrite,
                     const DateTime& lastAccess);

// Last write := the DOS date and time, last access := now.
bool SetFileDosTime(const std::filesystem::path& file, uint16_t dosDate, uint16_t dosTime);

// An archive name as a path relative to the target folder: "\" counts as a separator, "." and
// empty parts are dropped. nullopt for names that would leave the folder or cannot name a file
// (empty, absolute, a drive letter, a ".." part, a NUL byte). A trailing separator is dropped.
std::optional<std::filesystem::path> safeRelativePath(std::string_view name);

// The code of the error CreateDirectoryPath returns.
inline constexpr int kFoldersNotMade = 1;

// Creates `root` when missing, then every missing folder of `relative` below it (names as
// given, case kept). An existing part that is not a real folder (a file, or a link to anywhere)
// is a failure: its error is the warning titled "SETUP", naming the part in the way, for the
// caller to show. The folders that gained a folder go to `later` to be flushed.
platform::Result<void> CreateDirectoryPath(const std::filesystem::path& root,
                                           const std::filesystem::path& relative,
                                           platform::FlushBatch* later = nullptr);

// Writes one extracted file at `relative` below `root`: makes its folders, replaces whatever
// file or link stood there (the link itself, never what it points to), and, unless the DOS date
// and time are both 0, gives it that time. A folder standing at the file's place is a failure.
// When the file's folders cannot be made, why goes to `reports` and the write fails in turn.
// Into a user's folder the file is flushed before this returns, unless `later` takes it.
platform::Result<void> WriteFileData(const std::filesystem::path& root,
                                     const std::filesystem::path& relative,
                                     std::span<const uint8_t> bytes, uint16_t dosDate,
                                     uint16_t dosTime, platform::Reports& reports,
                                     ExtractInto into = ExtractInto::UserFolder,
                                     platform::FlushBatch* later = nullptr);

// Fills a file just made and open for writing at `fd` (a private one: nobody else writes there)
// with content given in pieces, and closes it; the file is removed again unless the content
// came out complete and was all written.
platform::Result<void> WriteOpenFile(int fd, const std::filesystem::path& file,
                                     const platform::ContentProducer& produce);

// The same for content given in pieces, as it is decoded (see platform::writeFileAtomicPieces):
// the file stands under its name only when `produce` says the content came out complete.
platform::Result<void> WriteFileData(const std::filesystem::path& root,
                                     const std::filesystem::path& relative,
                                     const platform::ContentProducer& produce, uint16_t dosDate,
                                     uint16_t dosTime, platform::Reports& reports,
                                     ExtractInto into = ExtractInto::UserFolder,
                                     platform::FlushBatch* later = nullptr);

}  // namespace questral::archives

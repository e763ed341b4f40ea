#pragma once
// Whole files and folders: whether a file is there, one file under two names, a copy that is
// never half made, a folder tree removed without taking a folder the user keeps, a file's
// CRC-32, and a desktop launcher file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Result.h"
#include "questral/core/Services.h"

namespace questral {

bool FileExists(const std::string& path);
// Up to `most` bytes from the start of a file, opened without waiting for a pipe's writer, so a
// window that asks never waits: nothing when it cannot be opened or is a folder, no bytes when
// it is no regular file (a pipe or a device is neither a map nor a zip).
std::optional<std::vector<uint8_t>> ReadFileStart(const std::filesystem::path& path, size_t most);
// True when both names lead to one file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);
// Copies a file so that the target is either as it was or the whole copy, never a part. A
// source that holds more than `maxBytes` (a pipe, whose size nothing tells) is read no further
// than one byte past them and not copied: kErrOverflow.
platform::Result<void> CopyFileWhole(const std::filesystem::path& from,
                                     const std::filesystem::path& to,
                                     uint64_t maxBytes = UINT64_MAX);
// The same into a name that was looked at (and the user asked about) before: the copy replaces
// only the file `seen` names, or takes the name only while it is free. A file that took the name
// meanwhile stays, and the failure is numbered platform::kErrFileAlreadyExists.
platform::Result<void> CopyFileWhole(const std::filesystem::path& from,
                                     const std::filesystem::path& to,
                                     const platform::SeenTarget& seen);
// Removes a folder and everything below it, links removed and never followed. Refuses (false)
// "", "/", the user's home, every folder of `keep` and any folder holding one of them, however
// the name reaches them (through "..", links or a trailing "/").
bool DeleteFolderTree(const std::string& folder, const std::vector<std::string>& keep = {});
// The folders a tree removal must never take: the program, settings, game and map folders.
std::vector<std::string> ProtectedFolders(Services& s);
// CRC-32 of a whole file; a file that cannot be read is a failure.
platform::Result<uint32_t> GetFileCRC32(const std::string& path);
// A folder of one piece of work inside `parent` (the run's private folder), made afresh under a
// name no other work has ("<prefix>-XXXXXX", mode 0700) and removed with all it holds when the
// object goes: no other work can empty it or replace what it holds meanwhile.
class WorkFolder {
public:
    WorkFolder() = default;  // none: nothing to remove
    static platform::Result<WorkFolder> make(const std::filesystem::path& parent,
                                             const std::string& prefix);
    WorkFolder(WorkFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    WorkFolder& operator=(WorkFolder&& other) noexcept;
    ~WorkFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};
// Writes a desktop launcher file (the Linux form of a shortcut) at linkPath (".lnk" appended
// unless it ends so); false on any failure.
bool CreateShortcut(std::string linkPath, const std::string& target, bool noUi, std::string workDir,
                    const std::string& arguments, const std::string& iconFile, int iconIndex,
                    const std::string& description, int hotkey, int showCommand);

}  // namespace questral

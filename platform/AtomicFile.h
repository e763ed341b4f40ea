#pragma once
// Writing a file the user cares about so that a crash or a failed write at any moment leaves
// either the old file whole or the new file whole, never a mix.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace platform {

struct WriteResult {
    bool ok = true;
    std::string error;  // human-readable reason when !ok
    explicit operator bool() const { return ok; }
};

// Whether a write waits until its bytes and its rename are on the disk.
enum class Flush {
    Now,    // the file and its folder are flushed before the write reports success
    Later,  // the caller flushes once after many writes (FlushFileSystemOf)
};

// Writes bytes to a temporary file in the same folder, flushes it to disk (unless told it will be
// flushed later) and renames it over `target`. The target's permission bits are kept when it
// exists; when `target` is a symbolic link, the link stays and the file it names is replaced.
WriteResult writeFileAtomic(const std::filesystem::path& target, std::span<const std::byte> bytes,
                            Flush flush = Flush::Now);
WriteResult writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                            Flush flush = Flush::Now);

// One flush for many writes: everything written on the file system that holds `folder` goes to
// the disk. False when it could not be done.
bool FlushFileSystemOf(const std::filesystem::path& folder);

// Test hook: called before each step of a write with the step's name ("open", "write",
// "fsync", "rename"); returning false makes that step fail as an I/O error would.
using WriteFaultHook = std::function<bool(const char* step)>;
void setWriteFaultHook(WriteFaultHook hook);

// Consults the test hook for one step of a write; false means the step must fail with EIO.
// Other writers of user files (RandomAccessFile) share the hook so one test drives them all.
bool writeStepAllowed(const char* step);

}  // namespace platform

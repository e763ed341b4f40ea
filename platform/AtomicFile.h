#pragma once
// Writing a file the user cares about so that a crash or a failed write at any moment leaves
// either the old file whole or the new file whole, never a mix.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace platform {

struct WriteResult {
    bool ok = true;
    std::string error;  // human-readable reason when !ok
    explicit operator bool() const { return ok; }
};

class FlushBatch;

// Writes bytes to a temporary file in the same folder, flushes it and its folder to disk and
// renames it over `target`. The target's permission bits are kept when it exists; when `target`
// is a symbolic link, the link stays and the file it names is replaced.
WriteResult writeFileAtomic(const std::filesystem::path& target, std::span<const std::byte> bytes);
WriteResult writeFileAtomic(const std::filesystem::path& target, std::string_view bytes);

// The same for one of many files written together: the file is whole under its name at once,
// and `later.finish()` makes the folders that list it durable with the others. A link at `target`
// is replaced itself: the caller decides about links (an extraction removes them first).
WriteResult writeFileAtomic(const std::filesystem::path& target, std::span<const std::byte> bytes,
                            FlushBatch& later);

// Many files written one after another into a few folders. A flush per file made writing
// thousands of small files several times slower than other tools, and one flush of the whole
// file system waits for whatever other programs left unwritten. So each file is whole under its
// name when it is renamed there, and finish() flushes exactly the folders that list them, once
// each and many at once.
class FlushBatch {
public:
    FlushBatch() = default;
    FlushBatch(const FlushBatch&) = delete;
    FlushBatch& operator=(const FlushBatch&) = delete;

    // A folder in which a file or folder was created, renamed or replaced.
    void addFolder(const std::filesystem::path& folder);
    // Waits until every folder added is on the disk. Not ok when any of them could not be
    // flushed; the reason names the first.
    WriteResult finish();

private:
    std::vector<std::string> folders_;
    std::unordered_set<std::string> knownFolders_;
};

// Test hook: called before each step of a write with the step's name ("open", "write",
// "fsync", "rename"); returning false makes that step fail as an I/O error would.
using WriteFaultHook = std::function<bool(const char* step)>;
void setWriteFaultHook(WriteFaultHook hook);

// Consults the test hook for one step of a write; false means the step must fail with EIO.
// Other writers of user files (RandomAccessFile) share the hook so one test drives them all.
bool writeStepAllowed(const char* step);

}  // namespace platform

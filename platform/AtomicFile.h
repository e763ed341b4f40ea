#pragma once
// Writing a file the user cares about so that a crash or a failed write at any moment leaves
// either the old file whole or the new file whole, never a mix.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/Result.h"

namespace platform {

class FlushBatch;

// A write that failed, as the functions below say it: numbered kErrFileAccess, `why` its text.
Error writeFailure(std::string why);

// Writes bytes to a temporary file in the same folder, flushes it and its folder to disk and
// renames it over `target`. The target's permission bits are kept when it exists; when `target`
// is a symbolic link, the link stays and the file it names is replaced. A target the user made
// read-only is refused (see readOnlyRefusal) and left as it was. Temporary files that a killed
// process of ours left in the folder are removed first (see removeStaleTempFiles). A failure
// (writeFailure) says the step and the reason.
Result<void> writeFileAtomic(const std::filesystem::path& target, std::span<const std::byte> bytes);
Result<void> writeFileAtomic(const std::filesystem::path& target, std::string_view bytes);

// The same for one of many files written together: the file is whole under its name at once,
// and `later.finish()` makes the folders that list it durable with the others. A link at `target`
// is replaced itself: the caller decides about links (an extraction removes them first).
Result<void> writeFileAtomic(const std::filesystem::path& target, std::span<const std::byte> bytes,
                             FlushBatch& later);

// Content too large to hold whole, given in pieces while the temporary file is open: `produce`
// hands each piece to the writer it gets (which says false once a write failed) and says
// whether the content came out complete. The target is replaced only when it did and every
// piece was written; otherwise the temporary file goes and the target stays as it was (the
// result then says "incomplete" when no write failed). With a batch, as the form above.
using PieceWriter = std::function<bool(std::span<const std::byte> piece)>;
using ContentProducer = std::function<bool(const PieceWriter& put)>;
Result<void> writeFileAtomicPieces(const std::filesystem::path& target,
                                   const ContentProducer& produce, FlushBatch* later = nullptr);

// What stood under a name when a writer looked at it (and asked the user whether to replace
// it): no file, or one file, known by its device and inode (through a symbolic link, the file it
// names). Between that look and the write, another road or program may put its own file there.
struct SeenTarget {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
};
SeenTarget seeTarget(const std::filesystem::path& target);

// writeFileAtomicPieces for a target the user was asked about (or not, as none was there): the
// new file replaces only the file `seen` names, and where there is none (none was seen, or the
// one seen has gone) it takes the name only while the name is still free. Otherwise nothing
// changes and the failure is numbered kErrFileAlreadyExists, for the caller to ask again or say
// so.
Result<void> writeFileAtomicPieces(const std::filesystem::path& target,
                                   const ContentProducer& produce, const SeenTarget& seen);
// A rename under the same rule: `from` (on the same disk) takes the name `to` only over the file
// `seen` names, or where no file is.
Result<void> renameOnto(const std::filesystem::path& from, const std::filesystem::path& to,
                        const SeenTarget& seen);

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
    // True the first time a folder is named: the batch has not yet written into it.
    bool firstVisit(const std::filesystem::path& folder);
    // Waits until every folder added is on the disk. Not ok when any of them could not be
    // flushed; the reason names the first.
    Result<void> finish();

private:
    std::vector<std::string> folders_;
    std::unordered_set<std::string> knownFolders_;
    std::unordered_set<std::string> visitedFolders_;
};

// Why `target` must not be replaced: it exists and its mode makes it read-only (no write bit for
// anyone, so the rule holds for root too), or this process may not write it. nullopt when it may
// be replaced or does not exist.
std::optional<std::string> readOnlyRefusal(const std::filesystem::path& target);

// Temporary files of our writes are named ".qarn-tmp.<pid>.<host>.XXXXXX": the process that made
// one and the computer it runs on, so a sweep knows whose it is.
inline constexpr std::string_view kTempFilePrefix = ".qarn-tmp.";

// This computer's name, shortened to eight hex digits: a folder shared over the network may hold
// files of the same pid on another computer, which are not ours to judge.
const std::string& hostTag();

// A new, empty temporary file of ours in `folder` (mode 0600, opened for writing, close-on-exec),
// for a writer that fills it itself and renames it into place. fd < 0 when none can be made
// (errno tells why).
struct OwnTempFile {
    int fd = -1;
    std::filesystem::path path;
};
OwnTempFile createOwnTempFile(const std::filesystem::path& folder);

// Removes the temporary files in `folder` that a process of ours on this computer made and that
// process has ended (killed mid-save): what no rename will ever take. Files of running processes
// stay. Every atomic write sweeps its folder; a program may also call this at start for a folder
// it writes into. The number of files removed.
size_t removeStaleTempFiles(const std::filesystem::path& folder);

// Test hook: called before each step of a write with the step's name ("open", "write",
// "fsync", "rename"); returning false makes that step fail as an I/O error would.
using WriteFaultHook = std::function<bool(const char* step)>;
void setWriteFaultHook(WriteFaultHook hook);

// Consults the test hook for one step of a write; false means the step must fail with EIO.
// Other writers of user files (RandomAccessFile) share the hook so one test drives them all.
bool writeStepAllowed(const char* step);

}  // namespace platform

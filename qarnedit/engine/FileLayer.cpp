/*
 * Gives the engine one current file at a time, kept in ctx.file as a disk file, an archive entry,
 * or a newly created file. Names are looked up on disk first when disk-first is on or the used
 * count is zero; otherwise the archive slots are searched in order, and the first one holding the
 * entry wins. A created file is written to a temporary file beside its target and renamed over the
 * target only by a clean file_Close. file_Abandon discards the temporary file and leaves the
 * target untouched. Every open or create drops whatever file was current before it.
 */
#include "qarnedit/engine/FileLayer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <system_error>

#include "platform/CaseBlindPath.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/Util.h"

namespace qarnedit {

namespace {

// Uses the error_code overload, so a missing or unreadable path yields false instead of throwing.
bool isRegularFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// Where a name was found by the search order: the disk file, or an archive and its entry.
struct Located {
    // Set when the name was found as a loose file; archive is set instead when an entry holds it.
    // Neither is set when the name was not found.
    std::optional<std::filesystem::path> disk;
    PffArchive* archive = nullptr;
    explicit operator bool() const { return disk.has_value() || archive != nullptr; }
};

// The disk is consulted only when disk-first is on or the used count is zero. Null slots are
// skipped, and an empty result converts to false.
Located locate(EngineContext& ctx, std::string_view name) {
    FileState& f = ctx.file;
    if (f.diskFirst || f.used == 0) {
        auto disk = file_ResolveDisk(ctx, name);
        if (disk && isRegularFile(*disk)) return Located{disk, nullptr};
    }
    for (PffArchive* a : f.slots) {
        if (a != nullptr && pff_Exists(name, a)) return Located{std::nullopt, a};
    }
    return {};
}

// Gives up a created file that never reached file_Close: the target stays as it was.
void abandonCreated(FileState& f) {
    ::close(f.handle);
    // Errors from remove are ignored. The target was never touched, because only file_Close
    // renames onto it.
    std::error_code ec;
    std::filesystem::remove(f.createdTemp, ec);
    f.lastError = 1;
}

// Clears the archive's open entry so that archive no longer counts an entry as open. Callers run
// this after closing the descriptor.
void resetCurrent(FileState& f) {
    if (f.entryArchive != nullptr) f.entryArchive->openEntry = -1;
    f.kind = FileState::Kind::None;
    f.handle = -1;
    f.entryArchive = nullptr;
    f.entrySlot = -1;
}

// Retries on EINTR and stops at an error or a zero-byte write. It returns the bytes written, so a
// caller detects failure by comparing the result with count.
long writeAll(int fd, const void* buffer, long count) {
    long done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

}  // namespace

// An absolute name is first tried exactly, then matched case-blind from the root. A relative name
// is matched case-blind below the work folder, or below the working folder when none is set. An
// empty name gives nullopt.
std::optional<std::filesystem::path> file_ResolveDisk(EngineContext& ctx, std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.front() == '/') {
        std::filesystem::path exact(name);
        std::error_code ec;
        if (std::filesystem::exists(exact, ec)) return exact;
        return platform::resolveCaseBlind("/", name.substr(1));
    }
    const auto& base =
        ctx.file.workFolder.empty() ? std::filesystem::current_path() : ctx.file.workFolder;
    return platform::resolveCaseBlind(base, name);
}

// With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of ending the
// process, so writeAll sees a short write.
void file_IgnoreSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

// Drops any open or created file, turns disk-first off and empties the archive slots.
void file_Init(EngineContext& ctx) {
    file_Abandon(ctx);
    FileState& f = ctx.file;
    f.diskFirst = 0;
    f.lastError = 0;
    pff_ClearArchives(ctx);
}

// Returns the earlier setting so a caller can restore it; any nonzero value is stored as 1.
int file_SetDiskFirst(EngineContext& ctx, int on) {
    int previous = ctx.file.diskFirst;
    ctx.file.diskFirst = on != 0 ? 1 : 0;
    return previous;
}

int file_Exists(EngineContext& ctx, std::string_view name) { return locate(ctx, name) ? 1 : 0; }

// A disk file yields its descriptor, while an archive entry yields kArchiveEntryHandle, which is
// not a descriptor. The result is -1 when the name is not found or the entry does not open.
int file_OpenEx(EngineContext& ctx, std::string_view name) {
    Located where = locate(ctx, name);
    if (where.disk) return file_DiskOpen(ctx, where.disk->string());
    if (where.archive != nullptr && pff_OpenEntry(ctx, name, where.archive)) {
        return kArchiveEntryHandle;
    }
    return -1;
}

long file_Read(EngineContext& ctx, void* buffer, long count) {
    FileState& f = ctx.file;
    if (f.kind == FileState::Kind::Entry) return pff_Read(buffer, count, f.entryArchive);
    return file_DiskRead(ctx, buffer, count);
}

long file_Seek(EngineContext& ctx, long offset, int origin) {
    FileState& f = ctx.file;
    if (f.kind == FileState::Kind::Entry) return pff_Seek(offset, origin, f.entryArchive);
    return file_DiskSeek(ctx, offset, origin);
}

// A created file is renamed onto its target only when no write fell short and both fsync and close
// succeed. Otherwise the temporary file is removed and the result is -1. Entry and None kinds are
// only reset.
int file_Close(EngineContext& ctx) {
    FileState& f = ctx.file;
    int result = 0;
    if (f.kind == FileState::Kind::Disk) {
        ::close(f.handle);
    } else if (f.kind == FileState::Kind::Created) {
        bool ok = !f.createdWriteFailed && ::fsync(f.handle) == 0;
        // The close comes first in this test, so the descriptor is closed even when ok is already
        // false.
        ok = ::close(f.handle) == 0 && ok;
        std::error_code ec;
        if (ok) std::filesystem::rename(f.createdTemp, f.createdTarget, ec);
        if (!ok || ec) {
            std::filesystem::remove(f.createdTemp, ec);
            f.lastError = 1;
            result = -1;
        }
    }
    resetCurrent(f);
    return result;
}

// Gives -1 when neither the disk nor any archive holds the name.
long file_FileSizeEx(EngineContext& ctx, std::string_view name) {
    Located where = locate(ctx, name);
    if (where.disk) return file_DiskSize(ctx, where.disk->string());
    if (where.archive != nullptr) return pff_EntrySize(name, where.archive);
    return -1;
}

PoolBlock file_LoadFileEx(EngineContext& ctx, std::string_view name) {
    Located where = locate(ctx, name);
    if (where.disk) return file_DiskLoad(ctx, where.disk->string());
    if (where.archive != nullptr) return pff_LoadEntry(ctx, name, where.archive);
    return {};
}

// An absolute name is used as given, while a relative one is resolved case-blind for writing. The
// temporary file takes the target's name plus a suffix that mkstemp fills in, so it sits in the
// same folder and the later rename stays on one file system.
int file_Create(EngineContext& ctx, std::string_view name) {
    file_Abandon(ctx);
    FileState& f = ctx.file;
    std::optional<std::filesystem::path> target;
    if (!name.empty() && name.front() == '/') {
        target = std::filesystem::path(name);
    } else if (!name.empty()) {
        target = platform::resolveCaseBlindForWrite(
            f.workFolder.empty() ? std::filesystem::current_path() : f.workFolder, name);
    }
    if (!target) {
        f.lastError = 1;
        return -1;
    }
    std::string pattern = target->string() + ".XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        f.lastError = 1;
        return -1;
    }
    ::fchmod(fd, 0644);
    f.kind = FileState::Kind::Created;
    f.handle = fd;
    f.createdTarget = *target;
    f.createdTemp = pattern;
    f.createdWriteFailed = false;
    f.lastError = 0;
    return fd;
}

// Only a created file accepts writes, and a negative count writes nothing. A short write is
// remembered so that file_Close discards the file.
long file_Write(EngineContext& ctx, const void* buffer, long count) {
    FileState& f = ctx.file;
    if (f.kind != FileState::Kind::Created || count < 0) return 0;
    long done = writeAll(f.handle, buffer, count);
    if (done != count) {
        f.createdWriteFailed = true;
        f.lastError = 1;
    }
    return done;
}

// A created file is discarded and reset first, so the following file_Close finds no file of that
// kind and leaves the target alone. Any other kind is closed normally.
void file_Abandon(EngineContext& ctx) {
    FileState& f = ctx.file;
    if (f.kind == FileState::Kind::Created) {
        abandonCreated(f);
        resetCurrent(f);
    }
    file_Close(ctx);
}

// The file is opened read-only, and O_CLOEXEC keeps the descriptor out of child processes.
int file_DiskOpen(EngineContext& ctx, std::string_view name) {
    FileState& f = ctx.file;
    file_Abandon(ctx);
    auto path = file_ResolveDisk(ctx, name);
    int fd = path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    f.lastError = fd < 0 ? 1 : 0;
    if (fd < 0) return -1;
    f.kind = FileState::Kind::Disk;
    f.handle = fd;
    return fd;
}

// Loops until count bytes are read or end of file or an error comes. It reads only from a disk
// file, and a count of zero or less gives 0.
long file_DiskRead(EngineContext& ctx, void* buffer, long count) {
    FileState& f = ctx.file;
    if (f.kind != FileState::Kind::Disk || count <= 0) return 0;
    long done = 0;
    while (done < count) {
        ssize_t n = ::read(f.handle, static_cast<char*>(buffer) + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// Origins 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END. A created file can be seeked too,
// while an entry, no file, or any other origin gives -1.
long file_DiskSeek(EngineContext& ctx, long offset, int origin) {
    FileState& f = ctx.file;
    if ((f.kind != FileState::Kind::Disk && f.kind != FileState::Kind::Created) || origin < 0 ||
        origin > 2) {
        return -1;
    }
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t pos = ::lseek(f.handle, offset, whence[origin]);
    f.lastError = pos < 0 ? 1 : 0;
    return pos < 0 ? -1 : static_cast<long>(pos);
}

void file_DiskClose(EngineContext& ctx) { file_Close(ctx); }

int file_DiskExists(EngineContext& ctx, std::string_view name) {
    auto path = file_ResolveDisk(ctx, name);
    return path && isRegularFile(*path) ? 1 : 0;
}

// Gives -1 for a path that does not resolve, is not a regular file, or is too large for a long.
long file_DiskSize(EngineContext& ctx, std::string_view name) {
    auto path = file_ResolveDisk(ctx, name);
    struct stat st {};
    if (!path || ::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size > LONG_MAX ? -1 : static_cast<long>(st.st_size);
}

// Finds the size by seeking to the end, seeks back to the start, and reads everything into one
// main-pool block. The file is closed on every path that opened it.
PoolBlock file_DiskLoad(EngineContext& ctx, std::string_view name) {
    if (file_DiskOpen(ctx, name) < 0) return {};
    long size = file_DiskSeek(ctx, 0, 2);
    PoolBlock block;
    if (size >= 0 && file_DiskSeek(ctx, 0, 0) == 0) {
        block = PoolBlock(&ctx.memory.main,
                          ctx.memory.main.getMemEx(size_t(size), 4, "LOADED FILE"), size_t(size));
    }
    // A short read means the file changed or failed under us: its bytes are not all there.
    if (block && file_DiskRead(ctx, block.data(), size) != size) block.reset();
    file_Close(ctx);
    return block;
}

// Adds each entry name matching the pattern once, in lower case. Null arguments or a failed add
// give -1.
int strlist_FromArchive(EngineContext& ctx, StringList* list, PffArchive* archive,
                        std::string_view pattern) {
    if (archive == nullptr || list == nullptr) return -1;
    for (uint32_t i = 0; i < archive->count(); ++i) {
        std::string name(archive->entry(i).nameView());
        if (!util_WildcardMatch(name, pattern)) continue;
        name = platform::asciiLower(name);
        if (strlist_Find(list, name.c_str()) == nullptr &&
            strlist_Add(ctx, list, name.c_str()) == nullptr) {
            return -1;
        }
    }
    return 0;
}

// Gathers matching names from the disk listing first, then from each archive. Names are
// lower-cased before the duplicate check, so the same name from two sources appears once. Both an
// add failure and an empty result destroy the list and return nullptr.
StringList* strlist_FromPattern(EngineContext& ctx, std::string_view pattern) {
    StringList* list = strlist_Create(ctx);
    if (list == nullptr) return nullptr;
    bool failed = false;
    if (DirList* dir = dir_List(ctx, pattern)) {
        // A failed add stops the loop, but the directory list is still freed after it.
        for (auto* e = static_cast<DirListEntry*>(dir->first); e && !failed; e = e->nextEntry()) {
            std::string name = e->name;
            name = platform::asciiLower(name);
            failed = strlist_Find(list, name.c_str()) == nullptr &&
                     strlist_Add(ctx, list, name.c_str()) == nullptr;
        }
        dir_FreeList(ctx, dir);
    }
    for (PffArchive* a : ctx.file.slots) {
        if (!failed && a != nullptr) failed = strlist_FromArchive(ctx, list, a, pattern) != 0;
    }
    if (failed || list->count == 0) {
        strlist_Destroy(ctx, list);
        return nullptr;
    }
    return list;
}

}  // namespace qarnedit

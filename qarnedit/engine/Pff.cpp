/*
 * Gives read access to PFF archives held open by the context. pff_Open reads the header and the
 * whole directory into the archive pool and hands ownership to ctx.file.opened, so an archive
 * lives as long as the context does. The fixed slots of ctx.file hold plain pointers to the
 * archives the game searches. A name lookup is a linear, case-blind scan of the directory that
 * also sets the archive's error flag. An entry is either made the context's current file, for
 * pff_Read and pff_Seek through openEntry and readPosition, or loaded whole into the main pool and
 * descrambled when flagged.
 */
#include "qarnedit/engine/Pff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/CaseBlindPath.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/Util.h"

namespace qarnedit {

namespace {

// Reads exactly `count` bytes at `offset` unless the file ends first; the bytes read.
size_t readAt(int fd, void* buffer, size_t count, uint64_t offset) {
    // Loops because pread may return fewer bytes than asked; a short total tells the caller the
    // file ended or failed.
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::pread(fd, static_cast<char*>(buffer) + done, count - done,
                              static_cast<off_t>(offset + done));
        // A read cut short by a signal is simply retried.
        if (got < 0 && errno == EINTR) continue;
        // Zero means end of file and negative means error; either way the loop stops and returns
        // what it has.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// Names compare as the game compares them: case-blind, up to the first NUL, over at most the
// 16 characters of the name field.
bool sameEntryName(std::string_view asked, const PffEntry& e) {
    std::string_view field = e.nameView();
    for (size_t i = 0; i < qarn::pff::kNameBytes; ++i) {
        // Past its end each side reads as NUL, so "Map.pcx" matches a field "MAP.PCX\0..." and the
        // scan stops at the shared terminator.
        char a = i < asked.size() ? asked[i] : '\0';
        char b = i < field.size() ? field[i] : '\0';
        if (platform::asciiLower(a) != platform::asciiLower(b)) return false;
        if (a == '\0') return true;
    }
    // Sixteen equal characters with no NUL also match, so a 17-character name is compared only on
    // its first 16.
    return true;
}

// Reports a scrambled entry only once per run, as the flag in ctx.scramble records; later refusals
// stay silent.
void refuseScrambled(EngineContext& ctx, std::string_view name, const PffArchive& archive) {
    if (ctx.scramble.entryRefusalShown) return;
    ctx.scramble.entryRefusalShown = true;
    ctx.reports.add({kReportScrambled,
                     "\"" + std::string(name) + "\" in the archive " + archive.path +
                         " is stored scrambled. This build of the editor cannot read "
                         "scrambled game data, so the file is not loaded.",
                     {},
                     platform::Severity::Warning});
}

}  // namespace

PffArchive::~PffArchive() {
    if (fd >= 0) ::close(fd);
}

PffEntry PffArchive::entry(uint32_t index) const {
    // Every record is taken as 36 bytes, whatever the header's record size says.
    const std::byte* r = directory.data() + size_t{index} * qarn::pff::kRecordBytes;
    return qarn::pff::decodeRecord(reinterpret_cast<const uint8_t*>(r));
}

void ArchiveRelease::operator()(PffArchive* a) const {
    if (a == nullptr) return;
    // The record was built with placement new in pool memory, so it is destroyed by hand and its
    // bytes go back to the pool rather than to delete.
    a->~PffArchive();
    pool->freeMem(a);
}

PffArchive* pff_Open(EngineContext& ctx, const char* path) {
    if (path == nullptr || std::strlen(path) > kPffMaxPath) return nullptr;
    void* record = mem_GetPffMem(ctx, sizeof(PffArchive), "PFF STRUCT");
    if (record == nullptr) return nullptr;
    // From here on, every early return lets the holder destroy the record, closing any opened
    // descriptor and freeing the pool memory; only a fully read archive is moved into the context.
    ArchiveHolder archive(new (record) PffArchive(), ArchiveRelease{&ctx.memory.pff});
    archive->path = path;
    auto disk = file_ResolveDisk(ctx, path);
    if (!disk) return nullptr;
    archive->fd = ::open(disk->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (archive->fd < 0 || ::fstat(archive->fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    archive->fileSize = static_cast<uint64_t>(st.st_size);

    uint8_t raw[qarn::pff::kHeaderBytes];
    if (readAt(archive->fd, raw, sizeof raw, 0) != sizeof raw) return nullptr;
    PffHeader& h = archive->header;
    h = qarn::pff::decodeHeader(raw);
    // A header that claims to be smaller than the bytes just decoded is taken as damage.
    if (h.headerSize < qarn::pff::kHeaderBytes) return nullptr;
    // A table that does not lie inside the file is damage, not a directory.
    uint64_t tableBytes = uint64_t{h.count} * qarn::pff::kRecordBytes;
    if (h.tableOffset + tableBytes > archive->fileSize) return nullptr;
    archive->directory = mem_AllocPff(ctx, tableBytes, "PFF HEADERS");
    if (!archive->directory) return nullptr;
    // A directory read cut short by the file's end fails the open rather than leaving records
    // unread.
    if (readAt(archive->fd, archive->directory.data(), tableBytes, h.tableOffset) != tableBytes) {
        return nullptr;
    }
    archive->open = true;
    // ctx.file.opened owns the archive from here on; the returned pointer stays valid while the
    // context holds it.
    ctx.file.opened.push_back(std::move(archive));
    return ctx.file.opened.back().get();
}

std::optional<uint32_t> pff_FindEntry(std::string_view name, PffArchive* archive) {
    if (archive == nullptr || !archive->open) return std::nullopt;
    for (uint32_t i = 0; i < archive->count(); ++i) {
        if (sameEntryName(name, archive->entry(i))) {
            archive->error = 0;
            return i;
        }
    }
    // A miss leaves error at 1 for callers that check the flag after pff_Exists or pff_EntrySize.
    archive->error = 1;
    return std::nullopt;
}

int pff_Exists(std::string_view name, PffArchive* archive) {
    return pff_FindEntry(name, archive) ? 1 : 0;
}

int pff_OpenEntry(EngineContext& ctx, std::string_view name, PffArchive* archive) {
    auto index = pff_FindEntry(name, archive);
    // An entry whose range runs past the end of the archive file is not opened.
    if (!index || !archive->inFile(archive->entry(*index))) return 0;
    // Whatever file was current is abandoned before this entry takes its place in ctx.file.
    file_Abandon(ctx);
    archive->openEntry = static_cast<int>(*index);
    archive->readPosition = 0;
    ctx.file.kind = FileState::Kind::Entry;
    ctx.file.handle = archive->fd;
    ctx.file.entryArchive = archive;
    auto slot = std::find(ctx.file.slots.begin(), ctx.file.slots.end(), archive);
    // -1 when the archive was opened but never put in a slot.
    ctx.file.entrySlot = slot == ctx.file.slots.end() ? -1 : int(slot - ctx.file.slots.begin());
    return 1;
}

long pff_Read(void* buffer, long count, PffArchive* archive) {
    if (archive == nullptr || archive->openEntry < 0 || count <= 0) return 0;
    PffEntry e = archive->entry(static_cast<uint32_t>(archive->openEntry));
    // Reads stop at the entry's end, as at the end of a file: the bytes behind it belong to
    // other entries.
    int64_t left = int64_t{e.length} - archive->readPosition;
    if (left <= 0) return 0;
    // For example an entry of 100 bytes read at position 90 with count 50 asks for only 10 bytes.
    size_t want = static_cast<size_t>(std::min<int64_t>(count, left));
    size_t got = readAt(archive->fd, buffer, want, e.offset + uint64_t(archive->readPosition));
    archive->readPosition += static_cast<int64_t>(got);
    // A short read leaves error at 1 but still advances the position by what arrived.
    archive->error = got == want ? 0 : 1;
    return static_cast<long>(got);
}

long pff_Seek(long offset, int origin, PffArchive* archive) {
    if (archive == nullptr || archive->openEntry < 0) return -1;
    PffEntry e = archive->entry(static_cast<uint32_t>(archive->openEntry));
    // Origin 0 counts from the entry's start, 1 from the current position and 2 from the entry's
    // end.
    int64_t base = origin == 0 ? 0 : origin == 1 ? archive->readPosition : int64_t{e.length};
    if (origin < 0 || origin > 2) return -1;
    int64_t target = base + offset;
    // A target past the entry's end is accepted; pff_Read then returns 0 there.
    if (target < 0 || target > INT32_MAX) return -1;
    archive->readPosition = target;
    return static_cast<long>(target);
}

PoolBlock pff_LoadEntry(EngineContext& ctx, std::string_view name, PffArchive* archive) {
    auto index = pff_FindEntry(name, archive);
    if (!index) return {};
    PffEntry e = archive->entry(*index);
    if (!archive->inFile(e)) {
        archive->error = 1;
        return {};
    }
    // The whole entry is read into a block of the main pool aligned to 4 bytes.
    PoolBlock block(&ctx.memory.main, ctx.memory.main.getMemEx(e.length, 4, "PFF LOADED FILE"),
                    e.length);
    if (!block) return {};
    if (readAt(archive->fd, block.data(), e.length, e.offset) != e.length) {
        archive->error = 1;
        return {};
    }
    if (e.flags & kPffScrambled) {
        // Without a descrambler the scrambled bytes are dropped and an empty block is returned, so
        // they are never passed on as data.
        if (!ctx.scramble.entry) {
            refuseScrambled(ctx, name, *archive);
            return {};
        }
        if (!ctx.scramble.entry(std::span<std::byte>(block.data(), block.size()))) return {};
    }
    // loadedSize and a cleared error are set only on a complete load.
    archive->loadedSize = e.length;
    archive->error = 0;
    return block;
}

long pff_EntrySize(std::string_view name, PffArchive* archive) {
    auto index = pff_FindEntry(name, archive);
    return index ? static_cast<long>(archive->entry(*index).length) : -1;
}

int pff_CountArchives(EngineContext& ctx) {
    ctx.file.used = static_cast<int>(
        std::count_if(ctx.file.slots.begin(), ctx.file.slots.end(), [](auto* a) { return a; }));
    return ctx.file.used;
}

void pff_ClearArchives(EngineContext& ctx) {
    ctx.file.slots.fill(nullptr);
    ctx.file.used = 0;
}

void pff_AddArchive(EngineContext& ctx, PffArchive* archive) {
    // A failed pff_Open yields null, which takes no slot.
    if (archive == nullptr) return;
    auto free = std::find(ctx.file.slots.begin(), ctx.file.slots.end(), nullptr);
    // With all slots full the archive is not added, and it stays open in ctx.file.opened.
    if (free == ctx.file.slots.end()) return;
    *free = archive;
    pff_CountArchives(ctx);
}

int pff_OpenGameArchives(EngineContext& ctx, const char* first, const char* second,
                         const char* third) {
    // Only the slots are emptied; archives opened earlier stay open in the context.
    pff_ClearArchives(ctx);
    for (const char* path : {first, second, third}) {
        if (path != nullptr) pff_AddArchive(ctx, pff_Open(ctx, path));
    }
    // Always 0, whether or not any archive opened.
    return 0;
}

}  // namespace qarnedit

#pragma once
// Read-only access to the game's PFF archives: directories held in the archive pool, entries
// found by name without regard to case, read in pieces or loaded whole.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/PffFormat.h"
#include "qarnedit/engine/Memory.h"

namespace qarnedit {

class EngineContext;

inline constexpr size_t kPffMaxPath = 127;
// For the editor, bit 0 of a record's flag word means the entry is stored scrambled.
inline constexpr uint32_t kPffScrambled = 1;

using PffHeader = qarn::pff::Header;
using PffEntry = qarn::pff::Record;

class PffArchive {
public:
    PffArchive() = default;
    ~PffArchive();
    PffArchive(const PffArchive&) = delete;
    PffArchive& operator=(const PffArchive&) = delete;

    PffEntry entry(uint32_t index) const;
    uint32_t count() const { return header.count; }
    // True when the entry's bytes lie inside the archive file.
    bool inFile(const PffEntry& e) const { return uint64_t{e.offset} + e.length <= fileSize; }

    int fd = -1;
    std::string path;
    PffHeader header;
    uint64_t fileSize = 0;
    PoolBlock directory;  // count x 36 bytes, "PFF HEADERS"
    int openEntry = -1;   // index of the entry open for reading
    int64_t readPosition = 0;
    bool open = false;
    uint32_t loadedSize = 0;
    int error = 0;
};

// Archive records live in the archive pool; this gives the record back to it.
struct ArchiveRelease {
    MemPool* pool = nullptr;
    void operator()(PffArchive* a) const;
};
using ArchiveHolder = std::unique_ptr<PffArchive, ArchiveRelease>;

inline constexpr size_t kArchiveSlots = 16;

int pff_OpenGameArchives(EngineContext& ctx, const char* first, const char* second,
                         const char* third = nullptr);
void pff_ClearArchives(EngineContext& ctx);
void pff_AddArchive(EngineContext& ctx, PffArchive* archive);
int pff_CountArchives(EngineContext& ctx);
// Opens an archive; the context keeps it open for its whole life. Null when it cannot be read.
PffArchive* pff_Open(EngineContext& ctx, const char* path);
// Index of the first entry whose name equals `name` case-blind over at most 16 characters;
// nullopt when none.
std::optional<uint32_t> pff_FindEntry(std::string_view name, PffArchive* archive);
int pff_Exists(std::string_view name, PffArchive* archive);
int pff_OpenEntry(EngineContext& ctx, std::string_view name, PffArchive* archive);
long pff_Read(void* buffer, long count, PffArchive* archive);
long pff_Seek(long offset, int origin, PffArchive* archive);
// The whole entry, restored when it is stored scrambled; empty when not found, unreadable or
// refused.
PoolBlock pff_LoadEntry(EngineContext& ctx, std::string_view name, PffArchive* archive);
long pff_EntrySize(std::string_view name, PffArchive* archive);

}  // namespace qarnedit

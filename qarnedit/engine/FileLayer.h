#pragma once
// The one road by which the editor reads its files: loose on disk first, then inside the listed
// archives, names matched without regard to case and with "\" or "/" between folders. It keeps
// one current file at a time.
//
// Files it creates are written to a temporary file beside the target and renamed into place by
// file_Close, so a failed or interrupted export never leaves a half-written file.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qarnedit/engine/Memory.h"
#include "qarnedit/engine/Pff.h"
#include "qarnedit/engine/StringList.h"

namespace qarnedit {

class EngineContext;

// What file_OpenEx returns for an archive entry, as against a disk file's handle.
inline constexpr int kArchiveEntryHandle = 1;

struct FileState {
    enum class Kind { None, Disk, Entry, Created };
    Kind kind = Kind::None;
    int handle = -1;
    PffArchive* entryArchive = nullptr;
    int entrySlot = -1;
    std::filesystem::path createdTarget, createdTemp;
    bool createdWriteFailed = false;

    int diskFirst = 0;
    int lastError = 0;
    std::array<PffArchive*, kArchiveSlots> slots{};
    int used = 0;
    std::vector<ArchiveHolder> opened;  // every archive opened, open until the context goes
    std::filesystem::path workFolder;
};

// The disk file a name stands for: relative names below the work folder, letter case and
// separators as the game's files write them. Nullopt when there is none; a name with a ".."
// part never leaves its folder.
std::optional<std::filesystem::path> file_ResolveDisk(EngineContext& ctx, std::string_view name);

void file_Init(EngineContext& ctx);
// A file-size limit (ulimit -f) makes a write past it fail with EFBIG, reported like a full
// disk, instead of ending the process with SIGXFSZ and every unsaved page with it.
void file_IgnoreSizeLimitSignal();
int file_SetDiskFirst(EngineContext& ctx, int on);
int file_Exists(EngineContext& ctx, std::string_view name);
int file_OpenEx(EngineContext& ctx, std::string_view name);
long file_Read(EngineContext& ctx, void* buffer, long count);
long file_Seek(EngineContext& ctx, long offset, int origin);
// Closes the current file. For a created file this is where it takes its name: 0 when it did,
// -1 when a write had failed or the rename failed (the target is then left as it was).
int file_Close(EngineContext& ctx);
// Lets go of the current file before another one becomes current; a created file that was
// never closed is discarded, not put in place half-written.
void file_Abandon(EngineContext& ctx);
long file_FileSizeEx(EngineContext& ctx, std::string_view name);
// The whole file in a main-pool block ("LOADED FILE" or "PFF LOADED FILE"); empty when found
// nowhere, unreadable or too large for the pool.
PoolBlock file_LoadFileEx(EngineContext& ctx, std::string_view name);
int file_Create(EngineContext& ctx, std::string_view name);
long file_Write(EngineContext& ctx, const void* buffer, long count);

int file_DiskOpen(EngineContext& ctx, std::string_view name);
long file_DiskRead(EngineContext& ctx, void* buffer, long count);
long file_DiskSeek(EngineContext& ctx, long offset, int origin);
void file_DiskClose(EngineContext& ctx);
int file_DiskExists(EngineContext& ctx, std::string_view name);
long file_DiskSize(EngineContext& ctx, std::string_view name);
PoolBlock file_DiskLoad(EngineContext& ctx, std::string_view name);

// Names matching a wildcard pattern on disk and in the listed archives, lower-cased, each once.
StringList* strlist_FromPattern(EngineContext& ctx, std::string_view pattern);
int strlist_FromArchive(EngineContext& ctx, StringList* list, PffArchive* archive,
                        std::string_view pattern);

}  // namespace qarnedit

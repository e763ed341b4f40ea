#pragma once
// Map-list files (*.lst): an INI-format text with [LIST] MAP0..MAP<n-1> and TOTAL, and [INFO]
// VERSION=128. Read in one parse and written in one atomic replace, whatever the list's size.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

namespace questral::hosting {

// Stands for an entry that TOTAL counts but the file does not hold.
inline constexpr const char* kMissingEntry = "ERROR!";
// The most entries a list file gives, whatever its TOTAL says.
inline constexpr size_t kMaxListEntries = 100000;

struct MapList {
    std::vector<std::string> entries;  // UTF-8
    bool totalCut = false;             // TOTAL counted entries the file does not hold
    bool limitCut = false;             // entries past kMaxListEntries were left out
};

// A missing file is an empty list. TOTAL (default 0) counts the entries; a TOTAL that is no
// number fails. The list never runs past the last MAPk the file holds, nor past
// kMaxListEntries. A line ends at CR LF, LF or a lone CR. A file is read as UTF-8 when it starts
// with a byte-order mark, or holds non-ASCII bytes that all read as UTF-8; else as Windows-1252.
platform::Result<MapList> loadMapList(const std::filesystem::path& file);
platform::Result<MapList> parseMapList(std::string_view bytes);

// Writes MAP0..MAP<n-1>, TOTAL and VERSION. An existing file keeps every other line as it was
// (MAP keys numbered n or higher included), its line ends and its character set: Windows-1252,
// as the game's tools read the files, unless it is UTF-8 already (see parseMapList). A list with
// a name the character set cannot hold is refused with a message that names it.
platform::Result<void> saveMapList(const std::filesystem::path& file,
                                   const std::vector<std::string>& entries);
// The new text of a list file whose old bytes are `old` ("" for a new file); false when an
// entry cannot be written in the file's character set, with its index in `unwritable` (the
// number of entries when a line of the old file is what cannot be written).
bool renderMapList(std::string_view old, const std::vector<std::string>& entries, std::string& out,
                   size_t* unwritable = nullptr);

}  // namespace questral::hosting

#pragma once
// Mission metafiles (*.MIS): the editor's own text save format, one page per file, in sections
// of keyed lines ending in CR LF. The reader also takes the keys and sections of older files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace qarnedit {

struct MissionContext;
struct MissionPage;

// The version this editor writes; files of a later version are refused.
inline constexpr int kMetafileVersion = 2;

// The whole file as mis_Save writes it, the date line made from the local time. Rebuilds the
// page's area triggers, waypoint lists and group counts first. Empty, with the reason in
// `error`, when a text of the page cannot be written so that it reads back the same.
std::string mis_Format(MissionContext& ctx, MissionPage& page, std::string* error);

// What mis_Format gives without its date line: the same for a page that did not change, whenever
// it is asked. None when a text of the page cannot be written.
std::optional<std::string> mis_Content(MissionContext& ctx, MissionPage& page);

// Writes the page to the file through a temporary file renamed into place: a failed save leaves
// the old file as it was. The page's path is not changed. The failure says why nothing was
// written, for the user.
platform::Result<void> mis_Save(MissionContext& ctx, MissionPage& page,
                                const std::filesystem::path& file);

// Reads a metafile into the page (cleared first). 1 when the file was read to its end with every
// section closed; then the terrain is loaded and the items completed. 0 when the file cannot be
// opened, a line is refused (a report gives its number), a section is left open, or the file
// is not whole (no general information, or the last item or event it announces is missing: a
// report says so); the page then holds what was read before, its items completed, without
// terrain. Problems that do not stop the load (too many items, a terrain name that is not a bare
// name) are reported once each. Reports go to the engine's reports.
int mis_Load(MissionContext& ctx, MissionPage& page, std::string_view fileName);

// Where the backup of page 1 or 2 goes: "MEDP1BCK.MIS" or "MEDP2BCK.MIS" in the user's state
// folder ($XDG_STATE_HOME/qarnedit, or ~/.local/state/qarnedit). Each editor running at once
// has names of its own: the first takes these, the next "MEDP1BCK-2.MIS", and so on (a lock
// file per number, held while the editor runs, says which are taken; an editor that cannot take
// one names them by its process number, past the locks' numbers).
std::filesystem::path mis_BackupPath(int pageNumber);
// The painted character map that goes with a backup: its name with ".PCX".
std::filesystem::path mis_CharMapBackupPath(const std::filesystem::path& backup);
// Saves the backup of a page that holds at least one item or a painted character map, and that
// paint beside it (a paint of an earlier backup goes); a failure goes to the message log. True
// when a backup was written. Opening the backup gives the paint back, still to be saved.
bool mis_SaveBackup(MissionContext& ctx, MissionPage& page, int pageNumber);

// True when a save would write something else than the page held when it was last opened or
// saved (or, for a new page, than a new page holds): what the user would lose without saving.
// The character map has its own mark.
bool mis_PageChanged(MissionContext& ctx, MissionPage& page);
// The page as it is now counts as unchanged.
void mis_MarkPageUnchanged(MissionContext& ctx, MissionPage& page);

}  // namespace qarnedit

#pragma once
// The main window's commands on the map and the current page that need no dialog: clipboard,
// move and paste, nudging, the keys, saving the character map and the questions asked before
// the editor closes. The window maps its widgets and keys onto these.

#include <cstdint>
#include <functional>

#include "qarnedit/commands/CommandId.h"
#include "qarnedit/commands/FileCommands.h"

namespace qarnedit {

struct EditorView;
struct MissionPage;

// Move, paste and numeric move or copy wait while a mouse tool is armed or a drag is under way.
bool cmd_ToolIdle(const EditorView& view);

// The clipboard page gets copies of the selection, moved so that the last selected item lies at
// x = y = 0. Nothing without a selection.
void cmd_Copy(EditorView& view);
// Copy, then the selection is deleted. 1 when something was cut.
int cmd_Cut(EditorView& view);
// Arm the page window's paste or move tool; 1 when armed.
int cmd_Paste(EditorView& view);
int cmd_Move(EditorView& view);

// What the numeric move or copy dialog answered.
struct NumericMoveCopy {
    bool cancelled = true;
    bool copy = false;
    int32_t dx = 0, dy = 0, dz = 0;
};
// Moves the selection, or copies it through the scratch page (the copies become the selection).
void cmd_ApplyNumericMoveCopy(EditorView& view, MissionPage& scratch, const NumericMoveCopy& a);

// The keys the main window handles itself.
enum class EditorKey {
    Tab,
    Space,
    PageUp,
    PageDown,
    Pad9,
    PadPlus,
    Pad3,
    PadMinus,
    Left,
    Right,
    Up,
    Down,
    Pad4,
    Pad6,
    Pad8,
    Pad2,
    Insert,
    Delete,
    U,
    F1,
    F2,
    F3,
    F4,
};
struct KeyEffect {
    Command command = Command::None;  // a command to run
    bool redraw = false;              // the map view drawn again
    bool refreshCenter = false;       // the centre information window
    bool toStrip = false;             // the key belongs to the character-map strip
};
KeyEffect cmd_Key(EditorView& view, EditorKey key, bool ctrl);

// Writes the page's character map (1024 x 1024, its palette) as the PCX file its own terrain
// names, inside the game folder, and clears the page's modified mark. A name that would leave
// the game folder, a terrain without a character map or a failed write is told to the user; the
// mark then stays. 1 when written.
int cmd_SaveCharacterMap(FileCommandPorts& ports, MissionPage& page);

// Before the page's terrain is replaced (another terrain chosen): when its character map was
// painted since it was loaded or saved, asks whether to save it (Yes/No/Cancel, with `caption`)
// and saves it on Yes. False when the user cancelled or the save did not happen: then the
// terrain must stay. A map without paint is not asked about.
bool cmd_SaveCharacterMapIfPainted(FileCommandPorts& ports, MissionPage& page,
                                   const std::string& caption);

// Before a page is replaced (Open, Clear): when the page changed since it was last opened or
// saved, asks whether to save it (Yes/No/Cancel, with `caption`) and saves it on Yes; then the
// same for its painted character map, which goes with the page. False when the user cancelled or
// a save he asked for did not happen: then the page must stay. What did not change is not asked
// about.
bool cmd_SaveIfChanged(FileCommandPorts& ports, MissionPage& page, int pageIndex,
                       const std::string& caption);

// The questions before the editor closes or the desktop session ends: save page 1 and page 2
// when they changed, and each page's changed character map. False when the user cancelled or a
// save he asked for failed: then nothing closes.
bool cmd_QueryClose(FileCommandPorts& ports, MissionPage* const pages[2], int currentPage);

}  // namespace qarnedit

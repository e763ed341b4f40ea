#pragma once
// The editor's file commands: open, save as, export and the printed listings. File choices go
// through the file dialogs and messages through the Prompts handed in; nothing here knows a
// window. Every write goes through a temporary file renamed into place, so a failed one leaves
// the old file whole.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Prompts.h"
#include "qarnedit/commands/Listings.h"
#include "qarnedit/mission/Mission.h"

namespace qarnedit {

class EngineContext;
struct MissionContext;

// What a file dialog is for.
enum class FileUse { Mission, Binary, Text };

// The file dialogs of the window above, which it fills with its own (ui_AskOpenFileName and
// ui_AskSaveFileName). The file chosen, nullopt when the user cancelled; a name to save to has
// the extension of its use, and the user was asked before it replaces a file.
struct FileDialogs {
    std::function<std::optional<std::string>(FileUse use)> askOpenFileName;
    std::function<std::optional<std::string>(FileUse use, const std::string& suggested)>
        askSaveFileName;
};

struct FileCommandPorts {
    MissionContext& mission;
    platform::Prompts& prompts;
    FileDialogs dialogs;
    LocalClock clock = localTimeNow;
    // The editor's two pages, when the commands run in it: a character map saved from one
    // reaches the other.
    std::array<MissionPage*, 2> pages{};
};

// The filter and the default extension of a use's dialog.
platform::FileFilter cmd_FileFilter(EngineContext& ctx, FileUse use);
std::string_view cmd_DefaultExtension(FileUse use);

// Missions and binary missions carry their file name in 32 characters: the name without its
// folders, counting an extension still to be added, must stay below that.
bool cmd_NameFits(std::string_view path);

// 1 when a mission was read into the page. The file is read into a scratch page first: a file
// that cannot be read, or only in part, leaves the page as it was (the user is told).
int cmd_Open(FileCommandPorts& ports, MissionPage& page);

// The same in three steps, for a window that goes on painting while the file is read: the
// file is chosen, read on another thread, then put on the page.
// The mission file the user chose to open; nullopt when he cancelled or was told it is not there.
std::optional<std::string> cmd_ChooseMissionToOpen(FileCommandPorts& ports);

// A mission read with an engine and context of its own: the game's archives opened again, the
// messages kept until cmd_FinishOpen shows them, the item definitions only read. So `run` may
// go on while the window draws and writes its pages with the editor's own engine; nothing may
// change the item definitions or their models until it has ended.
class MissionReading {
public:
    MissionReading(MissionContext& mission, std::string file, bool withTerrain);
    ~MissionReading();
    MissionReading(const MissionReading&) = delete;
    MissionReading& operator=(const MissionReading&) = delete;
    // Reads the file, once; on any thread.
    void run();
    const std::string& file() const { return file_; }

private:
    friend int cmd_FinishOpen(FileCommandPorts&, MissionPage&, MissionReading&);
    std::string file_;
    std::optional<FileStamp> stamp_;
    std::unique_ptr<EngineContext> engine_;
    std::unique_ptr<MissionContext> mission_;
    std::unique_ptr<MissionPage> page_;
    int result_ = 0;
};

// Shows what the reading had to say and, when it read the whole file, puts the mission on the
// page: 1 then; 0 leaves the page as it was (the user is told).
int cmd_FinishOpen(FileCommandPorts& ports, MissionPage& page, MissionReading& reading);
// 1 when the page was written (the page then names the file); 0 when the user cancelled or the
// write failed (the user is told, the page keeps its name and the old file stays whole).
int cmd_SaveAs(FileCommandPorts& ports, MissionPage& page);
// 1 when the binary mission was written; 0 likewise. The page's path does not change, nor does
// whether it counts as changed (the export puts its items in the game's order).
int cmd_ExportBinary(FileCommandPorts& ports, MissionPage& page);

int cmd_PrintGroupList(FileCommandPorts& ports, const MissionPage& page);
int cmd_PrintAreaTriggerList(FileCommandPorts& ports, const MissionPage& page);
int cmd_PrintWaypointList(FileCommandPorts& ports, const MissionPage& page);
// 0 without asking when the page has no event of that index.
int cmd_PrintEvent(FileCommandPorts& ports, const MissionPage& page, int index);
int cmd_PrintAllEvents(FileCommandPorts& ports, const MissionPage& page);

}  // namespace qarnedit

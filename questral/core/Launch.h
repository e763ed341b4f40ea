#pragma once
// Starting the game, the editor, the tools and the user's own programs, never waiting for them;
// the editor's data files written into the game folder first; the user-program list. Each start
// gives the window the message to show when it did not start; one numbered kProgramMissing says
// that a program is not where the settings say, and the window opens the options after it.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "qarnedit/data/ShippedFiles.h"
#include "questral/core/Services.h"

namespace questral {

struct LaunchContext {
    Services& services;
    // The editor's data files; the ones the build carries unless a test hands others.
    std::span<const qarnedit::ShippedFile> editorFiles = qarnedit::shippedEditorFiles();
    // The clock a game start is watched by; the steady clock unless a test hands another.
    const platform::Clock* clock = nullptr;
};

// The game's parameter text as an argument vector: blanks separate, double quotes group.
std::vector<std::string> SplitParameters(const std::string& text);

// The first moments of a game start. While the runner gets ready (Wine making or updating its
// prefix takes most of a minute) the windows say that the game is starting; a runner or game
// that ends with an error meanwhile is told, with its last lines of output.
class GameStartWatch {
public:
    enum class State { Starting, Started, Failed };
    // The game counts as started once it ran this long with no Wine start-up step running...
    static constexpr int64_t kQuietMs = 5000;
    // ...or, whatever runs, after this long.
    static constexpr int64_t kLongestMs = 180000;

    GameStartWatch(std::shared_ptr<platform::StartedProgram> program, std::string game,
                   platform::ProcessList& processes, const platform::Clock& clock);
    // Looks again; called every few hundred milliseconds while the state is Starting.
    State step();
    State state() const { return state_; }
    // The message for a failed start: "the game exited at once: ..." with the last lines.
    const std::string& failureText() const { return failure_; }

private:
    std::shared_ptr<platform::StartedProgram> program_;
    std::string game_;
    platform::ProcessList& processes_;
    const platform::Clock& clock_;
    int64_t started_, lastBusy_;
    State state_ = State::Starting;
    std::string failure_;
};

// The game: the game folder's QARNDEM.EXE (any case) with QARNPAR, in the game folder. A missing
// game is said with `missingText` (numbered kProgramMissing). The start's watch, for the window
// to follow; null when the start cannot be watched.
inline constexpr const char* kGameMissingText =
    "Game file 'qarndem.exe' not found!!!!! Please select your game folder in the options "
    "window!!!";
platform::Result<std::shared_ptr<GameStartWatch>> launchQARN(
    LaunchContext& c, const char* missingText = kGameMissingText);
// The editor: our own program beside the launcher, or a Windows editor in the game folder. The
// editor's data files are offered first; a failure to write them is reported on the way
// (`services.reports`) and the editor starts all the same.
platform::Result<void> LaunchEditor(LaunchContext& c);
// Writes the missing editor data files into `gameFolder`, asking first for each.
platform::Result<void> ExtractEditorFiles(LaunchContext& c, const std::string& gameFolder);
platform::Result<void> LaunchConvertor(LaunchContext& c);
platform::Result<void> LaunchColourPicker(LaunchContext& c);
platform::Result<void> OpenHelpIndex(LaunchContext& c);
// A program of the user's list; documents open in the desktop's program for them.
platform::Result<void> StartUserProgram(LaunchContext& c, const std::string& path);

// Where the editor lives: a full path as stored, a Windows program in the game folder, or one
// of our own programs in the program folder. "" for the folder when none can be worked out.
struct EditorLocation {
    std::string path;
    std::string workingFolder;
};
platform::Result<EditorLocation> FindEditor(Services& s);

// What the options window's Save finds of the editor a user typed or chose: whether it can be
// found where it would start from, and a Windows editor outside the game folder that could be
// copied there (the maker's editor only works from the game folder).
struct EditorCheck {
    bool missing = false;
    std::string where;     // where it was looked for, for the warning
    std::string copyFrom;  // "" when there is nothing to offer
};
EditorCheck CheckEditorPlace(const std::string& editor, const std::string& gameFolder,
                             const std::filesystem::path& programFolder);
// Copies a Windows editor into the game folder; the name the editor box then holds.
platform::Result<std::string> CopyEditorToGameFolder(const std::string& editor,
                                                     const std::string& gameFolder);

// The user's programs, in the order of the Actions menu.
struct UserProgram {
    std::string name;
    std::string path;
    bool operator==(const UserProgram&) const = default;
};

// Entries 0 to TOT of the settings, skipping missing ones ("ERROR").
std::vector<UserProgram> LoadUserPrograms(const Settings& settings);
// Writes the list as entries 0 to n-1 with TOT = n-1 (-1 for none) in one atomic write, and
// removes the sections of entries that are no longer in the list.
platform::Result<void> SaveUserPrograms(Settings& settings, const std::vector<UserProgram>& list);

// The Program Manager's working copy: changed freely, written only by save().
class ProgramManager {
public:
    explicit ProgramManager(Services& s) : s_(s), list_(LoadUserPrograms(s.settings)) {}

    const std::vector<UserProgram>& list() const { return list_; }
    // Add: the name the user gave and the program file chosen for it; false when either is
    // empty (the user cancelled).
    bool add(const UserProgram& program);
    // Remove and Properties act on `index`; -1 (no selection) is "Select program!" for Remove
    // and nothing for Properties, whose message is the program's name and path.
    platform::Result<void> remove(int index);
    std::optional<platform::Error> properties(int index) const;
    // Writes the list; after a failure the window stays open.
    platform::Result<void> save();

private:
    Services& s_;
    std::vector<UserProgram> list_;
};

inline constexpr const char* kProgramFilter =
    "All supported programs|*.exe;*.bat;*.cmd|Windows Programs (*.exe)|*.exe|MS-DOS batch files "
    "(*.bat;*.cmd)|*.bat;*.cmd|All files (*.*)|*.*|";

}  // namespace questral

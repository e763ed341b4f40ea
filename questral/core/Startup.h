#pragma once
// The start-up sequence: safe mode, style, the game folder check, the registrations that are
// missing, the first-run question, the command line, and last the main window. What it has to
// say is reported on the way through the services' reports, as it arises; its questions go
// through their questions.

#include <filesystem>
#include <functional>
#include <string>

#include "questral/core/CommandLine.h"

namespace questral {

// The desktop registrations the start-up checks. A member left empty is a registration this
// build cannot make yet; its step is skipped.
struct Registration {
    struct State {
        bool registered = false;
        std::string current;  // the registered command or program; "" when none
    };
    std::function<State()> urlProtocol;
    std::function<void()> registerUrlProtocol;
    std::function<State()> appPath;
    std::function<void()> registerAppPath;
    std::function<void()> associateBms;
    std::function<bool()> bmsAssociated;
    // Takes the handlers that a launcher of our own build tree holds, without a question.
    std::function<void()> takeOverFromBuildTree;
    // Per-user values (application, section, key).
    std::function<std::string(const std::string&, const std::string&, const std::string&)>
        userValue;
    std::function<void(const std::string&, const std::string&, const std::string&,
                       const std::string&)>
        setUserValue;
};

// The launcher's note, in its settings folder, that its start is applying a style and its main
// window is not usable yet. A start that finds the note of a copy no longer running knows that
// copy hung, crashed or was stopped on the way, and may start without the style.
class StyleStartNote {
public:
    explicit StyleStartNote(std::filesystem::path file) : file_(std::move(file)) {}
    // The style a start that never got its main window usable was applying; "" when there was
    // none, or when the copy that wrote the note still runs.
    std::string unfinished() const;
    // Notes, atomically, that this copy applies `style` now.
    void begin(const std::string& style);
    // This copy's start got its main window usable: its note goes (a note of another copy stays).
    void finish();
    // The note goes, whoever wrote it: its question has been asked.
    void discard();

private:
    std::filesystem::path file_;
};

// What the start asks when the last start never got past its style.
std::string UnfinishedStyleQuestion(const std::string& style);

struct StartupHooks {
    std::function<void(const std::string&)> setVersionLabel;
    std::function<void()> showSplash;
    // Takes the start-up window off the screen before a command shows a window of its own.
    std::function<void()> hideSplash;
    std::function<void()> applyStyleToSplash;
    // Loads and shows the main window; `safeMode` as the start found it.
    std::function<void(bool safeMode)> showMainWindow;
    Registration registration;
    std::string programFileName = "questral";  // the running program's file name
    // The note of a start that is applying a style; none: not kept.
    StyleStartNote* styleStartNote = nullptr;
};

enum class StartupEnd { SafeMode, CommandDone, MainWindow };

StartupEnd RunStartup(CommandContext& c, const CommandLine& line, StartupHooks& hooks,
                      const std::string& version);

inline constexpr const char* kFirstRunQuestion =
    "Kolvane can set itself as default editor for *.bms files (maps). Do you want to set Kolvane "
    "as default "
    "editor?\r\nIf you click 'YES' Kolvane will start when you open qarn maps (double click the "
    "map in Windows "
    "Explorer).CLICK 'YES'!";

}  // namespace questral

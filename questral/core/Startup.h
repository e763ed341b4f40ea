#pragma once
// The start-up sequence: safe mode, style, the game folder check, the registrations that are
// missing, the first-run question, the command line, and last the main window.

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

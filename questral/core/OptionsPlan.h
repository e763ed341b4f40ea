#pragma once
// The options window's Save as a plan: a pure function of what the window showed when it
// loaded and what it shows now decides what to write, which associations to add or remove and
// what to ask; carrying the plan out collects every failure for one message.

#include <string>
#include <vector>

#include "platform/SystemIntegration.h"
#include "questral/core/Settings.h"

namespace questral {

// Everything the window edits, as text and ticks.
struct OptionsState {
    std::string gameFolder, game, editor, parameters, mapFolder, pack, playing, colour, convertor,
        style;
    std::string windowsRunner;  // the program that runs Windows programs, "" for the default
    bool runAfterPack = false, runAfterPlaying = false;
    bool bms = false, lst = false, stl = false;  // associated with this launcher
    bool protocol = false;
    bool defaultLauncher = false;  // the per-user DEFAULT values name this copy
};

struct OptionsPlan {
    OptionsState values;        // what is written (folder without its trailing separator, ...)
    bool styleChanged = false;  // STYLE written and the style loaded ("{none}" loads nothing)
    std::vector<platform::FileType> associate, removeAssociation;
    bool registerProtocol = false, unregisterProtocol = false;
    bool setDefaultLauncher = false, clearDefaultLauncher = false;
};

// `stored` is what the settings and the desktop held at load, `shown` what the window shows.
OptionsPlan PlanOptionsSave(const OptionsState& stored, const OptionsState& shown);

// Reads the state the window loads: settings, associations, protocol and DEFAULT values.
OptionsState LoadOptionsState(Settings& settings, platform::SystemIntegration& sys,
                              const std::string& programFolder, const std::string& programName,
                              const std::string& gameFolder);

// Carries the plan out; the texts of every step that failed, in order ("" for none).
std::vector<std::string> CarryOutOptionsPlan(const OptionsPlan& plan, Settings& settings,
                                             platform::SystemIntegration& sys,
                                             const std::string& programFolder,
                                             const std::string& programName);

}  // namespace questral

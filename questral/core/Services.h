#pragma once
// What the launcher's logic reaches the world through. One per run, built by main().

#include <functional>
#include <string>

#include "platform/Net.h"
#include "platform/Paths.h"
#include "platform/ProcessList.h"
#include "platform/ProgramRunner.h"
#include "platform/Prompts.h"
#include "platform/Result.h"
#include "questral/core/Questions.h"
#include "questral/core/Settings.h"

namespace questral {
namespace style {
class StyleSession;
}

struct Services {
    Settings& settings;
    // The windows' own: the logic asks through `questions` and hands back what it has to say.
    platform::Prompts& prompts;
    platform::ProgramRunner& runner;
    platform::Net& net;
    platform::ProcessList& processes;
    platform::Paths paths;
    // The "Path" of the game's App Paths entry ("" when none is registered).
    std::function<std::string()> registeredGameFolder = [] { return std::string(); };
    // Called when the user changed the program that runs Windows programs (the setting).
    std::function<void(const std::string&)> windowsRunnerChanged = [](const std::string&) {};
    // The run's styles, which the launcher's windows apply to themselves; none: nothing styled.
    style::StyleSession* style = nullptr;
    // The questions the logic puts to the user, and the password a zip asks for.
    PromptQuestions questions{prompts};
    PromptPasswordQuestion passwords{prompts};
    // What the logic has to say on the way of a longer road (why it asks for the game folder,
    // a setting that was not kept): whoever builds the services listens and shows each one.
    platform::Reports reports = {};
};

}  // namespace questral

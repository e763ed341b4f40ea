// One run's services, shared by "-pack" and the windows.
#pragma once

#include "platform/Paths.h"
#include "platform/ProcessList.h"
#include "platform/ProgramRunner.h"
#include "platform/SystemIntegration.h"
#include "questral/app/NetLibrary.h"
#include "questral/core/CommandLine.h"
#include "questral/core/PutIn.h"
#include "questral/core/Services.h"
#include "questral/core/Settings.h"
#include "questral/core/WindowRegistry.h"

namespace questral::app {

// The command line as the program was given it; a file manager's file: address is a path.
CommandLine ProgramArguments(int argc, char** argv);

// The services in the order they depend on each other.
struct Run {
    Run(platform::Prompts& prompts, PutInWindows& windows);

    platform::RunTempFolder temp;
    platform::Paths paths;
    platform::FreedesktopIntegration integration;
    Settings settings;
    platform::PosixProgramRunner runner;
    LazyNet net;
    platform::ProcProcessList processes;
    Services services;
    PutInContext putIn;
    WindowRegistry registry;
    CommandContext command;
};

}  // namespace questral::app

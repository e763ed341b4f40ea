// The entry of the windows' library: what the program runs when a run wants windows.
#include <type_traits>

#include "questral/app/Launcher.h"
#include "questral/app/Run.h"
#include "questral/app/WindowsLibrary.h"

extern "C" __attribute__((visibility("default"))) int questral_windows_main(int argc, char** argv) {
    return questral::app::RunWindows(argc, argv, questral::app::ProgramArguments(argc, argv));
}

static_assert(std::is_same_v<decltype(&questral_windows_main), questral::app::WindowsMain>);

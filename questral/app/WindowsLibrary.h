// The launcher's windows live in a library of their own (libquestral-windows.so), which the
// program loads when a run wants them: a headless "-pack" then loads no widgets, D-Bus or
// keyring. It lies beside the program in a build, in the helpers' folder once installed.
#pragma once

namespace questral::app {

inline constexpr const char* kWindowsLibrary = "libquestral-windows.so";
// int questral_windows_main(int argc, char** argv): the windows for the command line, until the
// last one closes; the program's exit status.
inline constexpr const char* kWindowsMain = "questral_windows_main";
using WindowsMain = int (*)(int argc, char** argv);

}  // namespace questral::app

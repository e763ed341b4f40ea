// The launcher's windows, each opened by its form name through the run's window registry.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/qt/QtPrompts.h"
#include "questral/app/Run.h"
#include "questral/core/CommandLine.h"
#include "questral/core/Startup.h"
#include "questral/style/ModStyle.h"
#include "questral/windows/FrmMain.h"
#include "questral/windows/FrmSplash.h"
#include "questral/windows/LoadedForms.h"
#include "questral/windows/PutInDialogs.h"

namespace questral::app {

// Starts the windows for a command line and runs until the last one closes.
int RunWindows(int argc, char** argv, const CommandLine& line);

// What every group of windows shares: the run, its prompts and styles, its loaded windows, the
// start-up window and the main window.
struct Launcher {
    Launcher(Run& run, platform::QtPrompts& prompts, QtPutInWindows& windows,
             style::StyleSession& style)
        : run(run), prompts(prompts), windows(windows), style(style) {}
    // The main window is one for the run; questions and put-in dialogs are owned by it once shown.
    void showMain(bool safeMode);
    // The start is over: the main window is styled, or a command's window took its place. Only
    // the first call counts.
    void startDone();

    Run& run;
    platform::QtPrompts& prompts;
    QtPutInWindows& windows;
    style::StyleSession& style;
    // Made before the first window shows, so that every window of the run is counted.
    LoadedForms forms;
    FrmSplash splash;
    QPointer<FrmMain> main;
    StyleStartNote* startNote = nullptr;
};

// The start-up's hooks into the windows: the start-up window, the main window, the desktop's
// registrations.
StartupHooks WindowStartupHooks(Launcher& l);

// Shows a window that goes when it is closed.
void ShowModeless(QWidget* w);

// A window that is one for the run: made the first time, brought forward after.
template <class Make>
void ShowSingle(QPointer<QWidget>& window, Make make) {
    if (!window) {
        window = make();
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
}

}  // namespace questral::app

#include "Startup.h"

namespace questral {
namespace {

using platform::Buttons;
using platform::Icon;

// Each step stands alone: a failing one is skipped and the start goes on.
template <typename Fn>
void step(Fn fn) {
    try {
        fn();
    } catch (...) {
    }
}

void checkGameFolder(Services& s) {
    if (!s.settings.getCheckGamePath()) return;
    std::string folder;
    step([&] { folder = GetGameFolder(s); });
    if (folder.empty()) {
        s.prompts.message("Kolvane was unable to find your qarn game folder!", Buttons::Ok,
                          Icon::None, kAppTitle);
        s.prompts.message("Please select it yourself.", Buttons::Ok, Icon::None, kAppTitle);
        const std::string f =
            BrowseForFolder(s.prompts,
                            "Select the folder where you installed your game. By default this "
                            "is C:\\program files\\marrowind\\kestrava brennhold demo",
                            17, "");
        if (!f.empty()) s.settings.setGameFolderSetting(ParentFolder(f));
    }
    s.settings.setCheckGamePath(false);
}

void registrations(Services& s, StartupHooks& h) {
    const Registration& r = h.registration;
    if (r.urlProtocol && r.registerUrlProtocol) {
        step([&] {
            const auto st = r.urlProtocol();
            // A protocol another program holds is left alone.
            if (!st.registered && st.current.empty()) r.registerUrlProtocol();
        });
    }
    if (r.appPath && r.registerAppPath) {
        step([&] {
            const auto st = r.appPath();
            if (!st.registered && (st.current.empty() || !FileExists(st.current)))
                r.registerAppPath();
        });
    }
    if (r.userValue && r.setUserValue) {
        step([&] {
            if (!r.userValue("Kolvane", "DEFAULT", "APP").empty()) return;
            r.setUserValue("Kolvane", "DEFAULT", "APP", s.paths.programFolder.string());
            r.setUserValue("Kolvane", "DEFAULT", "EXE", h.programFileName);
        });
    }
    if (r.associateBms) {
        step([&] {
            if (s.settings.getFirstRun() && s.prompts.question(kFirstRunQuestion, kAppTitle))
                r.associateBms();
        });
        step([&] { s.settings.setFirstRun(false); });
    }
}

}  // namespace

StartupEnd RunStartup(CommandContext& c, const CommandLine& line, StartupHooks& h,
                      const std::string& version) {
    Services& s = c.putIn.services;
    if (line.raw == "-safe") {
        h.showMainWindow(true);
        return StartupEnd::SafeMode;
    }
    step([&] {
        if (h.setVersionLabel) h.setVersionLabel("V" + version);
    });
    step([&] {
        const std::string style = s.settings.getStyle();
        if (c.loadStyleFile && FileExists(style) && c.loadStyleFile(style) && h.applyStyleToSplash)
            h.applyStyleToSplash();
    });
    step([&] {
        if (h.showSplash) h.showSplash();
    });
    step([&] { checkGameFolder(s); });
    registrations(s, h);
    if (!line.command.empty()) {
        // The window a command opens (the about box, the options) is never behind the splash;
        // the main window, if the start goes on, takes the splash's place anyway.
        step([&] {
            if (h.hideSplash) h.hideSplash();
        });
        try {
            if (HandleStartupCommand(c, line) == AfterCommand::CloseStartup)
                return StartupEnd::CommandDone;
        } catch (const std::exception& e) {
            ShowStartupError(s.prompts, e);
        }
    }
    try {
        h.showMainWindow(false);
    } catch (const std::exception& e) {
        ShowStartupError(s.prompts, e);
    }
    return StartupEnd::MainWindow;
}

}  // namespace questral

#include "Startup.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "questral/core/Files.h"
#include "questral/core/GameFolder.h"

namespace questral {

namespace {
// Whether the process is a copy of this program still running.
bool runsThisProgram(pid_t pid) {
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
    std::error_code a, b;
    const auto other = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", a);
    const auto self = std::filesystem::read_symlink("/proc/self/exe", b);
    return !a && !b && other == self;
}
}  // namespace

std::string StyleStartNote::unfinished() const {
    std::ifstream in(file_);
    long long pid = 0;
    std::string style;
    if (!(in >> pid) || !std::getline(in >> std::ws, style)) return {};
    if (runsThisProgram(static_cast<pid_t>(pid))) return {};
    return style;
}

void StyleStartNote::begin(const std::string& style) {
    // Without a note the next start only loses its question.
    (void)platform::writeFileAtomic(file_, std::to_string(::getpid()) + "\n" + style + "\n");
}

void StyleStartNote::finish() {
    std::ifstream in(file_);
    long long pid = 0;
    if (!(in >> pid) || pid != ::getpid()) return;
    in.close();
    discard();
}

void StyleStartNote::discard() {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
}

std::string UnfinishedStyleQuestion(const std::string& style) {
    return "The last start of Kolvane did not get to its main window while it was applying the "
           "style\r\n" +
           style +
           "\r\n(it hung, ended with an error or was stopped).\r\n\r\nStart without the style "
           "this time? It stays chosen in Tools > Options.";
}

namespace {

// Each step stands alone: a failing one is skipped and the start goes on.
template <typename Fn>
void step(Fn fn) {
    try {
        fn();
    } catch (...) {
    }
}

void checkGameFolder(Services& s) {
    // A game folder that was set and is gone (moved, or on a drive not mounted) is said at every
    // start, while it is gone: never a silent list of some other folder.
    if (const std::string gone = LookForGameFolder(s.settings).goneFolder; !gone.empty()) {
        step([&] { ReplaceGoneGameFolder(s, gone); });
        s.settings.setCheckGamePath(false);
        return;
    }
    if (!s.settings.getCheckGamePath()) return;
    // One question: a user who cancels it meets the main window, which says that no game
    // folder is set and offers to choose it.
    step([&] { (void)GetGameFolder(s); });
    s.settings.setCheckGamePath(false);
}

void registrations(Services& s, StartupHooks& h) {
    const Registration& r = h.registration;
    // The user already chose our launcher for what its build tree holds: that choice carries
    // over to this one before anything below looks at who holds what.
    if (r.takeOverFromBuildTree) step([&] { r.takeOverFromBuildTree(); });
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
            // Maps this launcher opens already need no question.
            if (s.settings.getFirstRun() && !(r.bmsAssociated && r.bmsAssociated()) &&
                s.questions.yes({kFirstRunQuestion}))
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
    // A start that never got past its style: asked once, before the style loads again.
    bool withoutStyle = false;
    step([&] {
        if (!h.styleStartNote) return;
        const std::string left = h.styleStartNote->unfinished();
        if (left.empty()) return;
        h.styleStartNote->discard();
        if (left == s.settings.getStyle() && FileExists(left))
            withoutStyle = s.questions.yes({UnfinishedStyleQuestion(left)});
    });
    // Every style this start applies, the settings' or a command's, is noted before it loads.
    const auto loadStyleFile = c.loadStyleFile;
    if (h.styleStartNote && loadStyleFile)
        c.loadStyleFile = [&](const std::string& file) {
            h.styleStartNote->begin(file);
            return loadStyleFile(file);
        };
    struct Restore {
        CommandContext& c;
        const std::function<bool(const std::string&)>& load;
        ~Restore() { c.loadStyleFile = load; }
    } restore{c, loadStyleFile};
    step([&] {
        const std::string style = s.settings.getStyle();
        if (!withoutStyle && c.loadStyleFile && FileExists(style) && c.loadStyleFile(style) &&
            h.applyStyleToSplash)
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
            s.reports.add(StartupErrorBox(Unexpected(e)));
        }
    }
    try {
        h.showMainWindow(false);
    } catch (const std::exception& e) {
        s.reports.add(StartupErrorBox(Unexpected(e)));
    }
    return StartupEnd::MainWindow;
}

}  // namespace questral

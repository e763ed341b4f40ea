// Start-up as a user sees it: from starting the program to its main window mapped on an X
// server (a private Xvfb), for Questral, QARNEDIT and Tintora on the demo game, against two
// minimal Qt Widgets programs built alongside: the yardstick (a menu bar and a list) and a bare
// window, so that what the yardstick itself costs shows too. Each iteration starts ours and both
// yardsticks in turns (bench/Turns.h), so whatever else the machine does falls on all alike.
// Before timing, each program must map the window it is expected to: a window whose title is
// that title (or, for QARNEDIT, begins with it and a space), never a question box that merely
// mentions the program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/Turns.h"
#include "platform/Paths.h"
#include "questral/core/Settings.h"
#include "tools/XvfbServer.h"

// Last: Xlib defines names such as Bool and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Program {
    const char* name;
    std::string binary;
    std::vector<std::string> args;
    fs::path workFolder;
    std::string title;         // the main window's title
    bool titlePrefix = false;  // the title goes on after a space (a version, a file name)
};

// The private world every program starts in: an X server, a home and XDG folders of its own, the
// demo game, and Questral in a folder of its own so its settings live beside it.
struct World {
    tools::XvfbServer xvfb;
    platform::RunTempFolder root{"qarn-bench-start"};
    fs::path home = root.path() / "home", tmp = root.path() / "tmp",
             program = root.path() / "program", game = root.path() / "game";
    std::vector<std::string> env;
    Display* display = nullptr;
    Atom netWmName = 0, utf8 = 0;

    bool prepare() {
        if (!xvfb.ok()) return fail("Xvfb did not start");
        for (const auto& d : {home, tmp, program}) fs::create_directories(d);
        fs::copy_file(QUESTRAL_PROGRAM, program / "questral");
        const std::string make = std::string(MAKE_FIXTURE_GAME) + " '" + game.string() +
                                 "' --settings '" + (program / "stowly.ini").string() +
                                 "' --runner " + STANDIN_GAME + " >/dev/null";
        if (std::system(make.c_str()) != 0) return fail("make_fixture_game failed");
        // The first-run question was answered on an earlier day: every start goes straight to
        // the main window, as a user's everyday start does.
        questral::Settings settings(program / "stowly.ini", questral::SettingsDefaults{});
        if (!settings.setFirstRun(false)) return fail("cannot answer the first-run question");
        const std::map<std::string, std::string> ours = {
            {"DISPLAY", xvfb.display()},
            {"HOME", home.string()},
            {"TMPDIR", tmp.string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_DATA_HOME", (home / ".local/share").string()},
            {"XDG_CACHE_HOME", (home / ".cache").string()},
            {"XDG_STATE_HOME", (home / ".local/state").string()},
        };
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            const std::string key = v.substr(0, v.find('='));
            if (!ours.count(key) && key != "QT_QPA_PLATFORM") env.push_back(v);
        }
        for (const auto& [k, v] : ours) env.push_back(k + "=" + v);
        display = XOpenDisplay(xvfb.display().c_str());
        if (!display) return fail("cannot open the X display");
        netWmName = XInternAtom(display, "_NET_WM_NAME", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, True);
        return true;
    }

    static bool fail(const char* why) {
        std::fprintf(stderr, "start-up benchmark: %s\n", why);
        return false;
    }

    std::string title(Window w) {
        std::string text;
        for (auto [property, type] : {std::pair{netWmName, utf8}, {XA_WM_NAME, AnyPropertyType}}) {
            Atom actual = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, w, property, 0, 1024, False, type, &actual, &format,
                                   &items, &after, &data) == Success &&
                data) {
                text.assign(reinterpret_cast<char*>(data), items);
                XFree(data);
            }
            if (!text.empty()) break;
        }
        return text;
    }

    // Seconds from the start to the mapping of a top-level window titled `p.title`;
    // nothing when the program ends or shows no such window within 30 seconds.
    std::optional<double> start(const Program& p, std::string* titles = nullptr) {
        XSync(display, True);  // the events of earlier runs are not this run's
        std::vector<char*> argv{const_cast<char*>(p.binary.c_str())};
        for (const auto& a : p.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, p.workFolder.c_str());
        pid_t pid = 0;
        const auto t0 = Clock::now();
        const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (r != 0) return std::nullopt;
        std::optional<double> seconds;
        const auto deadline = t0 + std::chrono::seconds(30);
        while (!seconds && Clock::now() < deadline) {
            if (!XPending(display)) {
                pollfd fd{ConnectionNumber(display), POLLIN, 0};
                ::poll(&fd, 1, 50);
                if (::waitpid(pid, nullptr, WNOHANG) == pid) return std::nullopt;
                continue;
            }
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.type != MapNotify || ev.xmap.override_redirect) continue;
            const auto at = Clock::now();
            const std::string t = title(ev.xmap.window);
            if (titles) *titles += "\"" + t + "\" ";
            if (t == p.title || (p.titlePrefix && t.rfind(p.title + " ", 0) == 0))
                seconds = std::chrono::duration<double>(at - t0).count();
        }
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 500 && ::waitpid(pid, nullptr, WNOHANG) != pid; ++i) ::usleep(10000);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return seconds;
    }
};

World* gWorld = nullptr;
std::vector<Program> gPrograms;  // the yardstick, the bare window, then ours
std::map<std::string, std::vector<turns::Side>> gSides;

void BM_StartToMappedWindow(benchmark::State& state) {
    const Program& ours = gPrograms[static_cast<size_t>(state.range(0))];
    state.SetLabel(ours.name);
    const auto starts = [](const Program& p) {
        return [&p]() -> std::optional<turns::Sample> {
            const std::optional<double> s = gWorld->start(p);
            if (!s) return std::nullopt;
            return turns::Sample{*s, 0};
        };
    };
    std::vector<turns::Side>& sides = gSides[ours.name];
    sides = {{ours.name, starts(ours), {}},
             {gPrograms[0].name, starts(gPrograms[0]), {}},
             {gPrograms[1].name, starts(gPrograms[1]), {}}};
    turns::take(state, sides);
}
BENCHMARK(BM_StartToMappedWindow)
    ->DenseRange(2, 4)
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    World world;
    gWorld = &world;
    if (!world.prepare()) return 1;
    gPrograms = {
        {"yardstick", STARTUP_MINIMAL, {}, world.tmp, "Minimal Qt window"},
        {"bare", STARTUP_MINIMAL, {"--bare"}, world.tmp, "Bare Qt window"},
        {"questral", (world.program / "questral").string(), {}, world.program, "Kolvane"},
        {"qarnedit", QARNEDIT_PROGRAM, {world.game.string()}, world.game, "QARNMED", true},
        {"tintora", TINTORA_PROGRAM, {}, world.tmp, "Tintora"},
    };
    // Each program must show its main window; the first start also makes the registrations a
    // first run makes, so the timed starts are the everyday ones.
    for (const auto& p : gPrograms) {
        std::string titles;
        const auto s = world.start(p, &titles);
        if (!s) {
            std::fprintf(stderr, "%s mapped no window titled \"%s\" (mapped: %s)\n", p.name,
                         p.title.c_str(), titles.c_str());
            return 1;
        }
        std::printf("%s maps \"%s\" (first start %.0f ms)\n", p.name, p.title.c_str(), *s * 1e3);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf(
        "Median start to mapped window, and the ratio of ours to each yardstick's median:\n");
    for (const auto& [name, sides] : gSides) {
        const double ours = turns::medianSeconds(sides[0]),
                     yardstick = turns::medianSeconds(sides[1]),
                     bare = turns::medianSeconds(sides[2]);
        std::printf(
            "%-8s %4.0f ms; menu bar and list %4.0f ms: %.2f (target <= 1.3); bare window %4.0f "
            "ms: %.2f (the menu bar and list alone: %.2f)\n",
            name.c_str(), ours * 1e3, yardstick * 1e3, ours / yardstick, bare * 1e3, ours / bare,
            yardstick / bare);
    }
    benchmark::Shutdown();
    XCloseDisplay(world.display);
    return 0;
}

// The simulated game as an X11 program: maps the game's address range at its fixed addresses,
// shows a window with the chosen build's exact title and its process id, and hands keys,
// standard-input commands and the passing time to the portable core.
//
//   qarn_simgame --build N --game-folder DIR [--log FILE]
//
// It writes "ready <pid>" to the log once its window is mapped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "SimGame.h"

using namespace questral::hosting;

namespace {

// The steady clock keeps the timer countdown and slot checks from jumping when the wall clock is
// changed.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Maps X keysyms to the Windows key codes the core expects; both letter cases give the same code
// ('t' and 'T' both 84), and 0 means a key the core ignores.
int virtualKeyOf(KeySym sym) {
    if (sym == XK_grave || sym == XK_dead_grave) return 192;
    if (sym == XK_Return || sym == XK_KP_Enter) return 13;
    if (sym >= XK_a && sym <= XK_z) return 'A' + int(sym - XK_a);
    if (sym >= XK_A && sym <= XK_Z) return 'A' + int(sym - XK_A);
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: qarn_simgame --build 0|1|2 --game-folder DIR [--log FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long build = 2;
    std::string folder, logFile;
    // Options are taken in pairs; an unknown option gives the usage status 2, and a lone last
    // argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--build")
            build = std::strtol(argv[i + 1], nullptr, 10);
        else if (a == "--game-folder")
            folder = argv[i + 1];
        else if (a == "--log")
            logFile = argv[i + 1];
        else
            return usage();
    }
    if (folder.empty()) return usage();
    const GameVersion& version = gameVersion(build);

    // The real game's image sits at these addresses; a PIE program leaves them free.
    const size_t size = kGameMemoryEnd - kGameMemoryFirst;
    void* want = reinterpret_cast<void*>(uintptr_t(kGameMemoryFirst));
    // MAP_FIXED_NOREPLACE fails instead of replacing anything already mapped in the range. Any
    // result other than the wanted address, MAP_FAILED included, ends the program. MAP_NORESERVE
    // keeps the large anonymous range from reserving swap up front.
    void* got = mmap(want, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
    if (got != want) {
        std::perror("qarn_simgame: cannot map the game's address range");
        return 1;
    }

    std::ofstream logStream;
    if (!logFile.empty()) logStream.open(logFile, std::ios::app);
    // Without --log the lines go to standard output.
    std::ostream& log = logFile.empty() ? std::cout : logStream;

    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "qarn_simgame: no X display\n");
        return 1;
    }
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 200, 0, 0, 0);
    XStoreName(d, w, version.title);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(version.title),
                    static_cast<int>(std::strlen(version.title)));
    // _NET_WM_PID has format 32, which Xlib takes as an array of long, hence the long here.
    const long pid = getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // StructureNotifyMask brings the MapNotify event that triggers the "ready" line.
    XSelectInput(d, w, KeyPressMask | StructureNotifyMask);
    XMapWindow(d, w);

    simgame::SimGame game(static_cast<uint8_t*>(got), version, folder, log);
    std::string pending;
    bool stdinOpen = true, ready = false;
    while (!game.quitRequested()) {
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
        // Waits at most 10 ms for X or stdin, so step runs about every 10 ms even with no input;
        // stdin leaves the poll once it has ended.
        poll(fds, stdinOpen ? 2 : 1, 10);
        // XPending also drains events Xlib has already buffered, which polling the socket would
        // not show.
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && !ready) {
                ready = true;
                log << "ready " << pid << std::endl;
            } else if (e.type == KeyPress) {
                // Index 0 gives the unshifted keysym, so Shift doesn't change the code.
                if (int vk = virtualKeyOf(XLookupKeysym(&e.xkey, 0))) game.key(vk);
            }
        }
        // POLLHUP counts too, so at end of input read returns 0 and stdin is marked closed.
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buf[256];
            const ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0)
                stdinOpen = false;
            else
                pending.append(buf, static_cast<size_t>(n));
            // Only complete lines are run, and a last line without a newline never is; a trailing
            // "\r" stays in the line but is skipped as whitespace when command parses it.
            for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                game.command(pending.substr(0, nl), nowMs());
                pending.erase(0, nl + 1);
            }
        }
        // step runs on every pass after the input is handled, and the loop's condition then ends
        // the program after a "quit".
        game.step(nowMs());
    }
    XCloseDisplay(d);
    return 0;
}

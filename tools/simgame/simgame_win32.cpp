// The simulated game as a Windows program, run under Wine by the end-to-end tests: its image
// holds the game's address range at the real game's fixed addresses (the link places the
// section there), it shows a window with the chosen build's exact title, and hands keys,
// standard-input commands and the passing time to the same portable core as the X11 shell.
//
//   qarn_simgame.exe [--build N] [--game-folder DIR] [--log FILE] [other arguments...]
//   qarn_simgame.exe --probe
//
// Started by a launcher with the game's own arguments, it plays the game in the folder it lies
// in and logs to simgame.log there. It logs its arguments first, each in brackets as the
// program received it ("args [-host] [My Server]"), "ready <pid>" once its window shows, and
// "click" for each click into its window once it has handled it. Besides the core's commands,
// the standard-input line "window" opens a second window, titled "Another window", as a program
// does that shows a dialog of its own accord, and logs "window"; "move X Y" moves the main window
// there and logs "moved".
// With --probe it ends at once with status 42, so a test can tell whether this Wine starts
// programs of its kind (32-bit or 64-bit) at all.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "SimGame.h"

using namespace questral::hosting;

// The game's address range, an uninitialised section ("b") so it takes no room in the file; the
// link puts it at its fixed address (see tools/CMakeLists.txt).
asm(".section .qarnmem,\"bw\"\n"
    ".globl qarnGameMemory\n"
    "qarnGameMemory:\n"
    ".space 0xB64000\n"
    ".text\n");
// The name is given outright: a 32-bit build would otherwise look for "_qarnGameMemory".
extern "C" uint8_t qarnGameMemory[] asm("qarnGameMemory");
static_assert(kGameMemoryEnd - kGameMemoryFirst == 0xB64000);
static uint8_t* const gameMemory = qarnGameMemory;

namespace {

constexpr UINT kCommandMessage = WM_APP + 1;
constexpr UINT_PTR kStepTimer = 1;

simgame::SimGame* game = nullptr;
std::ofstream* gameLog = nullptr;
bool readyLogged = false;

int64_t nowMs() { return static_cast<int64_t>(GetTickCount64()); }

// Standard input arrives on its own thread and is handed to the window thread line by line.
DWORD WINAPI readCommands(void* window) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::string pending;
    char buf[256];
    DWORD n = 0;
    while (in && in != INVALID_HANDLE_VALUE && ReadFile(in, buf, sizeof buf, &n, nullptr) &&
           n > 0) {
        pending.append(buf, n);
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            PostMessageA(static_cast<HWND>(window), kCommandMessage, 0,
                         reinterpret_cast<LPARAM>(new std::string(line)));
            pending.erase(0, nl + 1);
        }
    }
    return 0;
}

LRESULT CALLBACK windowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_KEYDOWN:
            if (wp == VK_OEM_3 || wp == VK_RETURN || (wp >= 'A' && wp <= 'Z'))
                game->key(wp == VK_OEM_3 ? 192 : static_cast<int>(wp));
            return 0;
        case WM_LBUTTONDOWN:
            // A test waits for this line: by then the click can no longer change which
            // window is active behind its back.
            if (readyLogged) *gameLog << "click" << std::endl;
            return 0;
        case WM_TIMER:
            if (!readyLogged && IsWindowVisible(w)) {
                readyLogged = true;
                *gameLog << "ready " << GetCurrentProcessId() << std::endl;
            }
            game->step(nowMs());
            if (game->quitRequested()) DestroyWindow(w);
            return 0;
        case kCommandMessage: {
            std::string* line = reinterpret_cast<std::string*>(lp);
            if (*line == "window") {
                // Shown, and with it made the active window, as a new program's window is.
                if (CreateWindowA("QarnSimGame", "Another window", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  40, 40, 200, 120, nullptr, nullptr, GetModuleHandleA(nullptr),
                                  nullptr))
                    *gameLog << "window" << std::endl;
            } else if (int x = 0, y = 0; std::sscanf(line->c_str(), "move %d %d", &x, &y) == 2) {
                SetWindowPos(w, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                *gameLog << "moved" << std::endl;
            } else {
                game->command(*line, nowMs());
            }
            delete line;
            if (game->quitRequested()) DestroyWindow(w);
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(w, msg, wp, lp);
    }
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    long build = 2;
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = folderOf(self), logFile;
    std::string all;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--probe") return 42;
        all += " [" + a + "]";
        if (i + 1 >= argc) continue;
        if (a == "--build")
            build = std::strtol(argv[i + 1], nullptr, 10);
        else if (a == "--game-folder")
            folder = argv[i + 1];
        else if (a == "--log")
            logFile = argv[i + 1];
    }
    if (logFile.empty()) logFile = folder + "\\simgame.log";
    const GameVersion& version = gameVersion(build);

    std::ofstream log(logFile, std::ios::app);
    if (!log) {
        std::fprintf(stderr, "qarn_simgame: cannot write the log %s\n", logFile.c_str());
        return 1;
    }
    gameLog = &log;
    log << "args" << all << std::endl;
    if (reinterpret_cast<uintptr_t>(gameMemory) != kGameMemoryFirst) {
        log << "error: the game's memory is at " << static_cast<void*>(gameMemory) << std::endl;
        return 1;
    }

    WNDCLASSA wc = {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QarnSimGame";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassA(&wc);
    const HWND w = CreateWindowA(wc.lpszClassName, version.title, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 0, 0, 320, 200, nullptr, nullptr, wc.hInstance, nullptr);
    if (!w) {
        log << "error: no window" << std::endl;
        return 1;
    }
    simgame::SimGame core(gameMemory, version, folder, log);
    game = &core;
    SetTimer(w, kStepTimer, 10, nullptr);
    CreateThread(nullptr, 0, readCommands, w, 0, nullptr);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    log.flush();
    ExitProcess(0);  // the command reader may still block on standard input
}

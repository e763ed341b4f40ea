#include "X11GameProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "CaseBlindPath.h"
#include "Cp1252.h"
#include "ProcessList.h"

namespace platform {
namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

// Windows vanish while we look at them; such errors are expected and must not end the program.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// The code of the last error while a request's outcome is looked at.
int lastXError = 0;
int noteXError(Display*, XErrorEvent* e) {
    lastXError = e->error_code;
    return 0;
}

std::string readSmall(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A window property as bytes; empty when missing.
std::vector<unsigned char> property(Display* d, Window w, Atom name, Atom type, int& format,
                                    unsigned long& items) {
    Atom actual = None;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    items = 0;
    format = 0;
    if (XGetWindowProperty(d, w, name, 0, 1 << 16, False, type, &actual, &format, &items, &after,
                           &data) != Success ||
        !data) {
        return {};
    }
    const size_t unit = format == 32 ? sizeof(long) : format == 16 ? 2 : 1;
    std::vector<unsigned char> out(data, data + items * unit);
    XFree(data);
    return out;
}

std::string windowTitle(Display* d, Window w) {
    int format;
    unsigned long items;
    auto utf8 = property(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                         XInternAtom(d, "UTF8_STRING", False), format, items);
    if (!utf8.empty() && format == 8) return std::string(utf8.begin(), utf8.end());
    auto latin = property(d, w, XA_WM_NAME, XA_STRING, format, items);
    std::string out;
    for (unsigned char c : latin) {  // ISO 8859-1 to UTF-8
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

int windowPid(Display* d, Window w) {
    int format;
    unsigned long items;
    auto v = property(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, format, items);
    if (format != 32 || items < 1) return 0;
    long pid;
    std::memcpy(&pid, v.data(), sizeof pid);
    return pid > 0 && pid < (1L << 22) ? static_cast<int>(pid) : 0;
}

// Whether a window manager runs now. One that has gone leaves its root properties behind
// (_NET_SUPPORTED, the client list); only its check window goes with it, so the check window
// must still exist and name itself.
bool windowManagerRuns(Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    int format;
    unsigned long items;
    auto onRoot = property(d, DefaultRootWindow(d), check, XA_WINDOW, format, items);
    if (format != 32 || items < 1) return false;
    long window;
    std::memcpy(&window, onRoot.data(), sizeof window);
    auto onSelf = property(d, static_cast<Window>(window), check, XA_WINDOW, format, items);
    if (format != 32 || items < 1) return false;
    long self;
    std::memcpy(&self, onSelf.data(), sizeof self);
    return self == window;
}

// Top-level windows: the window manager's client list, or, without a window manager, the
// root's children and their children.
std::vector<Window> candidateWindows(Display* d) {
    const Window root = DefaultRootWindow(d);
    int format;
    unsigned long items;
    auto list =
        property(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW, format, items);
    std::vector<Window> out;
    if (format == 32 && items > 0 && windowManagerRuns(d)) {
        for (unsigned long i = 0; i < items; ++i) {
            long w;
            std::memcpy(&w, list.data() + i * sizeof(long), sizeof w);
            out.push_back(static_cast<Window>(w));
        }
        return out;
    }
    auto children = [&](Window parent) {
        Window r, p, *kids = nullptr;
        unsigned int n = 0;
        std::vector<Window> v;
        if (XQueryTree(d, parent, &r, &p, &kids, &n) && kids) {
            v.assign(kids, kids + n);
            XFree(kids);
        }
        return v;
    };
    for (Window top : children(root)) {
        out.push_back(top);
        for (Window inner : children(top)) out.push_back(inner);
    }
    return out;
}

// Whether a window lists `protocol` among its WM_PROTOCOLS.
bool speaks(Display* d, Window w, const char* protocol) {
    Atom* protocols = nullptr;
    int n = 0;
    bool found = false;
    if (XGetWMProtocols(d, w, &protocols, &n) && protocols) {
        const Atom wanted = XInternAtom(d, protocol, False);
        for (int i = 0; i < n; ++i) found = found || protocols[i] == wanted;
        XFree(protocols);
    }
    return found;
}

// Whether a window asks for WM_TAKE_FOCUS among its WM_PROTOCOLS.
bool takesFocus(Display* d, Window w) { return speaks(d, w, "WM_TAKE_FOCUS"); }

}  // namespace

X11GameProcess::X11GameProcess(std::vector<std::string> acceptedNames, std::string display,
                               std::filesystem::path procRoot)
    : accepted_(std::move(acceptedNames)),
      displayName_(std::move(display)),
      procRoot_(std::move(procRoot)) {
    keysyms_ = {{13, XK_Return}, {192, XK_grave}, {32, XK_space}};
}

X11GameProcess::~X11GameProcess() {
    if (keysLock_ >= 0) ::close(keysLock_);
    if (display_) XCloseDisplay(dpy(display_));
}

std::vector<std::filesystem::path> X11GameProcess::keysLockPaths() const {
    // One lock a display, however it is written: ":54", "unix:54" and ":54.0" are one display.
    std::string name = displayName_;
    if (name.empty())
        if (const char* env = std::getenv("DISPLAY")) name = env;
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        const size_t dot = name.find('.', colon);
        if (dot != std::string::npos) name.erase(dot);
        const std::string host = name.substr(0, colon);
        if (host == "unix") name.erase(0, colon);
    }
    for (char& c : name)
        if (c == '/') c = '_';
    // The user's runtime folder is private to the user; the temporary folder is shared, so the
    // file name carries the user. A runtime folder that is missing or read-only is passed over
    // by every copy alike, so they still meet in the next place.
    std::vector<std::filesystem::path> places;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
        places.push_back(std::filesystem::path(run) / ("questral-keys-" + name + ".lock"));
    const std::string shared = "questral-keys-" + std::to_string(getuid()) + "-" + name + ".lock";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/')
        places.push_back(std::filesystem::path(tmp) / shared);
    places.push_back(std::filesystem::path("/tmp") / shared);
    return places;
}

bool X11GameProcess::takeKeys() {
    for (const auto& place : keysLockPaths()) {
        if (keysLock_ >= 0) break;
        keysLock_ = ::open(place.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    // Without a lock file another copy could type at the same time and neither would know:
    // the keys wait, as they do for a copy that holds the lock.
    if (keysLock_ < 0) return false;
    return flock(keysLock_, LOCK_EX | LOCK_NB) == 0;
}

void X11GameProcess::releaseKeys() {
    if (keysLock_ >= 0) flock(keysLock_, LOCK_UN);
}

bool X11GameProcess::openDisplay() {
    if (display_) return true;
    display_ = XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str());
    if (!display_) {
        problem_ = "no X display";
        return false;
    }
    XSetErrorHandler(ignoreXErrors);
    return true;
}

namespace {

// Field `wanted` (from 3 on) of a process's stat; "" when gone.
std::string statField(const std::filesystem::path& procRoot, int pid, int wanted) {
    const std::string stat = readSmall(procRoot / std::to_string(pid) / "stat");
    // The command name in parentheses may hold blanks; fields count from after its ")".
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= wanted && rest >> field; ++i)
        if (i == wanted) return field;
    return {};
}

}  // namespace

std::string X11GameProcess::startTimeOf(int pid) const {
    // A killed game its parent has not reaped yet keeps its entry, but no memory or window.
    const std::string state = statField(procRoot_, pid, 3);
    if (state.empty() || state == "Z" || state == "X") return {};
    return statField(procRoot_, pid, 22);
}

bool X11GameProcess::stopped() const {
    // Stopped by a signal (T) or held by a debugger (t): it reads no event, answers nothing.
    const std::string state = statField(procRoot_, pid_, 3);
    return state == "T" || state == "t";
}

bool X11GameProcess::nameAccepted(int pid) const {
    const auto dir = procRoot_ / std::to_string(pid);
    std::vector<std::string> names;
    std::string comm = readSmall(dir / "comm");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
    names.push_back(comm);
    const std::string cmdline = readSmall(dir / "cmdline");
    names.push_back(fileNamePart(cmdline.substr(0, cmdline.find('\0'))));
    std::error_code ec;
    names.push_back(std::filesystem::read_symlink(dir / "exe", ec).filename().string());
    for (const auto& n : names)
        for (const auto& a : accepted_)
            if (!n.empty() && equalsNoCase(n, a)) return true;
    return false;
}

bool X11GameProcess::attachByTitle(const std::string& title) {
    detach();
    problem_.clear();
    if (!openDisplay()) return false;
    Display* d = dpy(display_);
    bool titleSeen = false;
    for (Window w : candidateWindows(d)) {
        if (windowTitle(d, w) != title) continue;
        titleSeen = true;
        const int pid = windowPid(d, w);
        if (pid == 0 || !nameAccepted(pid)) continue;
        const std::string started = startTimeOf(pid);
        if (started.empty()) continue;
        window_ = w;
        pid_ = pid;
        title_ = title;
        startTime_ = started;
        return true;
    }
    problem_ = titleSeen ? "a window has the game's title, but another program is behind it"
                         : "no window has the game's title";
    return false;
}

bool X11GameProcess::attached() {
    if (pid_ == 0) return false;
    if (startTimeOf(pid_) != startTime_) {
        detach();
        problem_ = "the game has closed";
        return false;
    }
    return true;
}

void X11GameProcess::detach() {
    window_ = 0;
    pid_ = 0;
    title_.clear();
    startTime_.clear();
}

bool X11GameProcess::readMemory(uint32_t address, void* out, size_t size) {
    if (!attached()) return false;
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size};
    const ssize_t n = process_vm_readv(pid_, &local, 1, &remote, 1, 0);
    if (n == static_cast<ssize_t>(size)) return true;
    if (n < 0 && errno == ESRCH) detach();
    return false;
}

uint8_t X11GameProcess::readByte(uint32_t address) {
    uint8_t b = 0;
    return readMemory(address, &b, 1) ? b : 0;
}

int32_t X11GameProcess::readLong(uint32_t address) {
    unsigned char b[4] = {};
    if (!readMemory(address, b, 4)) return 0;
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                uint32_t(b[3]) << 24);
}

bool X11GameProcess::writeText(uint32_t address, const std::string& text, size_t maxBytes) {
    std::string bytes;
    if (!attached() || !gameTextBytes(text, maxBytes, bytes)) return false;
    iovec local{bytes.data(), bytes.size()};
    iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), bytes.size()};
    const ssize_t n = process_vm_writev(pid_, &local, 1, &remote, 1, 0);
    if (n < 0 && errno == ESRCH) detach();
    return n == static_cast<ssize_t>(bytes.size());
}

unsigned long X11GameProcess::keysymOf(int vk) const {
    if (auto it = keysyms_.find(vk); it != keysyms_.end()) return it->second;
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    return NoSymbol;
}

bool X11GameProcess::holdsFocus() {
    Display* d = dpy(display_);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == None || focus == PointerRoot) return false;
    // The focus may sit on a window inside the game's own (Wine keeps one for the client area).
    for (Window w = focus; w != None;) {
        if (w == window_) return true;
        Window root = None, parent = None, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return false;
        if (kids) XFree(kids);
        if (w == root) return false;
        w = parent;
    }
    return false;
}

bool X11GameProcess::othersGrab() {
    Display* d = dpy(display_);
    const Window root = DefaultRootWindow(d);
    const int keyboard = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    const int pointer =
        XGrabPointer(d, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (pointer == GrabSuccess) XUngrabPointer(d, CurrentTime);
    return keyboard != GrabSuccess || pointer != GrabSuccess;
}

bool X11GameProcess::othersHoldShortcut(unsigned int keycode) {
    Display* d = dpy(display_);
    const Window root = DefaultRootWindow(d);
    // A passive grab takes the key only when the modifiers that are down match its own.
    Window rootOut = None, child = None;
    int rx, ry, x, y;
    unsigned int state = 0;
    XQueryPointer(d, root, &rootOut, &child, &rx, &ry, &x, &y, &state);
    const unsigned int modifiers = state & (ShiftMask | LockMask | ControlMask | Mod1Mask |
                                            Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask);
    // The grab of a key goes to the first window with one from the root down to the focus:
    // the focus itself (a window inside the game's), the game's window and those around it.
    std::vector<Window> around{root};
    // `from` and every window above it below the root, each once.
    const auto addUpFrom = [&](Window from) {
        for (Window w = from; w != None && w != PointerRoot && w != root;) {
            if (std::find(around.begin(), around.end(), w) == around.end()) around.push_back(w);
            Window r = None, parent = None, *kids = nullptr;
            unsigned int n = 0;
            const bool known = XQueryTree(d, w, &r, &parent, &kids, &n);
            if (kids) XFree(kids);
            if (!known) break;
            w = parent;
        }
    };
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    addUpFrom(focus);
    addUpFrom(window_);
    XSync(d, False);
    const auto before = XSetErrorHandler(noteXError);
    bool held = false;
    for (Window w : around) {
        lastXError = 0;
        XGrabKey(d, static_cast<int>(keycode), modifiers, w, False, GrabModeAsync, GrabModeAsync);
        XSync(d, False);
        if (lastXError == BadAccess) {
            held = true;
            break;
        }
        if (lastXError == 0) XUngrabKey(d, static_cast<int>(keycode), modifiers, w);
    }
    XSync(d, False);
    XSetErrorHandler(before);
    // A grab made through XInput 2 is of its own kind: a core grab of ours never clashes with
    // it, nor one of ours on another device. So the key is also grabbed that way, on every
    // keyboard and on the device groups a grab can name; a grab with any modifiers clashes with
    // ours made with those that are down.
    if (!held && xinput2()) {
        std::vector<int> keyboards{XIAllDevices, XIAllMasterDevices};
        int n = 0;
        if (XIDeviceInfo* info = XIQueryDevice(d, XIAllDevices, &n)) {
            for (int i = 0; i < n; ++i)
                if (info[i].use == XIMasterKeyboard || info[i].use == XISlaveKeyboard)
                    keyboards.push_back(info[i].deviceid);
            XIFreeDeviceInfo(info);
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XISetMask(bits, XI_KeyRelease);
        XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
        for (Window w : around) {
            for (int device : keyboards) {
                XIGrabModifiers probe{static_cast<int>(modifiers), 0};
                mask.deviceid = device;
                const int refused =
                    XIGrabKeycode(d, device, static_cast<int>(keycode), w, XIGrabModeAsync,
                                  XIGrabModeAsync, False, &mask, 1, &probe);
                if (refused == 0) {
                    XIUngrabKeycode(d, device, static_cast<int>(keycode), w, 1, &probe);
                } else if (refused > 0) {
                    held = true;
                    break;
                }
            }
            if (held) break;
        }
        XSync(d, False);
    }
    return held;
}

bool X11GameProcess::usedAsShortcut(int virtualKey) {
    if (!attached() || !openDisplay()) return false;
    Display* d = dpy(display_);
    const KeyCode code = XKeysymToKeycode(d, keysymOf(virtualKey));
    return code != 0 && othersHoldShortcut(code);
}

bool X11GameProcess::isXTestDevice(int device) {
    Display* d = dpy(display_);
    const Atom marked = XInternAtom(d, "XTEST Device", True);
    if (marked == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool xtest = XIGetProperty(d, device, marked, 0, 1, False, AnyPropertyType, &type,
                                     &format, &items, &after, &data) == Success &&
                       data && format == 8 && items > 0 && data[0] != 0;
    if (data) XFree(data);
    return xtest;
}

bool X11GameProcess::xinput2() {
    if (xinput_ == -1) {
        Display* d = dpy(display_);
        int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
        const bool present = XQueryExtension(d, "XInputExtension", &opcode, &event, &error) &&
                             XIQueryVersion(d, &major, &minor) == Success && major >= 2;
        xinput_ = present ? opcode : -2;
    }
    return xinput_ >= 0;
}

bool X11GameProcess::watch() {
    if (!attached() || !openDisplay()) return false;
    Display* d = dpy(display_);
    if (!xinput2()) return false;
    const Window root = DefaultRootWindow(d);
    // Raw events reach the root window whoever holds a grab, and tell the device they came from.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(d, root, &mask, 1);
    // A window mapped on the root, or a window manager's frame around one; the game's answer to
    // a ping comes here too.
    XSelectInput(d, root, SubstructureNotifyMask);
    // A click into the game window itself cannot take its keys elsewhere: the pointer is
    // followed in and out of it, from where it is now on.
    if (watched_ != window_) {
        if (watched_) XSelectInput(d, watched_, NoEventMask);
        XSelectInput(d, window_, EnterWindowMask | LeaveWindowMask);
        watched_ = window_;
    }
    answersPing_ = speaks(d, window_, "_NET_WM_PING");
    XSync(d, False);
    watching_ = true;
    readWatchedEvents();
    seen_ = Disturbance::Nothing;
    pointerInGame_ = pointerIsInGame();
    pingSent_ = pingAnswered_ = false;
    return true;
}

void X11GameProcess::readWatchedEvents() {
    Display* d = dpy(display_);
    const Window root = DefaultRootWindow(d);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        Disturbance now = Disturbance::Nothing;
        if (e.type == GenericEvent && e.xcookie.extension == xinput_ &&
            XGetEventData(d, &e.xcookie)) {
            const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
            const bool click = raw->evtype == XI_RawButtonPress;
            if ((raw->evtype == XI_RawKeyPress || (click && !pointerInGame_)) &&
                !isXTestDevice(raw->sourceid))
                now = Disturbance::Input;
            XFreeEventData(d, &e.xcookie);
        } else if (e.type == EnterNotify && e.xcrossing.window == watched_) {
            pointerInGame_ = true;
        } else if (e.type == LeaveNotify && e.xcrossing.window == watched_) {
            // Into a window inside the game's it is still in the game.
            pointerInGame_ = e.xcrossing.detail == NotifyInferior;
        } else if (e.type == MapNotify && e.xmap.event == root) {
            now = Disturbance::Window;
        } else if (e.type == ClientMessage && pingSent_ && e.xclient.format == 32 &&
                   e.xclient.message_type == protocols &&
                   static_cast<Atom>(e.xclient.data.l[0]) == ping &&
                   e.xclient.data.l[1] == pingId_ &&
                   static_cast<Window>(e.xclient.data.l[2]) == window_) {
            pingAnswered_ = true;
        }
        if (seen_ == Disturbance::Nothing) seen_ = now;
    }
}

GameProcess::Disturbance X11GameProcess::disturbance() {
    if (watching_) readWatchedEvents();
    return seen_;
}

bool X11GameProcess::keysTaken() {
    if (!watching_ || !attached()) return true;
    if (stopped()) return false;
    if (!answersPing_) return true;
    if (pingSent_) {
        readWatchedEvents();
        return pingAnswered_;
    }
    // Wine answers a ping when it reads it, after the keys that came before it: by then it has
    // handed them to the window that was active.
    tell("_NET_WM_PING", ++pingId_, static_cast<long>(window_));
    XFlush(dpy(display_));
    pingSent_ = true;
    pingAnswered_ = false;
    return false;
}

void X11GameProcess::unwatch() {
    if (!watching_) return;
    watching_ = false;
    Display* d = dpy(display_);
    const Window root = DefaultRootWindow(d);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(d, root, &mask, 1);
    XSelectInput(d, root, NoEventMask);
    if (watched_) XSelectInput(d, watched_, NoEventMask);
    watched_ = 0;
    // What came before the server heard us is taken and let go, not dropped from the queue:
    // an XInput event dropped so keeps its data for good.
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == GenericEvent && XGetEventData(d, &e.xcookie)) XFreeEventData(d, &e.xcookie);
    }
}

bool X11GameProcess::pointerIsInGame() {
    Display* d = dpy(display_);
    // The deepest window under the pointer, and the windows around it.
    Window w = DefaultRootWindow(d);
    std::vector<Window> under;
    for (;;) {
        Window root = None, child = None;
        int rx, ry, x, y;
        unsigned int state;
        if (!XQueryPointer(d, w, &root, &child, &rx, &ry, &x, &y, &state) || child == None) break;
        under.push_back(child);
        w = child;
    }
    return std::find(under.begin(), under.end(), window_) != under.end();
}

void X11GameProcess::tell(const char* protocol, long stamp, long detail) {
    Display* d = dpy(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, protocol, False));
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = detail;
    XSendEvent(d, window_, False, NoEventMask, &e);
}

void X11GameProcess::tellToTakeFocus() { tell("WM_TAKE_FOCUS", CurrentTime, 0); }

bool X11GameProcess::focusGameWindow() {
    Display* d = dpy(display_);
    const Window root = DefaultRootWindow(d);
    int format;
    unsigned long items;
    auto supported =
        property(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, format, items);
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    bool wmActivates = false;
    const bool wmRuns = windowManagerRuns(d);
    for (unsigned long i = 0; wmRuns && format == 32 && i < items; ++i) {
        long a;
        std::memcpy(&a, supported.data() + i * sizeof(long), sizeof a);
        wmActivates = wmActivates || static_cast<Atom>(a) == active;
    }
    if (wmActivates) {
        // The window manager raises and focuses it, in its own time.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window_;
        e.xclient.message_type = active;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // a pager-like request: honoured without focus stealing rules
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        // With no window manager we do its part, as the window asks (ICCCM). A window that takes
        // the focus itself (Wine's: no input hint, WM_TAKE_FOCUS) is only told to, by focus();
        // Wine then makes it the foreground window before the X focus moves, so the window that
        // loses the focus cannot hand the foreground to the desktop behind its back and with it
        // our keys. Any other window is given the focus.
        XRaiseWindow(d, window_);
        bool input = true;
        if (XWMHints* hints = XGetWMHints(d, window_)) {
            if (hints->flags & InputHint) input = hints->input;
            XFree(hints);
        }
        if (input || !takesFocus(d, window_))
            XSetInputFocus(d, window_, RevertToParent, CurrentTime);
    }
    return wmActivates;
}

bool X11GameProcess::waitForFocus() {
    Display* d = dpy(display_);
    XSync(d, False);
    for (int waited = 0; waited < kFocusWaitMs; waited += 10) {
        if (holdsFocus()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        XSync(d, False);
    }
    return holdsFocus();
}

GameProcess::Focus X11GameProcess::focus() {
    if (!attached() || !openDisplay()) return Focus::Refused;
    Display* d = dpy(display_);
    const bool held = holdsFocus();
    const bool wmActivates = !held && focusGameWindow();
    // A window manager tells the window to take the focus once it activates it; otherwise we
    // tell it, also when it holds the X focus already (see GameProcess::focus).
    const bool told = !wmActivates && takesFocus(d, window_);
    if (told) tellToTakeFocus();
    if (!held && !waitForFocus()) return Focus::Refused;
    XSync(d, False);
    return held && !told ? Focus::Held : Focus::Given;
}

GameProcess::Key X11GameProcess::pressKey(int virtualKey) {
    if (!attached() || !display_) return Key::Unbound;
    Display* d = dpy(display_);
    const KeyCode code = XKeysymToKeycode(d, keysymOf(virtualKey));
    int event, error, major, minor;
    if (code == 0 || !XTestQueryExtension(d, &event, &error, &major, &minor)) return Key::Failed;
    // Looked at and pressed with the server held, so that no other program can take the
    // keyboard or the focus between the look and the key.
    XGrabServer(d);
    Key result = Key::Pressed;
    if (othersGrab()) {
        result = Key::Grabbed;
    } else if (othersHoldShortcut(code)) {
        result = Key::Shortcut;
    } else if (!holdsFocus()) {
        result = Key::NoFocus;
    } else {
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        pingSent_ = false;  // the game is asked anew whether it has taken this key too
    }
    XUngrabServer(d);
    XSync(d, False);
    return result;
}

}  // namespace platform

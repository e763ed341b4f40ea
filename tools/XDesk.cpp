#include "XDesk.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace tools {
namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

static_assert(XDesk::kAnyModifiers == AnyModifier);

// The error code of the last failed request while a request's outcome is looked at.
int lastError = 0;
int noteXError(Display*, XErrorEvent* e) {
    lastError = e->error_code;
    return 0;
}

// The display's own mouse or keyboard (`use`): the first such device that is not one of XTest's.
XDevice* ownDevice(Display* d, int use) {
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(d, XIAllDevices, &n);
    int id = 0;
    for (int i = 0; i < n && !id; ++i)
        if (info[i].use == use && !std::strstr(info[i].name, "XTEST")) id = info[i].deviceid;
    if (info) XIFreeDeviceInfo(info);
    return id ? XOpenDevice(d, static_cast<XID>(id)) : nullptr;
}

// A 32-bit window property's first value; 0 when missing.
long cardinal(Display* d, Window w, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long v = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, type, &actual, &format,
                           &items, &after, &data) == Success &&
        data && format == 32 && items > 0)
        std::memcpy(&v, data, sizeof v);
    if (data) XFree(data);
    return v;
}

std::string title(Display* d, Window w) {
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &actual, &format, &items, &after,
                           &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<char*>(data), items);
    if (data) XFree(data);
    if (out.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) out = name;
        if (name) XFree(name);
    }
    return out;
}

// Every window below the root, to the depth a window manager's frames add.
void collect(Display* d, Window parent, int depth, std::vector<Window>& out) {
    Window r, p, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, parent, &r, &p, &kids, &n)) return;
    std::vector<Window> v(kids, kids + n);
    if (kids) XFree(kids);
    for (Window w : v) {
        out.push_back(w);
        if (depth > 1) collect(d, w, depth - 1, out);
    }
}

// Whether `window` is the top-level window at the root position (x, y), or inside it.
bool onTopAt(Display* d, Window window, int x, int y) {
    Window r, p, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &r, &p, &kids, &n)) return false;
    std::vector<Window> tops(kids, kids + n);  // bottom first
    if (kids) XFree(kids);
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, *it, &a) || a.map_state != IsViewable) continue;
        if (x < a.x || y < a.y || x >= a.x + a.width || y >= a.y + a.height) continue;
        std::vector<Window> inside{*it};
        collect(d, *it, 3, inside);
        return std::find(inside.begin(), inside.end(), window) != inside.end();
    }
    return false;
}

// Presses and releases the first button of the display's own mouse at (x, y) on the root.
bool clickAt(Display* d, int x, int y) {
    XDevice* mouse = ownDevice(d, XISlavePointer);
    if (!mouse) return false;
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeDeviceButtonEvent(d, mouse, 1, True, nullptr, 0, CurrentTime);
    XTestFakeDeviceButtonEvent(d, mouse, 1, False, nullptr, 0, CurrentTime);
    XCloseDevice(d, mouse);
    XSync(d, False);
    return true;
}

// A master device's id by its name; 0 when none.
int masterDevice(Display* d, const char* name) {
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(d, XIAllMasterDevices, &n);
    int id = 0;
    for (int i = 0; i < n && !id; ++i)
        if (std::strcmp(info[i].name, name) == 0) id = info[i].deviceid;
    if (info) XIFreeDeviceInfo(info);
    return id;
}

}  // namespace

XDesk::XDesk(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (display_) XSetErrorHandler(ignoreXErrors);
}

XDesk::~XDesk() {
    if (display_) XCloseDisplay(dpy(display_));
}

bool XDesk::waitForWindowManager() {
    Display* d = dpy(display_);
    for (int i = 0; i < 1500; ++i) {
        const long check = cardinal(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        if (check != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

unsigned long XDesk::findWindow(const std::string& wanted, int pid) {
    Display* d = dpy(display_);
    std::vector<Window> all;
    collect(d, DefaultRootWindow(d), 3, all);
    for (Window w : all)
        if (cardinal(d, w, "_NET_WM_PID", XA_CARDINAL) == pid && title(d, w) == wanted) return w;
    return 0;
}

bool XDesk::raise(unsigned long window) {
    Display* d = dpy(display_);
    const Window root = DefaultRootWindow(d);
    if (cardinal(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != 0) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // from a pager or task bar
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        XRaiseWindow(d, window);
    }
    XSync(d, False);
    // The window manager raises it in its own time: wait until nothing covers its middle.
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, window, &a)) return false;
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(d, window, root, a.width / 2, a.height / 2, &x, &y, &child);
    for (int i = 0; i < 500; ++i) {
        if (onTopAt(d, window, x, y)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool XDesk::click(unsigned long window) {
    Display* d = dpy(display_);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, window, &a)) return false;
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y,
                          &child);
    return clickAt(d, x, y);
}

bool XDesk::clickDesktop() {
    Display* d = dpy(display_);
    return clickAt(d, DisplayWidth(d, DefaultScreen(d)) - 5,
                   DisplayHeight(d, DefaultScreen(d)) - 5);
}

bool XDesk::pressKey(unsigned long keysym) {
    Display* d = dpy(display_);
    const unsigned int code = XKeysymToKeycode(d, keysym);
    XDevice* keyboard = ownDevice(d, XISlaveKeyboard);
    if (code == 0 || !keyboard) return false;
    XTestFakeDeviceKeyEvent(d, keyboard, code, True, nullptr, 0, CurrentTime);
    XTestFakeDeviceKeyEvent(d, keyboard, code, False, nullptr, 0, CurrentTime);
    XCloseDevice(d, keyboard);
    XSync(d, False);
    return true;
}

unsigned long XDesk::waitForWindow(const std::string& wanted, int pid) {
    Display* d = dpy(display_);
    for (int i = 0; i < 1500; ++i) {
        std::vector<Window> all;
        collect(d, DefaultRootWindow(d), 3, all);
        for (Window w : all) {
            XWindowAttributes a{};
            if (cardinal(d, w, "_NET_WM_PID", XA_CARDINAL) == pid && title(d, w) == wanted &&
                XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
                return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int XDesk::focusedPid() {
    Display* d = dpy(display_);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == PointerRoot || focus == DefaultRootWindow(d)) {
        // Keys go to the window under the pointer: the deepest one there.
        focus = DefaultRootWindow(d);
        for (;;) {
            Window root = None, child = None;
            int rx, ry, x, y;
            unsigned int mask;
            if (!XQueryPointer(d, focus, &root, &child, &rx, &ry, &x, &y, &mask) || child == None)
                break;
            focus = child;
        }
    }
    for (Window w = focus; w != None && w != PointerRoot;) {
        if (const long pid = cardinal(d, w, "_NET_WM_PID", XA_CARDINAL)) return int(pid);
        Window root = None, parent = None, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) break;
        if (kids) XFree(kids);
        if (w == root) break;
        w = parent;
    }
    return 0;
}

bool XDesk::grabKeyboard() {
    Display* d = dpy(display_);
    if (!popup_) {
        XSetWindowAttributes a{};
        a.override_redirect = True;  // a menu: no window manager frames or focuses it
        a.event_mask = KeyPressMask | StructureNotifyMask;
        popup_ = XCreateWindow(d, DefaultRootWindow(d), 10, 10, 120, 80, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
        XMapRaised(d, popup_);
    }
    // The grab holds only once the window is viewable.
    for (int i = 0; i < 500; ++i) {
        if (XGrabKeyboard(d, popup_, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
            GrabSuccess) {
            XSync(d, False);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void XDesk::releaseKeyboard() {
    Display* d = dpy(display_);
    keysWhileGrabbed();
    XUngrabKeyboard(d, CurrentTime);
    if (popup_) XDestroyWindow(d, popup_);
    popup_ = 0;
    XSync(d, False);
}

bool XDesk::grabShortcut(unsigned long keysym, unsigned int modifiers, Grab how,
                         unsigned long window) {
    Display* d = dpy(display_);
    const int code = XKeysymToKeycode(d, keysym);
    if (code == 0) return false;
    if (!window) window = DefaultRootWindow(d);
    XSync(d, False);
    lastError = 0;
    const auto before = XSetErrorHandler(noteXError);
    bool held = false;
    if (how == Grab::Core) {
        XGrabKey(d, code, modifiers, window, False, GrabModeAsync, GrabModeAsync);
        XSync(d, False);
        held = lastError == 0;
    } else {
        int device = masterDevice(d, "Virtual core keyboard");
        if (how == Grab::XInput2OtherKeyboard) {
            XIAddMasterInfo add{XIAddMaster, const_cast<char*>("hotkey"), True, True};
            XIChangeHierarchy(d, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
            XSync(d, False);
            device = masterDevice(d, "hotkey keyboard");
            addedMaster_ = masterDevice(d, "hotkey pointer");
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XISetMask(bits, XI_KeyRelease);
        XIEventMask mask{device, static_cast<int>(sizeof bits), bits};
        XIGrabModifiers mods{
            static_cast<int>(modifiers == kAnyModifiers ? unsigned(XIAnyModifier) : modifiers), 0};
        held = device != 0 && XIGrabKeycode(d, device, code, window, XIGrabModeAsync,
                                            XIGrabModeAsync, False, &mask, 1, &mods) == 0;
        XSync(d, False);
        shortcutDevice_ = device;
    }
    XSetErrorHandler(before);
    if (!held) return false;
    shortcut_ = code;
    shortcutModifiers_ = modifiers;
    shortcutHow_ = how;
    shortcutWindow_ = window;
    return true;
}

void XDesk::releaseShortcut() {
    Display* d = dpy(display_);
    keysWhileGrabbed();
    if (shortcut_ && shortcutHow_ == Grab::Core) {
        XUngrabKey(d, shortcut_, shortcutModifiers_, shortcutWindow_);
    } else if (shortcut_) {
        XIGrabModifiers mods{
            static_cast<int>(shortcutModifiers_ == kAnyModifiers ? unsigned(XIAnyModifier)
                                                                 : shortcutModifiers_),
            0};
        XIUngrabKeycode(d, shortcutDevice_, shortcut_, shortcutWindow_, 1, &mods);
    }
    if (addedMaster_) {
        XIRemoveMasterInfo remove{XIRemoveMaster, addedMaster_, XIFloating, 0, 0};
        XIChangeHierarchy(d, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
    }
    shortcut_ = 0;
    addedMaster_ = 0;
    XSync(d, False);
}

unsigned long XDesk::frame(unsigned long window) {
    Display* d = dpy(display_);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, window, &a)) return 0;
    const Window frame =
        XCreateSimpleWindow(d, DefaultRootWindow(d), a.x, a.y, a.width + 8, a.height + 24, 0, 0, 0);
    XReparentWindow(d, window, frame, 4, 20);
    XMapWindow(d, frame);
    XSync(d, False);
    return frame;
}

int XDesk::keysWhileGrabbed() {
    Display* d = dpy(display_);
    XSync(d, False);
    int opcode = 0, event = 0, error = 0;
    XQueryExtension(d, "XInputExtension", &opcode, &event, &error);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == KeyPress) ++keys_;
        if (e.type == GenericEvent && e.xcookie.extension == opcode &&
            XGetEventData(d, &e.xcookie)) {
            if (e.xcookie.evtype == XI_KeyPress) ++keys_;
            XFreeEventData(d, &e.xcookie);
        }
    }
    return keys_;
}

}  // namespace tools

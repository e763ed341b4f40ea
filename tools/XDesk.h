#pragma once
// What a user does on a test display besides the launcher: runs a window manager, clicks on a
// window with the mouse, looks which window holds the input focus, opens a menu that grabs the
// keyboard, runs a hotkey tool that takes a key as a shortcut. Kept apart from the X headers,
// whose macros clash with the test frameworks'.

#include <string>

namespace tools {

class XDesk {
public:
    explicit XDesk(const std::string& display);
    ~XDesk();
    XDesk(const XDesk&) = delete;
    XDesk& operator=(const XDesk&) = delete;

    bool ok() const { return display_ != nullptr; }
    // Waits up to 15 s for a window manager to announce itself on the display.
    bool waitForWindowManager();
    // The top-level window that carries exactly `title` and the process id `pid`; 0 when none.
    unsigned long findWindow(const std::string& title, int pid);
    // Brings `window` to the front, as a click on its task bar button does: through the window
    // manager when one runs.
    bool raise(unsigned long window);
    // Presses and releases the first mouse button over the middle of `window`, through the
    // display's own mouse, as a user's hand does: not through XTest's pointer, whose presses
    // look like the launcher's own keys.
    bool click(unsigned long window);
    // The same on the desktop's background, in the screen's bottom right corner.
    bool clickDesktop();
    // Presses and releases the key of `keysym` on the display's own keyboard.
    bool pressKey(unsigned long keysym);
    // Waits up to 15 s for a viewable top-level window with exactly `title` of process `pid`.
    unsigned long waitForWindow(const std::string& title, int pid);
    // The process id of the window that keys go to now (the focus window, or the one under the
    // pointer while the focus follows it), or of the top-level window around it; 0 when no
    // window of a known process has it.
    int focusedPid();

    // Opens a small window of its own on top, as a menu or a drop-down list does, and grabs
    // the keyboard for it until releaseKeyboard(); true once the grab is held.
    bool grabKeyboard();
    void releaseKeyboard();
    // Key presses the grabbing window has received so far.
    int keysWhileGrabbed();

    // Takes the key of `keysym` as a shortcut on `window` (0: the root window), with `modifiers`
    // (X modifier masks) or with any, as hotkey tools and drop-down terminals do (a passive
    // grab), until releaseShortcut(); true once held. Its presses count among
    // keysWhileGrabbed(). The grab is made through the core protocol, or through XInput 2 on
    // the desktop's keyboard, or on the keyboard of a second pointer and keyboard pair it adds.
    static constexpr unsigned int kAnyModifiers = 1u << 15;
    enum class Grab { Core, XInput2, XInput2OtherKeyboard };
    bool grabShortcut(unsigned long keysym, unsigned int modifiers = kAnyModifiers,
                      Grab how = Grab::Core, unsigned long window = 0);
    void releaseShortcut();
    // Puts `window` into a frame of its own, as a window manager does; the frame.
    unsigned long frame(unsigned long window);

private:
    void* display_ = nullptr;  // Display*
    unsigned long popup_ = 0;
    int keys_ = 0;
    int shortcut_ = 0;  // the key code held as a shortcut, 0 for none
    unsigned int shortcutModifiers_ = 0;
    Grab shortcutHow_ = Grab::Core;
    unsigned long shortcutWindow_ = 0;
    int shortcutDevice_ = 0;  // the keyboard of an XInput 2 grab
    int addedMaster_ = 0;     // the pointer of the pair added, 0 for none
};

}  // namespace tools

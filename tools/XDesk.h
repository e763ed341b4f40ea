#pragma once
// What a user does on a test display besides the launcher: runs a window manager, clicks on a
// window, looks which window holds the input focus. Kept apart from the X headers, whose macros
// clash with the test frameworks'.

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
    // Presses and releases the first mouse button over the middle of `window`.
    bool click(unsigned long window);
    // The process id of the window that keys go to now (the focus window, or the one under the
    // pointer while the focus follows it), or of the top-level window around it; 0 when no
    // window of a known process has it.
    int focusedPid();

private:
    void* display_ = nullptr;  // Display*
};

}  // namespace tools

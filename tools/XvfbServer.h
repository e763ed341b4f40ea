#pragma once
// A private X server for tests: Xvfb on a display number it picks itself, stopped with the
// object. A start that fails or hangs is tried again, within a generous bound.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tools {

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool ok() const { return !display_.empty(); }
    // ":N", or "" when the server did not start.
    const std::string& display() const { return display_; }

private:
    bool start(std::chrono::steady_clock::time_point end, bool& runnable);
    void stop();

    pid_t pid_ = -1;
    std::string display_;
};

// Starts `program` (argv[0] as given, so a link's name is what the process goes by) with its
// standard input on a pipe and the environment variable DISPLAY set.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& display);
    ~ChildProcess();  // kills the child when still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool send(const std::string& line);  // a line to its standard input
    void kill();

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
};

}  // namespace tools

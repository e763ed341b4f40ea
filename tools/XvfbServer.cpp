#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tools {

namespace {

// How long the server may take to come up, over every try: a busy machine may be slow to start
// it, or make one start fail; a test fails only when none worked within that time.
constexpr auto kStartBound = std::chrono::seconds(60);

}  // namespace

XvfbServer::XvfbServer() {
    const auto end = std::chrono::steady_clock::now() + kStartBound;
    bool runnable = true;  // false once Xvfb itself cannot be started: no use trying again
    for (int tries = 0;
         tries < 5 && runnable && display_.empty() && std::chrono::steady_clock::now() < end;
         ++tries) {
        if (!start(end, runnable)) stop();
    }
}

bool XvfbServer::start(std::chrono::steady_clock::time_point end, bool& runnable) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // A test that dies (a crash, a timeout's kill) must not leave its server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // -noreset: by default the server starts afresh whenever its last client leaves, which
        // drops what a test set on the root window and refuses a program that connects meanwhile.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen",
               "0", "640x480x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return false;
    }
    // Xvfb writes its display number once it accepts connections; it closes the pipe when it
    // ends instead.
    std::string number;
    bool complete = false;
    pollfd p{fds[0], POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') {
            complete = true;
            break;
        }
        number += c;
    }
    close(fds[0]);
    if (complete && !number.empty()) {
        display_ = ":" + number;
        return true;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        runnable = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    }
    return false;
}

void XvfbServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

XvfbServer::~XvfbServer() { stop(); }

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& display) {
    // A child that has gone must not take the test with it when we write to it.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[0]);
    stdin_ = fds[1];
}

ChildProcess::~ChildProcess() {
    kill();
    if (stdin_ >= 0) close(stdin_);
}

bool ChildProcess::send(const std::string& line) {
    const std::string text = line + "\n";
    return stdin_ >= 0 && write(stdin_, text.data(), text.size()) == ssize_t(text.size());
}

void ChildProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace tools

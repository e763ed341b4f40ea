#include "ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "CaseBlindPath.h"

namespace platform {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Writes all of `n` bytes; used in the child, where only plain system calls are safe.
void writeAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// The argument vector as execv takes it, made before forking: the child must not allocate.
std::vector<char*> execArgv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// In the child: enters `dir` and becomes the program; when either fails, reports which
// (0 = the folder, 1 = the program) and errno on `reportFd`. Only plain system calls here.
[[noreturn]] void execOrReport(const std::string& dir, const char* file, char* const* argv,
                               int reportFd) {
    int stage = 0;
    if (dir.empty() || ::chdir(dir.c_str()) == 0) {
        stage = 1;
        ::execv(file, argv);
    }
    int report[2] = {stage, errno};
    writeAll(reportFd, report, sizeof report);
    ::_exit(127);
}

// In the parent: reads what execOrReport said (nothing once the program runs) and closes `fd`.
std::optional<Error> readExecReport(int fd, const std::string& dir, const std::string& file) {
    int report[2] = {0, 0};
    ssize_t got;
    do {
        got = ::read(fd, report, sizeof report);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got != static_cast<ssize_t>(sizeof report)) return std::nullopt;
    const char* what = report[0] == 0 ? "Cannot enter the folder " : "Cannot start ";
    return startFailure(std::string(what) + (report[0] == 0 ? dir : file) + ": " +
                        std::strerror(report[1]));
}

// The last bytes a watched program printed are kept; the rest is read and let go.
constexpr size_t kOutputKept = 4096;

// What the reaper thread learns, shared with the StartedProgram handed out.
struct WatchState {
    std::mutex lock;
    std::optional<ProgramExit> exit;
    std::string output;

    void add(const char* data, size_t n) {
        std::lock_guard<std::mutex> g(lock);
        output.append(data, n);
        if (output.size() > kOutputKept) output.erase(0, output.size() - kOutputKept);
    }
};

class PosixStartedProgram final : public StartedProgram {
public:
    explicit PosixStartedProgram(std::shared_ptr<WatchState> state) : state_(std::move(state)) {}
    std::optional<ProgramExit> exit() override {
        std::lock_guard<std::mutex> g(state_->lock);
        return state_->exit;
    }
    std::string lastOutput() override {
        std::lock_guard<std::mutex> g(state_->lock);
        return state_->output;
    }

private:
    std::shared_ptr<WatchState> state_;
};

// Reads the program's output until it ends, then reaps it. Whatever the program's own children
// (a wineserver) write after it ended is no longer read.
void watchProgram(pid_t pid, int out, std::shared_ptr<WatchState> state) {
    char buf[4096];
    bool open = true;
    for (;;) {
        if (open) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 200) > 0) {
                const ssize_t n = ::read(out, buf, sizeof buf);
                if (n > 0) state->add(buf, static_cast<size_t>(n));
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) open = false;
            }
        }
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, open ? WNOHANG : 0);
        if (done == pid) {
            ssize_t n;
            while (open && (n = ::read(out, buf, sizeof buf)) > 0)
                state->add(buf, static_cast<size_t>(n));
            ::close(out);
            std::lock_guard<std::mutex> g(state->lock);
            state->exit = WIFSIGNALED(status) ? ProgramExit{WTERMSIG(status), true}
                                              : ProgramExit{WEXITSTATUS(status), false};
            return;
        }
        if (done < 0 && errno != EINTR) {
            ::close(out);
            return;
        }
    }
}

}  // namespace

bool isWindowsProgram(const std::filesystem::path& program) {
    const std::string ext = program.extension().string();
    return equalsNoCase(ext, ".exe") || equalsNoCase(ext, ".com") || equalsNoCase(ext, ".bat");
}

std::optional<std::vector<std::string>> commandFor(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args,
                                                   const std::string& windowsRunner) {
    std::vector<std::string> argv;
    if (isWindowsProgram(program)) {
        if (windowsRunner.empty()) return std::nullopt;
        argv.push_back(windowsRunner);
    }
    argv.push_back(program.string());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string findExecutable(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (isExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string chooseWindowsRunner(const std::string& setting) {
    if (const char* env = std::getenv("QUESTRAL_WINDOWS_RUNNER")) return env;
    return setting.empty() ? findExecutable("wine") : setting;
}

Error startFailure(std::string why) { return Error{0, std::move(why), {}, Severity::Warning}; }

PosixProgramRunner::PosixProgramRunner() : windowsRunner_(chooseWindowsRunner({})) {}

Result<void> PosixProgramRunner::start(const std::filesystem::path& program,
                                       const std::vector<std::string>& args,
                                       const std::filesystem::path& workingFolder) {
    auto argv = commandFor(program, args, windowsRunner_);
    if (!argv) {
        return startFailure(
            "No program to run Windows programs with (install wine or set "
            "QUESTRAL_WINDOWS_RUNNER): " +
            program.string());
    }
    return spawn(*argv, workingFolder);
}

WatchedStart PosixProgramRunner::startWatched(const std::filesystem::path& program,
                                              const std::vector<std::string>& args,
                                              const std::filesystem::path& workingFolder) {
    auto argv = commandFor(program, args, windowsRunner_);
    if (!argv) return {start(program, args, workingFolder), nullptr};
    const std::string file = findExecutable(argv->front());
    if (file.empty())
        return {startFailure("Program not found or not executable: " + argv->front()), {}};
    std::vector<char*> cargv = execArgv(*argv);
    const std::string dir = workingFolder.string();

    int errPipe[2], outPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return {startFailure(std::strerror(errno)), {}};
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        return {startFailure(std::strerror(e)), {}};
    }
    // A game reads no terminal: its input is empty.
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        // Our child this time, in a session of its own, so that its end can be seen; a thread
        // reaps it. Its output goes to the pipe (dup2 leaves the copies open across exec).
        ::setsid();
        if (nothing >= 0) ::dup2(nothing, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(outPipe[1], 2);
        execOrReport(dir, file.c_str(), cargv.data(), errPipe[1]);
    }
    const int forkError = errno;
    if (nothing >= 0) ::close(nothing);
    ::close(errPipe[1]);
    ::close(outPipe[1]);
    if (child < 0) {
        ::close(errPipe[0]);
        ::close(outPipe[0]);
        return {startFailure(std::strerror(forkError)), {}};
    }
    if (auto failed = readExecReport(errPipe[0], dir, file)) {
        ::close(outPipe[0]);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {*failed, {}};
    }
    auto state = std::make_shared<WatchState>();
    std::thread(watchProgram, child, outPipe[0], state).detach();
    return {Result<void>(), std::make_shared<PosixStartedProgram>(state)};
}

Result<void> PosixProgramRunner::open(const std::string& documentOrUrl) {
    return spawn({"xdg-open", documentOrUrl}, {});
}

Result<void> PosixProgramRunner::spawn(const std::vector<std::string>& argv,
                                       const std::filesystem::path& workingFolder) {
    // Resolved before forking: the child must not search or allocate.
    const std::string file = findExecutable(argv.front());
    if (file.empty()) return startFailure("Program not found or not executable: " + argv.front());
    std::vector<char*> cargv = execArgv(argv);
    const std::string dir = workingFolder.string();

    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return startFailure(std::strerror(errno));
    pid_t child = ::fork();
    if (child < 0) {
        int e = errno;
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        return startFailure(std::strerror(e));
    }
    if (child == 0) {
        // Double fork: the started program is adopted by init, so we never leave a zombie and
        // never wait for it.
        ::close(errPipe[0]);
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        execOrReport(dir, file.c_str(), cargv.data(), errPipe[1]);
    }
    ::close(errPipe[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (auto failed = readExecReport(errPipe[0], dir, file)) return *failed;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return startFailure("Cannot start " + file);
    return {};
}

}  // namespace platform

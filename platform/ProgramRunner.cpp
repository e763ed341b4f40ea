#include "ProgramRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CaseBlindPath.h"

namespace platform {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string defaultWindowsRunner() {
    if (const char* env = std::getenv("QUESTRAL_WINDOWS_RUNNER")) return env;
    return findExecutable("wine");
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

PosixProgramRunner::PosixProgramRunner() : windowsRunner_(defaultWindowsRunner()) {}

StartResult PosixProgramRunner::start(const std::filesystem::path& program,
                                      const std::vector<std::string>& args,
                                      const std::filesystem::path& workingFolder) {
    auto argv = commandFor(program, args, windowsRunner_);
    if (!argv) {
        return {false,
                "No program to run Windows programs with (install wine or set "
                "QUESTRAL_WINDOWS_RUNNER): " +
                    program.string()};
    }
    return spawn(*argv, workingFolder);
}

StartResult PosixProgramRunner::open(const std::string& documentOrUrl) {
    return spawn({"xdg-open", documentOrUrl}, {});
}

StartResult PosixProgramRunner::spawn(const std::vector<std::string>& argv,
                                      const std::filesystem::path& workingFolder) {
    // Resolved before forking: the child must not search or allocate.
    const std::string file = findExecutable(argv.front());
    if (file.empty()) return {false, "Program not found or not executable: " + argv.front()};
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    const std::string dir = workingFolder.string();

    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return {false, std::strerror(errno)};
    pid_t child = ::fork();
    if (child < 0) {
        int e = errno;
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        return {false, std::strerror(e)};
    }
    if (child == 0) {
        // Double fork: the started program is adopted by init, so we never leave a zombie and
        // never wait for it.
        ::close(errPipe[0]);
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        int stage = 0;  // 0 = chdir failed, 1 = exec failed
        if (dir.empty() || ::chdir(dir.c_str()) == 0) {
            stage = 1;
            ::execv(file.c_str(), cargv.data());
        }
        int report[2] = {stage, errno};
        writeAll(errPipe[1], report, sizeof report);
        ::_exit(127);
    }
    ::close(errPipe[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int report[2] = {0, 0};
    ssize_t got;
    do {
        got = ::read(errPipe[0], report, sizeof report);
    } while (got < 0 && errno == EINTR);
    ::close(errPipe[0]);
    if (got == static_cast<ssize_t>(sizeof report)) {
        const char* what = report[0] == 0 ? "Cannot enter the folder " : "Cannot start ";
        return {false, std::string(what) + (report[0] == 0 ? dir : file) + ": " +
                           std::strerror(report[1])};
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {false, "Cannot start " + file};
    return {true, {}};
}

}  // namespace platform

#pragma once
// Runs a program as its users run it, in a child process, and tells its peak memory.
//
// A process's peak memory counts what its parent had resident when it was made, so a benchmark
// that holds its fixtures would add its own to every program it measures. A program to be
// measured is therefore started by a fresh copy of the benchmark ("--peak-of FILE PROGRAM
// ARGS..."), which is small, and writes the program's peak in KiB to FILE. Each benchmark that
// measures a peak begins its main() with `if (int r; runPeakOf(argc, argv, r)) return r;`.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

inline constexpr const char* kPeakOf = "--peak-of";

// Whether this run is the measuring copy; then `status` is what it is to return.
inline bool runPeakOf(int argc, char** argv, int& status) {
    if (argc < 4 || std::string(argv[1]) != kPeakOf) return false;
    status = 127;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[3], argv + 3);
        ::_exit(127);
    }
    int wstatus = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &wstatus, 0, &usage) != pid) return true;
    std::ofstream(argv[2]) << usage.ru_maxrss << "\n";
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 127;
    return true;
}

// Runs a program with its arguments (no shell); true when it exits with 0. `peakKiB`, when
// given, receives the larger of its value and the program's peak resident memory. `quiet`
// sends the program's standard output away.
inline bool runProgram(std::vector<std::string> argv, long* peakKiB = nullptr, bool quiet = true) {
    namespace fs = std::filesystem;
    static const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string peakFile =
        fs::temp_directory_path() / ("qarn-bench-peak." + std::to_string(::getpid()));
    if (peakKiB) argv.insert(argv.begin(), {self, kPeakOf, peakFile});
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool ok = r == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    if (peakKiB) {
        long peak = 0;
        std::ifstream(peakFile) >> peak;
        std::error_code ec;
        fs::remove(peakFile, ec);
        *peakKiB = std::max(*peakKiB, peak);
    }
    return ok;
}

}  // namespace bench

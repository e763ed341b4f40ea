#pragma once
// Starting other programs: always with an argument vector, never through a shell, and without
// waiting for them. Windows programs (the game, pack.exe, converters) go through a runner such as
// wine; our own programs and scripts start natively.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace platform {

// A start that failed, `why` the program did not start; it has no number of its own.
Error startFailure(std::string why);

// How a watched program ended.
struct ProgramExit {
    int status = 0;  // the exit status, or the signal's number when `signalled`
    bool signalled = false;
    bool failed() const { return signalled || status != 0; }
};

// A program started by startWatched(), still never waited for: its end and the last of its
// output (stdout and stderr together), seen without blocking. It is reaped whether or not
// anyone asks, so it never stays a zombie.
class StartedProgram {
public:
    virtual ~StartedProgram() = default;
    virtual std::optional<ProgramExit> exit() = 0;  // nullopt while it runs
    virtual std::string lastOutput() = 0;           // at most the last few kilobytes
};

struct WatchedStart {
    Result<void> result;
    std::shared_ptr<StartedProgram> program;  // null when it did not start or cannot be watched
};

class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    // Starts `program` detached with `args` (argv[1..]) in `workingFolder` ("" = ours).
    virtual Result<void> start(const std::filesystem::path& program,
                               const std::vector<std::string>& args,
                               const std::filesystem::path& workingFolder) = 0;
    // The same, for a program whose first moments are watched: a runner or program that ends at
    // once with an error can then be told with what it printed.
    virtual WatchedStart startWatched(const std::filesystem::path& program,
                                      const std::vector<std::string>& args,
                                      const std::filesystem::path& workingFolder) {
        return {start(program, args, workingFolder), nullptr};
    }
    // Opens a document or a web address with the desktop's chosen program.
    virtual Result<void> open(const std::string& documentOrUrl) = 0;
};

// True for names the desktop cannot run natively: *.exe, *.com, *.bat (any case).
bool isWindowsProgram(const std::filesystem::path& program);

// The argument vector that starts `program`: a Windows program is handed to `windowsRunner`
// (empty = none available, then nullopt); anything else runs itself.
std::optional<std::vector<std::string>> commandFor(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args,
                                                   const std::string& windowsRunner);

// Looks `name` up in $PATH; "" when not found. A name holding "/" is returned when executable.
std::string findExecutable(const std::string& name);

// The program that runs Windows programs: $QUESTRAL_WINDOWS_RUNNER when set (empty disables
// it), else `setting` (the user's choice) when given, else "wine" when it is installed.
std::string chooseWindowsRunner(const std::string& setting);

class PosixProgramRunner final : public ProgramRunner {
public:
    // `windowsRunner`: the program that runs Windows programs; by default the environment's or
    // wine (chooseWindowsRunner without a setting).
    PosixProgramRunner();
    explicit PosixProgramRunner(std::string windowsRunner)
        : windowsRunner_(std::move(windowsRunner)) {}

    Result<void> start(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& workingFolder) override;
    WatchedStart startWatched(const std::filesystem::path& program,
                              const std::vector<std::string>& args,
                              const std::filesystem::path& workingFolder) override;
    Result<void> open(const std::string& documentOrUrl) override;

    const std::string& windowsRunner() const { return windowsRunner_; }
    void setWindowsRunner(std::string runner) { windowsRunner_ = std::move(runner); }

private:
    Result<void> spawn(const std::vector<std::string>& argv,
                       const std::filesystem::path& workingFolder);
    std::string windowsRunner_;
};

}  // namespace platform

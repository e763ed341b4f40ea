#pragma once
// Which programs run now, for the test whether the game runs. Under Wine a Windows program shows
// its ".exe" name in its command line (and usually as its process name), so those count too.

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

class ProcessList {
public:
    virtual ~ProcessList() = default;
    // The names each running process goes by (process name, program file name, first argument's
    // file name); duplicates allowed.
    virtual std::vector<std::string> runningProgramNames() = 0;
};

// True when some running process goes by `name`, compared without regard to case.
bool isProgramRunning(ProcessList& processes, const std::string& name);

// Reads /proc (or a folder laid out like it, for tests).
class ProcProcessList final : public ProcessList {
public:
    explicit ProcProcessList(std::filesystem::path root = "/proc") : root_(std::move(root)) {}
    std::vector<std::string> runningProgramNames() override;

private:
    std::filesystem::path root_;
};

// The file name of a path written with "/" or "\" separators.
std::string fileNamePart(const std::string& path);

}  // namespace platform

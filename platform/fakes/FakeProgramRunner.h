#pragma once
// The test double of ProgramRunner.h, kept out of the interface's library: only tests, benchmarks,
// fuzzers and the test tools link it.

#include "platform/ProgramRunner.h"

namespace platform {

// Test double: records every start and answers with `nextResult`.
class FakeProgramRunner final : public ProgramRunner {
public:
    struct Started {
        std::filesystem::path program;
        std::vector<std::string> args;
        std::filesystem::path workingFolder;
    };
    Result<void> start(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& workingFolder) override {
        started.push_back({program, args, workingFolder});
        return nextResult;
    }
    Result<void> open(const std::string& documentOrUrl) override {
        opened.push_back(documentOrUrl);
        return nextResult;
    }
    // A watched start records like start() and hands out `nextWatch` (null = not watched).
    WatchedStart startWatched(const std::filesystem::path& program,
                              const std::vector<std::string>& args,
                              const std::filesystem::path& workingFolder) override {
        Result<void> r = start(program, args, workingFolder);
        return {r, r ? nextWatch : nullptr};
    }

    std::vector<Started> started;
    std::vector<std::string> opened;
    Result<void> nextResult;
    std::shared_ptr<StartedProgram> nextWatch;
};

// Test double of a watched program: ends when a test says so.
class FakeStartedProgram final : public StartedProgram {
public:
    std::optional<ProgramExit> exit() override { return ended; }
    std::string lastOutput() override { return output; }
    std::optional<ProgramExit> ended;
    std::string output;
};

}  // namespace platform

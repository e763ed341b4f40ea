#pragma once
// The test double of ProcessList.h, kept out of the interface's library: only tests, benchmarks,
// fuzzers and the test tools link it.

#include "platform/ProcessList.h"

namespace platform {

class FakeProcessList final : public ProcessList {
public:
    std::vector<std::string> runningProgramNames() override { return names; }
    std::vector<std::string> names;
};

}  // namespace platform

#pragma once
// The test double of Clock.h, kept out of the interface's library: only tests, benchmarks,
// fuzzers and the test tools link it.

#include "platform/Clock.h"

namespace platform {

class FakeClock final : public Clock {
public:
    int64_t nowMs() const override { return now; }
    void advance(int64_t ms) { now += ms; }
    int64_t now = 0;
};

}  // namespace platform

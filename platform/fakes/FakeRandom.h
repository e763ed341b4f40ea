#pragma once
// The test double of Random.h, kept out of the interface's library: only tests, benchmarks,
// fuzzers and the test tools link it.

#include "platform/Random.h"

namespace platform {

// Gives the queued fractions in order, then 0.
class FakeRandom final : public Random {
public:
    double next() override {
        if (values.empty()) return 0.0;
        const double r = values.front();
        values.pop_front();
        return r;
    }
    std::deque<double> values;
};

}  // namespace platform

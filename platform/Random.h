#pragma once
// Fractions 0 <= r < 1 for random choices (map order, shuffles, banner choice). Every start
// seeds afresh, so two runs do not repeat each other; tests hand in the fractions they need.

#include <cstdint>
#include <deque>
#include <random>

namespace platform {

class Random {
public:
    virtual ~Random() = default;
    virtual double next() = 0;
};

class SeededRandom final : public Random {
public:
    explicit SeededRandom(uint64_t seed) : engine_(seed) {}
    // Seeded from the system's entropy source.
    SeededRandom() : engine_(std::random_device{}()) {}
    double next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

private:
    std::mt19937_64 engine_;
};

// An index below n drawn uniformly (n > 0).
inline size_t randomIndex(Random& random, size_t n) {
    const auto i = static_cast<size_t>(random.next() * static_cast<double>(n));
    return i < n ? i : n - 1;
}

}  // namespace platform

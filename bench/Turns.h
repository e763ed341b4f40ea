#pragma once
// Contenders that take turns: each iteration runs every side once, the first place moving along
// by one every time (A B, B A... or A B C, B C A, C A B...), so whatever else the machine does
// falls on each side alike and none always runs on caches the other warmed. A side's figure is
// the median of its times, and a comparison is the ratio of two medians.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace turns {

struct Sample {
    double seconds = 0;
    double threadSeconds = 0;  // this thread's processor time; 0 when the side times itself
};

struct Side {
    std::string name;
    std::function<std::optional<Sample>()> run;  // once; nothing when it failed
    std::vector<Sample> samples;
};

// Times in-process work: elapsed time and this thread's processor time, which other programs on
// a busy machine disturb less. Nothing when the work says it failed.
inline std::function<std::optional<Sample>()> timed(std::function<bool()> work) {
    return [work = std::move(work)]() -> std::optional<Sample> {
        const auto thread = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
        };
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread();
        const bool ok = work();
        const double c1 = thread();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) return std::nullopt;
        return Sample{s, c1 - c0};
    };
}

// Runs the sides in turns, one round per iteration of the state (which must use manual time);
// the iteration's time is the first side's. Skips the benchmark with an error when a side fails.
// Afterwards only the samples are kept: the work may refer to the benchmark's own locals.
inline void take(benchmark::State& state, std::vector<Side>& sides) {
    size_t first = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < sides.size(); ++i) {
            Side& side = sides[(first + i) % sides.size()];
            const std::optional<Sample> sample = side.run();
            if (!sample) {
                state.SkipWithError((side.name + " failed").c_str());
                break;
            }
            side.samples.push_back(*sample);
        }
        if (state.error_occurred()) break;
        first = (first + 1) % sides.size();
        state.SetIterationTime(sides.front().samples.back().seconds);
    }
    for (Side& side : sides) side.run = nullptr;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// The median of a side's elapsed times, or of its processor times.
inline double medianSeconds(const Side& side, bool threadTime = false) {
    std::vector<double> v;
    for (const Sample& s : side.samples) v.push_back(threadTime ? s.threadSeconds : s.seconds);
    return median(v);
}

}  // namespace turns

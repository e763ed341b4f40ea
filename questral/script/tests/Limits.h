#pragma once
// What the sandbox tests look at besides the error: the memory the process took at its peak,
// and whether an error is one of the limits a style runs within.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "questral/script/ScriptHost.h"

namespace questral::script::testing {

// The process's peak resident size in bytes since the last ResetPeakResident (0 where unknown).
inline size_t PeakResident() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    size_t kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1) break;
    std::fclose(f);
    return kb * 1024;
}

// Starts the peak anew from what the process holds now.
inline void ResetPeakResident() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The call ran out of its time, and says so.
inline bool TimedOut(const ScriptError& e) {
    return e.number == kErrTimeout && e.description.rfind(ErrorText(kErrTimeout), 0) == 0;
}

// The call ran into one of the style's limits and says which: its memory, the length of a string,
// or its time. On a busy machine the time limit may come before the one the script ran into, and
// a small budget before the bound of one string; each is a sound end if it is named.
inline ::testing::AssertionResult StoppedByALimit(const ScriptError& e) {
    for (int32_t n :
         {int32_t(kErrOutOfMemory), int32_t(kErrOutOfStringSpace), int32_t(kErrTimeout)}) {
        if (e.number == n && e.description.rfind(ErrorText(n), 0) == 0)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "error " << e.number << " \"" << e.description << "\" names no limit";
}

}  // namespace questral::script::testing

#pragma once
// Shared body of the Deflate and Deflate64 targets: the first two bytes give the declared size
// (so short and long outputs are both tried), the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "questral/archives/DecodeError.h"
#include "questral/archives/Inflate.h"

inline int fuzzInflate(const uint8_t* data, size_t size, bool deflate64) {
    if (size < 2) return 0;
    const int32_t declared = (data[0] | (data[1] << 8)) * 4;
    std::vector<uint8_t> stream(data + 2, data + size);
    const std::vector<uint8_t> original = stream;
    try {
        const int32_t status = questral::archives::Inflate(stream, declared - 1, deflate64);
        // Output never exceeds the declared size; only a table failure hands the input back.
        const bool kept = status == questral::archives::kInflateStopped && stream == original;
        if (!kept && stream.size() > static_cast<size_t>(declared)) __builtin_trap();
    } catch (const questral::archives::DecodeError&) {
        if (stream != original) __builtin_trap();  // a failure leaves the input as it came
    }
    return 0;
}

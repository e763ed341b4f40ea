#pragma once
// Shared body of the Deflate and Deflate64 targets: the first two bytes give the declared size
// (so short and long outputs are both tried), the rest is the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "questral/archives/Inflate.h"

inline int fuzzInflate(const uint8_t* data, size_t size, bool deflate64) {
    namespace qa = questral::archives;
    if (size < 2) return 0;
    const int32_t declared = (data[0] | (data[1] << 8)) * 4;
    std::vector<uint8_t> stream(data + 2, data + size);
    const std::vector<uint8_t> original = stream;
    std::vector<uint8_t> wholeOut(static_cast<size_t>(declared));
    const qa::InflateResult whole = qa::inflateInto(original, wholeOut, deflate64);
    if (whole.produced > wholeOut.size()) __builtin_trap();
    // Damaged data, and only that, says what is wrong with it, and then nothing was produced.
    if ((whole.status == qa::kInflateDamaged) == whole.error.empty()) __builtin_trap();
    if (whole.status == qa::kInflateDamaged && whole.produced != 0) __builtin_trap();
    wholeOut.resize(whole.produced);
    const int32_t status = qa::Inflate(stream, declared - 1, deflate64);
    if (status != whole.status) __builtin_trap();
    if (status == qa::kInflateDamaged) {
        if (stream != original) __builtin_trap();  // a failure leaves the input as it came
    } else {
        // Output never exceeds the declared size; only a table failure hands the input back.
        const bool kept = status == qa::kInflateStopped && stream == original;
        if (!kept && stream.size() > static_cast<size_t>(declared)) __builtin_trap();
    }
    // Streamed in small, uneven pieces, the decode ends the same way with the same bytes.
    size_t at = 0, turn = 0;
    const qa::StreamReader read = [&](std::span<uint8_t> into) {
        const size_t n = std::min({into.size(), original.size() - at, 1 + (turn++ * 7) % 13});
        std::copy_n(original.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
        at += n;
        return n;
    };
    std::vector<uint8_t> streamed;
    const qa::StreamWriter write = [&](std::span<const uint8_t> b) {
        streamed.insert(streamed.end(), b.begin(), b.end());
    };
    qa::InflateBuffers buffers;
    const qa::InflateResult r =
        qa::inflateStream(read, write, static_cast<uint64_t>(declared), deflate64, buffers);
    if (r.status != whole.status) __builtin_trap();
    // A stored block cut short is copied as far as it goes before a streamed decode stops;
    // damaged data may have handed some on; otherwise both hand out the same bytes.
    if (r.status != qa::kInflateStopped && r.status != qa::kInflateDamaged && streamed != wholeOut)
        __builtin_trap();
    return 0;
}

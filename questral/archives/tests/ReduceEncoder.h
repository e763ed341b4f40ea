#pragma once
// Test-side Reduce encoder, written from PKWARE's ZIP application note ("Reducing"), so the
// decoder can be checked on data no Debian tool writes.
//
// Compression runs in two stages, the reverse of the decoder's:
//  1. Expanding stage: matches of 3 or more bytes become 144, C, [extra length], distance
//     byte, where C holds the length minus 3 in its low 8 - F bits and the top F bits of
//     distance - 1 in its high bits (F = compression factor). A low part equal to its mask
//     means one more byte adds to the length. A literal 144 becomes 144, 0.
//  2. Probabilistic stage: for every byte value a follower set of up to 32 bytes that often
//     come after it. A byte found in the set of the byte before it is written as bit 0 and its
//     index; any other byte as bit 1 and its 8 bits (just 8 bits when the set is empty).

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "questral/archives/tests/BitWriter.h"

namespace questral::archives::testing {

struct FollowerSets {
    std::array<std::vector<uint8_t>, 256> sets;
};

inline unsigned reduceIndexBits(size_t n) {
    if (n <= 2) return n == 0 ? 0 : 1;
    unsigned bits = 0;
    while ((size_t{1} << bits) < n) ++bits;
    return bits;
}

// Follower sets, for byte value 255 down to 0: a 6-bit count and that many 8-bit members.
inline void writeFollowerSets(BitWriter& w, const FollowerSets& f) {
    for (int c = 255; c >= 0; --c) {
        w.bits(static_cast<uint32_t>(f.sets[c].size()), 6);
        for (uint8_t m : f.sets[c]) w.bits(m, 8);
    }
}

// Stage 1: the byte sequence of literals and match markers.
inline std::vector<uint8_t> reduceExpand(const std::vector<uint8_t>& in, int factor) {
    const unsigned lengthBits = 8 - factor;
    const size_t mask = (size_t{1} << lengthBits) - 1;
    const size_t maxLen = mask + 255 + 3;
    const size_t maxDist = size_t{256} << factor;
    std::vector<uint8_t> t;
    for (size_t i = 0; i < in.size();) {
        size_t bestLen = 0, bestDist = 0;
        for (size_t d = 1; d <= std::min(i, maxDist); ++d) {
            size_t l = 0;
            while (l < maxLen && i + l < in.size() && in[i + l] == in[i + l - d]) ++l;
            // Length 3 from within 256 bytes would make C zero, which means a literal 144.
            if (l == 3 && d <= 256) continue;
            if (l > bestLen) bestLen = l, bestDist = d;
        }
        if (bestLen >= 3) {
            const size_t low = std::min(bestLen - 3, mask);
            t.push_back(144);
            t.push_back(static_cast<uint8_t>((((bestDist - 1) >> 8) << lengthBits) | low));
            if (low == mask) t.push_back(static_cast<uint8_t>(bestLen - 3 - mask));
            t.push_back(static_cast<uint8_t>((bestDist - 1) & 0xFF));
            i += bestLen;
        } else {
            t.push_back(in[i]);
            if (in[i] == 144) t.push_back(0);
            ++i;
        }
    }
    return t;
}

inline std::vector<uint8_t> reduceEncode(const std::vector<uint8_t>& in, int factor) {
    const std::vector<uint8_t> t = reduceExpand(in, factor);
    // Follower sets: the up to 32 most frequent successors of each byte value.
    std::vector<std::array<unsigned, 256>> counts(256);
    uint8_t last = 0;
    for (uint8_t b : t) {
        ++counts[last][b];
        last = b;
    }
    FollowerSets f;
    for (int c = 0; c < 256; ++c) {
        std::vector<uint8_t> seen;
        for (int s = 0; s < 256; ++s) {
            if (counts[c][s] > 0) seen.push_back(static_cast<uint8_t>(s));
        }
        std::stable_sort(seen.begin(), seen.end(),
                         [&](uint8_t a, uint8_t b) { return counts[c][a] > counts[c][b]; });
        if (seen.size() > 32) seen.resize(32);
        f.sets[c] = seen;
    }
    BitWriter w;
    writeFollowerSets(w, f);
    last = 0;
    for (uint8_t b : t) {
        const auto& set = f.sets[last];
        const auto at = std::find(set.begin(), set.end(), b);
        if (set.empty()) {
            w.bits(b, 8);
        } else if (at == set.end()) {
            w.bits(1, 1).bits(b, 8);
        } else {
            w.bits(0, 1).bits(static_cast<uint32_t>(at - set.begin()), reduceIndexBits(set.size()));
        }
        last = b;
    }
    return w.finish();
}

}  // namespace questral::archives::testing

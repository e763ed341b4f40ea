#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "questral/archives/Unreduce.h"
#include "questral/archives/tests/BitWriter.h"
#include "questral/archives/tests/ReduceEncoder.h"

namespace questral::archives {
namespace {

using testing::BitWriter;
using testing::FollowerSets;

// A stream whose follower sets are all empty, so every byte is written as its plain 8 bits.
std::vector<uint8_t> plainBytes(const std::vector<uint8_t>& bytes) {
    BitWriter w;
    testing::writeFollowerSets(w, FollowerSets{});
    for (uint8_t b : bytes) w.bits(b, 8);
    return w.finish();
}

std::string text(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

struct Row {
    const char* name;
    std::vector<uint8_t> stream;
    int16_t method;
    int32_t declared;
    std::string output;
};

TEST(Unreduce, HandBuiltVectors) {
    // Follower-set count 40 for byte value 0 is taken as 32: exactly 32 members follow, then
    // bit 0 + index 2 picks 'C' after the start value 0, and 'D' comes as plain bits.
    BitWriter capped;
    for (int c = 255; c >= 1; --c) capped.bits(0, 6);
    capped.bits(40, 6);
    for (int i = 0; i < 32; ++i) capped.bits('A' + i, 8);
    capped.bits(0, 1).bits(2, 5);  // follower index 2 of 32 (5 bits)
    capped.bits('D', 8);           // 'C' has no followers: plain byte

    const std::vector<Row> rows = {
        {"count above 32 is capped", capped.finish(), 2, 2, "CD"},
        {"marker then 0 is a literal 144", plainBytes({144, 0}), 3, 1, "\x90"},
        // Factor 1: C = 0x7F is the full 7-bit length mask, so one more length byte (10) is
        // added before the distance byte 0: 127 + 10 + 3 = 140 copies of distance 1.
        {"factor 1 long length", plainBytes({'a', 144, 0x7F, 10, 0}), 2, 141,
         std::string(141, 'a')},
        // Factor 4: a low nibble of 15 does the same: 15 + 10 + 3 = 28 copies.
        {"factor 4 long length", plainBytes({'a', 144, 0x0F, 10, 0}), 5, 29, std::string(29, 'a')},
        {"stops inside a marker sequence", plainBytes({'a', 'b', 144, 0x7F}), 2, 2, "ab"},
        {"trailing input ignored", plainBytes({'a', 'b', 'c', 'd'}), 4, 3, "abc"},
        {"empty entry reads nothing", {}, 2, 0, ""},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> data = row.stream;
        EXPECT_EQ(Unreduce(data, row.method, row.declared - 1), 0) << row.name;
        EXPECT_EQ(text(data), row.output) << row.name;
    }
}

TEST(Unreduce, FarDistanceUsesTheHighBitsOfTheLengthByte) {
    std::vector<uint8_t> prefix;
    for (int i = 0; i < 300; ++i) prefix.push_back(static_cast<uint8_t>('a' + i % 26));
    std::vector<uint8_t> t = prefix;
    // Factor 2 (method 3): C = 01 000001: distance high part 256, length 1 + 3 = 4; distance
    // byte 43 gives distance 256 + 43 + 1 = 300: a copy of the first four bytes.
    t.insert(t.end(), {144, 0x41, 43});
    std::vector<uint8_t> data = plainBytes(t);
    ASSERT_EQ(Unreduce(data, 3, 303), 0);
    ASSERT_EQ(data.size(), 304u);
    EXPECT_EQ(text({data.end() - 4, data.end()}), "abcd");
}

TEST(Unreduce, FailuresAreReportedAndLeaveTheInput) {
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> rows = {
        {"match before the first byte", plainBytes({'a', 144, 0x01, 5})},
        {"ends before the declared size", plainBytes({'a', 'b'})},
        {"copy past the declared size", plainBytes({'a', 144, 0x7F, 200, 0})},
        {"truncated follower sets", {0xFF, 0xFF}},
    };
    for (const auto& [name, stream] : rows) {
        std::vector<uint8_t> data = stream;
        EXPECT_EQ(Unreduce(data, 2, 9), kUnreduceDamaged) << name;
        EXPECT_EQ(data, stream) << name;
        std::span<const uint8_t> rest(stream);
        const platform::Result<void> streamed = unreduceStream(
            [&rest](std::span<uint8_t> into) {
                const size_t n = std::min(into.size(), rest.size());
                std::copy_n(rest.begin(), n, into.begin());
                rest = rest.subspan(n);
                return n;
            },
            [](std::span<const uint8_t>) {}, 10, 2);
        ASSERT_FALSE(streamed) << name;
        EXPECT_EQ(streamed.error().code, kUnreduceDamaged) << name;
        EXPECT_FALSE(streamed.error().text.empty()) << name;
    }
    std::vector<uint8_t> data = plainBytes({'a'});
    EXPECT_EQ(Unreduce(data, 6, 0), kUnreduceDamaged) << "not a Reduce method";
    EXPECT_EQ(data, plainBytes({'a'}));
}

TEST(Unreduce, RoundTripsTheTestEncoderAtEveryFactor) {
    std::mt19937 rng(5);
    std::vector<uint8_t> mixed;
    const std::string words = "capture the flag on the hill with the team ";
    for (int i = 0; i < 3000; ++i)
        mixed.push_back(static_cast<uint8_t>(words[rng() % words.size()]));
    for (int i = 0; i < 600; ++i) mixed.push_back(static_cast<uint8_t>(rng()));
    mixed.insert(mixed.end(), 1000, 144);                           // the marker byte as data
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 900);  // long, far matches
    // Twice over: matches then reach back across the pieces the decoder hands on.
    mixed.reserve(2 * mixed.size());
    mixed.insert(mixed.end(), mixed.begin(), mixed.end());
    for (int factor = 1; factor <= 4; ++factor) {
        std::vector<uint8_t> data = testing::reduceEncode(mixed, factor);
        EXPECT_LT(data.size(), mixed.size()) << factor;
        ASSERT_EQ(Unreduce(data, static_cast<int16_t>(factor + 1),
                           static_cast<int32_t>(mixed.size()) - 1),
                  0);
        EXPECT_TRUE(data == mixed) << "factor " << factor;
    }
}

}  // namespace
}  // namespace questral::archives

#include "questral/archives/Unreduce.h"

#include <algorithm>
#include <array>
#include <span>

#include "questral/archives/DecodeError.h"

namespace questral::archives {
namespace {

constexpr int kMarker = 144;
constexpr int kMaxFollowers = 32;

// Bits are taken least significant first, bytes in order.
class ReduceReader {
public:
    explicit ReduceReader(std::span<const uint8_t> in) : in_(in) {}

    uint32_t ReadReduceBits(unsigned n) {
        if (n == 0) return 0;
        if (bitPos_ + n > in_.size() * 8) throw DecodeError("reduced data ends too early");
        uint32_t value = 0;
        for (unsigned i = 0; i < n; ++i, ++bitPos_) {
            value |= static_cast<uint32_t>((in_[bitPos_ >> 3] >> (bitPos_ & 7)) & 1) << i;
        }
        return value;
    }

private:
    std::span<const uint8_t> in_;
    size_t bitPos_ = 0;
};

// Width of a follower index for a set of n members.
unsigned BitsForCount(unsigned n) {
    unsigned bits = 0;
    while ((1u << bits) < n) ++bits;
    return n == 1 ? 1 : bits;
}

class ReduceWriter {
public:
    explicit ReduceWriter(size_t size) : out_(size) {}

    void PutReduceByte(uint8_t b) {
        if (pos_ == out_.size()) throw DecodeError("reduced data is longer than the declared size");
        out_[pos_++] = b;
    }
    void copy(unsigned distance, unsigned length) {
        if (distance > pos_) throw DecodeError("reduced match reaches before the start");
        for (unsigned i = 0; i < length; ++i) PutReduceByte(out_[pos_ - distance]);
    }
    bool full() const { return pos_ == out_.size(); }
    std::vector<uint8_t>& bytes() { return out_; }

private:
    std::vector<uint8_t> out_;
    size_t pos_ = 0;
};

}  // namespace

int16_t Unreduce(std::vector<uint8_t>& Data, int16_t Method, int32_t OutSize) {
    if (Method < 2 || Method > 5) throw DecodeError("not a Reduce method");
    if (OutSize < 0) {
        Data.clear();
        return 0;
    }
    ReduceReader in(Data);
    ReduceWriter out(static_cast<size_t>(OutSize) + 1);

    std::array<uint8_t, 256> FollowerCount{};
    std::array<std::array<uint8_t, kMaxFollowers>, 256> Followers{};
    for (int c = 255; c >= 0; --c) {
        FollowerCount[c] =
            static_cast<uint8_t>(std::min<uint32_t>(in.ReadReduceBits(6), kMaxFollowers));
        for (unsigned i = 0; i < FollowerCount[c]; ++i) {
            Followers[c][i] = static_cast<uint8_t>(in.ReadReduceBits(8));
        }
    }

    const unsigned lengthBits = 9 - Method;
    const unsigned lengthMask = (1u << lengthBits) - 1;
    uint8_t last = 0;
    int state = 0;
    unsigned length = 0;
    unsigned distanceHigh = 0;
    while (!out.full()) {
        // Probabilistic stage: the next byte, often coded as an index into the follower set of
        // the byte before it.
        const unsigned n = FollowerCount[last];
        uint8_t c;
        if (n == 0 || in.ReadReduceBits(1) == 1) {
            c = static_cast<uint8_t>(in.ReadReduceBits(8));
        } else {
            const uint32_t index = in.ReadReduceBits(BitsForCount(n));
            c = index < n ? Followers[last][index] : 0;
        }
        last = c;

        // Expanding stage: 144 starts a match or, followed by 0, stands for itself.
        switch (state) {
            case 0:
                if (c == kMarker) {
                    state = 1;
                } else {
                    out.PutReduceByte(c);
                }
                break;
            case 1:
                if (c == 0) {
                    out.PutReduceByte(kMarker);
                    state = 0;
                    break;
                }
                length = c & lengthMask;
                distanceHigh = (c >> lengthBits) * 256;
                state = length == lengthMask ? 2 : 3;
                break;
            case 2:
                length += c;
                state = 3;
                break;
            default:
                out.copy(distanceHigh + c + 1, length + 3);
                state = 0;
        }
    }
    Data = std::move(out.bytes());
    return 0;
}

}  // namespace questral::archives

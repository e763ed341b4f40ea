#include "questral/archives/Unreduce.h"

#include <algorithm>
#include <array>
#include <span>

#include "questral/archives/DecodeError.h"

namespace questral::archives {
namespace {

constexpr int kMarker = 144;
constexpr int kMaxFollowers = 32;

// Bits are taken least significant first, bytes in order, from input read a piece at a time.
class ReduceReader {
public:
    explicit ReduceReader(const StreamReader& read) : read_(read) {}

    uint32_t ReadReduceBits(unsigned n) {
        if (n == 0) return 0;
        uint32_t value = 0;
        for (unsigned i = 0; i < n; ++i, ++bitPos_) {
            if (bitPos_ == held_ * 8) next();
            value |= static_cast<uint32_t>((buf_[bitPos_ >> 3] >> (bitPos_ & 7)) & 1) << i;
        }
        return value;
    }

private:
    void next() {
        held_ = ended_ ? 0 : read_(buf_);
        if (held_ == 0) {
            ended_ = true;
            throw DecodeError("reduced data ends too early");
        }
        bitPos_ = 0;
    }

    const StreamReader& read_;
    std::array<uint8_t, 16384> buf_;
    size_t held_ = 0;
    size_t bitPos_ = 0;
    bool ended_ = false;
};

// Width of a follower index for a set of n members.
unsigned BitsForCount(unsigned n) {
    unsigned bits = 0;
    while ((1u << bits) < n) ++bits;
    return n == 1 ? 1 : bits;
}

// Output into a ring of the farthest distance a match reaches (4096 bytes at factor 4), handed
// on whenever a piece of it is full.
class ReduceWriter {
public:
    ReduceWriter(const StreamWriter& write, uint64_t size) : write_(write), size_(size) {}

    void PutReduceByte(uint8_t b) {
        if (pos_ == size_) throw DecodeError("reduced data is longer than the declared size");
        ring_[pos_++ & kMask] = b;
        if ((pos_ & (kPiece - 1)) == 0) handOn();
    }
    void copy(unsigned distance, unsigned length) {
        if (distance > pos_) throw DecodeError("reduced match reaches before the start");
        for (unsigned i = 0; i < length; ++i) PutReduceByte(ring_[(pos_ - distance) & kMask]);
    }
    bool full() const { return pos_ == size_; }
    // Hands on what is left once decoding has ended.
    void finish() { handOn(); }

private:
    // The ring holds two pieces of 4096 bytes: one is handed on while the other fills, so a
    // match always finds its distance in the ring.
    static constexpr uint64_t kPiece = 4096;
    static constexpr uint64_t kMask = 2 * kPiece - 1;

    void handOn() {
        if (pos_ == done_) return;
        const size_t from = static_cast<size_t>(done_ & kMask);
        write_(std::span<const uint8_t>(ring_.data() + from, static_cast<size_t>(pos_ - done_)));
        done_ = pos_;
    }

    const StreamWriter& write_;
    uint64_t size_;
    std::array<uint8_t, 2 * kPiece> ring_;
    uint64_t pos_ = 0;
    uint64_t done_ = 0;
};

// Throws DecodeError on damaged data, from wherever the decode meets it.
void decode(const StreamReader& read, const StreamWriter& write, uint64_t size, int16_t Method) {
    if (Method < 2 || Method > 5) throw DecodeError("not a Reduce method");
    if (size == 0) return;
    ReduceReader in(read);
    ReduceWriter out(write, size);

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
    out.finish();
}

}  // namespace

platform::Result<void> unreduceStream(const StreamReader& read, const StreamWriter& write,
                                      uint64_t size, int16_t Method) {
    try {
        decode(read, write, size, Method);
        return {};
    } catch (const DecodeError& e) {
        return platform::Error{kUnreduceDamaged, e.what(), {}, platform::Severity::Critical};
    }
}

int16_t Unreduce(std::vector<uint8_t>& Data, int16_t Method, int32_t OutSize) {
    std::span<const uint8_t> rest(Data);
    const StreamReader read = [&rest](std::span<uint8_t> into) {
        const size_t n = std::min(into.size(), rest.size());
        std::copy_n(rest.begin(), n, into.begin());
        rest = rest.subspan(n);
        return n;
    };
    std::vector<uint8_t> out;
    out.reserve(OutSize < 0 ? 0 : static_cast<size_t>(OutSize) + 1);
    const StreamWriter write = [&out](std::span<const uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    if (!unreduceStream(read, write, OutSize < 0 ? 0 : static_cast<uint64_t>(OutSize) + 1, Method))
        return kUnreduceDamaged;
    Data = std::move(out);
    return kUnreduceOk;
}

}  // namespace questral::archives

#pragma once
// Test-side bit writer for hand-built compressed streams: fields go in least significant bit
// first, Huffman codes most significant bit first, as RFC 1951 and the ZIP note pack them.

#include <array>
#include <cstdint>
#include <vector>

namespace questral::archives::testing {

class BitWriter {
public:
    // A number of n bits, least significant bit first.
    BitWriter& bits(uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) put((value >> i) & 1);
        return *this;
    }
    // A Huffman code of n bits, most significant bit first.
    BitWriter& code(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) put((value >> i) & 1);
        return *this;
    }
    BitWriter& alignToByte() {
        while (count_ % 8 != 0) put(0);
        return *this;
    }
    BitWriter& byte(uint8_t b) { return alignToByte().bits(b, 8); }
    std::vector<uint8_t> finish() {
        alignToByte();
        return bytes_;
    }

private:
    void put(unsigned bit) {
        if (count_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<uint8_t>(bit << (count_ % 8));
        ++count_;
    }
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

// Canonical Huffman codes for a list of code lengths (RFC 1951 3.2.2).
template <size_t N>
std::array<uint32_t, N> canonicalCodes(const std::array<uint8_t, N>& lengths) {
    std::array<unsigned, 17> perLength{};
    for (uint8_t l : lengths) ++perLength[l];
    perLength[0] = 0;
    std::array<uint32_t, 17> next{};
    for (unsigned bits = 1; bits < 16; ++bits) next[bits + 1] = (next[bits] + perLength[bits]) << 1;
    std::array<uint32_t, N> codes{};
    for (size_t n = 0; n < N; ++n) {
        if (lengths[n] != 0) codes[n] = next[lengths[n]]++;
    }
    return codes;
}

}  // namespace questral::archives::testing

#pragma once
// SHA-256 as FIPS 180-4 defines it, fed in pieces of any size: the installer the self-update
// downloads is held to the hash the site publishes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace questral::exchange {

class Sha256 {
public:
    void add(std::span<const uint8_t> bytes);
    // The digest of everything added so far; add nothing after it.
    std::array<uint8_t, 32> finish();

private:
    void compress(const uint8_t* block);

    std::array<uint32_t, 8> state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<uint8_t, 64> pending_{};
    size_t pendingSize_ = 0;
    uint64_t length_ = 0;  // bytes added
};

}  // namespace questral::exchange

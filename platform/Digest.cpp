/*
 * Hashes a file with SHA-256 by streaming it through an OpenSSL digest context in 64 KiB reads,
 * and returns lower-case hex text, or "" on any failure.
 */
#include "platform/Digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

namespace platform {

std::string fileSha256(const std::filesystem::path& file) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::array<unsigned char, 1 << 16> chunk;
    ssize_t n = 0;
    bool hashed = true;
    // The loop ends at end of file (a read of 0), on a read error, or when the digest update
    // fails; an interrupted read is retried.
    while (hashed && (n = ::read(fd, chunk.data(), chunk.size())) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;  // a folder, or a disk that fails: no hash rather than a wrong one
        hashed = EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(n)) == 1;
    }
    ::close(fd);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int size = 0;
    // n is still negative only when the loop ended on a read error.
    if (n < 0 || !hashed || EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Two hex digits per byte, high nibble first, so the 32 bytes of SHA-256 give 64 characters.
    for (unsigned int i = 0; i < size; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

}  // namespace platform

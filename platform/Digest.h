#pragma once
// Digests of files, from OpenSSL's libcrypto: the library the transport (libcurl) already loads.

#include <filesystem>
#include <string>

namespace platform {

// The SHA-256 of a file in lower-case hexadecimal; "" when the file cannot be read to its end, so
// that no hash of part of a file passes for the whole.
std::string fileSha256(const std::filesystem::path& file);

}  // namespace platform

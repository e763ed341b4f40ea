#pragma once
// Decryption of ZIP entries protected by the traditional PKWARE cipher (three 32-bit keys and a
// 12-byte encryption header in front of the data). Decrypts only; keeps no password.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace questral::archives {

// A password holding a character that Windows-1252 has no byte for: no archive made on the
// game's platform can use it, so it is refused rather than silently turned into another key.
class ZipPasswordError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class Cls_Encrypt {
public:
    Cls_Encrypt() = default;

    // Starts the keys from the password (UTF-8 text, keyed by its Windows-1252 bytes) and
    // decrypts bytes 0..11 of `header` in place. With fewer than 12 bytes it decrypts what is
    // there and throws std::out_of_range. Throws ZipPasswordError for an unencodable password
    // before touching anything. After it, header[11] is to be compared with the entry's check
    // byte (the top byte of its CRC-32, or of its time with a data descriptor).
    void ZipPrepareKey(std::span<uint8_t> header, std::string_view passwordUtf8);

    // Decrypts every byte in place, continuing the key state of the last call.
    void ZipDecryptArray(std::span<uint8_t> data);

private:
    uint8_t ZipDecryptByte() const;
    void ZipUpdateKeys(uint8_t plain);

    uint32_t Key0 = 0;
    uint32_t Key1 = 0;
    uint32_t Key2 = 0;
};

}  // namespace questral::archives

/*
 * Decrypts ZIP entry data with three rolling 32-bit keys. ZipPrepareKey resets the keys, feeds
 * each Windows-1252 password byte through ZipUpdateKeys, and then decrypts the 12-byte header.
 * ZipDecryptArray carries on from that state, so it must follow ZipPrepareKey and be called with
 * the data in stream order.
 */
#include "questral/archives/ZipCrypto.h"

#include "platform/Cp1252.h"
#include "questral/archives/Crc32.h"

namespace questral::archives {
namespace {

constexpr uint32_t kKey1Multiplier = 134775813u;
constexpr size_t kHeaderSize = 12;

// One step of the table-driven CRC-32: index by the low byte xor value, then shift the register
// right by eight.
inline uint32_t crcStep(uint32_t reg, uint8_t value) {
    return crc32Table()[(reg ^ value) & 0xFFu] ^ (reg >> 8);
}

}  // namespace

void Cls_Encrypt::ZipPrepareKey(std::span<uint8_t> header, std::string_view passwordUtf8) {
    const auto password = platform::utf8ToCp1252(passwordUtf8);
    if (!password)
        throw ZipPasswordError("The password holds a character without a Windows-1252 byte.");
    Key0 = 0x12345678u;
    Key1 = 0x23456789u;
    Key2 = 0x34567890u;
    for (char c : *password) ZipUpdateKeys(static_cast<uint8_t>(c));
    const size_t available = header.size() < kHeaderSize ? header.size() : kHeaderSize;
    ZipDecryptArray(header.first(available));
    if (available < kHeaderSize)
        throw std::out_of_range("ZIP encryption header is shorter than 12 bytes");
}

void Cls_Encrypt::ZipDecryptArray(std::span<uint8_t> data) {
    for (uint8_t& b : data) {
        b = static_cast<uint8_t>(b ^ ZipDecryptByte());
        // Keys advance on the decrypted byte, so the keystream byte must be taken before this
        // update.
        ZipUpdateKeys(b);
    }
}

uint8_t Cls_Encrypt::ZipDecryptByte() const {
    const uint32_t t = (Key2 & 0xFFFFu) | 2u;
    return static_cast<uint8_t>(((t * (t ^ 1u)) >> 8) & 0xFFu);
}

void Cls_Encrypt::ZipUpdateKeys(uint8_t plain) {
    Key0 = crcStep(Key0, plain);
    Key1 = (Key1 + (Key0 & 0xFFu)) * kKey1Multiplier + 1u;
    Key2 = crcStep(Key2, static_cast<uint8_t>(Key1 >> 24));
}

}  // namespace questral::archives

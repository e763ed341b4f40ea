/*
 * Converts PFF header and record words to and from raw bytes, four bytes to a word, lowest byte
 * first. getU32 and putU32 hold all of the byte-order code. The header and record functions place
 * each field at its fixed offset and check nothing, so callers must supply enough bytes.
 */
#include "formats/PffFormat.h"

#include <algorithm>

namespace qarn::pff {

std::string_view Record::nameView() const {
    // If none of the 16 bytes is NUL, find returns end and the view covers all 16.
    const auto end = std::find(name.begin(), name.end(), '\0');
    return std::string_view(name.data(), static_cast<size_t>(end - name.begin()));
}

uint32_t getU32(const uint8_t* p) {
    // The bytes 01 02 03 04 give 0x04030201.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

Header decodeHeader(const uint8_t* p) {
    return {getU32(p), getU32(p + 4), getU32(p + 8), getU32(p + 12), getU32(p + 16)};
}

void encodeHeader(uint8_t* p, const Header& h) {
    const uint32_t fields[] = {h.headerSize, h.version, h.count, h.recordSize, h.tableOffset};
    for (size_t i = 0; i < 5; ++i) putU32(p + 4 * i, fields[i]);
}

Record decodeRecord(const uint8_t* p) {
    Record r;
    r.flags = getU32(p);
    r.offset = getU32(p + 4);
    r.length = getU32(p + 8);
    r.packDate = getU32(p + 12);
    std::copy_n(p + 16, kNameBytes, r.name.begin());
    r.info = getU32(p + 32);
    return r;
}

void encodeRecord(uint8_t* p, const Record& r) {
    putU32(p, r.flags);
    putU32(p + 4, r.offset);
    putU32(p + 8, r.length);
    putU32(p + 12, r.packDate);
    std::copy_n(r.name.begin(), kNameBytes, p + 16);
    putU32(p + 32, r.info);
}

}  // namespace qarn::pff

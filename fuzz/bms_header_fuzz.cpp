// Reads the game-type field of untrusted map bytes and writes it back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "questral/archives/BmsHeader.h"

using questral::archives::BmsHeader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    auto header = BmsHeader::read(file);
    if (!header) return 0;
    const uint32_t word = header->gameTypeWord();
    // Replaces the game-type word with the low 16 bits of the attributes, so the first write must
    // succeed on changed content.
    header->setGameTypes(static_cast<uint16_t>(header->attributes()));
    if (!header->writeTo(file)) std::abort();
    header->setGameTypeWord(word);
    // After the saved word is restored, a second write must give back the input bytes exactly.
    if (!header->writeTo(file) || std::vector<uint8_t>(data, data + size) != file) std::abort();
    return 0;
}

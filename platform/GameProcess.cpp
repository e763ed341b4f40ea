/*
 * Prepares the bytes the game gets for a text, and names virtual keys for messages.
 */
#include "GameProcess.h"

#include <cstdio>
#include <utility>

#include "Cp1252.h"

namespace platform {

bool gameTextBytes(const std::string& text, size_t maxBytes, std::string& out) {
    auto bytes = utf8ToCp1252(text);
    if (!bytes) return false;
    // Cutting by bytes cannot split a character, because Windows-1252 has one byte per character.
    // With the NUL added, `out` holds at most maxBytes + 1 bytes.
    if (bytes->size() > maxBytes) bytes->resize(maxBytes);
    // The game reads up to the first NUL; one inside the text would cut it silently.
    const size_t nul = bytes->find('\0');
    if (nul != std::string::npos) bytes->resize(nul);
    out = std::move(*bytes);
    out.push_back('\0');
    return true;
}

std::string keyName(int virtualKey) {
    switch (virtualKey) {
        case kVkReturn:
            return "Enter";
        case kVkConsole:
            return "~";
        case 32:
            return "Space";
        default:
            break;
    }
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        return std::string(1, static_cast<char>(virtualKey));
    // Any other code is shown by its number, such as "key 112".
    return "key " + std::to_string(virtualKey);
}

}  // namespace platform

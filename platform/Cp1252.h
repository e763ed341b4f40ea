#pragma once
// Windows-1252, the code page of the game's files and of the map center, to and from UTF-8.
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// controls of the same value, as Windows does, so every byte string survives a round trip.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Decodes Windows-1252 bytes to UTF-8. Never fails.
std::string cp1252ToUtf8(std::string_view bytes);

// Encodes UTF-8 text as Windows-1252; nullopt when a character has no byte in the code page
// or the text is not valid UTF-8. Callers refuse such text rather than store a mangled form.
std::optional<std::string> utf8ToCp1252(std::string_view utf8);

// True when the bytes are valid UTF-8.
bool isValidUtf8(std::string_view bytes);

}  // namespace platform

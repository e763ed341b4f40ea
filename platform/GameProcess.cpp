#include "GameProcess.h"

#include <cstdio>
#include <utility>

#include "Cp1252.h"

namespace platform {

bool gameTextBytes(const std::string& text, size_t maxBytes, std::string& out) {
    auto bytes = utf8ToCp1252(text);
    if (!bytes) return false;
    if (bytes->size() > maxBytes) bytes->resize(maxBytes);
    // The game reads up to the first NUL; one inside the text would cut it silently.
    const size_t nul = bytes->find('\0');
    if (nul != std::string::npos) bytes->resize(nul);
    out = std::move(*bytes);
    out.push_back('\0');
    return true;
}

}  // namespace platform

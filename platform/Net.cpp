#include "Net.h"

#include <algorithm>
#include <cctype>

#include "AtomicFile.h"
#include "HttpWire.h"

namespace platform {

std::string safeBaseName(std::string_view name) {
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '"' || c == ':') continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    if (out == "." || out == "..") return {};
    return out;
}

std::string fileNameFromContentDisposition(std::string_view header) {
    const std::string low = asciiLower(header);
    const size_t at = low.find("; filename=");
    if (at == std::string::npos) return {};
    std::string_view rest = header.substr(at + 11);
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        rest = rest.substr(0, rest.find('"'));
    } else {
        rest = rest.substr(0, rest.find(';'));
    }
    return safeBaseName(rest);
}

bool isFetchableUrl(std::string_view url) {
    const std::string low = asciiLower(url.substr(0, 8));
    return low.starts_with("http://") || low.starts_with("https://");
}

std::string HttpResponse::header(std::string_view name) const { return headerValue(headers, name); }

}  // namespace platform

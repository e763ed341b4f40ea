#include "Net.h"

#include <algorithm>
#include <cctype>

#include "AtomicFile.h"

namespace platform {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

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
    const std::string low = lower(header);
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
    const std::string low = lower(url.substr(0, 8));
    return low.starts_with("http://") || low.starts_with("https://");
}

DownloadResult FakeNet::download(const std::string& url, const std::filesystem::path& file) {
    requested.push_back(url);
    auto it = files.find(url);
    if (it == files.end() || !isFetchableUrl(url)) return {false, "not found"};
    auto w = writeFileAtomic(file, it->second);
    return {w.ok, w.error};
}

std::string FakeNet::serverFileName(const std::string& url) {
    requested.push_back(url);
    auto it = fileNames.find(url);
    return it == fileNames.end() ? std::string() : fileNameFromContentDisposition(it->second);
}

}  // namespace platform

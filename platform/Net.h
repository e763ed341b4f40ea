#pragma once
// Downloads from the web. Every call has a time-out; files land where the caller says (the
// private temporary folder for anything fetched on the way); a name suggested by a server is
// reduced to a bare, harmless file name before anyone sees it.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DownloadResult {
    bool ok = false;
    std::string error;
    explicit operator bool() const { return ok; }
};

class Net {
public:
    virtual ~Net() = default;
    // Fetches `url` afresh (no cached copy) and replaces `file` with its bytes. A failed or
    // empty download leaves `file` as it was.
    virtual DownloadResult download(const std::string& url, const std::filesystem::path& file) = 0;
    // The file name the server gives for `url` in its Content-Disposition header, as a safe
    // base name; "" when it gives none or the request fails.
    virtual std::string serverFileName(const std::string& url) = 0;
    // True when the machine has a network connection to the outside.
    virtual bool isConnected() = 0;
};

// Reduces a name from outside to a file name that stays in the folder it is put in: the part
// after the last "/" or "\", without control characters or quotes; "" for ".", ".." or nothing.
std::string safeBaseName(std::string_view name);

// The file name of a Content-Disposition header value: the text after the first "; filename="
// (any case), without surrounding quotes, as a safe base name; "" when absent.
std::string fileNameFromContentDisposition(std::string_view header);

// The largest download accepted, whatever the server sends.
inline constexpr long long kMaxDownloadBytes = 256LL << 20;

// Only these schemes are fetched; anything else (file:, ftp:, ...) is refused.
bool isFetchableUrl(std::string_view url);

// Test double: serves bytes from a table and records every request.
class FakeNet final : public Net {
public:
    DownloadResult download(const std::string& url, const std::filesystem::path& file) override;
    std::string serverFileName(const std::string& url) override;
    bool isConnected() override { return connected; }

    std::map<std::string, std::string> files;      // url -> body
    std::map<std::string, std::string> fileNames;  // url -> Content-Disposition value
    std::vector<std::string> requested;
    bool connected = false;
};

}  // namespace platform

#pragma once
// Downloads from the web. Every call has a time-out; files land where the caller says (the
// private temporary folder for anything fetched on the way); a name suggested by a server is
// reduced to a bare, harmless file name before anyone sees it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DownloadResult {
    bool ok = false;
    std::string error;
    explicit operator bool() const { return ok; }
};

// One HTTP request, sent as it stands (no cookies, no cache).
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // bytes as they go on the wire
    // Stop the transfer once the response headers are in: the body is not wanted.
    bool headersOnly = false;
};

struct HttpResponse {
    bool ok = false;  // a response arrived (of any status)
    int status = 0;   // HTTP status, 0 when none arrived
    std::string statusText;
    std::string error;  // why no response arrived
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The first header of that name (any case), "" when absent.
    std::string header(std::string_view name) const;
};

// How an asynchronous download ended.
struct DownloadEnd {
    bool ok = false;      // a 2xx reply with at least one byte, now the whole of the target file
    long long bytes = 0;  // bytes written
    int statusCode = 0;   // the HTTP status, or 0 when the transfer never got one
    std::string status;   // the status text or the reason it failed
};

// Notices of one download; both arrive on the thread that started it, after the start returned.
struct DownloadHandlers {
    std::function<void(long long received, long long total)> progress;  // total 0: not known
    std::function<void(const DownloadEnd&)> finished;                   // exactly once
};

// A download in flight. Dropping it cancels the transfer; the target file stays as it was.
class DownloadJob {
public:
    virtual ~DownloadJob() = default;
    virtual bool finished() const = 0;
    // Waits until the download has ended, letting timers and repaints run but no user input.
    virtual void wait() = 0;
};

class Net {
public:
    virtual ~Net() = default;
    // Sends one request and waits for its answer, at most the time-out between two packets.
    // Only http and https addresses are sent.
    virtual HttpResponse request(const HttpRequest& request) = 0;
    // Starts fetching `url` afresh into `file`: the bytes go to a temporary file beside it that
    // replaces `file` only when the reply was a 2xx with at least one byte. A transfer silent
    // for longer than the time-out ends as a failure.
    virtual std::unique_ptr<DownloadJob> startDownload(const std::string& url,
                                                       const std::filesystem::path& file,
                                                       DownloadHandlers handlers) = 0;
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

}  // namespace platform

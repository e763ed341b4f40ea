#pragma once
// Downloads from the web. Every transfer ends: a server that goes silent or trickles is cut
// off; files land where the caller says (the private temporary folder for anything fetched on
// the way); a name suggested by a server is reduced to a bare, harmless file name before anyone
// sees it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace platform {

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
    std::string body;  // at most kMaxReplyBytes
    // The first header of that name (any case), "" when absent.
    std::string header(std::string_view name) const;
};

// How an asynchronous download ended.
struct DownloadEnd {
    bool ok = false;      // a 200 reply with at least one byte, now the whole of the target file
    long long bytes = 0;  // bytes written
    int statusCode = 0;   // the HTTP status, or 0 when the transfer never got one
    std::string status;   // the status text or the reason it failed, in words
    // The file name the reply's Content-Disposition gives, as a safe base name; "" for none.
    std::string serverFileName;
};

// Notices of one download; both arrive on the thread that started it, after the start returned.
struct DownloadHandlers {
    std::function<void(long long received, long long total)> progress;  // total 0: not known
    std::function<void(const DownloadEnd&)> finished;                   // exactly once
    // Asked of every address the download goes to, the first and each redirect's, before its
    // request is sent: false fails the download there, with nothing asked of that address. It
    // is asked from inside the transfer, so it must not drop the job.
    std::function<bool(const std::string& url)> mayRequest;
};

// A transfer in flight: a download or a request. Dropping it cancels the transfer without a
// call to any of its handlers; a download's target file stays as it was.
class DownloadJob {
public:
    virtual ~DownloadJob() = default;
    virtual bool finished() const = 0;
};

// Every transfer a window makes is started here and goes on from the event loop: the window
// stays usable meanwhile and hears of the end through a handler. Only a road without any window
// (the command line's "-pack") may use the two calls at the end, which wait for their transfer.
class Net {
public:
    virtual ~Net() = default;
    // Sends one request; `finished` gets its answer exactly once, on the thread that started
    // it, after this returned. A reply larger than kMaxReplyBytes is a failure. Only http and
    // https addresses are sent.
    virtual std::unique_ptr<DownloadJob> startRequest(
        const HttpRequest& request, std::function<void(const HttpResponse&)> finished) = 0;
    // Starts fetching `url` afresh into `file`: the bytes go to a temporary file beside it that
    // replaces `file` only when the reply was a 200 with at least one byte (another 2xx, such as
    // 206 with a part of the file, is a failure). A transfer that stalls ends as a failure.
    virtual std::unique_ptr<DownloadJob> startDownload(const std::string& url,
                                                       const std::filesystem::path& file,
                                                       DownloadHandlers handlers) = 0;
    // True when the machine has a network connection to the outside.
    virtual bool isConnected() = 0;

    // For a road without a window only: these wait until their transfer has ended, letting
    // timers run but no user input, so a window that called them would freeze.
    //
    // Fetches `url` afresh (no cached copy) and replaces `file` with its bytes, streamed. A
    // failed or empty download leaves `file` as it was; the failure says why (downloadFailure).
    virtual Result<void> download(const std::string& url, const std::filesystem::path& file) = 0;
    // The file name the server gives for `url` in its Content-Disposition header, as a safe
    // base name; "" when it gives none or the request fails.
    virtual std::string serverFileName(const std::string& url) = 0;
};

// A download that failed, `why` in words; it has no number of its own.
Error downloadFailure(std::string why);

// Reduces a name from outside to a file name that stays in the folder it is put in: the part
// after the last "/" or "\", without control characters or quotes; "" for ".", ".." or nothing.
std::string safeBaseName(std::string_view name);

// The file name of a Content-Disposition header value: the text after the first "; filename="
// (any case), without surrounding quotes, as a safe base name; "" when absent.
std::string fileNameFromContentDisposition(std::string_view header);

// The largest download accepted, whatever the server sends.
inline constexpr long long kMaxDownloadBytes = 256LL << 20;
// The largest answer to a request that is read into memory (lists, a script's answer).
inline constexpr long long kMaxReplyBytes = 8LL << 20;

// The first header of that name (any case), "" when absent.
std::string headerValue(const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view name);

// Why a transfer failed, in words: the reason the transport gave, or an error page by its
// status ("The server answered 404 Not Found"); "" when a 2xx answer arrived.
std::string failureText(const DownloadEnd& end);
std::string failureText(const HttpResponse& response);

// `url` as it may be shown or logged: a password in it is replaced by "***".
std::string urlForDisplay(std::string_view url);

// The head of a reply, fed one header line at a time as the transfer brings them: a status line
// starts a head afresh (an interim 1xx head or a redirect's is replaced by the next), a line
// that begins with a blank or a tab continues the header before it, and lines after the blank
// line that ends the head (a chunked body's trailers) are counted, not kept.
class ReplyHead {
public:
    // One line as received, with or without its line end; false once the heads and trailers of
    // one answer (its interim heads, its head, its trailers; a redirect's answer is another)
    // together pass kMaxBytes.
    bool line(std::string_view line);
    // Why line() refused: the answer kept starting new heads (many interim heads, none of them
    // large) rather than sending one head or one set of trailers too large to take. Which of the
    // two a server that goes on for ever sends cannot be told from one that stops just past the
    // bound, so a single large part is only ever called too large.
    bool endless() const { return endless_; }
    bool complete() const { return complete_; }  // the blank line after the last head came
    int status() const { return status_; }
    const std::string& reason() const { return reason_; }
    const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
    std::string header(std::string_view name) const { return headerValue(headers_, name); }

    static constexpr long long kMaxBytes = 256 << 10;

private:
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string reason_;
    long long bytes_ = 0;    // of this answer's heads and trailers
    long long section_ = 0;  // of the head being read, or of the trailers after it
    int status_ = 0;
    bool complete_ = false;
    bool endless_ = false;
};

// Only these schemes are fetched; anything else (file:, ftp:, ...) is refused.
bool isFetchableUrl(std::string_view url);

// True when an interface other than the loopback is up, running and has an address: what
// Net::isConnected answers, without loading any transport.
bool hasOutsideInterface();

// Tells whether a window is on the screen, for the check that no window waits for a transfer.
// The windows' side sets it, so that neither the transport nor a program without transfers
// needs the other's libraries.
void setWindowsShownProbe(bool (*probe)());
// False until a probe is set.
bool windowsShown();

}  // namespace platform

#include "CurlNet.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/CaseBlindPath.h"
#include "platform/qt/CodedBody.h"

namespace platform {
namespace {

constexpr const char* kOnlyWeb = "Only http and https addresses are fetched";
constexpr const char* kCutShort = "The connection closed before the whole file had arrived";
constexpr const char* kUnreadable = "The server's answer is in a coding that cannot be read";
constexpr const char* kNotSafe = "The server sent the request on to an address that is not safe";
constexpr const char* kNotHttp = "The server's answer is not HTTP";
constexpr const char* kHeadTooLarge = "The server's answer has a header too large to read";
// The codings CodedBody decodes, which curl would also offer.
constexpr const char* kAcceptedCodings = "deflate, gzip, br, zstd";
constexpr long kMaxRedirects = 10;
constexpr long kBufferBytes = 512 << 10;

bool isSuccess(int status) { return status >= 200 && status <= 299; }

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

long secondsFromEnvironment(const char* name, long fallback) {
    const std::string text = environment(name);
    long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() && v > 0 ? v : fallback;
}

long long number(std::string_view text) {
    long long v = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() ? v : -1;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The items of every header `name` in the head, in order ("gzip, br" and a second line "zstd":
// three items), without blanks, in lower case.
std::vector<std::string> listHeader(const ReplyHead& head, std::string_view name) {
    std::vector<std::string> items;
    const std::string want = asciiLower(name);
    for (const auto& [key, value] : head.headers()) {
        if (asciiLower(key) != want) continue;
        for (size_t at = 0; at <= value.size();) {
            const size_t comma = std::min(value.find(',', at), value.size());
            const std::string_view item = trimmed(std::string_view(value).substr(at, comma - at));
            if (!item.empty()) items.push_back(asciiLower(item));
            at = comma + 1;
        }
    }
    return items;
}

// The codings of a body in the order the server applied them: content codings, then transfer
// codings other than the chunked framing, which curl takes off.
std::vector<std::string> bodyCodings(const ReplyHead& head) {
    std::vector<std::string> codings = listHeader(head, "Content-Encoding");
    for (std::string& coding : listHeader(head, "Transfer-Encoding"))
        if (coding != "chunked") codings.push_back(std::move(coding));
    std::erase(codings, "identity");
    return codings;
}

// The proxy the environment names for `url`'s scheme, read as curl reads it (the lower-case
// http_proxy only; then all_proxy), as "host:port"; "" for none.
std::string environmentProxy(std::string_view url) {
    const bool https = asciiLower(url.substr(0, 8)) == "https://";
    std::string proxy = environment(https ? "https_proxy" : "http_proxy");
    if (proxy.empty() && https) proxy = environment("HTTPS_PROXY");
    if (proxy.empty()) proxy = environment("all_proxy");
    if (proxy.empty()) proxy = environment("ALL_PROXY");
    if (proxy.empty()) return {};
    CURLU* u = curl_url();
    std::string at;
    if (curl_url_set(u, CURLUPART_URL, proxy.c_str(),
                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char *host = nullptr, *port = nullptr, *scheme = nullptr;
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        curl_url_get(u, CURLUPART_PORT, &port, 0);
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        if (host)
            at = std::string(host) + ":" +
                 (port                                          ? port
                  : asciiLower(scheme ? scheme : "") == "https" ? "443"
                                                                : "1080");
        curl_free(host);
        curl_free(port);
        curl_free(scheme);
    }
    curl_url_cleanup(u);
    return at;
}

void initialiseCurl() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

std::string mb(long long bytes) { return std::to_string(bytes >> 20) + " MB"; }

// "206 Partial Content"; "206" when the head gives no reason (HTTP/2).
std::string statusLine(const ReplyHead& head) {
    return std::to_string(head.status()) + (head.reason().empty() ? "" : " " + head.reason());
}

}  // namespace

NetLimits NetLimits::fromEnvironment() {
    NetLimits l;
    l.lowSpeedTime = std::chrono::seconds(secondsFromEnvironment(
        "QARN_NET_LOW_SPEED_TIME", static_cast<long>(l.lowSpeedTime.count())));
    l.connectTimeout = std::chrono::seconds(secondsFromEnvironment(
        "QARN_NET_CONNECT_TIMEOUT", static_cast<long>(l.connectTimeout.count())));
    return l;
}

NetLimits NetLimits::givingUpAfter(std::chrono::seconds seconds) {
    NetLimits l;
    l.lowSpeedTime = seconds;
    l.connectTimeout = seconds;
    return l;
}

// A download's bytes on their way: a temporary file beside the target that takes the target's
// place only on commit and is removed otherwise. It is not flushed to the disk first: what is
// fetched is a copy of something on the web, and a reader never sees it half written.
class PartFile {
public:
    explicit PartFile(std::filesystem::path target) : target_(std::move(target)) {}
    ~PartFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool open() {
        std::string pattern = target_.string() + ".XXXXXX";
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) return failed();
        temp_ = pattern;
        struct stat old {};
        ::fchmod(fd_, ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
        return true;
    }
    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return failed();
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    bool commit() {
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        if (!closed || ::rename(temp_.c_str(), target_.c_str()) != 0) return failed();
        committed_ = true;
        return true;
    }
    const std::string& error() const { return error_; }

private:
    bool failed() {
        error_ = std::strerror(errno);
        return false;
    }

    std::filesystem::path target_;
    std::string temp_, error_;
    int fd_ = -1;
    bool committed_ = false;
};

// One transfer on its easy handle: the head as it arrives, the body into a file or memory, and
// why it stopped when it was we who stopped it.
class Transfer {
public:
    enum class Stop {
        None,
        HeadDone,
        NotWanted,
        TooBig,
        WriteFailed,
        HeadTooLarge,
        HeadEndless,
        TwoLengths,
        NotHttp,
        Partial,
        RangeUnclear,
        Unreadable,
        LeftHttps,
        Refused
    };
    struct Handlers {
        std::function<void(long long received, long long total)> progress;
        std::function<void(CURLcode)> ended;
        std::function<bool(const std::string& url)> mayRequest;
    };

    Transfer(const HttpRequest& request, const NetLimits& limits, PartFile* file, bool successOnly,
             Handlers handlers)
        : request_(request),
          limits_(limits),
          file_(file),
          successOnly_(successOnly),
          handlers_(std::move(handlers)),
          easy_(curl_easy_init()) {
        setUp();
    }
    ~Transfer() {
        curl_easy_cleanup(easy_);
        curl_slist_free_all(headerList_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* easy() const { return easy_; }
    const ReplyHead& head() const { return head_; }
    Stop stopped() const { return stop_; }
    long long received() const { return received_; }
    std::string& body() { return body_; }

    // Called by the engine outside curl's own calls, so a handler may drop the transfer.
    void deliverProgress() {
        if (!progressDue_) return;
        progressDue_ = false;
        if (handlers_.progress) handlers_.progress(received_, total());
    }
    bool progressDue() const { return progressDue_; }
    void end(CURLcode code) {
        deliverProgress();
        auto ended = std::move(handlers_.ended);
        if (ended) ended(code);
    }

    // What went wrong, in words; "" when the transfer itself went well.
    std::string failure(CURLcode code) const {
        switch (stop_) {
            case Stop::TooBig:
                return tooBig();
            case Stop::WriteFailed:
                return "The file could not be written: " + file_->error();
            case Stop::HeadTooLarge:
                return kHeadTooLarge;
            case Stop::HeadEndless:
                return "The server's answer never ended its headers";
            case Stop::TwoLengths:
                return "The server's answer gives two different lengths";
            case Stop::NotHttp:
                return kNotHttp;
            case Stop::Partial:
                return "The server sent part of the file";
            case Stop::RangeUnclear:
                return "The server's answer does not say that it holds the whole file";
            case Stop::Unreadable:
                return kUnreadable;
            case Stop::LeftHttps:
                return kNotSafe;
            case Stop::Refused:
                if (redirects() == 0)
                    return "This file is not fetched from " + urlForDisplay(refused_);
                return std::string(kNotSafe) + ": " + urlForDisplay(refused_);
            case Stop::HeadDone:
            case Stop::NotWanted:
                return {};
            case Stop::None:
                break;
        }
        const std::string detail =
            errorText_[0] ? std::string(errorText_) : curl_easy_strerror(code);
        const auto withDetail = [&](std::string text) { return text + " (" + detail + ")"; };
        switch (code) {
            case CURLE_OK:
                if (chunksAndLengthDiffer())
                    return "The server's answer gives two different lengths";
                return cutShort() || shortOfRange() ? kCutShort : std::string();
            case CURLE_UNSUPPORTED_PROTOCOL:
                // An http address whose server answered without a head (HTTP/0.9).
                if (isFetchableUrl(effectiveUrl())) return kNotHttp;
                return redirects() > 0 ? kNotSafe : kOnlyWeb;
            case CURLE_URL_MALFORMAT:
                return "The address is not a valid web address";
            case CURLE_COULDNT_RESOLVE_PROXY:
                return withDetail("The proxy's name could not be found");
            case CURLE_COULDNT_RESOLVE_HOST:
                return withDetail("The server's name could not be found");
            case CURLE_COULDNT_CONNECT:
                if (const std::string proxy = failedProxy(); !proxy.empty())
                    return withDetail("The proxy at " + proxy + " could not be reached");
                return withDetail("No connection could be made");
            case CURLE_OUT_OF_MEMORY:
                // What curl says of a header line larger than it takes.
                if (connected() && !head_.complete()) return kHeadTooLarge;
                return detail;
            case CURLE_OPERATION_TIMEDOUT:
                if (!connected())
                    return "The server did not answer within " +
                           std::to_string(limits_.connectTimeout.count()) + " seconds";
                return "The server sent nothing for " +
                       std::to_string(limits_.lowSpeedTime.count()) +
                       " seconds (or too little to go on)";
            case CURLE_PARTIAL_FILE:
            case CURLE_SEND_ERROR:
            case CURLE_HTTP2:
            case CURLE_HTTP2_STREAM:
                return kCutShort;
            case CURLE_RECV_ERROR:
                if (proxyRefusal() >= 300)
                    return "The proxy refused the connection: it answered " +
                           std::to_string(proxyRefusal());
                return kCutShort;
            case CURLE_GOT_NOTHING:
                return "The server closed the connection without an answer";
            case CURLE_BAD_CONTENT_ENCODING:
                return kUnreadable;
            case CURLE_FILESIZE_EXCEEDED:
                return tooBig();
            case CURLE_TOO_MANY_REDIRECTS:
                return "The server sent the request round in circles";
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_SSL_CERTPROBLEM:
            case CURLE_SSL_ISSUER_ERROR:
                return withDetail(
                    "The server's certificate is not trusted, so nothing was fetched");
            case CURLE_SSL_CONNECT_ERROR:
                return withDetail("The secure connection could not be made");
            case CURLE_WEIRD_SERVER_REPLY:
                return withDetail(kNotHttp);
            case CURLE_PROXY:
                return withDetail("The proxy refused the connection");
            default:
                return detail;
        }
    }

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        return static_cast<Transfer*>(self)->headerLine(std::string_view(data, size * count))
                   ? size * count
                   : 0;
    }
    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        return static_cast<Transfer*>(self)->decode(std::string_view(data, size * count))
                   ? size * count
                   : 0;
    }
    static int onRequest(void* self, char*, char*, int, int) {
        return static_cast<Transfer*>(self)->mayGo() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
    }

    void setOption(CURLoption option, long value) { curl_easy_setopt(easy_, option, value); }
    void setOption(CURLoption option, const char* value) { curl_easy_setopt(easy_, option, value); }

    bool callerSet(std::string_view name) const {
        return !headerValue(request_.headers, name).empty();
    }

    void setUp() {
        initialiseCurl();
        errorText_[0] = 0;
        curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
        curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
        setOption(CURLOPT_NOSIGNAL, 1L);
        setOption(CURLOPT_PROTOCOLS_STR, "http,https");
        setOption(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        setOption(CURLOPT_FOLLOWLOCATION, 1L);
        setOption(CURLOPT_MAXREDIRS, kMaxRedirects);
        // Each hop is looked at before its request goes: none leaves https for plain http.
        curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Transfer::onRequest);
        curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
        // curl's decoders do not say whether their stream ended, so the body comes coded and
        // CodedBody decodes it (curl still takes the chunked framing off).
        setOption(CURLOPT_ACCEPT_ENCODING, kAcceptedCodings);
        setOption(CURLOPT_HTTP_CONTENT_DECODING, 0L);
        setOption(CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits_.connectTimeout.count()));
        setOption(CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytes);
        setOption(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.lowSpeedTime.count()));
        curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap()));
        setOption(CURLOPT_BUFFERSIZE, kBufferBytes);
        setOption(CURLOPT_TCP_KEEPALIVE, 1L);
        // As the curl tool does: a CA bundle named in the environment replaces the system's.
        std::string bundle = environment("CURL_CA_BUNDLE");
        if (bundle.empty()) bundle = environment("SSL_CERT_FILE");
        if (!bundle.empty()) {
            caFile_ = bundle;
            setOption(CURLOPT_CAINFO, caFile_.c_str());
        }
        if (const std::string dir = environment("SSL_CERT_DIR"); !dir.empty() && bundle.empty()) {
            caDir_ = dir;
            setOption(CURLOPT_CAPATH, caDir_.c_str());
        }
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);

        method_ = asciiUpper(request_.method.empty() ? "GET" : request_.method);
        const std::string& method = method_;
        if (!callerSet("User-Agent")) setOption(CURLOPT_USERAGENT, "Mozilla/5.0");
        for (const auto& [k, v] : request_.headers)
            headerList_ = curl_slist_append(headerList_, (k + ": " + v).c_str());
        if (method == "HEAD") {
            setOption(CURLOPT_NOBODY, 1L);
        } else if (!request_.body.empty() || method == "POST" || method == "PUT") {
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body.data());
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request_.body.size()));
            // The body goes as it is: no form type the caller did not give, no waiting for a
            // "100 Continue" some servers never send.
            if (!callerSet("Content-Type"))
                headerList_ = curl_slist_append(headerList_, "Content-Type:");
            headerList_ = curl_slist_append(headerList_, "Expect:");
            if (method != "POST") setOption(CURLOPT_CUSTOMREQUEST, method_.c_str());
        } else if (method != "GET") {
            setOption(CURLOPT_CUSTOMREQUEST, method_.c_str());
        }
        if (headerList_) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    }

    long long cap() const { return file_ ? limits_.maxDownloadBytes : limits_.maxReplyBytes; }
    std::string tooBig() const {
        return std::string(file_ ? "The download" : "The answer") +
               " is larger than the launcher accepts (" + mb(cap()) + ")";
    }

    bool headerLine(std::string_view line) {
        const bool wasComplete = head_.complete();
        if (!head_.line(line)) {
            stop_ = head_.endless() ? Stop::HeadEndless : Stop::HeadTooLarge;
            return false;
        }
        if (!wasComplete && head_.complete()) {
            coded_.reset();  // a body, if one comes, is this head's
            // curl reads a length by its leading digits and takes a 200 for the whole file
            // whatever its range says.
            if (!lengthsAreNumbers()) {
                stop_ = Stop::NotHttp;
                return false;
            }
            if (!lengthsAgree()) {
                stop_ = Stop::TwoLengths;
                return false;
            }
            if (const Stop range = rangeProblem(); range != Stop::None) {
                stop_ = range;
                return false;
            }
        }
        if (request_.headersOnly && head_.complete() && head_.status() >= 200 &&
            !(isRedirect(head_.status()) && !head_.header("Location").empty())) {
            stop_ = Stop::HeadDone;
            return false;
        }
        return true;
    }

    // The body as it comes from curl, in the codings the head names.
    bool decode(std::string_view bytes) {
        if (request_.headersOnly) {
            stop_ = Stop::HeadDone;
            return false;
        }
        if (successOnly_ && !isSuccess(head_.status())) {
            stop_ = Stop::NotWanted;  // an error page is not read
            return false;
        }
        if (!coded_) {
            const std::vector<std::string> codings = bodyCodings(head_);
            if (codings.empty()) return take(bytes);
            coded_ = std::make_unique<CodedBody>(codings);
        }
        switch (coded_->feed(bytes, [this](std::string_view piece) { return take(piece); })) {
            case CodedBody::Fed::Ok:
                return true;
            case CodedBody::Fed::Unreadable:
                stop_ = Stop::Unreadable;
                return false;
            case CodedBody::Fed::Refused:
                return false;
        }
        return false;
    }

    // The body's bytes as they are meant, decoded.
    bool take(std::string_view bytes) {
        if (received_ + static_cast<long long>(bytes.size()) > cap()) {
            stop_ = Stop::TooBig;
            return false;
        }
        if (file_) {
            if (!file_->write(bytes)) {
                stop_ = Stop::WriteFailed;
                return false;
            }
        } else {
            body_.append(bytes);
        }
        received_ += static_cast<long long>(bytes.size());
        progressDue_ = true;
        return true;
    }

    // The length the body will have, 0 when unknown (a coded body is longer than its length).
    long long total() const {
        if (!bodyCodings(head_).empty()) return 0;
        return std::max(0LL, announcedLength());
    }

    // The length the head announces (its items agree, as the head's check made sure), -1 for
    // none: "100000, 100000" is one length written twice.
    long long announcedLength() const {
        const std::vector<std::string> lengths = listHeader(head_, "Content-Length");
        return lengths.empty() ? -1 : number(lengths[0]);
    }

    // Every length the head gives is the same one.
    bool lengthsAgree() const {
        const std::vector<std::string> lengths = listHeader(head_, "Content-Length");
        return std::all_of(lengths.begin(), lengths.end(),
                           [&](const std::string& l) { return number(l) == number(lengths[0]); });
    }

    // Every length the head gives is digits alone, as HTTP writes a length.
    bool lengthsAreNumbers() const {
        const std::vector<std::string> lengths = listHeader(head_, "Content-Length");
        return std::all_of(lengths.begin(), lengths.end(), [](const std::string& l) {
            return std::all_of(l.begin(), l.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                   number(l) >= 0;
        });
    }

    // The ranges a 200 names, as written.
    std::vector<std::string> ranges() const {
        std::vector<std::string> found;
        if (head_.status() != 200) return found;
        for (const auto& [key, value] : head_.headers())
            if (asciiLower(key) == "content-range") found.push_back(asciiLower(trimmed(value)));
        return found;
    }

    // A range as "bytes first-last/size", each -1 where it is not a number.
    struct Range {
        long long first = -1, last = -1, size = -1;
        bool readable() const { return first >= 0 && last >= 0 && size > 0; }
        bool whole() const { return first == 0 && size > 0 && last == size - 1; }
    };
    static Range readRange(std::string_view text) {
        const size_t dash = text.find('-'), slash = text.find('/');
        if (text.substr(0, 6) != "bytes " || dash == std::string_view::npos ||
            slash == std::string_view::npos || slash < dash)
            return {};
        return {number(trimmed(text.substr(6, dash - 6))),
                number(trimmed(text.substr(dash + 1, slash - dash - 1))),
                number(trimmed(text.substr(slash + 1)))};
    }

    // The file's size by a 200's range that names all of it, -1 for no range.
    long long rangeSize() const {
        const std::vector<std::string> named = ranges();
        if (named.empty()) return -1;
        const Range range = readRange(named[0]);
        return range.whole() ? range.size : -1;
    }

    // A 200 that names a range names the whole file once, and its size is the length's: a
    // range of part of it, two ranges or a size other than the length's mean part of the file.
    Stop rangeProblem() const {
        const std::vector<std::string> named = ranges();
        if (named.empty()) return Stop::None;
        if (!std::all_of(named.begin(), named.end(),
                         [&](const std::string& r) { return r == named[0]; }))
            return Stop::TwoLengths;
        const Range range = readRange(named[0]);
        // A range of part of the file, or one whose first, last or size is not given.
        if (!range.whole()) return range.readable() ? Stop::Partial : Stop::RangeUnclear;
        const long long announced = announcedLength();
        return announced >= 0 && announced != range.size ? Stop::TwoLengths : Stop::None;
    }

    // The body's bytes as they came, before any coding was taken off.
    long long downloaded() const {
        curl_off_t got = 0;
        curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &got);
        return got;
    }

    // A body that ended before the size its range named was cut short, whatever framed it.
    bool shortOfRange() const {
        if (request_.headersOnly || method_ == "HEAD" || stop_ != Stop::None) return false;
        const long long size = rangeSize();
        return size > 0 && downloaded() != size;
    }

    // Chunks carry their own framing and curl forgets the length beside them: a length that
    // differs from what the chunks held is the second of two lengths.
    bool chunksAndLengthDiffer() const {
        if (request_.headersOnly || method_ == "HEAD" || stop_ != Stop::None) return false;
        if (asciiLower(head_.header("Transfer-Encoding")).find("chunked") == std::string::npos)
            return false;
        const long long announced = announcedLength();
        return announced >= 0 && downloaded() != announced;
    }

    // A coded body whose stream did not reach its end was cut short, whatever its framing said.
    // A transfer coding other than chunked makes curl read until the close, as HTTP says, and
    // forget the length the head announced: a reply closed before that length is cut short.
    bool cutShort() const {
        if (request_.headersOnly || method_ == "HEAD" || stop_ != Stop::None) return false;
        if (coded_ && !coded_->ended()) return true;
        const std::string coding = asciiLower(head_.header("Transfer-Encoding"));
        if (coding.empty() || coding.find("chunked") != std::string::npos) return false;
        const long long announced = announcedLength();
        return announced >= 0 && downloaded() != announced;
    }

    // Whether the next hop may go: once a hop was https, every later one must be, and the
    // caller may refuse any address.
    bool mayGo() {
        const std::string url = effectiveUrl();
        const bool https = asciiLower(url.substr(0, 8)) == "https://";
        wasHttps_ = wasHttps_ || https;
        if (!https && wasHttps_) {
            stop_ = Stop::LeftHttps;
            return false;
        }
        if (handlers_.mayRequest && !handlers_.mayRequest(url)) {
            stop_ = Stop::Refused;
            refused_ = url;
            return false;
        }
        return true;
    }
    std::string effectiveUrl() const {
        char* url = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
        return url ? url : "";
    }
    // The proxy whose connection failed, as "host:port", when curl's reason names the one the
    // environment gives; "" when it was the server itself.
    std::string failedProxy() const {
        const std::string proxy = environmentProxy(effectiveUrl());
        const size_t colon = proxy.rfind(':');
        if (proxy.empty() || colon == std::string::npos) return {};
        std::string host = proxy.substr(0, colon);
        // curl names an IPv6 address without the brackets an address carries.
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        const std::string named = " " + host + " port " + proxy.substr(colon + 1) + " ";
        return std::string(errorText_).find(named) != std::string::npos ? proxy : std::string();
    }

    long redirects() const {
        long n = 0;
        curl_easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &n);
        return n;
    }
    bool connected() const {
        curl_off_t t = 0;
        curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &t);
        return t > 0 || head_.status() != 0;
    }
    long proxyRefusal() const {
        long code = 0;
        curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &code);
        return code;
    }

    HttpRequest request_;
    NetLimits limits_;
    PartFile* file_;
    bool successOnly_;
    Handlers handlers_;
    CURL* easy_;
    curl_slist* headerList_ = nullptr;
    std::string method_, caFile_, caDir_;
    char errorText_[CURL_ERROR_SIZE];
    ReplyHead head_;
    std::unique_ptr<CodedBody> coded_;
    bool wasHttps_ = false;
    std::string refused_;  // the address the caller would not have asked
    std::string body_;
    long long received_ = 0;
    bool progressDue_ = false;
    Stop stop_ = Stop::None;
};

// The multi handle and what the event loop watches for it.
class CurlNet::Engine final : public QObject, public std::enable_shared_from_this<Engine> {
public:
    Engine() : multi_(curl_multi_init()) {
        initialiseCurl();
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    }
    ~Engine() override {
        for (auto& [easy, t] : transfers_) curl_multi_remove_handle(multi_, easy);
        for (auto& [fd, w] : sockets_) drop(w);
        curl_multi_cleanup(multi_);
    }

    void add(Transfer* t) {
        transfers_[t->easy()] = t;
        curl_multi_add_handle(multi_, t->easy());  // starts from the timer, after we return
    }
    void remove(Transfer* t) {
        if (transfers_.erase(t->easy()) > 0) curl_multi_remove_handle(multi_, t->easy());
    }

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
        static_cast<Engine*>(self)->watch(fd, what);
        return 0;
    }
    static int onTimer(CURLM*, long ms, void* self) {
        auto* e = static_cast<Engine*>(self);
        if (ms < 0)
            e->timer_.stop();
        else
            e->timer_.start(static_cast<int>(std::min(ms, 24L * 3600 * 1000)));
        return 0;
    }

    // A notifier may be the one whose signal is being handled: it goes once that is over.
    static void drop(Watch& w) {
        for (QSocketNotifier* n : {w.read, w.write}) {
            if (!n) continue;
            n->setEnabled(false);
            n->disconnect();
            n->deleteLater();
        }
        w = {};
    }

    void watch(curl_socket_t fd, int what) {
        if (what == CURL_POLL_REMOVE) {
            if (auto it = sockets_.find(fd); it != sockets_.end()) {
                drop(it->second);
                sockets_.erase(it);
            }
            return;
        }
        Watch& w = sockets_[fd];
        const auto need = [&](QSocketNotifier*& n, QSocketNotifier::Type type, int flag, bool on) {
            if (!on) {
                if (n) n->setEnabled(false);
                return;
            }
            if (!n) {
                n = new QSocketNotifier(static_cast<qintptr>(fd), type, this);
                connect(n, &QSocketNotifier::activated, this, [this, fd, flag] { act(fd, flag); });
            }
            n->setEnabled(true);
        };
        need(w.read, QSocketNotifier::Read, CURL_CSELECT_IN,
             what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        need(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT,
             what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    }

    void act(curl_socket_t fd, int events) {
        const auto keep = shared_from_this();  // a handler may drop the last job and the net
        int running = 0;
        curl_multi_socket_action(multi_, fd, events, &running);
        settle();
    }

    // Hands on what the transfers did, now that curl has returned: a handler may drop any
    // transfer, so each is looked up afresh.
    void settle() {
        std::vector<CURL*> moving;
        for (const auto& [easy, t] : transfers_)
            if (t->progressDue()) moving.push_back(easy);
        for (CURL* easy : moving)
            if (auto it = transfers_.find(easy); it != transfers_.end())
                it->second->deliverProgress();
        std::vector<std::pair<CURL*, CURLcode>> ended;
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi_, &left))
            if (m->msg == CURLMSG_DONE) ended.emplace_back(m->easy_handle, m->data.result);
        for (const auto& [easy, code] : ended) {
            auto it = transfers_.find(easy);
            if (it == transfers_.end()) continue;
            Transfer* t = it->second;
            transfers_.erase(it);
            curl_multi_remove_handle(multi_, easy);
            t->end(code);
        }
    }

    CURLM* multi_;
    QTimer timer_;
    std::map<curl_socket_t, Watch> sockets_;
    std::map<CURL*, Transfer*> transfers_;
};

namespace {

// What the jobs share: the engine they run on, waiting, and a start that failed before any
// transfer, said after the start returned.
class CurlJob : public QObject, public DownloadJob {
public:
    explicit CurlJob(std::shared_ptr<CurlNet::Engine> engine) : engine_(std::move(engine)) {}
    ~CurlJob() override { stop(); }

    bool finished() const override { return done_; }
    // Waits until the transfer has ended, letting timers and sockets run but no user input: for
    // the command line, which has no window to keep usable.
    void wait() {
        if (done_) return;
        Q_ASSERT_X(!windowsShown(), "CurlNet",
                   "a window waits for a transfer with its input shut out; start it instead");
        QEventLoop loop;
        waitLoop_ = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        waitLoop_ = nullptr;
    }

protected:
    // Ends the transfer without another call to any handler.
    void stop() {
        if (transfer_) engine_->remove(transfer_.get());
    }
    void run(std::unique_ptr<Transfer> t) {
        transfer_ = std::move(t);
        engine_->add(transfer_.get());
    }
    void failLater(std::function<void()> fail) {
        QTimer::singleShot(0, this, [this, fail = std::move(fail)] {
            markDone();
            fail();
        });
    }
    void markDone() {
        done_ = true;
        if (waitLoop_) waitLoop_->quit();
    }

    std::shared_ptr<CurlNet::Engine> engine_;
    std::unique_ptr<Transfer> transfer_;

private:
    QEventLoop* waitLoop_ = nullptr;
    bool done_ = false;
};

// A download into a part file, which replaces the target only on commit and goes otherwise.
class FileJob final : public CurlJob {
public:
    FileJob(std::shared_ptr<CurlNet::Engine> engine, const NetLimits& limits,
            const std::string& url, const std::filesystem::path& target, DownloadHandlers handlers)
        : CurlJob(std::move(engine)), handlers_(std::move(handlers)) {
        if (!isFetchableUrl(url)) {
            failLater([this] { finish({false, 0, 0, kOnlyWeb, {}}); });
            return;
        }
        file_ = std::make_unique<PartFile>(target);
        if (!file_->open()) {
            const std::string why = "The file could not be written: " + file_->error();
            file_.reset();
            failLater([this, why] { finish({false, 0, 0, why, {}}); });
            return;
        }
        HttpRequest request;
        request.url = url;
        Transfer::Handlers h;
        h.progress = [this](long long got, long long total) {
            if (handlers_.progress) handlers_.progress(got, total);
        };
        h.ended = [this](CURLcode code) { end(code); };
        h.mayRequest = std::move(handlers_.mayRequest);
        run(std::make_unique<Transfer>(request, limits, file_.get(), true, std::move(h)));
    }
    ~FileJob() override { stop(); }  // before the file the transfer writes into goes

private:
    void end(CURLcode code) {
        const Transfer& t = *transfer_;
        const int status = t.head().status();
        DownloadEnd e{false, t.received(), status, t.head().reason(),
                      fileNameFromContentDisposition(t.head().header("Content-Disposition"))};
        if (const std::string why = t.failure(code); !why.empty()) {
            e.status = why;
            // The head of a redirect or a proxy's refusal is no answer of the server's.
            if (!isSuccess(status)) e.statusCode = 0;
        } else if (!isSuccess(status)) {
            // An error page: its status and reason stand.
            if (e.status.empty()) e.status = "HTTP " + std::to_string(status);
        } else if (status != 200) {
            // Nothing was asked but the whole file, which only a 200 brings.
            e.status = "The server answered " + statusLine(t.head()) + " instead of the whole file";
        } else if (t.received() == 0) {
            e.status = "The server sent no data";
        } else if (file_->commit()) {
            e.ok = true;
        } else {
            e.status = "The file could not be written: " + file_->error();
        }
        file_.reset();  // an uncommitted part file takes its temporary file with it
        finish(e);
    }

    // The last thing the job does: the handler may delete it.
    void finish(const DownloadEnd& e) {
        markDone();
        auto finished = std::move(handlers_.finished);
        if (finished) finished(e);
    }

    DownloadHandlers handlers_;
    std::unique_ptr<PartFile> file_;
};

// A request whose answer, bounded, is read into memory.
class ReplyJob final : public CurlJob {
public:
    ReplyJob(std::shared_ptr<CurlNet::Engine> engine, const NetLimits& limits,
             const HttpRequest& request, std::function<void(const HttpResponse&)> finished)
        : CurlJob(std::move(engine)), finished_(std::move(finished)) {
        if (!isFetchableUrl(request.url)) {
            failLater([this] {
                HttpResponse r;
                r.error = kOnlyWeb;
                finish(r);
            });
            return;
        }
        askedRange_ = !headerValue(request.headers, "Range").empty();
        Transfer::Handlers h;
        h.ended = [this](CURLcode code) { end(code); };
        run(std::make_unique<Transfer>(request, limits, nullptr, false, std::move(h)));
    }

private:
    void end(CURLcode code) {
        Transfer& t = *transfer_;
        HttpResponse r;
        r.status = t.head().status();
        r.statusText = t.head().reason();
        r.headers = t.head().headers();
        r.error = t.failure(code);
        if (r.error.empty() && r.status == 206 && !askedRange_)
            r.error =
                "The server answered " + statusLine(t.head()) + " instead of the whole answer";
        r.ok = r.error.empty();
        if (r.ok) r.body = std::move(t.body());
        finish(r);
    }

    void finish(const HttpResponse& r) {
        markDone();
        auto finished = std::move(finished_);
        if (finished) finished(r);
    }

    std::function<void(const HttpResponse&)> finished_;
    bool askedRange_ = false;  // a part of the answer is what was asked for
};

}  // namespace

CurlNet::CurlNet(NetLimits limits) : limits_(limits), engine_(std::make_shared<Engine>()) {}

CurlNet::~CurlNet() = default;

std::unique_ptr<DownloadJob> CurlNet::startRequest(
    const HttpRequest& request, std::function<void(const HttpResponse&)> finished) {
    return std::make_unique<ReplyJob>(engine_, limits_, request, std::move(finished));
}

std::unique_ptr<DownloadJob> CurlNet::startDownload(const std::string& url,
                                                    const std::filesystem::path& file,
                                                    DownloadHandlers handlers) {
    return std::make_unique<FileJob>(engine_, limits_, url, file, std::move(handlers));
}

Result<void> CurlNet::download(const std::string& url, const std::filesystem::path& file) {
    DownloadEnd end;
    DownloadHandlers handlers;
    handlers.finished = [&end](const DownloadEnd& e) { end = e; };
    FileJob job(engine_, limits_, url, file, std::move(handlers));
    job.wait();
    if (end.ok) return {};
    return downloadFailure(failureText(end));
}

std::string CurlNet::serverFileName(const std::string& url) {
    HttpRequest req;
    req.url = url;
    req.headersOnly = true;
    HttpResponse r;
    ReplyJob job(engine_, limits_, req, [&r](const HttpResponse& got) { r = got; });
    job.wait();
    if (!r.ok) return {};
    return fileNameFromContentDisposition(r.header("Content-Disposition"));
}

bool CurlNet::isConnected() { return hasOutsideInterface(); }

}  // namespace platform

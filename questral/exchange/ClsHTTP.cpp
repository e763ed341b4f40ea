/*
 * Wraps the Net layer for one request at a time. Names, text values and content types are turned
 * from UTF-8 into Windows-1252 as they are added. Every request goes through send, which builds a
 * multipart body whenever parameters exist. Each public fetch only chooses what to take from the
 * response: a file name from Content-Disposition, one header, or the body.
 */
#include "ClsHTTP.h"

#include "platform/Cp1252.h"
#include "questral/exchange/Base64.h"

namespace questral::exchange {

std::string ClsHTTP::ansi(const std::string& text) {
    // The whole text is tried in one piece first; only when that conversion fails is it converted
    // sequence by sequence.
    if (auto bytes = platform::utf8ToCp1252(text)) return *bytes;
    // Character by character, so only what the code page lacks is lost.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        const auto c = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte: C3 A9 is taken as 2 bytes and E2 82 AC as
        // 3. Any other byte, a stray continuation byte included, is taken alone.
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        auto one = platform::utf8ToCp1252(std::string_view(text).substr(i, len));
        if (one) {
            out += *one;
        } else {
            out += '?';
            // The count grows over every conversion this object makes; ClearParameters does not
            // reset it.
            ++replaced_;
        }
        i += len;
    }
    return out;
}

void ClsHTTP::AddParameter(const std::string& Name, const std::string& Value, bool EncodeB64,
                           const std::string& ContentType) {
    parameters_.push_back({ansi(Name), ansi(Value), EncodeB64, ansi(ContentType)});
}

void ClsHTTP::AddBytesParameter(const std::string& Name, std::string bytes, bool EncodeB64,
                                const std::string& ContentType) {
    // The bytes go in unconverted; only the name and the content type are re-encoded.
    parameters_.push_back({ansi(Name), std::move(bytes), EncodeB64, ansi(ContentType)});
}

void ClsHTTP::send(const std::string& sUrl, const std::string& Method, bool headersOnly,
                   std::function<std::string(const platform::HttpResponse&)> result, Done done) {
    // Resetting the job cancels any request still in flight, and that request's handler never
    // runs.
    job_.reset();
    platform::HttpRequest request;
    request.method = Method.empty() ? "GET" : Method;
    request.url = sUrl;
    request.headersOnly = headersOnly;
    // Parameters are not cleared here, so they go with every later request until ClearParameters
    // is called.
    if (!parameters_.empty()) {
        request.headers.emplace_back("Content-Type", kMultipartContentType);
        request.body = BuildMultipartBody(parameters_);
    }
    job_ = net_.startRequest(request, [this, result = std::move(result), done = std::move(done)](
                                          const platform::HttpResponse& r) mutable {
        last_ = r;
        // The picker runs only for a successful response; a failed one yields "", and its reason
        // stays in last_.
        const std::string text = r.ok ? result(r) : std::string();
        // The handler may send the next request, or let this object go: it comes last.
        auto finished = std::move(done);
        auto ended = std::move(job_);
        if (finished) finished(text);
    });
}

void ClsHTTP::GetURLFileName(const std::string& sUrl, const std::string& Method, Done done) {
    send(
        sUrl, Method, true,
        [](const platform::HttpResponse& r) {
            return platform::fileNameFromContentDisposition(r.header("Content-Disposition"));
        },
        std::move(done));
}

void ClsHTTP::GetURLHeader(const std::string& sUrl, const std::string& sHeader,
                           const std::string& Method, Done done) {
    send(
        sUrl, Method, false,
        [sHeader](const platform::HttpResponse& r) { return r.header(sHeader); }, std::move(done));
}

void ClsHTTP::DownloadURl(const std::string& sUrl, const std::string& Method, Done done) {
    send(
        sUrl, Method, false, [](const platform::HttpResponse& r) { return r.body; },
        std::move(done));
}

// The text goes through the same conversion as parameters, so a character the code page lacks
// becomes "?" and is counted.
std::string ClsHTTP::EncodeBase64(const std::string& Text) {
    return exchange::EncodeBase64(ansi(Text));
}

}  // namespace questral::exchange

/*
 * Parses an HTTP/1.x reply incrementally: the caller passes bytes to feed() as they arrive and
 * calls closed() when the connection ends. The state moves from Head, through any interim 1xx
 * heads, to one body mode (a fixed length, chunks, or until close), and ends in Done or Failed.
 * pending_ holds an unfinished head or chunk line between calls. The head sink runs once a final
 * head is parsed, the body sink gets each slice of body bytes, and fail() keeps only the first
 * error message.
 */
#include "HttpWire.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {
namespace {

// Strips blanks at both ends and a carriage return at the end.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A whole number of the given base and nothing else; -1 when it is not one or too large.
long long number(std::string_view s, int base) {
    // At most 15 digits keeps every value, even in base 16 (60 bits), inside long long. The end
    // check refuses trailing text, so "12a" in base 10 gives -1.
    if (s.empty() || s.size() > 15) return -1;
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    return ec == std::errc() && end == s.data() + s.size() && v >= 0 ? v : -1;
}

constexpr size_t kMaxLine = 4096;  // a chunk-size line or a trailer line

}  // namespace

std::string headerValue(const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view name) {
    // Names compare case-blind, and the first matching header wins.
    const std::string want = asciiLower(name);
    for (const auto& [k, v] : headers)
        if (asciiLower(k) == want) return v;
    return {};
}

std::string HttpResponseReader::header(std::string_view name) const {
    return headerValue(headers_, name);
}

bool HttpResponseReader::fail(std::string why) {
    if (state_ != State::Failed) error_ = std::move(why);
    state_ = State::Failed;
    return false;
}

bool HttpResponseReader::parseHead(std::string_view head) {
    const size_t lineEnd = head.find("\r\n");
    const std::string_view first = head.substr(0, lineEnd);
    // "HTTP/1.x NNN reason"
    if (!first.starts_with("HTTP/1.") || first.size() < 12 || first[8] != ' ')
        return fail("The server's reply is not HTTP");
    status_ = static_cast<int>(number(first.substr(9, 3), 10));
    if (status_ < 100 || status_ > 999 || (first.size() > 12 && first[12] != ' '))
        return fail("The server's reply is not HTTP");
    reason_ = std::string(trim(first.size() > 13 ? first.substr(13) : std::string_view()));
    headers_.clear();
    // The head text ends with the CRLF of its last line, so every header line here ends at a CRLF.
    // A head with no headers runs this loop zero times.
    for (size_t at = lineEnd + 2; at < head.size();) {
        size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view line = head.substr(at, end - at);
        at = end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return fail("The server sent a broken header");
        headers_.emplace_back(std::string(trim(line.substr(0, colon))),
                              std::string(trim(line.substr(colon + 1))));
    }
    // For a 1xx reply the state stays Head, headSeen_ stays false and no sink runs, so the next
    // head is read as if it were the first.
    if (status_ < 200) return true;  // an interim reply: the real head follows
    headSeen_ = true;

    const std::string coding = asciiLower(header("Transfer-Encoding"));
    long long length = -1;
    for (const auto& [k, v] : headers_) {
        if (asciiLower(k) != "content-length") continue;
        const long long n = number(trim(v), 10);
        // Repeated Content-Length headers must agree: "10" twice is accepted, while "10" and "12"
        // fail.
        if (n < 0 || (length >= 0 && n != length))
            return fail("The server announced no clear length");
        length = n;
    }
    // The body mode, in order of precedence: none for a HEAD request or a 204 or 304, then
    // Transfer-Encoding over any Content-Length, then a length, and otherwise until the connection
    // closes.
    if (headRequest_ || status_ == 204 || status_ == 304) {
        state_ = State::Done;
    } else if (!coding.empty()) {
        // Chunks only when chunked is the last coding; any other ends with the connection.
        state_ = trim(coding).ends_with("chunked") ? State::ChunkSize : State::UntilClose;
    } else if (length >= 0) {
        length_ = left_ = length;
        state_ = length == 0 ? State::Done : State::Length;
    } else {
        state_ = State::UntilClose;
    }
    return true;
}

bool HttpResponseReader::takeBody(std::string_view bytes, const BodySink& body) {
    received_ += static_cast<long long>(bytes.size());
    if (!bytes.empty() && body && !body(bytes)) return fail("The transfer was stopped");
    return true;
}

bool HttpResponseReader::feed(std::string_view bytes, const HeadSink& head, const BodySink& body) {
    while (!bytes.empty()) {
        switch (state_) {
            case State::Failed:
                return false;
            case State::Done:
                return true;  // whatever follows is not this reply's
            case State::Head: {
                const size_t before = pending_.size();
                // Takes at most what keeps pending_ within kMaxHead + 4 bytes. The search starts 3
                // bytes before the old end, so a "\r\n\r\n" split across two feeds is still found.
                pending_.append(bytes.substr(0, std::min(bytes.size(), kMaxHead + 4 - before)));
                const size_t end = pending_.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
                if (end == std::string::npos) {
                    if (pending_.size() > kMaxHead)
                        return fail("The server's reply head is too large");
                    bytes.remove_prefix(pending_.size() - before);
                    break;
                }
                // Only the bytes up to the blank line belong to the head; the rest of this feed
                // stays in `bytes` for the body states.
                bytes.remove_prefix(end + 4 - before);
                const std::string text = pending_.substr(0, end + 2);
                pending_.clear();
                if (!parseHead(text)) return false;
                // A head sink that returns false ends the reply here, without a body.
                if (headSeen_ && head && !head()) state_ = State::Done;
                break;
            }
            case State::UntilClose:
                if (!takeBody(bytes, body)) return false;
                bytes = {};
                break;
            case State::ChunkSize:
            case State::ChunkEnd:
            case State::Trailer: {
                const size_t nl = bytes.find('\n');
                pending_.append(bytes.substr(0, nl == std::string_view::npos ? bytes.size() : nl));
                if (pending_.size() > kMaxLine) return fail("The server sent a broken chunk");
                if (nl == std::string_view::npos) {
                    bytes = {};
                    break;
                }
                bytes.remove_prefix(nl + 1);
                std::string line = std::move(pending_);
                pending_.clear();
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (state_ == State::ChunkEnd) {
                    if (!line.empty()) return fail("The server sent a broken chunk");
                    state_ = State::ChunkSize;
                } else if (state_ == State::Trailer) {
                    if (line.empty()) state_ = State::Done;
                } else {
                    const std::string_view size =
                        trim(std::string_view(line).substr(0, line.find(';')));
                    left_ = number(size, 16);
                    if (left_ < 0) return fail("The server sent a broken chunk");
                    state_ = left_ == 0 ? State::Trailer : State::ChunkData;
                }
                break;
            }
            case State::Length:
            case State::ChunkData: {
                // Passes on no more than the current length or chunk still owes; the bytes after
                // that are handled in the next round of the loop.
                const size_t n = static_cast<size_t>(std::min<long long>(left_, bytes.size()));
                if (!takeBody(bytes.substr(0, n), body)) return false;
                bytes.remove_prefix(n);
                left_ -= static_cast<long long>(n);
                if (left_ == 0) state_ = state_ == State::Length ? State::Done : State::ChunkEnd;
                break;
            }
        }
    }
    return state_ != State::Failed;
}

bool HttpResponseReader::closed() {
    // A body read until close is complete when the connection ends. Any other unfinished state
    // fails, with a message that says whether the head had arrived.
    if (state_ == State::UntilClose) state_ = State::Done;
    if (state_ == State::Done) return true;
    if (state_ != State::Failed)
        fail(headSeen_ ? "The connection closed before the whole file had arrived"
                       : "The server closed the connection without an answer");
    return false;
}

}  // namespace platform

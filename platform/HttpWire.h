#pragma once
// An HTTP/1.1 response read as it comes off the connection. It alone decides where the body
// ends (the announced length, the last chunk, or the close of a reply that gave neither), so a
// reply the server cut off is always told from a whole one.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CaseBlindPath.h"

namespace platform {

// The first header of that name (any case), "" when absent.
std::string headerValue(const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view name);

class HttpResponseReader {
public:
    // Called once the final head is in, before any of the body: false ends the reply there
    // (whole: the rest is not wanted).
    using HeadSink = std::function<bool()>;
    // Gets each stretch of the body as it arrives; false stops the reading (the reader fails).
    using BodySink = std::function<bool(std::string_view)>;

    // `headRequest`: the reply is to a HEAD request and has no body, whatever its head says.
    explicit HttpResponseReader(bool headRequest = false) : headRequest_(headRequest) {}

    // Takes the next bytes from the connection; false once the reply is broken or stopped.
    bool feed(std::string_view bytes, const HeadSink& head, const BodySink& body);
    // The connection has closed: true when the reply was whole.
    bool closed();

    bool headDone() const { return headSeen_; }  // the final head (not a 1xx) is in
    bool done() const { return state_ == State::Done; }
    bool failed() const { return state_ == State::Failed; }
    const std::string& error() const { return error_; }

    int status() const { return status_; }
    const std::string& reason() const { return reason_; }
    const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
    std::string header(std::string_view name) const;     // the first of that name, any case
    long long contentLength() const { return length_; }  // -1 when not announced
    long long bodyBytes() const { return received_; }

    static constexpr size_t kMaxHead = 64 << 10;

private:
    enum class State {
        Head,
        Length,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer,
        UntilClose,
        Done,
        Failed
    };
    bool fail(std::string why);
    bool parseHead(std::string_view head);
    bool takeBody(std::string_view bytes, const BodySink& body);

    bool headRequest_;
    State state_ = State::Head;
    bool headSeen_ = false;
    std::string pending_;  // an unfinished line or head
    std::string error_;
    int status_ = 0;
    std::string reason_;
    std::vector<std::pair<std::string, std::string>> headers_;
    long long length_ = -1;
    long long left_ = 0;  // of the body or of the current chunk
    long long received_ = 0;
};

}  // namespace platform

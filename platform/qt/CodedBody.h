#pragma once
// A reply's body in content or transfer codings, decoded as it arrives by the libraries that
// define those codings (zlib, Brotli, Zstandard). Each of them says where its stream ends, which
// is what tells a whole body from one cut short: a close, or a length that matches what was
// sent, says nothing of whether the server sent all of the stream.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CodedBody {
public:
    // Takes each decoded piece; false stops the decoding.
    using Sink = std::function<bool(std::string_view)>;
    enum class Fed {
        Ok,
        Unreadable,  // not a stream of the codings (or bytes after its end)
        Refused,     // the sink said stop
    };

    // `codings` in the order the server applied them ("gzip", "x-gzip", "deflate", "br",
    // "zstd", "identity"; any case).
    explicit CodedBody(const std::vector<std::string>& codings);
    ~CodedBody();
    CodedBody(const CodedBody&) = delete;
    CodedBody& operator=(const CodedBody&) = delete;

    // False when a coding is none of those this decodes.
    bool readable() const { return readable_; }
    Fed feed(std::string_view coded, const Sink& out);
    // Every stream reached its end.
    bool ended() const;

    struct Stage;

private:
    Fed pass(size_t stage, std::string_view bytes, const Sink& out);

    std::vector<std::unique_ptr<Stage>> stages_;  // the last coding applied first
    bool readable_ = true;
};

}  // namespace platform

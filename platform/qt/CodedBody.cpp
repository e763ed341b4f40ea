/*
 * Undoes HTTP content codings while a body streams in. The constructor builds one decoding stage
 * per listed coding, last applied first. feed() pushes each chunk through the stages in turn, each
 * stage's output going to the next through a nested sink and the final output to the caller's
 * sink. Each stage decodes into its own buffer and passes it on piece by piece, returning Refused
 * once a sink declines. ended() reports whether every stage has seen its stream end.
 */
#include "CodedBody.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cctype>

namespace platform {
namespace {

// 64 << 10 is 65536 bytes, the size of each stage's output buffer.
constexpr size_t kPieceBytes = 64 << 10;

// Coding names are compared case-insensitively, so GZIP picks the gzip stage.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

struct CodedBody::Stage {
    virtual ~Stage() = default;
    virtual Fed feed(std::string_view in, const Sink& out) = 0;
    virtual bool ended() const = 0;

protected:
    // Each stage's own output buffer, reused for every piece it makes.
    std::string piece_ = std::string(kPieceBytes, '\0');
};

namespace {

using Fed = CodedBody::Fed;
using Sink = CodedBody::Sink;

// gzip, with its CRC and length check, or deflate: zlib's format, or the bare deflate stream
// some servers send under that name.
class ZlibStage final : public CodedBody::Stage {
public:
    explicit ZlibStage(bool gzip) : gzip_(gzip) {}
    ~ZlibStage() override {
        if (started_) inflateEnd(&z_);
    }

    Fed feed(std::string_view in, const Sink& out) override {
        // After the stream has ended only an empty chunk is accepted; any trailing bytes make the
        // body unreadable.
        if (ended_) return in.empty() ? Fed::Ok : Fed::Unreadable;
        if (!started_) {
            // A zlib stream is told by its first two bytes.
            held_.append(in);
            // Deflate waits until two bytes are held; gzip needs no look and starts on the first
            // chunk.
            if (!gzip_ && held_.size() < 2) return Fed::Ok;
            const auto b0 = static_cast<unsigned char>(held_[0]);
            const auto b1 = static_cast<unsigned char>(held_.size() > 1 ? held_[1] : 0);
            // A zlib header has 8 in its low nibble, and its two bytes read big-endian are a
            // multiple of 31: 0x78 0x9c gives 30876, which is 31 × 996.
            const bool zlib = (b0 & 0x0f) == Z_DEFLATED && (b0 * 256 + b1) % 31 == 0;
            // 16 + MAX_WBITS makes zlib expect a gzip wrapper; a negative value means raw deflate
            // with no header.
            const int bits = gzip_ ? 16 + MAX_WBITS : zlib ? MAX_WBITS : -MAX_WBITS;
            if (inflateInit2(&z_, bits) != Z_OK) return Fed::Unreadable;
            started_ = true;
            in = held_;
        }
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(in.size());
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef*>(piece_.data());
            z_.avail_out = static_cast<uInt>(piece_.size());
            const int rc = inflate(&z_, Z_NO_FLUSH);
            const size_t made = piece_.size() - z_.avail_out;
            if (made > 0 && !out(std::string_view(piece_.data(), made))) return Fed::Refused;
            if (rc == Z_STREAM_END) {
                ended_ = true;
                // Input left over after the stream's end makes the body unreadable.
                return z_.avail_in == 0 ? Fed::Ok : Fed::Unreadable;
            }
            // Z_BUF_ERROR with no input left only means more input is needed.
            if (rc == Z_BUF_ERROR && z_.avail_in == 0) return Fed::Ok;
            if (rc != Z_OK) return Fed::Unreadable;
            // All input used with the buffer not filled means this chunk is done; a full buffer
            // loops for more output.
            if (z_.avail_in == 0 && z_.avail_out > 0) return Fed::Ok;
        }
    }
    bool ended() const override { return ended_; }

private:
    bool gzip_;
    z_stream z_{};
    std::string held_;
    bool started_ = false, ended_ = false;
};

class BrotliStage final : public CodedBody::Stage {
public:
    BrotliStage() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    ~BrotliStage() override { BrotliDecoderDestroyInstance(state_); }

    Fed feed(std::string_view in, const Sink& out) override {
        if (ended_) return in.empty() ? Fed::Ok : Fed::Unreadable;
        // A decoder that could not be created turns every chunk away.
        if (!state_) return Fed::Unreadable;
        size_t left = in.size();
        const auto* next = reinterpret_cast<const uint8_t*>(in.data());
        for (;;) {
            size_t room = piece_.size();
            auto* to = reinterpret_cast<uint8_t*>(piece_.data());
            const auto rc =
                BrotliDecoderDecompressStream(state_, &left, &next, &room, &to, nullptr);
            const size_t made = piece_.size() - room;
            if (made > 0 && !out(std::string_view(piece_.data(), made))) return Fed::Refused;
            switch (rc) {
                case BROTLI_DECODER_RESULT_SUCCESS:
                    ended_ = true;
                    return left == 0 ? Fed::Ok : Fed::Unreadable;
                case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                    return Fed::Ok;
                // The buffer filled up: it has been handed on, so decode again into it.
                case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                    continue;
                default:
                    return Fed::Unreadable;
            }
        }
    }
    bool ended() const override { return ended_; }

private:
    BrotliDecoderState* state_;
    bool ended_ = false;
};

// One frame or several, one after the other: the body ends where a frame does.
class ZstdStage final : public CodedBody::Stage {
public:
    ZstdStage() : context_(ZSTD_createDCtx()) {}
    ~ZstdStage() override { ZSTD_freeDCtx(context_); }

    Fed feed(std::string_view in, const Sink& out) override {
        if (!context_) return Fed::Unreadable;
        ZSTD_inBuffer from{in.data(), in.size(), 0};
        for (;;) {
            ZSTD_outBuffer to{piece_.data(), piece_.size(), 0};
            const size_t rc = ZSTD_decompressStream(context_, &to, &from);
            if (ZSTD_isError(rc)) return Fed::Unreadable;
            if (to.pos > 0 && !out(std::string_view(piece_.data(), to.pos))) return Fed::Refused;
            // ZSTD_decompressStream returns 0 once a frame is fully decoded and flushed; an empty
            // chunk leaves the flag as it was.
            if (in.size() > 0) frameDone_ = rc == 0;
            // Done when all input is used and the buffer was not filled; a full buffer may hide
            // more output.
            if (from.pos == from.size && to.pos < to.size) return Fed::Ok;
        }
    }
    bool ended() const override { return frameDone_; }

private:
    ZSTD_DCtx* context_;
    bool frameDone_ = false;
};

}  // namespace

CodedBody::CodedBody(const std::vector<std::string>& codings) {
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
        // Codings are listed in the order they were applied, so "gzip, br" builds the br stage
        // first. identity adds no stage, and any unknown coding makes the whole body unreadable.
        const std::string coding = lower(*it);
        if (coding == "gzip" || coding == "x-gzip")
            stages_.push_back(std::make_unique<ZlibStage>(true));
        else if (coding == "deflate")
            stages_.push_back(std::make_unique<ZlibStage>(false));
        else if (coding == "br")
            stages_.push_back(std::make_unique<BrotliStage>());
        else if (coding == "zstd")
            stages_.push_back(std::make_unique<ZstdStage>());
        else if (coding != "identity")
            readable_ = false;
    }
}

CodedBody::~CodedBody() = default;

CodedBody::Fed CodedBody::feed(std::string_view coded, const Sink& out) {
    if (!readable_) return Fed::Unreadable;
    return pass(0, coded, out);
}

CodedBody::Fed CodedBody::pass(size_t stage, std::string_view bytes, const Sink& out) {
    // Past the last stage, bytes go to the caller's sink unchanged; with no stages, feed() passes
    // the coded bytes straight through.
    if (stage == stages_.size()) return out(bytes) ? Fed::Ok : Fed::Refused;
    Fed inner = Fed::Ok;
    const Fed outer = stages_[stage]->feed(bytes, [&](std::string_view piece) {
        inner = pass(stage + 1, piece, out);
        return inner == Fed::Ok;
    });
    // A result from further down wins, since this stage only sees its sink return false and would
    // report Refused even for an unreadable inner stream.
    return inner != Fed::Ok ? inner : outer;
}

bool CodedBody::ended() const {
    // With no stages all_of is true, so an identity body counts as ended at once.
    return std::all_of(stages_.begin(), stages_.end(), [](const auto& s) { return s->ended(); });
}

}  // namespace platform

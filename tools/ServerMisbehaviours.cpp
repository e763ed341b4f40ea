#include "ServerMisbehaviours.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace qarn::testing {

std::string gzipped(const std::string& bytes) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("gzip: no stream");
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip: not finished");
    return out;
}

std::string brotlied(const std::string& bytes) {
    size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 64;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli: not packed");
    out.resize(size);
    return out;
}

std::vector<std::pair<std::string, std::string>> codedForms(const std::string& bytes) {
    std::string zlibbed(compressBound(static_cast<uLong>(bytes.size())), '\0');
    uLongf size = static_cast<uLongf>(zlibbed.size());
    if (compress2(reinterpret_cast<Bytef*>(zlibbed.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflate: not packed");
    zlibbed.resize(size);
    std::string zstd(ZSTD_compressBound(bytes.size()), '\0');
    const size_t packed = ZSTD_compress(zstd.data(), zstd.size(), bytes.data(), bytes.size(), 3);
    if (ZSTD_isError(packed)) throw std::runtime_error("zstd: not packed");
    zstd.resize(packed);
    return {
        {"gzip", gzipped(bytes)}, {"deflate", zlibbed}, {"br", brotlied(bytes)}, {"zstd", zstd}};
}

namespace {

std::string chunkedBody(const std::string& bytes, size_t chunk) {
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        const size_t n = std::min(chunk, bytes.size() - at);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size + bytes.substr(at, n) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

HttpReply raw(std::string bytes, std::string repeat = {}) {
    HttpReply r;
    r.shape = HttpReply::Shape::Raw;
    r.raw = std::move(bytes);
    r.repeat = std::move(repeat);
    return r;
}

}  // namespace

std::vector<Misbehaviour> routeMisbehaviours(HttpTestServer& server, const std::string& body,
                                             const std::string& fileName,
                                             const std::string& method) {
    std::vector<Misbehaviour> rows;
    const auto add = [&](const std::string& name, HttpReply reply, bool whole = false) {
        const std::string path = "/" + name + "/" + fileName;
        server.route(method, path, std::move(reply));
        rows.push_back({name, path, whole});
    };
    const size_t half = body.size() / 2;

    HttpReply shortLength = HttpReply::ok(body);
    shortLength.cutAt = half;
    add("short-length", shortLength);

    HttpReply chunked = HttpReply::ok(body);
    chunked.shape = HttpReply::Shape::Chunked;
    chunked.chunkSize = std::max<size_t>(1, body.size() / 8);
    chunked.cutAt = half;
    add("chunked-cut", chunked);

    HttpReply chunkedUnsized = chunked;  // the same, but never a length to compare with
    chunkedUnsized.cutAt = chunked.chunkSize * 4;
    add("chunked-cut-at-chunk", chunkedUnsized);

    const std::string packed = gzipped(body);
    HttpReply gzip = HttpReply::ok(packed);
    gzip.with("Content-Encoding", "gzip");
    gzip.cutAt = packed.size() / 2;
    add("gzip-cut", gzip);

    HttpReply gzipChunked = gzip;
    gzipChunked.shape = HttpReply::Shape::Chunked;
    gzipChunked.chunkSize = std::max<size_t>(1, packed.size() / 8);
    add("gzip-chunked-cut", gzipChunked);

    HttpReply reset = HttpReply::ok(body);
    reset.cutAt = half;
    reset.reset = true;
    add("reset", reset);

    HttpReply error = HttpReply::ok(body);  // the very bytes, under an error status
    error.status = 500;
    error.reason = "Internal Server Error";
    add("server-error", error);

    add("html-page",
        HttpReply::ok("<!DOCTYPE html><html><body><h1>Welcome</h1></body></html>", "text/html"),
        true);

    HttpReply loop;
    loop.status = 302;
    loop.reason = "Found";
    loop.with("Location", "/redirect-loop/" + fileName);
    add("redirect-loop", loop);

    HttpReply stall = HttpReply::ok(body);
    stall.shape = HttpReply::Shape::Stall;
    add("stall", stall);

    // A transfer coding other than chunked means "read until the close": the length the head
    // gave still says the reply was cut.
    add("identity-cut", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, half)));
    add("unknown-coding",
        raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: notchunked\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, half)));

    HttpReply trickle = HttpReply::ok(body);
    trickle.shape = HttpReply::Shape::Paced;
    trickle.pace = std::chrono::milliseconds(200);
    add("trickle", trickle);

    std::string lastChunk = chunkedBody(body, body.size());
    lastChunk.resize(lastChunk.size() - 2);  // the trailers that would end with the blank line
    add("endless-trailers", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + lastChunk,
                                "X-Trailer: and another line of trailer\r\n"));
    add("endless-interim", raw({}, "HTTP/1.1 100 Continue\r\n\r\n"));

    // A coded body is whole only when its stream reached its end: each coding cut halfway, with
    // the close as the only framing, and inside a length or chunks that are themselves whole.
    for (const auto& [coding, coded] : codedForms(body)) {
        HttpReply inside = HttpReply::ok(coded.substr(0, coded.size() / 2));
        inside.with("Content-Encoding", coding);
        add(coding + "-cut-inside", inside);
        inside.shape = HttpReply::Shape::Chunked;
        inside.chunkSize = std::max<size_t>(1, coded.size() / 8);
        add(coding + "-chunked-cut-inside", inside);
        inside.shape = HttpReply::Shape::CloseDelimited;
        add(coding + "-cut-unsized", inside);
    }
    std::string wrongCheck = packed;  // the gzip trailer's CRC of other bytes
    wrongCheck[wrongCheck.size() - 8] ^= 0x55;
    add("gzip-wrong-check", HttpReply::ok(wrongCheck).with("Content-Encoding", "gzip"));
    const std::string halfPacked = packed.substr(0, packed.size() / 2);
    add("gzip-transfer-coding-cut",
        raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n" + halfPacked));
    add("gzip-transfer-coding-chunked-cut-inside",
        raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" +
            chunkedBody(halfPacked, std::max<size_t>(1, halfPacked.size() / 4))));

    // Half the file as the answer to a request that asked for all of it.
    HttpReply partial = HttpReply::ok(body.substr(0, half));
    partial.status = 206;
    partial.reason = "Partial Content";
    partial.with("Content-Range",
                 "bytes 0-" + std::to_string(half - 1) + "/" + std::to_string(body.size()));
    add("partial-content", partial);
    // A head too large to take, an answer without any head (HTTP/0.9), a way out of the web.
    add("huge-header",
        raw("HTTP/1.1 200 OK\r\nX-Padding: " + std::string(300 << 10, 'x') +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    // Heads that end, but are larger in all than a client takes: lines each below curl's own
    // bound for one line, and a great many short lines.
    std::string longLines, shortLines;
    for (int i = 0; i < 4; ++i)
        longLines += "X-Padding-" + std::to_string(i) + ": " + std::string(90000, 'x') + "\r\n";
    for (int i = 0; i < 40000; ++i) shortLines += "X-P" + std::to_string(i) + ": y\r\n";
    for (const auto& [name, lines] :
         {std::pair{"head-of-long-lines", longLines}, std::pair{"head-of-many-lines", shortLines}})
        add(name, raw("HTTP/1.1 200 OK\r\n" + lines +
                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    add("not-http", raw(body));
    HttpReply away;
    away.status = 302;
    away.reason = "Found";
    away.with("Location", "file:///etc/hostname");
    add("redirect-to-file", away);
    add("two-lengths",
        raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nContent-Length: " + std::to_string(half) + "\r\n\r\n" + body.substr(0, half)));
    // A whole chunked body of half the file under the file's length: one of the two is wrong.
    add("length-and-chunked",
        raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody(body.substr(0, half), half)));
    // A length that is no number, which a lenient reader takes as its leading digits.
    add("length-not-a-number",
        raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(half) + "abc\r\n\r\n" + body));
    // A 200 whose range says it holds only part of the file.
    HttpReply ranged = HttpReply::ok(body.substr(0, half));
    ranged.with("Content-Range",
                "bytes 0-" + std::to_string(half - 1) + "/" + std::to_string(body.size()));
    add("whole-status-partial-range", ranged);
    // A 200 whose range names the whole file while the body is half of it: by a length of
    // half, by the close alone, and beside a second range of half.
    const std::string wholeRange = "Content-Range: bytes 0-" + std::to_string(body.size() - 1) +
                                   "/" + std::to_string(body.size()) + "\r\n";
    add("whole-range-half-length", raw("HTTP/1.1 200 OK\r\n" + wholeRange + "Content-Length: " +
                                       std::to_string(half) + "\r\n\r\n" + body.substr(0, half)));
    add("whole-range-cut-unsized", raw("HTTP/1.1 200 OK\r\n" + wholeRange +
                                       "Connection: close\r\n\r\n" + body.substr(0, half)));
    add("two-ranges",
        raw("HTTP/1.1 200 OK\r\n" + wholeRange + "Content-Range: bytes 0-" +
            std::to_string(half - 1) + "/" + std::to_string(body.size()) +
            "\r\nContent-Length: " + std::to_string(half) + "\r\n\r\n" + body.substr(0, half)));
    // One length written twice, beside chunks of half the file, and beside the close.
    const std::string twice = std::to_string(body.size()) + ", " + std::to_string(body.size());
    add("length-list-and-chunked",
        raw("HTTP/1.1 200 OK\r\nContent-Length: " + twice +
            "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody(body.substr(0, half), half)));
    add("length-list-identity-cut",
        raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: " + twice +
            "\r\n\r\n" + body.substr(0, half)));
    return rows;
}

std::vector<std::string> routeOddButWholeReplies(HttpTestServer& server, const std::string& body,
                                                 const std::string& fileName) {
    std::vector<std::string> rows;
    const auto add = [&](const std::string& name, HttpReply reply) {
        server.route("GET", "/" + name + "/" + fileName, std::move(reply));
        rows.push_back(name);
    };
    const std::string packed = gzipped(body);
    for (const auto& [coding, coded] : codedForms(body)) {
        add(coding, HttpReply::ok(coded).with("Content-Encoding", coding));
        HttpReply unsized = HttpReply::ok(coded).with("Content-Encoding", coding);
        unsized.shape = HttpReply::Shape::CloseDelimited;
        add(coding + "-unsized", unsized);
    }
    add("gzip-transfer-coding", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n" + packed));
    add("gzip-then-br", HttpReply::ok(brotlied(packed)).with("Content-Encoding", "gzip, br"));
    add("gzip-chunked-coding", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" +
                                   chunkedBody(packed, std::max<size_t>(1, packed.size() / 5))));
    add("folded-header", raw("HTTP/1.1 200 OK\r\nContent-Type: application/\r\n octet-stream\r\n"
                             "Content-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body));
    add("bare-line-feeds",
        raw("HTTP/1.1 200 OK\nContent-Length: " + std::to_string(body.size()) + "\n\n" + body));
    HttpReply untilClose = HttpReply::ok(body);
    untilClose.shape = HttpReply::Shape::CloseDelimited;
    add("until-close", untilClose);
    // A 200 whose range names the whole file, and one length written twice.
    add("whole-range",
        raw("HTTP/1.1 200 OK\r\nContent-Range: BYTES 0-" + std::to_string(body.size() - 1) + "/" +
            std::to_string(body.size()) + "\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body));
    add("length-list", raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           ", " + std::to_string(body.size()) + "\r\n\r\n" + body));
    return rows;
}

}  // namespace qarn::testing

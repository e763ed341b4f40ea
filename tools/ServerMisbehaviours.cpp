#include "ServerMisbehaviours.h"

#include <zlib.h>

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

std::vector<Misbehaviour> routeMisbehaviours(HttpTestServer& server, const std::string& body,
                                             const std::string& fileName) {
    std::vector<Misbehaviour> rows;
    const auto add = [&](const std::string& name, HttpReply reply, bool whole = false) {
        const std::string path = "/" + name + "/" + fileName;
        server.route("GET", path, std::move(reply));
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
    return rows;
}

}  // namespace qarn::testing

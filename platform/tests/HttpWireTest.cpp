// The reading of HTTP replies off the wire: where a body ends, and every way a server can
// leave one unfinished or broken.
#include <gtest/gtest.h>

#include "platform/HttpWire.h"

using namespace platform;

namespace {

// Collects one run of readAll: whether the reply ended whole, the status the reader reports
// afterwards, and every body byte the sink was handed.
struct Outcome {
    bool whole = false;  // the reply ended where it said it would
    int status = 0;
    std::string body;
};

// Feeds `wire` in pieces of `step` bytes (0: all at once), then closes the connection.
Outcome readAll(const std::string& wire, size_t step, bool head = false) {
    // The flag tells the reader the request was HEAD. The last check in WholeRepliesAndCutOnes
    // relies on it: a head with a length of 500 and nothing after it still ends whole.
    HttpResponseReader r(head);
    Outcome out;
    // The sink keeps every piece and always returns true, so the caller never stops the reader. No
    // head callback is passed to feed.
    const auto sink = [&](std::string_view part) {
        out.body.append(part);
        return true;
    };
    bool fine = true;
    // A step of 0 makes one piece of the whole wire. Otherwise substr clamps the last piece: a
    // 40-byte wire in steps of 3 ends with one byte at offset 39. An empty wire feeds nothing, so
    // its result rests on closed() alone, and the "nothing" row expects that to be false.
    for (size_t at = 0; fine && at < wire.size(); at += step ? step : wire.size())
        fine = r.feed(std::string_view(wire).substr(at, step ? step : wire.size()), nullptr, sink);
    // A reply counts as whole only if no feed failed and closed() agrees once the input runs out.
    // Per the rows, closed() ends a reply with no length, but not one whose length or chunks are
    // cut short.
    out.whole = fine && r.closed();
    // The status is read even when feeding failed.
    out.status = r.status();
    return out;
}

}  // namespace

TEST(HttpWire, WholeRepliesAndCutOnes) {
    struct Row {
        const char* name;
        std::string wire;
        bool whole;
        std::string body;
    } rows[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, "hello"},
        {"length, bytes after it are not the body",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", true, "he"},
        {"length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", false, "hello"},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
         "chunked\r\n\r\n3;x=y\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n",
         true, "hello"},
        {"chunked with trailers",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n",
         true, "hello"},
        {"chunked, no last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n", false,
         "hello"},
        {"chunked, last chunk without its blank line",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n", false,
         "hello"},
        {"chunked, cut inside a chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nhello", false, "hello"},
        {"chunked wins over a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\nhello\r\n0\r\n\r\n",
         true, "hello"},
        {"no length: the close ends it", "HTTP/1.0 200 OK\r\n\r\nhello", true, "hello"},
        {"an interim reply first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true, "ok"},
        {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 7\r\n\r\n", true, ""},
        {"head cut", "HTTP/1.1 200 OK\r\nContent-Le", false, ""},
        {"nothing", "", false, ""},
    };
    // Each row runs whole, byte by byte and in 3-byte pieces. Breaks then fall inside header
    // names, chunk sizes and line ends, and the outcome must not change.
    for (const auto& row : rows)
        for (size_t step : {size_t(0), size_t(1), size_t(3)}) {
            const Outcome o = readAll(row.wire, step);
            EXPECT_EQ(o.whole, row.whole) << row.name << ", in pieces of " << step;
            EXPECT_EQ(o.body, row.body) << row.name << ", in pieces of " << step;
        }
    // A reply to HEAD has no body, whatever its length says.
    EXPECT_TRUE(readAll("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", 0, true).whole);
}

TEST(HttpWire, BrokenRepliesFail) {
    // The row "endless head" uses this string, which is kMaxHead plus 10 bytes. Its head has no
    // blank line, so it crosses the limit before it could end.
    const std::string big(HttpResponseReader::kMaxHead + 10, 'a');
    struct Row {
        const char* name;
        std::string wire;
    } rows[] = {
        {"not HTTP", "<html>hello</html>\r\n\r\n"},
        {"no status", "HTTP/1.1 OK\r\n\r\n"},
        {"status of letters", "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n"},
        {"header without a colon", "HTTP/1.1 200 OK\r\nbroken\r\nContent-Length: 0\r\n\r\n"},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"},
        {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n"},
        {"chunk size of letters", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
        {"chunk size too large",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffffff\r\n"},
        {"chunk without its line end",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXX0\r\n\r\n"},
        {"endless chunk-size line",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(5000, '1')},
        {"endless head", "HTTP/1.1 200 OK\r\nX: " + big},
    };
    for (const auto& row : rows) {
        // Each broken reply is fed in a single piece and must not end whole, whether feed refused
        // it or closed() did.
        const Outcome o = readAll(row.wire, 0);
        EXPECT_FALSE(o.whole) << row.name;
    }
}

TEST(HttpWire, TheHeadComesBeforeTheBodyAndCanEndTheReply) {
    const std::string wire = "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 4\r\n\r\nmove";
    HttpResponseReader r;
    std::string body;
    bool headSeen = false;
    ASSERT_TRUE(r.feed(
        wire,
        [&] {
            // The head callback runs before any body byte reaches the sink, which the next line
            // checks.
            headSeen = true;
            EXPECT_TRUE(body.empty());
            return false;  // not wanted
        },
        [&](std::string_view part) {
            body.append(part);
            return true;
        }));
    EXPECT_TRUE(headSeen);
    EXPECT_TRUE(r.done());
    EXPECT_EQ(body, "");
    EXPECT_EQ(r.status(), 302);
    // The lookup uses a lowercase name and finds the header sent as "Location".
    EXPECT_EQ(r.header("location"), "/x");
    // A body the caller stops is a failure.
    HttpResponseReader stopped;
    // A sink that returns false makes feed fail, and the reply is then not closed.
    EXPECT_FALSE(stopped.feed("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody", nullptr,
                              [](std::string_view) { return false; }));
    EXPECT_FALSE(stopped.closed());
}

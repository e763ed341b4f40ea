/*
 * Runs Downloader against the loopback test server in NetWorld and against a stub net, and checks
 * the bytes that land in the target file, the events raised and how progress and speed reports are
 * thinned. Each test builds a Downloader, attaches an Events recorder to its three callbacks and
 * calls BeginDownload. It then spins the event loop until DownloadComplete is set and compares the
 * whole recorded sequence. A Downloader can also take a clock function, which the progress tests
 * freeze or move by hand so that timing is exact.
 */
#include <gtest/gtest.h>

#include "questral/exchange/Downloader.h"
#include "questral/exchange/tests/NetWorld.h"

using namespace questral::exchange;
using namespace testworld;
using qarn::testing::HttpReply;

namespace {

// Records every callback in arrival order, so a test can compare the whole sequence with one
// expected vector; progress and speeds stay index-aligned because the same handler pushes to both.
struct Events {
    std::vector<std::string> log;
    std::vector<std::pair<long long, long long>> progress;
    std::vector<float> speeds;
    // Has to run before BeginDownload, because a refused start raises its error from inside that
    // call, as RefusedStartsAndWaitingFailures shows.
    void attach(Downloader& d) {
        d.onDownloadComplete = [this](long long size, const std::string&) {
            log.push_back("complete " + std::to_string(size));
        };
        d.onDownloadError = [this](const std::string&, int code, const std::string&,
                                   const std::string& url) {
            // Only the URL's tail from its last slash is kept, so an entry such as "error 404
            // /404" does not depend on the server's port.
            log.push_back("error " + std::to_string(code) + " " + url.substr(url.rfind('/')));
        };
        d.onDownloadProgress = [this](long long cur, long long max, const std::string&, float s) {
            progress.emplace_back(cur, max);
            speeds.push_back(s);
        };
    }
};

// Makes n repeatable pseudo-random bytes. The length seeds a linear congruential step, and each
// byte is the top eight bits of the state, so bodies of different sizes differ and a misplaced
// block cannot hide in a run of equal bytes.
std::string bytesOf(size_t n) {
    std::string s(n, '\0');
    uint32_t x = static_cast<uint32_t>(n);
    for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    return s;
}

// Any status other than 200 gives a not-found reply carrying the body. The 1000-byte chunk size
// makes the chunked and stalling shapes send the 30000-byte map in many pieces.
HttpReply shaped(std::string body, HttpReply::Shape shape, int status = 200) {
    HttpReply r = status == 200 ? HttpReply::ok(std::move(body)) : HttpReply::notFound(body);
    r.shape = shape;
    r.chunkSize = 1000;
    return r;
}

}  // namespace

TEST(Downloader, EveryReplyShape) {
    NetWorld w;
    const std::string map(30000, 'm');
    using S = HttpReply::Shape;
    struct Row {
        const char* path;
        HttpReply reply;
        const char* event;  // what is raised; the file holds `map` on success, "old" otherwise
    } rows[] = {
        {"/length", shaped(map, S::ContentLength), "complete 30000"},
        {"/chunked", shaped(map, S::Chunked), "complete 30000"},
        {"/close", shaped(map, S::CloseDelimited), "complete 30000"},
        {"/404", shaped("<html>missing</html>", S::ContentLength, 404), "error 404 /404"},
        {"/empty", shaped("", S::ContentLength), "error 200 /empty"},
        {"/stalled", shaped(map, S::Stall), "error 200 /stalled"},
        {"/silent", shaped(map, S::StallBeforeHeaders), "error 0 /silent"},
    };
    // All routes are registered first; each row below gets a fresh Downloader but shares the
    // server and the target path.
    for (const auto& row : rows) w.server.route("GET", row.path, row.reply);
    const fs::path folder = w.root.path() / "downloads";
    for (const auto& row : rows) {
        const fs::path file = folder / "target.bms";
        // Pre-filling "old" shows whether a failed download leaves the earlier file untouched, as
        // the last checks of the row require.
        spit(file, "old");
        Downloader d(w.qtnet);
        Events e;
        e.attach(d);
        ASSERT_TRUE(d.BeginDownload(w.server.url(row.path), file.string())) << row.path;
        EXPECT_TRUE(e.log.empty()) << "events come after the call returned";
        ASSERT_TRUE(spinUntil([&] { return d.DownloadComplete; })) << row.path;
        // Exactly one event per row. A 404, an empty 200 body and a stall each end in one error
        // carrying the status received, and a server that never sends headers gives code 0 because
        // no status arrived.
        ASSERT_EQ(e.log, std::vector<std::string>{row.event}) << row.path;
        // Success is read from the expected event itself, so the row table stays the only place
        // that says which shapes succeed.
        const bool ok = std::string(row.event).starts_with("complete");
        EXPECT_EQ(d.DownloadError, !ok) << row.path;
        EXPECT_EQ(slurp(file), ok ? map : "old") << row.path;
        // No temporary file is left beside the target.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << row.path;
    }
}

TEST(Downloader, ExactBytesOverALongerFileWithProgress) {
    NetWorld w;
    std::string body(200000, '\0');
    // Byte i is i*31 mod 251, a pattern with a prime period, so it never lines up with
    // power-of-two block sizes and any shifted or dropped span changes the comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 % 251);
    w.server.route("GET", "/big", HttpReply::ok(body));
    const fs::path file = w.program / "big.bin";
    // The old file is longer than the new body, so the equality check below proves the target is
    // replaced whole; writing over it in place would leave 300000 bytes of 'x' at the end.
    spit(file, std::string(500000, 'x'));
    // A clock that never moves: the whole download falls in its first second.
    const auto frozen = std::chrono::steady_clock::now();
    // The clock always returns one instant, so the Downloader measures zero elapsed time for the
    // whole transfer.
    Downloader d(w.qtnet, [frozen] { return frozen; });
    Events e;
    e.attach(d);
    EXPECT_TRUE(d.BeginDownload(w.server.url("/big"), file.string()));
    ASSERT_TRUE(spinUntil([&] { return d.DownloadComplete; }));
    EXPECT_EQ(e.log, std::vector<std::string>{"complete 200000"});
    EXPECT_EQ(slurp(file), body);
    ASSERT_FALSE(e.progress.empty());
    // The last notice reports the full size as both the current and the maximum count.
    EXPECT_EQ(e.progress.back(), std::make_pair(200000LL, 200000LL));
    // SpeedKBs counts only whole seconds, so with no time elapsed every reported speed is zero.
    for (float s : e.speeds) EXPECT_EQ(s, 0.0f);
    EXPECT_LE(e.progress.size(), 2u) << "a clock that stands still lets the first and last through";
}

// The bytes travel through a fixed block and a bounded buffer: blocks that arrive in odd sizes,
// smaller and larger than those, and bodies that are not a multiple of them, land whole.
TEST(Downloader, BlocksOfAnySizeLandWhole) {
    NetWorld w;
    using S = HttpReply::Shape;
    // Three blocks of 256 KiB plus 7 bytes, so the last piece never fills a block.
    const std::string big = bytesOf(3 * (256 << 10) + 7);
    struct Row {
        const char* path;
        S shape;
        size_t chunk;
        std::string body;
    } rows[] = {
        {"/tiny-chunks", S::Chunked, 13, bytesOf(100001)},
        {"/odd-chunks", S::Chunked, 4097, big},
        {"/chunks-over-a-block", S::Chunked, (256 << 10) + 1, big},
        {"/one-piece", S::ContentLength, 0, big},
        {"/until-close", S::CloseDelimited, 0, big},
        {"/one-byte", S::ContentLength, 0, "x"},
    };
    // A chunk size of 0 goes with the shapes that do not send chunks.
    for (const auto& row : rows) {
        HttpReply reply = HttpReply::ok(row.body);
        reply.shape = row.shape;
        reply.chunkSize = row.chunk;
        w.server.route("GET", row.path, reply);
    }
    for (const auto& row : rows) {
        const fs::path file = w.program / "blocks.bin";
        Downloader d(w.qtnet);
        Events e;
        e.attach(d);
        EXPECT_TRUE(d.BeginDownload(w.server.url(row.path), file.string())) << row.path;
        ASSERT_TRUE(spinUntil([&] { return d.DownloadComplete; })) << row.path;
        EXPECT_EQ(e.log, std::vector<std::string>{"complete " + std::to_string(row.body.size())})
            << row.path;
        // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps gtest from printing bodies
        // of up to three quarters of a megabyte when they differ.
        EXPECT_TRUE(slurp(file) == row.body) << row.path;
    }
}

// Hands the test the notices of the one download started through it.
struct NoticeNet final : platform::Net {
    // Keeps the callbacks that Downloader hands to startDownload, so the test can call progress
    // itself with chosen byte counts.
    platform::DownloadHandlers handlers;
    std::unique_ptr<platform::DownloadJob> startRequest(
        const platform::HttpRequest&, std::function<void(const platform::HttpResponse&)>) override {
        return nullptr;
    }
    std::unique_ptr<platform::DownloadJob> startDownload(const std::string&,
                                                         const std::filesystem::path&,
                                                         platform::DownloadHandlers h) override {
        handlers = std::move(h);
        // No job is created; the download goes no further than the test drives the stored
        // handlers.
        return nullptr;
    }
    platform::Result<void> download(const std::string&, const std::filesystem::path&) override {
        // The blocking download path is not used by these tests and always fails.
        return platform::downloadFailure("not fetched here");
    }
    std::string serverFileName(const std::string&) override { return {}; }
    bool isConnected() override { return true; }
};

// A notice comes with every block that arrives; the host hears of them a few times a second.
TEST(Downloader, ProgressIsThinnedToAFewEventsASecond) {
    using std::chrono::milliseconds;
    // Each row sets the clock, feeds one progress notice and says whether an event should reach
    // Events.
    struct Row {
        int atMs;  // since the start
        long long received, total;
        bool raised;
    } rows[] = {
        {0, 100, 0, true},    // the first, with no total known: the host shows it busy
        {10, 200, 0, false},  // too soon
        {250, 300, 0, true},      {260, 400, 1000, false},  // too soon after the one at 250 ms
        {499, 500, 1000, false},                            // still too soon
        {500, 600, 1000, true},   {501, 1000, 1000, true},  // the last byte, however soon
        {502, 1000, 1000, false},                           // nothing new
    };
    NoticeNet net;
    const auto start = std::chrono::steady_clock::now();
    auto now = start;
    // The clock reads `now` by reference, so moving `now` before each notice sets the time the
    // Downloader sees.
    Downloader d(net, [&now] { return now; });
    Events e;
    e.attach(d);
    // The address is never contacted: NoticeNet only stores the handlers.
    d.BeginDownload("http://127.0.0.1:9/map.bms", "map.bms");
    for (const Row& row : rows) {
        const size_t before = e.progress.size();
        now = start + milliseconds(row.atMs);
        // Notices go through at 0, 250 and 500 ms, each at least 250 ms after the last one raised.
        // At 499 ms only 249 ms have passed, so it is dropped. At 501 ms the received count
        // reaches the known total and it is raised anyway, while 502 ms repeats that count and is
        // dropped.
        net.handlers.progress(row.received, row.total);
        EXPECT_EQ(e.progress.size() > before, row.raised) << "notice at " << row.atMs << " ms";
    }
}

TEST(Downloader, SpeedCountsWholeSeconds) {
    using namespace std::chrono;
    // Time is cut to whole seconds: 999 ms counts as 0 s and gives 0. In the last case 3 MiB over
    // 2999 ms counts as 2 s, and 3072 KiB / 2 = 1536.
    EXPECT_EQ(Downloader::SpeedKBs(1 << 20, milliseconds(999)), 0.0f);
    EXPECT_EQ(Downloader::SpeedKBs(1 << 20, milliseconds(1000)), 1024.0f);
    EXPECT_EQ(Downloader::SpeedKBs(3 << 20, milliseconds(2999)), 1536.0f);
}

TEST(Downloader, RefusedStartsAndWaitingFailures) {
    NetWorld w;
    const fs::path file = w.program / "x";
    spit(file, "old");
    Downloader d(w.qtnet);
    Events e;
    e.attach(d);
    // A file URL is refused inside BeginDownload, which returns false; the error, with code 0, has
    // already been raised when the call returns.
    EXPECT_FALSE(d.BeginDownload("file:///etc/hostname", file.string()));
    EXPECT_EQ(e.log, std::vector<std::string>{"error 0 /hostname"});
    EXPECT_TRUE(d.DownloadError);
    // The same Downloader can start again after a refusal. DownloadError ends up true again
    // because of the 404, and the file still holds "old".
    EXPECT_TRUE(d.BeginDownload(w.server.url("/nothing-here"), file.string()));
    ASSERT_TRUE(spinUntil([&] { return d.DownloadComplete; }));
    EXPECT_TRUE(d.DownloadError);
    EXPECT_EQ(e.log.back(), "error 404 /nothing-here");
    EXPECT_EQ(slurp(file), "old");
}

TEST(Downloader, ASecondStartReplacesTheFirst) {
    NetWorld w;
    HttpReply stalled = HttpReply::ok("never");
    stalled.shape = HttpReply::Shape::Stall;
    w.server.route("GET", "/slow", stalled);
    w.server.route("GET", "/fast", HttpReply::ok("fast"));
    Downloader d(w.qtnet);
    Events e;
    e.attach(d);
    // /slow stalls, so it is still running when the second start replaces it.
    d.BeginDownload(w.server.url("/slow"), (w.program / "a").string());
    d.BeginDownload(w.server.url("/fast"), (w.program / "b").string());
    ASSERT_TRUE(spinUntil([&] { return d.DownloadComplete; }));
    EXPECT_EQ(e.log, std::vector<std::string>{"complete 4"});
    // Only the second start raises anything, and the first target is never created.
    EXPECT_FALSE(fs::exists(w.program / "a"));
    EXPECT_EQ(slurp(w.program / "b"), "fast");
}

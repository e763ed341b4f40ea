#pragma once
// A loopback HTTP server for tests and benchmarks. It listens on 127.0.0.1 (or another loopback
// address it is given) with a port the system picks, answers each request from a script (fixed
// replies by method and path, or a handler that sees the whole request), and records the exact
// bytes of every request it got. It runs on threads of its own, so a client in the test's
// thread may block on it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qarn::testing {

struct HttpRequestRecord {
    std::string raw;  // every byte received: request line, headers, body
    std::string method;
    std::string target;  // as sent, query included
    std::string path;    // without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The first header of that name (any case), "" when absent.
    std::string header(const std::string& name) const;
};

// Lets a reply's body out piece by piece as a test allows: a slow server without any timing.
class Trickle {
public:
    void allow(size_t pieces = 1);  // lets that many more pieces go
    void release();                 // lets the rest go at once
    // Waits for leave to send the next piece; false when the server stops meanwhile.
    bool take();
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t allowed_ = 0;
    bool released_ = false;
    bool stopped_ = false;
};

struct HttpReply {
    enum class Shape {
        ContentLength,   // the body with a Content-Length header
        Chunked,         // the body in chunks of `chunkSize` bytes
        CloseDelimited,  // the body, then the connection closes (no length given)
        Stall,  // the headers (with the body's length), then nothing until the server stops
        StallBeforeHeaders,  // nothing at all until the server stops
        // `raw` as it stands (head and body), then `repeat` over and over until the client
        // leaves or the server stops; then the connection closes (or resets, with `reset`).
        Raw,
        // The head with the body's length, then the body one byte each `pace`, until the
        // client leaves or the server stops.
        Paced,
    };
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Shape shape = Shape::ContentLength;
    size_t chunkSize = 4096;
    // The body is served from this shared buffer instead of `body` when set (large files).
    std::shared_ptr<const std::string> sharedBody;
    // The connection ends after this many bytes of the body, whatever the head announced (a
    // chunked body then lacks its last chunk); `reset` ends it with a TCP reset, not a close.
    size_t cutAt = std::string::npos;
    bool reset = false;
    // When set, the body goes in pieces of `chunkSize` bytes, each when this lets it.
    std::shared_ptr<Trickle> trickle;
    std::string raw, repeat;            // Shape::Raw
    std::chrono::milliseconds pace{0};  // Shape::Paced

    static HttpReply ok(std::string body, std::string contentType = "application/octet-stream");
    static HttpReply notFound(std::string body = "<html><body>404 Not Found</body></html>");
    HttpReply& with(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

class HttpTestServer {
public:
    using Handler = std::function<HttpReply(const HttpRequestRecord&)>;

    // Starts listening at once, on a loopback address (another of 127.0.0.0/8 is another host).
    explicit HttpTestServer(std::string address = "127.0.0.1");
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://<address>:<port>" followed by `path`.
    std::string url(const std::string& path) const;

    // Replies for a method ("GET", "POST"; "*" for any) and a path (without the query). A path
    // without a route gets a 404 page.
    void route(const std::string& method, const std::string& path, HttpReply reply);
    void route(const std::string& method, const std::string& path, Handler handler);

    // Every request received so far, in order.
    std::vector<HttpRequestRecord> requests() const;
    size_t requestCount() const;

    // Stops listening, releases stalled replies and joins every thread.
    void stop();

private:
    void acceptLoop();
    void serve(int fd);
    HttpReply replyFor(const HttpRequestRecord& request);

    std::string address_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};  // written on stop, so blocked waits return
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<HttpRequestRecord> requests_;
    std::vector<std::shared_ptr<Trickle>> trickles_;  // stopped with the server
};

}  // namespace qarn::testing

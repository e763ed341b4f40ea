/*
 * Serves scripted HTTP/1.1 replies over loopback. The constructor binds port 0 so the system picks
 * the port, then starts acceptLoop, which gives each connection a worker thread running serve.
 * serve reads requests one after another on a kept-alive connection, hands each to replyFor to be
 * recorded and routed, and writes the reply in its Shape. mutex_ guards routes, records, workers
 * and trickles. One byte written to the wake pipe by stop wakes every blocked poll, since the byte
 * is never read.
 */
#include "HttpTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace qarn::testing {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    // Trims only spaces and tabs; a string made of nothing else becomes empty.
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Waits until `fd` can be read (true) or the server is stopping (false).
bool waitReadable(int fd, int wakeFd) {
    // The wake pipe takes precedence: once stop has written it, the wait returns false even if fd
    // also has data.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[1].revents & POLLIN)) return false;
        // A hang-up or error counts as readable, so the recv that follows sees the close (0) or
        // the failure (-1).
        return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure instead of a SIGPIPE
        // that would kill the test process. Partial sends are looped until every byte has gone.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool sendAll(int fd, const std::string& s) { return sendAll(fd, s.data(), s.size()); }

// Makes the coming close of `fd` a TCP reset: the peer sees the connection torn, not ended.
void resetOnClose(int fd) {
    // Linger on with a zero timeout makes close() discard unsent data and send RST.
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

// Parses the request head (up to the blank line) into `r`; false when malformed.
bool parseHead(const std::string& head, HttpRequestRecord& r) {
    // The head passed in still ends with its last line's CRLF, so every header line below is found
    // with its terminator.
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t sp1 = first.find(' ');
    const size_t sp2 = first.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    r.method = first.substr(0, sp1);
    // With "GET /a?b=1 HTTP/1.1", the target is "/a?b=1" and the path is "/a".
    r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    r.path = r.target.substr(0, r.target.find('?'));
    size_t pos = lineEnd + 2;
    while (pos < head.size()) {
        const size_t end = head.find("\r\n", pos);
        const std::string line = head.substr(pos, end - pos);
        pos = end == std::string::npos ? head.size() : end + 2;
        const size_t colon = line.find(':');
        // Lines without a colon are skipped, not rejected; repeated names are all kept, in the
        // order sent.
        if (colon == std::string::npos) continue;
        r.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return true;
}

}  // namespace

// A header sent with an empty value and a missing header both give "".
std::string HttpRequestRecord::header(const std::string& name) const {
    const std::string want = lower(name);
    for (const auto& [k, v] : headers)
        if (lower(k) == want) return v;
    return {};
}

void Trickle::allow(size_t pieces) {
    std::lock_guard lock(mutex_);
    allowed_ += pieces;
    changed_.notify_all();
}

void Trickle::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

void Trickle::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

// stop wins over release. After release, allowed_ is no longer counted down, so every later take
// returns at once. With allow(2), two takes return true and a third blocks.
bool Trickle::take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || released_ || allowed_ > 0; });
    if (stopped_) return false;
    if (!released_) --allowed_;
    return true;
}

HttpReply HttpReply::ok(std::string body, std::string contentType) {
    HttpReply r;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(contentType));
    return r;
}

HttpReply HttpReply::notFound(std::string body) {
    HttpReply r;
    r.status = 404;
    r.reason = "Not Found";
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", "text/html");
    return r;
}

HttpTestServer::HttpTestServer(std::string address) : address_(std::move(address)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0)
        throw std::runtime_error("test server: no socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1)
        throw std::runtime_error("test server: not an IPv4 address: " + address_);
    // Port 0 lets the system choose; getsockname below reads back the port it chose.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("test server: cannot listen on " + address_);
    port_ = ntohs(addr.sin_port);
    // Started only after port_ is set, so url() and port() are valid once the constructor returns.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer() { stop(); }

std::string HttpTestServer::url(const std::string& path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + path;
}

void HttpTestServer::route(const std::string& method, const std::string& path, HttpReply reply) {
    // Each request gets its own copy of the stored reply. A second route for the same method and
    // path replaces the first.
    route(method, path, [reply](const HttpRequestRecord&) { return reply; });
}

void HttpTestServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[{method, path}] = std::move(handler);
}

// Returns a copy taken under the lock, safe to read while workers keep adding records.
std::vector<HttpRequestRecord> HttpTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t HttpTestServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void HttpTestServer::stop() {
    // Makes stop idempotent; the destructor calls it again after any explicit stop.
    if (stopping_.exchange(true)) return;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFds_[1], &byte, 1);
    // The accept thread is joined before the worker list is taken, so no worker can be added after
    // the swap.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
        // Trickles are stopped under the same lock that serve takes before registering one, so a
        // trickle is either stopped here or never starts waiting.
        for (const auto& t : trickles_) t->stop();
    }
    // Joined outside the lock, since workers take mutex_ in replyFor and when registering a
    // trickle.
    for (auto& t : workers) t.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

void HttpTestServer::acceptLoop() {
    while (waitReadable(listenFd_, wakeFds_[0])) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

HttpReply HttpTestServer::replyFor(const HttpRequestRecord& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Every request is recorded, including those that end up with a 404.
        requests_.push_back(request);
        auto it = routes_.find({request.method, request.path});
        if (it == routes_.end()) it = routes_.find({"*", request.path});
        // An exact method match comes before "*". The handler is copied and run after the lock is
        // released, so a handler may call route or requests without deadlocking.
        if (it != routes_.end()) handler = it->second;
    }
    return handler ? handler(request) : HttpReply::notFound();
}

void HttpTestServer::serve(int fd) {
    // Kept across loop turns, so bytes of a pipelined next request stay in it after the current
    // one is cut off.
    std::string buffer;
    char chunk[65536];
    for (;;) {
        // Read one request: the head, then as many body bytes as Content-Length says.
        size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!waitReadable(fd, wakeFds_[0])) return;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        HttpRequestRecord request;
        if (!parseHead(buffer.substr(0, headEnd + 2), request)) return;
        const std::string lengthText = request.header("Content-Length");
        // Only Content-Length frames a request body; a chunked request body is not read.
        const size_t bodyLength = lengthText.empty() ? 0 : std::stoul(lengthText);
        while (buffer.size() < headEnd + 4 + bodyLength) {
            if (!waitReadable(fd, wakeFds_[0])) return;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        // With the blank line starting at index 40 and a Content-Length of 5, the head is bytes 0
        // to 43 and the raw request is 49 bytes.
        request.raw = buffer.substr(0, headEnd + 4 + bodyLength);
        request.body = request.raw.substr(headEnd + 4);
        buffer.erase(0, request.raw.size());

        const HttpReply reply = replyFor(request);
        if (reply.shape == HttpReply::Shape::StallBeforeHeaders) {
            // Waits on the wake pipe alone, so the connection stays silent until stop.
            waitReadable(wakeFds_[0], wakeFds_[0]);
            return;
        }
        if (reply.shape == HttpReply::Shape::Raw) {
            // The loop body is empty: the condition itself sends each repeat, ending when the
            // client leaves, the server stops, or repeat is empty.
            if (sendAll(fd, reply.raw))
                while (!reply.repeat.empty() && !stopping_ && sendAll(fd, reply.repeat)) {
                }
            if (reply.reset) resetOnClose(fd);
            return;
        }
        const std::string& body = reply.sharedBody ? *reply.sharedBody : reply.body;
        // cutAt defaults to npos, so cut is false unless a smaller value was set.
        const bool cut = reply.cutAt < body.size();
        const size_t sent = cut ? reply.cutAt : body.size();
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
        switch (reply.shape) {
            case HttpReply::Shape::Chunked:
                head += "Transfer-Encoding: chunked\r\n";
                break;
            case HttpReply::Shape::CloseDelimited:
                head += "Connection: close\r\n";
                break;
            default:
                // Announces the whole body's size even when only `sent` bytes follow; that
                // mismatch is how a cut reply shows itself.
                head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        }
        head += "\r\n";
        if (!sendAll(fd, head)) return;
        // A HEAD reply keeps its head, including the body's length, and sends no body bytes.
        const bool headOnly = request.method == "HEAD";
        switch (reply.shape) {
            case HttpReply::Shape::Stall:
                waitReadable(wakeFds_[0], wakeFds_[0]);
                return;
            case HttpReply::Shape::Paced:
                for (size_t at = 0; at < sent && !headOnly; ++at) {
                    pollfd wake{wakeFds_[0], POLLIN, 0};
                    // A poll result of 0 means the pace has elapsed and one byte goes out.
                    // Anything else (stop, or a poll error) ends the connection.
                    if (::poll(&wake, 1, static_cast<int>(reply.pace.count())) != 0 ||
                        !sendAll(fd, body.data() + at, 1))
                        return;
                }
                break;
            case HttpReply::Shape::Chunked:
                // A 10000-byte body at chunkSize 4096 goes as chunks 1000, 1000 and 710 (hex
                // sizes). With cutAt 5000 it goes as 1000 and 388, and the closing zero chunk is
                // never sent.
                for (size_t at = 0; at < sent && !headOnly; at += reply.chunkSize) {
                    const size_t n = std::min(reply.chunkSize, sent - at);
                    char size[32];
                    std::snprintf(size, sizeof size, "%zx\r\n", n);
                    if (!sendAll(fd, size) || !sendAll(fd, body.data() + at, n) ||
                        !sendAll(fd, "\r\n", 2))
                        return;
                }
                if (cut) break;
                if (!headOnly && !sendAll(fd, "0\r\n\r\n")) return;
                break;
            case HttpReply::Shape::CloseDelimited:
                // The close after return is the only end of the body the client gets.
                if (!headOnly) sendAll(fd, body.data(), sent);
                return;
            default:
                if (headOnly) break;
                if (!reply.trickle) {
                    if (!sendAll(fd, body.data(), sent)) return;
                    break;
                }
                {
                    std::lock_guard lock(mutex_);
                    if (stopping_) return;
                    // Registered so that stop can wake a take that is blocked below.
                    trickles_.push_back(reply.trickle);
                }
                for (size_t at = 0; at < sent; at += reply.chunkSize)
                    if (!reply.trickle->take() ||
                        !sendAll(fd, body.data() + at, std::min(reply.chunkSize, sent - at)))
                        return;
        }
        // A cut reply ends the connection. Otherwise the loop goes on to read the next request on
        // the same connection.
        if (cut && !headOnly) {
            if (reply.reset) resetOnClose(fd);
            return;
        }
    }
}

}  // namespace qarn::testing

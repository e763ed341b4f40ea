#pragma once
// Requests and downloads through libcurl, driven from the Qt event loop: every transfer runs on
// one multi handle whose sockets and timer are watched by the loop of the thread that made the
// CurlNet, so nothing blocks a window while bytes come in. What curl does well is left to it:
// proxies as the environment names them (http_proxy, https_proxy, all_proxy, no_proxy), framing
// (a reply cut short is a failure whatever its shape), redirects, TLS with the
// system's certificates (or the bundle CURL_CA_BUNDLE or SSL_CERT_FILE names, as the curl tool
// does), connection reuse and HTTP/2. Content and transfer codings are decoded by CodedBody,
// which tells a stream that reached its end from one cut short. Needs a QCoreApplication (no
// display).

#include <chrono>
#include <memory>

#include "platform/Net.h"

namespace platform {

// When a transfer is given up.
struct NetLimits {
    std::chrono::seconds connectTimeout{30};
    // A transfer slower than this many bytes a second for `lowSpeedTime` has stalled.
    long lowSpeedBytes = 1024;
    std::chrono::seconds lowSpeedTime{30};
    long long maxDownloadBytes = kMaxDownloadBytes;
    long long maxReplyBytes = kMaxReplyBytes;

    // The defaults, with QARN_NET_LOW_SPEED_TIME and QARN_NET_CONNECT_TIMEOUT (whole seconds)
    // from the environment where they are set: tests of a whole program shorten them.
    static NetLimits fromEnvironment();
    // The defaults, but a silent server or connection is given up after `seconds`.
    static NetLimits givingUpAfter(std::chrono::seconds seconds);
};

class CurlNet final : public Net {
public:
    explicit CurlNet(NetLimits limits = NetLimits::fromEnvironment());
    ~CurlNet() override;

    std::unique_ptr<DownloadJob> startRequest(
        const HttpRequest& request, std::function<void(const HttpResponse&)> finished) override;
    std::unique_ptr<DownloadJob> startDownload(const std::string& url,
                                               const std::filesystem::path& file,
                                               DownloadHandlers handlers) override;
    Result<void> download(const std::string& url, const std::filesystem::path& file) override;
    std::string serverFileName(const std::string& url) override;
    bool isConnected() override;

    class Engine;

private:
    NetLimits limits_;
    std::shared_ptr<Engine> engine_;
};

}  // namespace platform

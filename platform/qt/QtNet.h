#pragma once
// Requests and downloads over Qt's sockets, with our own reading of the HTTP reply: Qt's own
// HTTP stack takes a chunked reply the server cut off for a whole one when the close comes
// with the last bytes. A synchronous request runs a local event loop that takes no user input,
// so timers and repaints go on while nobody can click into a half-finished state; downloads run
// on the caller's event loop. Every transfer that stays silent longer than the time-out is cut
// off. Needs a QCoreApplication (no display).

#include <chrono>
#include <memory>

#include "platform/Net.h"

namespace platform {

class QtNet final : public Net {
public:
    explicit QtNet(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~QtNet() override;

    HttpResponse request(const HttpRequest& request) override;
    std::unique_ptr<DownloadJob> startDownload(const std::string& url,
                                               const std::filesystem::path& file,
                                               DownloadHandlers handlers) override;
    DownloadResult download(const std::string& url, const std::filesystem::path& file) override;
    std::string serverFileName(const std::string& url) override;
    bool isConnected() override;

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace platform

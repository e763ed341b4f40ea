#pragma once
// The test double of Net.h, kept out of the interface's library: only tests, benchmarks,
// fuzzers and the test tools link it.

#include "platform/Net.h"

namespace platform {

// Test double: serves bytes from a table and records every request. Transfers started
// asynchronously end when the test calls `deliver()`.
class FakeNet final : public Net {
public:
    std::unique_ptr<DownloadJob> startRequest(
        const HttpRequest& request, std::function<void(const HttpResponse&)> finished) override;
    std::unique_ptr<DownloadJob> startDownload(const std::string& url,
                                               const std::filesystem::path& file,
                                               DownloadHandlers handlers) override;
    // Ends every transfer started so far and not cancelled, in order; the number ended.
    int deliver();
    Result<void> download(const std::string& url, const std::filesystem::path& file) override;
    std::string serverFileName(const std::string& url) override;
    bool isConnected() override { return connected; }

    std::map<std::string, std::string> files;      // url -> body
    std::map<std::string, std::string> fileNames;  // url -> Content-Disposition value
    std::vector<std::string> requested;
    bool connected = false;

private:
    struct Pending;
    HttpResponse answer(const HttpRequest& request) const;
    std::unique_ptr<DownloadJob> track(std::shared_ptr<Pending> p);
    std::vector<std::shared_ptr<Pending>> pending_;
};

}  // namespace platform

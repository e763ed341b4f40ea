#pragma once
// Downloads through Qt's network stack, synchronously with a time-out, as the launcher's
// callers expect. Needs a QCoreApplication (no display).

#include <chrono>

#include "platform/Net.h"

namespace platform {

class QtNet final : public Net {
public:
    explicit QtNet(std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : timeout_(timeout) {}
    DownloadResult download(const std::string& url, const std::filesystem::path& file) override;
    std::string serverFileName(const std::string& url) override;
    bool isConnected() override;

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace platform

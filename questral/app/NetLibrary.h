// The launcher's transport (libcurl, through platform::CurlNet) lives in a library of its own
// (libquestral-net.so), loaded with the first transfer: libcurl and the thirty libraries it
// brings (TLS, Kerberos, LDAP, SSH...) would otherwise be loaded, and slow down, every start,
// a "-pack" of a local file included. It lies beside the program in a build, in the helpers'
// folder once installed.
#pragma once

#include <memory>
#include <string>

#include "platform/Net.h"

namespace questral::app {

inline constexpr const char* kNetLibrary = "libquestral-net.so";
// platform::Net* qarn_make_net(): a new transport with the limits of the environment.
inline constexpr const char* kMakeNet = "qarn_make_net";
using MakeNet = platform::Net* (*)();

// The transport, loaded when the first transfer starts. Without the library every transfer
// fails, saying so, the way a transfer without a network does.
class LazyNet final : public platform::Net {
public:
    // `library`: the file name of the transport's library.
    explicit LazyNet(std::string library = kNetLibrary);
    ~LazyNet() override;

    std::unique_ptr<platform::DownloadJob> startRequest(
        const platform::HttpRequest& request,
        std::function<void(const platform::HttpResponse&)> finished) override;
    std::unique_ptr<platform::DownloadJob> startDownload(
        const std::string& url, const std::filesystem::path& file,
        platform::DownloadHandlers handlers) override;
    platform::Result<void> download(const std::string& url,
                                    const std::filesystem::path& file) override;
    std::string serverFileName(const std::string& url) override;
    bool isConnected() override;

private:
    // The loaded transport; null when the library cannot be loaded.
    platform::Net* net();

    std::string library_;
    std::string missing_;  // what a transfer says without the library
    std::unique_ptr<platform::Net> net_;
    bool tried_ = false;
};

}  // namespace questral::app

#include "questral/app/NetLibrary.h"

#include <QTimer>
#include <filesystem>

#include "platform/HelperLibrary.h"

namespace questral::app {
namespace {

// The library's maker where the program's helpers lie.
MakeNet findMaker(const std::string& file) {
    return reinterpret_cast<MakeNet>(platform::HelperLibraryEntry(file.c_str(), kMakeNet));
}

// A transfer that could not start: its end arrives after the start returned, as every end does.
class FailedJob final : public platform::DownloadJob {
public:
    explicit FailedJob(std::function<void()> end) : timer_(std::make_unique<QTimer>()) {
        timer_->setSingleShot(true);
        QObject::connect(timer_.get(), &QTimer::timeout, [this, end = std::move(end)] {
            done_ = true;
            end();
        });
        timer_->start(0);
    }
    bool finished() const override { return done_; }

private:
    std::unique_ptr<QTimer> timer_;  // dropped with the job: no end after that
    bool done_ = false;
};

}  // namespace

LazyNet::LazyNet(std::string library)
    : library_(std::move(library)),
      missing_("The network library " + library_ + " cannot be loaded: reinstall the launcher.") {}
LazyNet::~LazyNet() = default;

platform::Net* LazyNet::net() {
    if (!tried_) {
        tried_ = true;
        if (const MakeNet make = findMaker(library_)) net_.reset(make());
    }
    return net_.get();
}

std::unique_ptr<platform::DownloadJob> LazyNet::startRequest(
    const platform::HttpRequest& request,
    std::function<void(const platform::HttpResponse&)> finished) {
    if (platform::Net* n = net()) return n->startRequest(request, std::move(finished));
    return std::make_unique<FailedJob>([finished = std::move(finished), why = missing_] {
        platform::HttpResponse response;
        response.error = why;
        finished(response);
    });
}

std::unique_ptr<platform::DownloadJob> LazyNet::startDownload(const std::string& url,
                                                              const std::filesystem::path& file,
                                                              platform::DownloadHandlers handlers) {
    if (platform::Net* n = net()) return n->startDownload(url, file, std::move(handlers));
    return std::make_unique<FailedJob>([finished = std::move(handlers.finished), why = missing_] {
        platform::DownloadEnd end;
        end.status = why;
        finished(end);
    });
}

platform::Result<void> LazyNet::download(const std::string& url,
                                         const std::filesystem::path& file) {
    if (platform::Net* n = net()) return n->download(url, file);
    return platform::downloadFailure(missing_);
}

std::string LazyNet::serverFileName(const std::string& url) {
    platform::Net* n = net();
    return n ? n->serverFileName(url) : std::string();
}

// Asked as the main window is built (whether to make room for the banner): answered without
// loading the transport, which waits for the first transfer.
bool LazyNet::isConnected() { return platform::hasOutsideInterface(); }

}  // namespace questral::app

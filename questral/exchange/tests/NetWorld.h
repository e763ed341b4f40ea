#pragma once
// A launcher world whose network is real and reaches only a loopback test server.
#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/qt/CurlNet.h"
#include "questral/core/tests/TestWorld.h"
#include "tools/HttpTestServer.h"
#include "tools/SpinUntil.h"

namespace testworld {

// A network that counts its transfers whose end has not been handled yet (neither their handler
// ran nor their job was dropped), so that a test waits for them to settle rather than for a time.
class CountingNet : public platform::Net {
public:
    explicit CountingNet(platform::Net& net) : net_(net) {}
    int open() const { return *open_; }

    std::unique_ptr<platform::DownloadJob> startRequest(
        const platform::HttpRequest& request,
        std::function<void(const platform::HttpResponse&)> finished) override {
        auto ticket = std::make_shared<Ticket>(open_);
        return std::make_unique<Job>(
            net_.startRequest(request,
                              [ticket, finished](const platform::HttpResponse& response) {
                                  finished(response);
                                  ticket->close();
                              }),
            ticket);
    }
    std::unique_ptr<platform::DownloadJob> startDownload(
        const std::string& url, const std::filesystem::path& file,
        platform::DownloadHandlers handlers) override {
        auto ticket = std::make_shared<Ticket>(open_);
        handlers.finished =
            [ticket, finished = std::move(handlers.finished)](const platform::DownloadEnd& e) {
                finished(e);
                ticket->close();
            };
        return std::make_unique<Job>(net_.startDownload(url, file, std::move(handlers)), ticket);
    }
    bool isConnected() override { return net_.isConnected(); }
    platform::Result<void> download(const std::string& url,
                                    const std::filesystem::path& file) override {
        return net_.download(url, file);
    }
    std::string serverFileName(const std::string& url) override { return net_.serverFileName(url); }

private:
    struct Ticket {
        explicit Ticket(std::shared_ptr<int> open) : open_(std::move(open)) { ++*open_; }
        void close() {
            if (!closed_) --*open_;
            closed_ = true;
        }
        std::shared_ptr<int> open_;
        bool closed_ = false;
    };
    struct Job : platform::DownloadJob {
        Job(std::unique_ptr<platform::DownloadJob> job, std::shared_ptr<Ticket> ticket)
            : job_(std::move(job)), ticket_(std::move(ticket)) {}
        ~Job() override { ticket_->close(); }
        bool finished() const override { return job_->finished(); }
        std::unique_ptr<platform::DownloadJob> job_;
        std::shared_ptr<Ticket> ticket_;
    };

    platform::Net& net_;
    std::shared_ptr<int> open_ = std::make_shared<int>(0);
};

struct NetWorld : World {
    qarn::testing::HttpTestServer server;
    platform::CurlNet qtnet{platform::NetLimits::givingUpAfter(std::chrono::seconds(2))};
    CountingNet liveNet{qtnet};
    questral::Services live{settings, prompts,   runner,
                            liveNet,  processes, platform::Paths{program, program, temp, true}};
    NetWorld() {
        live.reports.listen([this](const platform::Error& e) { platform::show(prompts, e); });
    }
    // Waits until the server has had `requests` requests and every answer has been handled,
    // with what the handlers left for the event loop; whether that came about.
    bool settle(size_t requests) {
        const bool seen =
            spinUntil([&] { return server.requestCount() >= requests && liveNet.open() == 0; });
        QCoreApplication::processEvents();
        return seen;
    }
};

}  // namespace testworld

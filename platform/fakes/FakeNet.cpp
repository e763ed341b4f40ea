/*
 * Serves a test's URL table through the Net interface. download() and serverFileName() answer at
 * once, while startRequest() and startDownload() store their work as a Pending end that only
 * deliver() runs. Each started transfer hands back a handle whose destruction marks its Pending
 * cancelled, so deliver() skips it. Every request of any kind is logged in `requested`.
 */
#include "platform/fakes/FakeNet.h"

#include "platform/AtomicFile.h"

namespace platform {

HttpResponse FakeNet::answer(const HttpRequest& request) const {
    HttpResponse r;
    // An unfetchable URL gives ok false with only the error text and no status.
    if (!isFetchableUrl(request.url)) {
        r.error = "Only http and https addresses are fetched";
        return r;
    }
    // ok means a response came back, so a URL missing from the table still counts, as a 404.
    r.ok = true;
    auto it = files.find(request.url);
    r.status = it == files.end() ? 404 : 200;
    r.statusText = it == files.end() ? "Not Found" : "OK";
    // headersOnly keeps the status and headers but leaves the body empty.
    if (it != files.end() && !request.headersOnly) r.body = it->second;
    auto name = fileNames.find(request.url);
    if (name != fileNames.end()) r.headers.emplace_back("Content-Disposition", name->second);
    return r;
}

// One transfer waiting for `deliver()`: its end, run once.
struct FakeNet::Pending final : DownloadJob {
    // Moved out before it runs, so it runs at most once.
    std::function<void()> end;
    bool done = false;
    bool cancelled = false;
    bool finished() const override { return done; }
};

namespace {
// The job handed out; dropping it cancels the transfer it stands for.
struct FakeJobHandle final : DownloadJob {
    std::shared_ptr<DownloadJob> job;
    std::function<void()> onDrop;
    // The Pending is marked cancelled even after its transfer ended; by then it has left the
    // pending list, so nothing changes.
    ~FakeJobHandle() override { onDrop(); }
    bool finished() const override { return job->finished(); }
};
}  // namespace

std::unique_ptr<DownloadJob> FakeNet::track(std::shared_ptr<Pending> p) {
    pending_.push_back(p);
    auto handle = std::make_unique<FakeJobHandle>();
    handle->job = p;
    // The lambda holds its own shared_ptr, so the Pending outlives whichever of the handle and the
    // pending list goes first.
    handle->onDrop = [p] { p->cancelled = true; };
    return handle;
}

std::unique_ptr<DownloadJob> FakeNet::startRequest(
    const HttpRequest& request, std::function<void(const HttpResponse&)> finished) {
    requested.push_back(request.url);
    auto p = std::make_shared<Pending>();
    // The request is copied in and answered only at delivery, so changes to `files` made before
    // deliver() are seen.
    p->end = [this, request, finished = std::move(finished)] {
        if (finished) finished(answer(request));
    };
    return track(std::move(p));
}

std::unique_ptr<DownloadJob> FakeNet::startDownload(const std::string& url,
                                                    const std::filesystem::path& file,
                                                    DownloadHandlers handlers) {
    requested.push_back(url);
    auto p = std::make_shared<Pending>();
    p->end = [this, url, file, handlers = std::move(handlers)] {
        DownloadEnd end;
        auto it = files.find(url);
        // The mayRequest check comes first, so a refused URL fails even when the table has it.
        if (handlers.mayRequest && !handlers.mayRequest(url)) {
            end.status = "The server sent the request on to an address that is not safe: " + url;
        } else if (it == files.end() || !isFetchableUrl(url)) {
            end.statusCode = 404;
            end.status = "Not Found";
        } else if (it->second.empty()) {
            end.statusCode = 200;
            end.status = "The server sent no data";
        } else if (auto w = writeFileAtomic(file, it->second); !w) {
            end.status = w.error().text;
        } else {
            end = {true, static_cast<long long>(it->second.size()), 200, "OK", {}};
            // Progress is reported once, at the end, as all bytes of all bytes.
            if (handlers.progress) handlers.progress(end.bytes, end.bytes);
        }
        if (handlers.finished) handlers.finished(end);
    };
    return track(std::move(p));
}

int FakeNet::deliver() {
    // Transfers that handlers start while this batch runs go into the fresh pending_ list and wait
    // for the next deliver().
    auto batch = std::move(pending_);
    pending_.clear();
    int ended = 0;
    for (auto& p : batch) {
        // A cancelled transfer is dropped with the batch and never runs later.
        if (p->cancelled) continue;
        p->done = true;
        // The handler may drop its job, and with it the end being run.
        auto end = std::move(p->end);
        end();
        ++ended;
    }
    return ended;
}

Result<void> FakeNet::download(const std::string& url, const std::filesystem::path& file) {
    requested.push_back(url);
    auto it = files.find(url);
    if (it == files.end() || !isFetchableUrl(url)) return downloadFailure("not found");
    auto w = writeFileAtomic(file, it->second);
    if (!w) return downloadFailure(w.error().text);
    return {};
}

std::string FakeNet::serverFileName(const std::string& url) {
    requested.push_back(url);
    auto it = fileNames.find(url);
    return it == fileNames.end() ? std::string() : fileNameFromContentDisposition(it->second);
}

}  // namespace platform

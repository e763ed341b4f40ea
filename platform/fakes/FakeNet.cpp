#include "platform/fakes/FakeNet.h"

#include "platform/AtomicFile.h"

namespace platform {

HttpResponse FakeNet::request(const HttpRequest& request) {
    requested.push_back(request.url);
    HttpResponse r;
    if (!isFetchableUrl(request.url)) {
        r.error = "Only http and https addresses are fetched";
        return r;
    }
    r.ok = true;
    auto it = files.find(request.url);
    r.status = it == files.end() ? 404 : 200;
    r.statusText = it == files.end() ? "Not Found" : "OK";
    if (it != files.end() && !request.headersOnly) r.body = it->second;
    auto name = fileNames.find(request.url);
    if (name != fileNames.end()) r.headers.emplace_back("Content-Disposition", name->second);
    return r;
}

struct FakeNet::Pending final : DownloadJob {
    std::string url;
    std::filesystem::path file;
    DownloadHandlers handlers;
    bool done = false;
    bool cancelled = false;
    bool finished() const override { return done; }
    void wait() override {}
};

namespace {
// The job handed out; dropping it cancels the download it stands for.
struct FakeJobHandle final : DownloadJob {
    std::shared_ptr<DownloadJob> job;
    std::function<void()> onDrop;
    ~FakeJobHandle() override { onDrop(); }
    bool finished() const override { return job->finished(); }
    void wait() override {}
};
}  // namespace

std::unique_ptr<DownloadJob> FakeNet::startDownload(const std::string& url,
                                                    const std::filesystem::path& file,
                                                    DownloadHandlers handlers) {
    requested.push_back(url);
    auto p = std::make_shared<Pending>();
    p->url = url;
    p->file = file;
    p->handlers = std::move(handlers);
    pending_.push_back(p);
    auto handle = std::make_unique<FakeJobHandle>();
    handle->job = p;
    handle->onDrop = [p] { p->cancelled = true; };
    return handle;
}

int FakeNet::deliver() {
    auto batch = std::move(pending_);
    pending_.clear();
    int ended = 0;
    for (auto& p : batch) {
        if (p->cancelled) continue;
        DownloadEnd end;
        auto it = files.find(p->url);
        if (it == files.end() || !isFetchableUrl(p->url)) {
            end.statusCode = 404;
            end.status = "Not Found";
        } else if (it->second.empty()) {
            end.statusCode = 200;
            end.status = "The server sent no data";
        } else if (auto w = writeFileAtomic(p->file, it->second); !w.ok) {
            end.status = w.error;
        } else {
            end = {true, static_cast<long long>(it->second.size()), 200, "OK", {}};
            if (p->handlers.progress) p->handlers.progress(end.bytes, end.bytes);
        }
        p->done = true;
        if (p->handlers.finished) p->handlers.finished(end);
        ++ended;
    }
    return ended;
}

DownloadResult FakeNet::download(const std::string& url, const std::filesystem::path& file) {
    requested.push_back(url);
    auto it = files.find(url);
    if (it == files.end() || !isFetchableUrl(url)) return {false, "not found"};
    auto w = writeFileAtomic(file, it->second);
    return {w.ok, w.error};
}

std::string FakeNet::serverFileName(const std::string& url) {
    requested.push_back(url);
    auto it = fileNames.find(url);
    return it == fileNames.end() ? std::string() : fileNameFromContentDisposition(it->second);
}

}  // namespace platform

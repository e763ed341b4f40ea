#include "Downloader.h"

namespace questral::exchange {

void RemoveDownloaded(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

std::string DownloadErrorText(const std::string& Url, int StatusCode, const std::string& Status) {
    platform::DownloadEnd end;
    end.statusCode = StatusCode;
    end.status = Status;
    const std::string why = platform::failureText(end);
    return platform::urlForDisplay(Url) + ": " + (why.empty() ? "no answer" : why);
}

float Downloader::SpeedKBs(long long bytes, std::chrono::steady_clock::duration elapsed) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    return seconds <= 0 ? 0.0f
                        : static_cast<float>(static_cast<double>(bytes) / 1024.0 /
                                             static_cast<double>(seconds));
}

bool Downloader::BeginDownload(const std::string& Url, const std::string& SaveFile) {
    job_.reset();
    ++generation_;
    DownloadError = false;
    DownloadComplete = false;
    url_ = Url;
    start_ = clock_();
    if (!platform::isFetchableUrl(Url)) {
        DownloadError = true;
        DownloadComplete = true;
        if (onDownloadError)
            onDownloadError(SaveFile, 0, "Only http and https addresses are fetched", Url);
        return false;
    }
    platform::DownloadHandlers handlers;
    lastProgress_.reset();
    lastReceived_ = -1;
    handlers.progress = [this, SaveFile](long long received, long long total) {
        if (received == lastReceived_ || !onDownloadProgress) return;
        // A notice comes with every block; a host repaints on each event, so they are thinned
        // to a few per second. The first and the last byte of a known total always go through.
        const auto now = clock_();
        const bool last = total > 0 && received >= total;
        if (!last && lastProgress_ && now - *lastProgress_ < kProgressInterval) return;
        lastProgress_ = now;
        lastReceived_ = received;
        onDownloadProgress(received, total, SaveFile, SpeedKBs(received, now - start_));
    };
    handlers.finished = [this, SaveFile](const platform::DownloadEnd& end) {
        const std::string file = SaveFile;  // the handler may go with its job
        ended(end, file);
    };
    handlers.mayRequest = mayFetch;
    job_ = net_.startDownload(Url, SaveFile, std::move(handlers));
    return true;
}

void Downloader::Cancel() { job_.reset(); }

void Downloader::ended(const platform::DownloadEnd& end, const std::string& saveFile) {
    // The event comes before the flag, so whoever looks at the flag sees the handler's work
    // done. A handler may start the next download; the flags are then that one's.
    const int generation = generation_;
    if (end.ok) {
        if (onDownloadComplete) onDownloadComplete(end.bytes, saveFile);
    } else {
        DownloadError = true;
        if (onDownloadError) onDownloadError(saveFile, end.statusCode, end.status, url_);
    }
    if (generation == generation_) DownloadComplete = true;
}

}  // namespace questral::exchange

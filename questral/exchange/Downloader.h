#pragma once
// The download control's logic: fetches one web file asynchronously into a file, reporting
// progress with the average speed, and ends with exactly one of two events. The file is
// replaced only by a whole, successful (2xx, non-empty) reply; a failed or silent transfer
// leaves it as it was and raises the error event.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Net.h"

namespace questral::exchange {

// Deletes a downloaded file that has served its purpose; a file already gone is no failure.
void RemoveDownloaded(const std::filesystem::path& file);

// What the error event says, in words after the address: "<Url>: The server answered 404 Not
// Found" (a password in the address shown as "***").
std::string DownloadErrorText(const std::string& Url, int StatusCode, const std::string& Status);

class Downloader {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kProgressInterval{250};

    explicit Downloader(platform::Net& net, Clock clock = &std::chrono::steady_clock::now)
        : net_(net), clock_(std::move(clock)) {}

    // Starts fetching `Url` into `SaveFile` and returns at once: true when the fetch was
    // started, false when it could not start (an address that is not http or https), after the
    // error event. Nobody waits for the end, which the events tell. A second call before the
    // first has ended cancels the first.
    bool BeginDownload(const std::string& Url, const std::string& SaveFile);
    // Stops the download in progress without any event; the file stays as it was.
    void Cancel();

    bool DownloadComplete = false;  // false from the start of a download until its end
    bool DownloadError = false;     // true when the last download ended in failure
    // When set, every address the download goes to (the first and each redirect's) must pass
    // it before anything is asked of it; one that does not fails the download.
    std::function<bool(const std::string& url)> mayFetch;

    // Events, raised on the thread that started the download, after BeginDownload returned
    // (except a refused start). Progress comes as bytes arrive, at most once per
    // kProgressInterval, and always for the last byte of a known total; MaxBytes is 0 while the
    // total is not known (a compressed reply says only how much it sends compressed).
    std::function<void(long long CurBytes, long long MaxBytes, const std::string& SaveFile,
                       float SpeedKBs)>
        onDownloadProgress;
    std::function<void(const std::string& SaveFile, int StatusCode, const std::string& Status,
                       const std::string& Url)>
        onDownloadError;
    std::function<void(long long Size, const std::string& SaveFile)> onDownloadComplete;

    // Average speed in kilobytes (1024 bytes) per second over the whole seconds since the
    // start; 0 during the first second.
    static float SpeedKBs(long long bytes, std::chrono::steady_clock::duration elapsed);

private:
    void ended(const platform::DownloadEnd& end, const std::string& saveFile);

    platform::Net& net_;
    Clock clock_;
    std::unique_ptr<platform::DownloadJob> job_;
    std::string url_;
    int generation_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::optional<std::chrono::steady_clock::time_point> lastProgress_;
    long long lastReceived_ = -1;
};

}  // namespace questral::exchange

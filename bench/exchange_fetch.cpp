// One download as a program of its own, for bench_exchange: ours is timed as curl is, a process
// that starts, loads its transport, fetches the file and ends.
//   bench_exchange_fetch downloader URL FILE   through the downloader (the map center's road)
//   bench_exchange_fetch window URL FILE       as the open-map window fetches a map
// Exits with 0 when the file arrived whole.
#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/qt/CurlNet.h"
#include "questral/exchange/Downloader.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s downloader|window URL FILE\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::string mode = argv[1], url = argv[2], file = argv[3];
    platform::CurlNet net{platform::NetLimits::givingUpAfter(std::chrono::seconds(10))};
    QEventLoop loop;
    bool ok = false;
    if (mode == "downloader") {
        questral::exchange::Downloader dl(net);
        dl.onDownloadComplete = [&](long long, const std::string&) {
            ok = true;
            loop.quit();
        };
        dl.onDownloadError = [&](const std::string&, int, const std::string&, const std::string&) {
            loop.quit();
        };
        if (dl.BeginDownload(url, file)) loop.exec();
        ok = ok && !dl.DownloadError;
    } else if (mode == "window") {
        platform::DownloadHandlers handlers;
        handlers.progress = [](long long, long long) {};
        handlers.finished = [&](const platform::DownloadEnd& end) {
            ok = end.ok;
            loop.quit();
        };
        auto job = net.startDownload(url, file, std::move(handlers));
        loop.exec();
    } else {
        std::fprintf(stderr, "%s: no such road: %s\n", argv[0], mode.c_str());
        return 2;
    }
    return ok ? 0 : 1;
}

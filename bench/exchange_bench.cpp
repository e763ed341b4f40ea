// The map exchange's byte work against what it cannot beat: Base64 of 10 MB and a multipart body
// carrying a 10 MB map against a plain copy of the same bytes, and downloads from the loopback
// server against curl fetching the same file from the same server in the same run: 100 MB
// through our downloader, a 200 MB map as the open-map window fetches it (on the event loop),
// and "questral -pack" of the 200 MB map's address against "curl -o" followed by "-pack" of the
// downloaded file, with the peak memory of the pack run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ChildRun.h"
#include "bench/RatioReporter.h"
#include "platform/Paths.h"
#include "platform/qt/CurlNet.h"
#include "questral/exchange/Base64.h"
#include "questral/exchange/Downloader.h"
#include "questral/exchange/Multipart.h"
#include "tools/BmsFixture.h"
#include "tools/FixtureGame.h"
#include "tools/HttpTestServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace ex = questral::exchange;

std::string bytes(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

const std::string& tenMegabytes() {
    static const std::string s = bytes(10u << 20);
    return s;
}

void BM_MemoryCopy(benchmark::State& state) {
    const std::string& in = tenMegabytes();
    for (auto _ : state) {
        std::string out(in.size(), '\0');
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond);

void BM_Base64(benchmark::State& state) {
    const std::string& in = tenMegabytes();
    for (auto _ : state) benchmark::DoNotOptimize(ex::EncodeBase64(in));
}
BENCHMARK(BM_Base64)->Unit(benchmark::kMillisecond);

void BM_MultipartWithMap(benchmark::State& state) {
    const std::vector<ex::HttpParameter> parts{
        {"user", "admin", false, "text/plain"},
        {"name", "Sand Fort", false, "text/plain"},
        {"map", tenMegabytes(), true, "application/octet-stream"}};
    for (auto _ : state) benchmark::DoNotOptimize(ex::BuildMultipartBody(parts));
}
BENCHMARK(BM_MultipartWithMap)->Unit(benchmark::kMillisecond);

// Runs a program to its end; whether it exited 0. `peakKb` gets its peak resident memory.
bool runChild(std::vector<std::string> argv, long* peakKb = nullptr) {
    return bench::runProgram(std::move(argv), peakKb, false);
}

bool runCurl(const std::string& url, const fs::path& out) {
    return runChild({"curl", "-s", "-f", "-o", out.string(), url});
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Download {
    platform::RunTempFolder folder{"qarn-bench-download"};
    qarn::testing::HttpTestServer server;
    size_t size = 100u << 20;
    Download() {
        qarn::testing::HttpReply reply = qarn::testing::HttpReply::ok({});
        reply.sharedBody = std::make_shared<const std::string>(bytes(size));
        server.route("GET", "/big.bms", reply);
        // The server's first send of the body costs it far more than the later ones (the kernel
        // meets each of its pages for the first time); neither client is charged for that.
        runCurl(server.url("/big.bms"), "/dev/null");
    }
};

Download& download() {
    static Download d;
    return d;
}

// Ours and curl take turns within each iteration, so the load of other programs falls on both.
void BM_Download100MB(benchmark::State& state) {
    Download& d = download();
    platform::CurlNet net{platform::NetLimits::givingUpAfter(std::chrono::seconds(10))};
    double ours = 0, curl = 0;
    bool ok = true;
    for (auto _ : state) {
        const fs::path a = d.folder.path() / "ours.bms", b = d.folder.path() / "curl.bms";
        auto t0 = std::chrono::steady_clock::now();
        ex::Downloader dl(net);
        QEventLoop loop;
        dl.onDownloadComplete = [&loop](long long, const std::string&) { loop.quit(); };
        dl.onDownloadError = [&loop](const std::string&, int, const std::string&,
                                     const std::string&) { loop.quit(); };
        ok = ok && dl.BeginDownload(d.server.url("/big.bms"), a.string());
        if (ok) loop.exec();
        ok = ok && !dl.DownloadError;
        auto t1 = std::chrono::steady_clock::now();
        ok = ok && runCurl(d.server.url("/big.bms"), b);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        curl += std::chrono::duration<double>(t2 - t1).count();
        std::error_code ec;
        ok = ok && fs::file_size(a, ec) == d.size && fs::file_size(b, ec) == d.size;
        fs::remove(a, ec);
        fs::remove(b, ec);
    }
    if (!ok) state.SkipWithError("a download failed or is incomplete");
    state.counters["ours_ms"] = 1000 * ours / double(state.iterations());
    state.counters["curl_ms"] = 1000 * curl / double(state.iterations());
}
BENCHMARK(BM_Download100MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A 200 MB map on the loopback server, a game folder to pack it into, and the archive as it was
// before any run (each run starts from it, so no run packs into a grown archive).
struct BigMap {
    platform::RunTempFolder folder{"qarn-bench-pack"};
    qarn::testing::HttpTestServer server;
    std::shared_ptr<std::string> map = std::make_shared<std::string>(bytes(200u << 20));
    fs::path game = folder.path() / "game", archive = game / "qarn.pff";
    fs::path pristine = folder.path() / "qarn.pff.orig";
    // A copy of the program in a folder of its own keeps its settings and log apart.
    fs::path program = folder.path() / "program" / "questral";
    BigMap() {
        fs::create_directories(program.parent_path());
        fs::copy_file(QUESTRAL_PROGRAM, program);
        const auto header = tools::makeBmsMap("Big Map", tools::kTypeCaptureTheFlag);
        std::copy(header.begin(), header.end(), map->begin());
        qarn::testing::HttpReply reply = qarn::testing::HttpReply::ok({});
        reply.sharedBody = map;
        server.route("GET", "/big.bms", reply);
        tools::writeFixtureGame(game, folder.path() / "maps");
        fs::copy_file(archive, pristine);
        runCurl(server.url("/big.bms"), "/dev/null");
    }
    void freshArchive() { fs::copy_file(pristine, archive, fs::copy_options::overwrite_existing); }
    bool same(const fs::path& file) const {
        std::error_code ec;
        return fs::file_size(file, ec) == map->size();
    }
};

BigMap& bigMap() {
    static BigMap d;
    return d;
}

// The open-map window's road: the transfer runs on the event loop, nothing waits for it.
void BM_OpenMapWindow200MB(benchmark::State& state) {
    BigMap& d = bigMap();
    platform::CurlNet net{platform::NetLimits::givingUpAfter(std::chrono::seconds(10))};
    std::vector<double> ours, curl;
    bool ok = true;
    for (auto _ : state) {
        const fs::path a = d.folder.path() / "ours.bms", b = d.folder.path() / "curl.bms";
        auto t = std::chrono::steady_clock::now();
        QEventLoop loop;
        bool fetched = false;
        platform::DownloadHandlers handlers;
        handlers.progress = [](long long, long long) {};
        handlers.finished = [&](const platform::DownloadEnd& e) {
            fetched = e.ok;
            loop.quit();
        };
        auto job = net.startDownload(d.server.url("/big.bms"), a, std::move(handlers));
        loop.exec();
        ours.push_back(since(t));
        t = std::chrono::steady_clock::now();
        ok = ok && fetched && runCurl(d.server.url("/big.bms"), b);
        curl.push_back(since(t));
        ok = ok && d.same(a) && d.same(b);
        std::error_code ec;
        fs::remove(a, ec);
        fs::remove(b, ec);
    }
    if (!ok) state.SkipWithError("a download failed or is incomplete");
    state.counters["window_median_ms"] = 1000 * median(ours);
    state.counters["window_curl_median_ms"] = 1000 * median(curl);
}
BENCHMARK(BM_OpenMapWindow200MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// "questral -pack archive entry address" against "curl -o" and "-pack" of the file it fetched.
void BM_PackAddress200MB(benchmark::State& state) {
    BigMap& d = bigMap();
    const std::string program = d.program.string();
    const fs::path fetched = d.folder.path() / "curl.bms";
    std::vector<double> ours, theirs;
    long peak = 0, filePeak = 0;
    bool ok = true;
    for (auto _ : state) {
        d.freshArchive();
        long kb = 0;
        auto t = std::chrono::steady_clock::now();
        ok = ok && runChild({program, "-pack", d.archive.string(), "D08M03.BMS",
                             d.server.url("/big.bms")},
                            &kb);
        ours.push_back(since(t));
        peak = std::max(peak, kb);
        ok = ok && fs::file_size(d.archive) > d.map->size();
        d.freshArchive();
        t = std::chrono::steady_clock::now();
        long fileKb = 0;
        ok = ok && runCurl(d.server.url("/big.bms"), fetched) &&
             runChild({program, "-pack", d.archive.string(), "D08M03.BMS", fetched.string()},
                      &fileKb);
        filePeak = std::max(filePeak, fileKb);
        theirs.push_back(since(t));
        ok = ok && d.same(fetched);
        std::error_code ec;
        fs::remove(fetched, ec);
    }
    if (!ok) state.SkipWithError("a pack run failed");
    state.counters["pack_median_ms"] = 1000 * median(ours);
    state.counters["pack_curl_median_ms"] = 1000 * median(theirs);
    state.counters["pack_peak_mb"] = double(peak) / 1024;
    state.counters["pack_file_peak_mb"] = double(filePeak) / 1024;
}
BENCHMARK(BM_PackAddress200MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (int status = 0; bench::runPeakOf(argc, argv, status)) return status;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& s = reporter.seconds;
    const double copy = s["BM_MemoryCopy"];
    if (copy > 0) {
        std::printf("10 MB, time / memory copy (target <= 3x):\n");
        std::printf("  Base64:                  %.2fx\n", s["BM_Base64"] / copy);
        std::printf("  multipart with a map:    %.2fx\n", s["BM_MultipartWithMap"] / copy);
    }
    auto& c = reporter.counters;
    if (c["curl_ms"] > 0)
        std::printf("100 MB download, time / curl (target <= 1.5x): %.2fx\n",
                    c["ours_ms"] / c["curl_ms"]);
    if (c["window_curl_median_ms"] > 0)
        std::printf("200 MB map, open-map window / curl -o (medians, target <= 1.2x): %.2fx\n",
                    c["window_median_ms"] / c["window_curl_median_ms"]);
    if (c["pack_curl_median_ms"] > 0)
        std::printf(
            "200 MB map, -pack address / (curl -o + -pack file) (medians, target <= 1.3x): "
            "%.2fx; peak memory of -pack %.0f MB (target < 100 MB; -pack of the file: %.0f MB)\n",
            c["pack_median_ms"] / c["pack_curl_median_ms"], c["pack_peak_mb"],
            c["pack_file_peak_mb"]);
    benchmark::Shutdown();
}

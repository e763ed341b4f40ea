// The map exchange's byte work against what it cannot beat: Base64 of 10 MB and a multipart body
// carrying a 10 MB map against a plain copy of the same bytes, and a 100 MB download from the
// loopback server through our downloader against curl fetching the same file from the same
// server in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/Paths.h"
#include "platform/qt/CurlNet.h"
#include "questral/exchange/Base64.h"
#include "questral/exchange/Downloader.h"
#include "questral/exchange/Multipart.h"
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

bool runCurl(const std::string& url, const fs::path& out) {
    const std::string target = out.string();
    std::vector<std::string> argv{"curl", "-s", "-f", "-o", target, url};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
        ok = ok && dl.BeginDownload(d.server.url("/big.bms"), a.string(), true);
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

}  // namespace

int main(int argc, char** argv) {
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
    benchmark::Shutdown();
}

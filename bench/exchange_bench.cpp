// The map exchange's byte work against what it cannot beat, and its downloads against curl. Every
// comparison takes turns (bench/Turns.h: A B, B A...) over at least 7 rounds and gives the ratio
// of the medians; every output is checked against the bytes it must hold, outside the timing.
// - Base64 of 10 MB and a multipart body carrying a 10 MB map, against a plain copy of the same
//   bytes, all in this process.
// - Downloads from the loopback server, ours and curl each a program of its own that starts,
//   loads its transport, fetches and ends: 100 MB through our downloader, and a 200 MB map as the
//   open-map window fetches it (bench_exchange_fetch), against "curl -o" of the same file.
// - "questral -pack archive entry address" of the 200 MB map against "curl -o" followed by
//   "questral -pack" of the fetched file, with the peak memory of each pack run; the packed
//   entry's bytes are read back from the archive after every run.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ChildRun.h"
#include "bench/Turns.h"
#include "platform/Paths.h"
#include "questral/archives/ClsPFF.h"
#include "questral/exchange/Base64.h"
#include "questral/exchange/Multipart.h"
#include "tools/BmsFixture.h"
#include "tools/FixtureGame.h"
#include "tools/HttpTestServer.h"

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

std::map<std::string, std::vector<turns::Side>> gSides;  // by benchmark, for the ratios
std::map<std::string, long> gPeakKiB;                    // by side

double median(const std::string& bench, const std::string& side) {
    for (const turns::Side& s : gSides[bench])
        if (s.name == side) return turns::medianSeconds(s);
    return 0;
}

// Base64 and the multipart body against a copy, in turns; each output checked first against
// what Qt's own Base64 makes of the same bytes.
void BM_ByteWorkAgainstACopy(benchmark::State& state) {
    const std::string& in = tenMegabytes();
    const std::vector<ex::HttpParameter> parts{{"user", "admin", false, "text/plain"},
                                               {"name", "Sand Fort", false, "text/plain"},
                                               {"map", in, true, "application/octet-stream"}};
    // The map center's Base64 has no "=" at its end.
    const QByteArray reference = QByteArray::fromRawData(in.data(), qsizetype(in.size()))
                                     .toBase64(QByteArray::OmitTrailingEquals);
    const std::string base64(reference.constData(), size_t(reference.size()));
    if (ex::EncodeBase64(in) != base64) return state.SkipWithError("Base64 differs from Qt's");
    const std::string body = ex::BuildMultipartBody(parts);
    if (body.find("\r\n\r\n" + base64 + "\r\n") == std::string::npos)
        return state.SkipWithError("the multipart body does not carry the map's Base64");
    std::string out;
    std::vector<turns::Side> sides{{"copy",
                                    // Made afresh, as Base64 and the body are.
                                    turns::timed([&] {
                                        std::string copy(in.size(), '\0');
                                        std::memcpy(copy.data(), in.data(), in.size());
                                        benchmark::DoNotOptimize(copy.data());
                                        out = std::move(copy);
                                        return true;
                                    }),
                                    {}},
                                   {"base64",
                                    turns::timed([&] {
                                        out = ex::EncodeBase64(in);
                                        benchmark::DoNotOptimize(out.data());
                                        return out.size() == base64.size();
                                    }),
                                    {}},
                                   {"multipart",
                                    turns::timed([&] {
                                        out = ex::BuildMultipartBody(parts);
                                        benchmark::DoNotOptimize(out.data());
                                        return out.size() == body.size();
                                    }),
                                    {}}};
    turns::take(state, sides);
    gSides["bytes"] = sides;
}
BENCHMARK(BM_ByteWorkAgainstACopy)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);

bool sameBytes(const fs::path& file, const std::string& expected) {
    std::ifstream in(file, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return got == expected;
}

// A side that runs programs one after the other as one timed run, then checks what they left
// (not timed). `before` readies the round, untimed too. With `measurePeak` each program is
// started through a measuring copy of this program (bench/ChildRun.h), which both sides of a
// comparison then pay alike.
turns::Side programs(const std::string& name, std::vector<std::vector<std::string>> runs,
                     std::function<bool()> check, std::function<void()> before = {},
                     bool measurePeak = false) {
    return {name,
            [=]() -> std::optional<turns::Sample> {
                if (before) before();
                long peak = 0;
                const auto t0 = std::chrono::steady_clock::now();
                for (const auto& argv : runs)
                    if (!bench::runProgram(argv, measurePeak ? &peak : nullptr))
                        return std::nullopt;
                const double s =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                gPeakKiB[name] = std::max(gPeakKiB[name], peak);
                if (!check()) {
                    std::fprintf(stderr, "%s: the output is not the server's bytes\n",
                                 name.c_str());
                    return std::nullopt;
                }
                return turns::Sample{s, 0};
            },
            {}};
}

// A file of `size` bytes on the loopback server, a folder for what the clients fetch.
struct Served {
    platform::RunTempFolder folder{"qarn-bench-exchange"};
    qarn::testing::HttpTestServer server;
    std::shared_ptr<std::string> body;
    explicit Served(std::shared_ptr<std::string> b) : body(std::move(b)) {
        qarn::testing::HttpReply reply = qarn::testing::HttpReply::ok({});
        reply.sharedBody = body;
        server.route("GET", "/big.bms", reply);
        // The server's first send of the body costs it far more than the later ones (the kernel
        // meets each of its pages for the first time); neither client is charged for that.
        bench::runProgram({"curl", "-s", "-f", "-o", "/dev/null", url()});
    }
    std::string url() const { return server.url("/big.bms"); }
    fs::path out(const std::string& name) const { return folder.path() / name; }
    // Whether the fetched file holds the server's bytes; it is removed either way.
    bool fetched(const fs::path& file) const {
        const bool same = sameBytes(file, *body);
        std::error_code ec;
        fs::remove(file, ec);
        return same;
    }
};

// Our road (a program of its own) against curl fetching the same file.
void fetchInTurns(benchmark::State& state, const char* bench, const char* road, size_t size) {
    static std::map<size_t, std::unique_ptr<Served>> served;
    if (!served[size])
        served[size] = std::make_unique<Served>(std::make_shared<std::string>(bytes(size)));
    const Served& d = *served[size];
    const fs::path a = d.out("ours.bms"), b = d.out("curl.bms");
    std::vector<turns::Side> sides{
        programs("ours", {{BENCH_EXCHANGE_FETCH, road, d.url(), a.string()}},
                 [&] { return d.fetched(a); }),
        programs("curl", {{"curl", "-s", "-f", "-o", b.string(), d.url()}},
                 [&] { return d.fetched(b); })};
    turns::take(state, sides);
    gSides[bench] = sides;
}

void BM_Download100MB(benchmark::State& state) {
    fetchInTurns(state, "download", "downloader", 100u << 20);
}
BENCHMARK(BM_Download100MB)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_OpenMapWindow200MB(benchmark::State& state) {
    fetchInTurns(state, "window", "window", 200u << 20);
}
BENCHMARK(BM_OpenMapWindow200MB)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// A 200 MB map with a map's header, a game folder to pack it into, and the archive as it was
// before any run (each run starts from it, so no run packs into a grown archive).
struct BigMap {
    Served served{[] {
        auto map = std::make_shared<std::string>(bytes(200u << 20));
        const auto header = tools::makeBmsMap("Big Map", tools::kTypeCaptureTheFlag);
        std::copy(header.begin(), header.end(), map->begin());
        return map;
    }()};
    fs::path game = served.out("game"), archive = game / "qarn.pff";
    fs::path pristine = served.out("qarn.pff.orig");
    // A copy of the program in a folder of its own keeps its settings and log apart.
    fs::path program = served.out("program") / "questral";
    BigMap() {
        fs::create_directories(program.parent_path());
        fs::copy_file(QUESTRAL_PROGRAM, program);
        // It loads its helper libraries (the transport among them) from beside itself only.
        for (const auto& e : fs::directory_iterator(fs::path(QUESTRAL_PROGRAM).parent_path()))
            if (e.path().filename().string().starts_with("libquestral-"))
                fs::create_symlink(e.path(), program.parent_path() / e.path().filename());
        tools::writeFixtureGame(game, served.out("maps"));
        fs::copy_file(archive, pristine);
    }
    void freshArchive() const {
        fs::copy_file(pristine, archive, fs::copy_options::overwrite_existing);
    }
    // Whether the archive's entry holds the map, byte for byte.
    bool packed() const {
        questral::archives::ClsPFF pff;
        questral::archives::PffBytes entry;
        int32_t index = -1;
        return pff.LoadPff(archive.string()) && pff.PFFFileExists("D08M03.BMS", index) &&
               pff.ExtractFile(index, entry) && entry.size() == served.body->size() &&
               std::equal(entry.begin(), entry.end(), served.body->begin(),
                          [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
    }
};

// "questral -pack archive entry address" against "curl -o" and "-pack" of the file it fetched.
void BM_PackAddress200MB(benchmark::State& state) {
    static BigMap d;
    const std::string program = d.program.string(), archive = d.archive.string();
    const fs::path fetched = d.served.out("curl.bms");
    std::vector<turns::Side> sides{
        programs(
            "pack address", {{program, "-pack", archive, "D08M03.BMS", d.served.url()}},
            [&] { return d.packed(); }, [&] { d.freshArchive(); }, true),
        programs(
            "curl and pack file",
            {{"curl", "-s", "-f", "-o", fetched.string(), d.served.url()},
             {program, "-pack", archive, "D08M03.BMS", fetched.string()}},
            [&] { return d.packed() && d.served.fetched(fetched); }, [&] { d.freshArchive(); },
            true)};
    turns::take(state, sides);
    gSides["pack"] = sides;
}
BENCHMARK(BM_PackAddress200MB)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (int status = 0; bench::runPeakOf(argc, argv, status)) return status;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto ratio = [](const char* bench, const char* a, const char* b) {
        const double x = median(bench, a), y = median(bench, b);
        return y > 0 ? x / y : 0.0;
    };
    std::printf("\nRatios of median times, in turns:\n");
    if (!gSides["bytes"].empty()) {
        std::printf("10 MB, time / memory copy (target <= 3x):\n");
        std::printf("  Base64:                  %.2fx\n", ratio("bytes", "base64", "copy"));
        std::printf("  multipart with a map:    %.2fx\n", ratio("bytes", "multipart", "copy"));
    }
    if (!gSides["download"].empty())
        std::printf("100 MB download, ours / curl -o, both programs (target <= 1.5x): %.2fx\n",
                    ratio("download", "ours", "curl"));
    if (!gSides["window"].empty())
        std::printf(
            "200 MB map, open-map window's road / curl -o, both programs (target <= 1.2x): "
            "%.2fx\n",
            ratio("window", "ours", "curl"));
    if (!gSides["pack"].empty())
        std::printf(
            "200 MB map, -pack address / (curl -o + -pack file) (target <= 1.3x): %.2fx; peak "
            "memory of -pack %.0f MB (target < 100 MB; -pack of the file: %.0f MB)\n",
            ratio("pack", "pack address", "curl and pack file"),
            double(gPeakKiB["pack address"]) / 1024, double(gPeakKiB["curl and pack file"]) / 1024);
    benchmark::Shutdown();
}

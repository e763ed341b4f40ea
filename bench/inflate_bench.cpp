// Inflate throughput on a 64 MiB mixed corpus: ours against zlib's inflate and libdeflate on the
// same stream, and ours on Deflate64 against ours on Deflate from the same encoder (7z). Every
// decoder's output is checked against the corpus before anything is timed.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "questral/archives/Inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace qa = questral::archives;

// Text of game words, little-endian records with small deltas, runs, and some noise, in
// blocks of 64 KiB so every kind of block and match distance shows up.
Bytes mixedCorpus(size_t size) {
    std::mt19937 rng(2026);
    const char* words[] = {"mission", "flag",  "team",   "capture", "the",   "hill", "king",
                           "of",      "death", "match",  "server",  "map",   "QARN", "player",
                           "score",   "time",  "defend", "attack",  "round", "win"};
    Bytes out;
    out.reserve(size);
    uint32_t value = 0;
    while (out.size() < size) {
        const size_t end = std::min(size, out.size() + 65536);
        switch (rng() % 8) {
            case 0:
                while (out.size() < end) out.push_back(static_cast<uint8_t>(rng()));
                break;
            case 1:
            case 2:
                while (out.size() < end) {
                    value += rng() % 64;
                    for (int i = 0; i < 4 && out.size() < end; ++i)
                        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
                }
                break;
            case 3:
                while (out.size() < end)
                    out.insert(out.end(), std::min<size_t>(end - out.size(), 1 + rng() % 300),
                               static_cast<uint8_t>(rng() % 4));
                break;
            default:
                while (out.size() < end) {
                    const std::string w = words[rng() % std::size(words)];
                    for (char c : w + (rng() % 9 == 0 ? ".\n" : " ")) {
                        if (out.size() < end) out.push_back(static_cast<uint8_t>(c));
                    }
                }
        }
    }
    return out;
}

Bytes zlibRawDeflate(const Bytes& in, int level) {
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&s, in.size()));
    s.next_in = const_cast<Bytes::value_type*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stored bytes of the only entry of a zip made by 7z with the given method.
Bytes sevenZipStream(const Bytes& corpus, const std::string& method) {
    platform::RunTempFolder temp("inflate-bench");
    const auto input = temp.path() / "corpus.bin";
    const auto zip = temp.path() / "corpus.zip";
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(corpus.data()),
               static_cast<std::streamsize>(corpus.size()));
    const std::string cmd = "7z a -tzip -mx=5 -mm=" + method + " '" + zip.string() + "' '" +
                            input.string() + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    const Bytes z = readFile(zip);
    auto u16 = [&](size_t at) { return static_cast<size_t>(z[at] | (z[at + 1] << 8)); };
    const size_t start = 30 + u16(26) + u16(28);
    const size_t size = u16(18) | (u16(20) << 16);
    return {z.begin() + static_cast<std::ptrdiff_t>(start),
            z.begin() + static_cast<std::ptrdiff_t>(start + size)};
}

struct Data {
    Bytes corpus = mixedCorpus(64u << 20);
    Bytes zlibStream = zlibRawDeflate(corpus, 6);
    Bytes sevenDeflate = sevenZipStream(corpus, "Deflate");
    Bytes sevenDeflate64 = sevenZipStream(corpus, "Deflate64");
};

const Data& data() {
    static const Data d;
    return d;
}

bool oursDecodes(const Bytes& stream, bool deflate64, Bytes& out) {
    const auto r = qa::inflateInto(stream, out, deflate64);
    return r.status == qa::kInflateOk && r.produced == out.size();
}

bool zlibDecodes(const Bytes& stream, Bytes& out) {
    z_stream s{};
    inflateInit2(&s, -15);
    s.next_in = const_cast<Bytes::value_type*>(stream.data());
    s.avail_in = static_cast<uInt>(stream.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    return rc == Z_STREAM_END && s.total_out == out.size();
}

bool libdeflateDecodes(libdeflate_decompressor* d, const Bytes& stream, Bytes& out) {
    size_t produced = 0;
    return libdeflate_deflate_decompress(d, stream.data(), stream.size(), out.data(), out.size(),
                                         &produced) == LIBDEFLATE_SUCCESS &&
           produced == out.size();
}

template <typename Decode>
void timeDecoder(benchmark::State& state, const Bytes& stream, Decode decode) {
    const Data& d = data();
    if (stream.empty()) {
        state.SkipWithError("no stream (is 7z installed?)");
        return;
    }
    Bytes out(d.corpus.size());
    if (!decode(stream, out) || out != d.corpus) {
        state.SkipWithError("output differs from the corpus");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode(stream, out));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_Ours_Deflate_zlibStream(benchmark::State& state) {
    timeDecoder(state, data().zlibStream,
                [](const Bytes& s, Bytes& o) { return oursDecodes(s, false, o); });
}
void BM_Zlib_Deflate_zlibStream(benchmark::State& state) {
    timeDecoder(state, data().zlibStream, zlibDecodes);
}
void BM_Libdeflate_Deflate_zlibStream(benchmark::State& state) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    timeDecoder(state, data().zlibStream,
                [d](const Bytes& s, Bytes& o) { return libdeflateDecodes(d, s, o); });
    libdeflate_free_decompressor(d);
}
void BM_Ours_Deflate_7zStream(benchmark::State& state) {
    timeDecoder(state, data().sevenDeflate,
                [](const Bytes& s, Bytes& o) { return oursDecodes(s, false, o); });
}
void BM_Ours_Deflate64_7zStream(benchmark::State& state) {
    timeDecoder(state, data().sevenDeflate64,
                [](const Bytes& s, Bytes& o) { return oursDecodes(s, true, o); });
}

BENCHMARK(BM_Ours_Deflate_zlibStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib_Deflate_zlibStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libdeflate_Deflate_zlibStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Deflate_7zStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Deflate64_7zStream)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* name, const char* ours, const char* other) {
        const auto a = reporter.times.find(ours), b = reporter.times.find(other);
        if (a != reporter.times.end() && b != reporter.times.end() && a->second > 0) {
            std::printf("%-44s %.2fx\n", name, b->second / a->second);
        }
    };
    std::printf("\nThroughput ratios (above 1: ours is faster):\n");
    ratio("ours / zlib inflate (target >= 1.0)", "BM_Ours_Deflate_zlibStream",
          "BM_Zlib_Deflate_zlibStream");
    ratio("ours / libdeflate (stretch >= 0.7)", "BM_Ours_Deflate_zlibStream",
          "BM_Libdeflate_Deflate_zlibStream");
    ratio("Deflate64 / Deflate, 7z streams (>= 0.9)", "BM_Ours_Deflate64_7zStream",
          "BM_Ours_Deflate_7zStream");
    benchmark::Shutdown();
    return 0;
}

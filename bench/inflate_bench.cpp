// Inflate throughput on a 64 MiB mixed corpus: ours against zlib's inflate and libdeflate on the
// same stream, and ours on Deflate64 against ours on Deflate from the same encoder (7z). Every
// decoder's output is checked against the corpus before anything is timed; then the decoders
// take turns (bench/Turns.h) and the ratios are of median times.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/Turns.h"
#include "platform/Paths.h"
#include "questral/archives/Inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace qa = questral::archives;

// Text of game words, little-endian records with small deltas, runs, and some noise, in
// blocks of 64 KiB so every kind of block and match distance shows up.
Bytes mixedCorpus(size_t size) {
    // Fixed seed, so every run builds the same corpus and every decoder is timed on the same
    // bytes.
    std::mt19937 rng(2026);
    const char* words[] = {"mission", "flag",  "team",   "capture", "the",   "hill", "king",
                           "of",      "death", "match",  "server",  "map",   "QARN", "player",
                           "score",   "time",  "defend", "attack",  "round", "win"};
    Bytes out;
    out.reserve(size);
    uint32_t value = 0;
    // Each pass fills one block of up to 64 KiB, cut at size, so a 64 MiB corpus is exactly 1024
    // blocks. Each block's kind comes from rng() % 8: 0 is noise, 1 and 2 are records, 3 is runs,
    // and 4 to 7 are words, so about half the corpus is text.
    while (out.size() < size) {
        const size_t end = std::min(size, out.size() + 65536);
        switch (rng() % 8) {
            case 0:
                while (out.size() < end) out.push_back(static_cast<uint8_t>(rng()));
                break;
            case 1:
            case 2:
                while (out.size() < end) {
                    // Each record adds 0 to 63 to the running value and writes its four bytes low
                    // first. A record cut by the block end keeps only its leading bytes: with 2
                    // bytes left, only the low two are written.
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
                    // About one word in nine ends with ".\n" and the rest end with a space.
                    // Characters past end are dropped, so the block stops exactly at end.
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
    // Negative window bits ask zlib for a raw Deflate stream with a 32 KiB window and no header or
    // checksum, the form every inflater below is given.
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the most output this input can need, so the single Z_FINISH call below
    // finishes the stream in this buffer. The uInt casts hold for a 64 MiB corpus.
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
    // A failing 7z command gives an empty stream, which decodeInTurns reports as a skip.
    if (std::system(cmd.c_str()) != 0) return {};
    const Bytes z = readFile(zip);
    auto u16 = [&](size_t at) { return static_cast<size_t>(z[at] | (z[at + 1] << 8)); };
    // The entry's local header starts the zip: 30 fixed bytes, then the name and extra field,
    // whose lengths are the little-endian 16-bit values at 26 and 28. The stored data follows
    // them, and its compressed size is the 32-bit value at 18.
    const size_t start = 30 + u16(26) + u16(28);
    const size_t size = u16(18) | (u16(20) << 16);
    return {z.begin() + static_cast<std::ptrdiff_t>(start),
            z.begin() + static_cast<std::ptrdiff_t>(start + size)};
}

struct Data {
    // Members are built in declaration order, so corpus exists before the three streams are
    // encoded from it.
    Bytes corpus = mixedCorpus(64u << 20);
    Bytes zlibStream = zlibRawDeflate(corpus, 6);
    Bytes sevenDeflate = sevenZipStream(corpus, "Deflate");
    Bytes sevenDeflate64 = sevenZipStream(corpus, "Deflate64");
};

const Data& data() {
    // Built once, on the first call, which comes before any turn, so making and compressing the
    // corpus is never timed. Later calls share it.
    static const Data d;
    return d;
}

bool oursDecodes(const Bytes& stream, bool deflate64, Bytes& out) {
    const auto r = qa::inflateInto(stream, out, deflate64);
    // out is sized to the corpus, so a stream that ends early fails on produced even when the
    // status is ok.
    return r.status == qa::kInflateOk && r.produced == out.size();
}

bool zlibDecodes(const Bytes& stream, Bytes& out) {
    z_stream s{};
    inflateInit2(&s, -15);
    s.next_in = const_cast<Bytes::value_type*>(stream.data());
    s.avail_in = static_cast<uInt>(stream.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // One call with Z_FINISH must reach Z_STREAM_END, because out already has room for the whole
    // corpus. Any other code, or fewer bytes out, counts as a failure.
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

// Decoders of the same corpus, in turns; each one's output is checked against it first.
struct Decoder {
    std::string name;
    // Refers to a member of the static Data, which outlives every benchmark, so the copies held by
    // the timed closures keep a valid stream.
    const Bytes& stream;
    std::function<bool(const Bytes& stream, Bytes& out)> decode;
};
std::map<std::string, double> gMedians;  // seconds, by decoder

void decodeInTurns(benchmark::State& state, std::vector<Decoder> decoders) {
    const Data& d = data();
    Bytes out(d.corpus.size());
    std::vector<turns::Side> sides;
    for (const Decoder& c : decoders) {
        // out is shared by every decoder. Refilling it with one byte before each check keeps a
        // previous decoder's output from passing for this one's.
        std::fill(out.begin(), out.end(), uint8_t{0xA5});
        // These returns come before turns::take, so after a skip no decoder is timed.
        if (c.stream.empty()) return state.SkipWithError("no stream (is 7z installed?)");
        if (!c.decode(c.stream, out) || out != d.corpus)
            return state.SkipWithError((c.name + ": output differs from the corpus").c_str());
        sides.push_back({c.name,
                         turns::timed([&out, c] {
                             const bool ok = c.decode(c.stream, out);
                             benchmark::ClobberMemory();
                             return ok;
                         }),
                         {}});
    }
    turns::take(state, sides);
    for (const auto& side : sides) gMedians[side.name] = turns::medianSeconds(side);
    // Bytes per iteration are the corpus size, so the reported rate is output produced, not stream
    // read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

bool oursDeflate(const Bytes& s, Bytes& o) { return oursDecodes(s, false, o); }

void BM_Deflate_zlibStream_OursZlibLibdeflate(benchmark::State& state) {
    // One decompressor serves every turn and is freed after the last, so its allocation is not
    // timed.
    libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
    const Bytes& stream = data().zlibStream;
    decodeInTurns(state, {{"ours", stream, oursDeflate},
                          {"zlib", stream, zlibDecodes},
                          {"libdeflate", stream, [ld](const Bytes& s, Bytes& o) {
                               return libdeflateDecodes(ld, s, o);
                           }}});
    libdeflate_free_decompressor(ld);
}
void BM_Ours_Deflate64_vs_Deflate_7zStreams(benchmark::State& state) {
    decodeInTurns(state, {{"ours Deflate64", data().sevenDeflate64,
                           [](const Bytes& s, Bytes& o) { return oursDecodes(s, true, o); }},
                          {"ours Deflate", data().sevenDeflate, oursDeflate}});
}

BENCHMARK(BM_Deflate_zlibStream_OursZlibLibdeflate)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Deflate64_vs_Deflate_7zStreams)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto ratio = [&](const char* name, const char* ours, const char* other) {
        const double a = gMedians[ours], b = gMedians[other];
        // b / a is the other decoder's median over ours: ours at 100 ms against zlib at 150 ms
        // prints 1.50x. A median left at 0, by a skip or a filtered-out benchmark, prints nothing.
        if (a > 0 && b > 0) std::printf("%-44s %.2fx\n", name, b / a);
    };
    std::printf("\nThroughput, ratio of median times in turns (above 1: ours is faster):\n");
    ratio("ours / zlib inflate (target >= 1.0)", "ours", "zlib");
    ratio("ours / libdeflate (stretch >= 0.7)", "ours", "libdeflate");
    ratio("Deflate64 / Deflate, 7z streams (>= 0.9)", "ours Deflate64", "ours Deflate");
    benchmark::Shutdown();
    return 0;
}

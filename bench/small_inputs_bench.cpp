// Small inputs, where fixed costs per call decide the speed: every .gz file the system ships
// under /usr/share (changelogs, manual pages; a few KB each, written by many compressors) decoded
// by our Deflate decoder and by libdeflate, and the CRC-32 of 64-byte and 4 KiB pieces by ours and
// by libdeflate. Each output is checked (against the other decoder and the gzip trailer's CRC
// and size) before anything is timed; the contenders take turns on small pieces of the work,
// twice each, the order swapped each time, and each is timed by its thread's CPU time, the
// faster of its two times per piece, so that the load of other programs falls on both alike.
// Prints the best and the worst of ten or twenty rounds' ratios; above 1 ours is faster.
#include <libdeflate.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "questral/archives/Crc32.h"
#include "questral/archives/Inflate.h"

namespace {

namespace fs = std::filesystem;
namespace qa = questral::archives;
using Bytes = std::vector<uint8_t>;

struct GzFile {
    Bytes stream;  // the raw Deflate data
    uint32_t crc = 0;
    uint32_t size = 0;
};

// The Deflate data of a gzip member, with its trailer's CRC and size; false for anything else.
bool parseGzip(const Bytes& f, GzFile& out) {
    if (f.size() < 18 || f[0] != 0x1F || f[1] != 0x8B || f[2] != 8) return false;
    const uint8_t flags = f[3];
    size_t at = 10;
    if (flags & 4) {
        if (at + 2 > f.size()) return false;
        at += 2 + (f[at] | (f[at + 1] << 8));
    }
    for (const uint8_t bit : {8, 16}) {
        if (!(flags & bit)) continue;
        while (at < f.size() && f[at] != 0) ++at;
        ++at;
    }
    if (flags & 2) at += 2;
    if (at + 8 > f.size()) return false;
    auto u32 = [&](size_t p) {
        return uint32_t(f[p]) | uint32_t(f[p + 1]) << 8 | uint32_t(f[p + 2]) << 16 |
               uint32_t(f[p + 3]) << 24;
    };
    out.crc = u32(f.size() - 8);
    out.size = u32(f.size() - 4);
    out.stream.assign(f.begin() + static_cast<std::ptrdiff_t>(at), f.end() - 8);
    return out.size > 0 && out.size < (64u << 20);
}

std::vector<GzFile> collect(size_t most) {
    std::vector<GzFile> files;
    for (const char* root : {"/usr/share/doc", "/usr/share/man", "/usr/share"}) {
        // All of /usr/share only where the two usual places are nearly bare.
        if (std::string_view(root) == "/usr/share" && files.size() >= 1000) break;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(
                 root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator() && files.size() < most; it.increment(ec)) {
            if (ec) break;
            if (it->path().extension() != ".gz" || !it->is_regular_file(ec) || it->is_symlink(ec))
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            const Bytes raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            GzFile g;
            if (parseGzip(raw, g)) files.push_back(std::move(g));
        }
    }
    return files;
}

// This thread's CPU time: on a machine busy with other work, time spent waiting for a core is
// not the decoder's.
double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// `rounds` rounds over `pieces` pieces of work; in each piece ours and theirs take turns twice,
// ours-theirs-theirs-ours or the other way round, so that what the machine does meanwhile falls
// on both alike, and each piece counts the faster of each side's two times: a piece that another
// program's work landed in counts as if it had not. The best and worst round's time of theirs /
// ours.
template <typename Ours, typename Theirs>
std::pair<double, double> turns(int rounds, size_t pieces, Ours ours, Theirs theirs) {
    double best = 0, worst = 1e9;
    for (int r = 0; r < rounds; ++r) {
        double a = 0, b = 0;
        for (size_t i = 0; i < pieces; ++i) {
            const bool oursFirst = (i + static_cast<size_t>(r)) % 2 == 0;
            double oursBest = 1e9, theirsBest = 1e9;
            for (int turn = 0; turn < 4; ++turn) {
                const double start = cpuSeconds();
                if ((turn == 0 || turn == 3) == oursFirst) {
                    ours(i);
                    oursBest = std::min(oursBest, cpuSeconds() - start);
                } else {
                    theirs(i);
                    theirsBest = std::min(theirsBest, cpuSeconds() - start);
                }
            }
            a += oursBest;
            b += theirsBest;
        }
        best = std::max(best, b / a);
        worst = std::min(worst, b / a);
    }
    return {best, worst};
}

volatile uint32_t sink;

}  // namespace

int main() {
    const char* env = std::getenv("QARN_BENCH_GZ_FILES");
    const std::vector<GzFile> files = collect(env ? std::strtoul(env, nullptr, 10) : 30000);
    if (files.empty()) {
        std::printf("no .gz files found under /usr/share\n");
        return 1;
    }
    size_t total = 0, largest = 0;
    std::vector<size_t> sizes;
    for (const auto& f : files) {
        total += f.size;
        largest = std::max<size_t>(largest, f.size);
        sizes.push_back(f.stream.size());
    }
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    Bytes out(largest + 64), theirsOut(largest + 64);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();

    // Checked first: both decoders give the gzip member's bytes, by its CRC and size.
    for (const auto& f : files) {
        size_t produced = 0;
        const bool theirsOk =
            libdeflate_deflate_decompress(d, f.stream.data(), f.stream.size(), theirsOut.data(),
                                          f.size, &produced) == LIBDEFLATE_SUCCESS &&
            produced == f.size;
        const qa::InflateResult r = qa::inflateInto(f.stream, std::span(out).first(f.size), false);
        if (!theirsOk || r.status != qa::kInflateOk || r.produced != f.size ||
            !std::equal(out.begin(), out.begin() + f.size, theirsOut.begin()) ||
            qa::crc32(std::span(out).first(f.size)) != f.crc) {
            std::printf("output differs on a file of %u bytes\n", f.size);
            return 1;
        }
    }
    std::printf("%zu .gz files, median %zu bytes compressed, %.1f MB decoded\n", files.size(),
                sizes[sizes.size() / 2], total / 1e6);
    constexpr size_t kPerPiece = 64;  // files
    const size_t gzPieces = (files.size() + kPerPiece - 1) / kPerPiece;
    const auto piece = [&](size_t i) {
        return std::span(files).subspan(i * kPerPiece,
                                        std::min(kPerPiece, files.size() - i * kPerPiece));
    };
    const auto [gzBest, gzWorst] = turns(
        10, gzPieces,
        [&](size_t i) {
            for (const auto& f : piece(i))
                sink = static_cast<uint32_t>(
                    qa::inflateInto(f.stream, std::span(out).first(f.size), false).produced);
        },
        [&](size_t i) {
            size_t produced = 0;
            for (const auto& f : piece(i)) {
                libdeflate_deflate_decompress(d, f.stream.data(), f.stream.size(), theirsOut.data(),
                                              f.size, &produced);
                sink = static_cast<uint32_t>(produced);
            }
        });
    std::printf("Inflate, libdeflate time / ours:  best %.2fx, worst %.2fx (target >= 0.9x)\n",
                gzBest, gzWorst);
    libdeflate_free_decompressor(d);

    Bytes data(4u << 20);
    std::mt19937 rng(1);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    for (const size_t piece : {size_t{64}, size_t{4096}}) {
        uint32_t a = 0, b = 0;
        for (size_t at = 0; at + piece <= data.size(); at += piece) {
            a ^= qa::crc32(std::span(data).subspan(at, piece));
            b ^= static_cast<uint32_t>(libdeflate_crc32(0, data.data() + at, piece));
        }
        if (a != b) {
            std::printf("CRC-32 differs\n");
            return 1;
        }
        constexpr size_t kSpan = 64 * 1024;  // bytes per turn
        const auto [best, worst] = turns(
            20, data.size() / kSpan,
            [&](size_t i) {
                for (int rep = 0; rep < 4; ++rep)
                    for (size_t at = i * kSpan; at < (i + 1) * kSpan; at += piece)
                        sink = qa::crc32(std::span(data).subspan(at, piece));
            },
            [&](size_t i) {
                for (int rep = 0; rep < 4; ++rep)
                    for (size_t at = i * kSpan; at < (i + 1) * kSpan; at += piece)
                        sink = static_cast<uint32_t>(libdeflate_crc32(0, data.data() + at, piece));
            });
        std::printf(
            "CRC-32 of %zu-byte pieces, libdeflate time / ours: best %.2fx, worst %.2fx%s\n", piece,
            best, worst, piece == 64 ? " (target >= 1.0x)" : "");
    }
    return 0;
}

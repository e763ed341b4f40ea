// Extracting a zip of a few thousand small files, as a map pack or a jar is (3000 real files of
// the system's doc and man folders), and a zip of a few big maps (3 of 80 MB;
// QARN_BENCH_BIG_FILES and QARN_BENCH_BIG_MB change that, 1 and 600 for the one big map a user
// packs): ours into a user's folder (and the small ones into the run's private folder), against
// Info-ZIP's `unzip -o -q`, and the whole `questral -pack ... /z` against unzip, with the peak
// memory of the pack command and of unzip. Then `questral -pack` of one plain map of 300 MB
// (QARN_BENCH_PLAIN_MB) against the same map from a zip, with the peak memory of each. The zips
// are made by Debian's `zip` in the same run, every extraction and the game archive are checked
// before anything is timed, and the contenders take turns within each iteration (first, then
// last) so the load that other programs put on the disk falls on all alike; the ratios are of
// the medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "bench/ChildRun.h"
#include "bench/RatioReporter.h"
#include "platform/Paths.h"
#include "questral/archives/ClsPFF.h"
#include "questral/archives/ClsZip.h"
#include "questral/archives/Crc32.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace qa = questral::archives;

constexpr int kFiles = 3000;

using bench::runProgram;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Fixture {
    platform::RunTempFolder folder{"qarn-bench-zip"};
    fs::path zip = folder.path() / "pack.zip";
    fs::path pff = folder.path() / "qarn.pff";
    std::map<std::string, size_t> sizes;  // relative name -> size, to check every extraction

    Fixture() {
        // Real small files, in the order of their paths, each with a name the game archive can
        // take as an entry of its own: at most 16 characters, no two alike.
        const fs::path src = folder.path() / "src";
        std::vector<fs::path> found;
        for (const char* root : {"/usr/share/doc", "/usr/share/man"}) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(root, ec), end; it != end && !ec;
                 it.increment(ec)) {
                if (it->is_regular_file(ec) && !it->is_symlink(ec) && it->file_size(ec) <= 65536)
                    found.push_back(it->path());
            }
        }
        std::sort(found.begin(), found.end());
        std::set<std::string> keys;
        for (const fs::path& file : found) {
            if (sizes.size() == kFiles) break;
            const std::string name = file.filename().string();
            const std::string key = qa::ClsPFF::EntryKey(name);
            if (name.size() > 16 || key.empty() || !keys.insert(key).second) continue;
            const std::string rel = file.lexically_relative("/usr/share").string();
            fs::create_directories((src / rel).parent_path());
            std::error_code ec;
            if (!fs::copy_file(file, src / rel, ec)) continue;
            sizes[rel] = fs::file_size(src / rel);
        }
        if (sizes.size() != kFiles) {
            std::fprintf(stderr, "only %zu small files with names of their own found\n",
                         sizes.size());
            std::abort();
        }
        const std::string cmd = "cd '" + src.string() + "' && zip -q -r '" + zip.string() + "' .";
        if (std::system(cmd.c_str()) != 0) std::abort();
        // An empty game archive for the pack command, written by our own class.
        qa::ClsPFF archive;
        archive.NewPffFile(pff.string());
        if (!archive.SavePffFile()) std::abort();
    }

    bool complete(const fs::path& dest) const {
        for (const auto& [rel, size] : sizes) {
            std::error_code ec;
            if (fs::file_size(dest / rel, ec) != size || ec) return false;
        }
        return true;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Our whole extraction of a zip, as the program does it.
bool oursUnpack(const fs::path& zip, const fs::path& dest,
                qa::ExtractInto into = qa::ExtractInto::UserFolder) {
    qa::Cls_Zip z;
    return z.Get_Contents(zip) == qa::kContentsOk &&
           z.UnPack(std::vector<bool>(size_t(z.FileCount()), true), dest, into) == qa::kUnpackOk;
}

template <typename Fn>
double timed(Fn fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExtractManySmallFiles(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path byUnzip = f.folder.path() / "unzip";
    const fs::path ours = f.folder.path() / "ours";
    const fs::path oursTemp = f.folder.path() / "ours-temp";
    std::vector<double> unzipSeconds, oursSeconds, tempSeconds, packSeconds;
    bool ok = true;
    const auto unzip = [&] {
        ok = runProgram({"unzip", "-o", "-q", f.zip.string(), "-d", byUnzip.string()}) && ok;
    };
    const auto unpack = [&] { ok = oursUnpack(f.zip, ours) && ok; };
    const auto unpackTemp = [&] {
        ok = oursUnpack(f.zip, oursTemp, qa::ExtractInto::PrivateFolder) && ok;
    };
    const auto pack = [&] {
        ok = runProgram({QUESTRAL_PROGRAM, "-pack", f.pff.string(), "ALL", f.zip.string(), "/z"}) &&
             ok;
    };
    // Once before anything is timed: every file where unzip puts it, and in the game archive
    // at its size.
    unzip();
    unpack();
    unpackTemp();
    pack();
    {
        qa::ClsPFF archive;
        ok = ok && f.complete(byUnzip) && f.complete(ours) && f.complete(oursTemp) &&
             archive.LoadPff(f.pff.string());
        for (const auto& [rel, size] : f.sizes) {
            int32_t index = -1;
            const std::string name = fs::path(rel).filename().string();
            ok = ok && archive.PFFFileExists(name, index) && archive.FileLength(index) &&
                 static_cast<size_t>(*archive.FileLength(index)) == size;
        }
    }
    if (!ok) {
        state.SkipWithError("an extraction failed or is incomplete");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        for (const auto& d : {byUnzip, ours, oursTemp}) fs::remove_all(d);
        // unzip first in one iteration, last in the next.
        const bool unzipFirst = turn++ % 2 == 0;
        if (unzipFirst) unzipSeconds.push_back(timed(unzip));
        oursSeconds.push_back(timed(unpack));
        tempSeconds.push_back(timed(unpackTemp));
        packSeconds.push_back(timed(pack));
        if (!unzipFirst) unzipSeconds.push_back(timed(unzip));
    }
    if (!ok) state.SkipWithError("an extraction failed");
    state.counters["unzip_ms"] = 1000 * median(unzipSeconds);
    state.counters["ours_ms"] = 1000 * median(oursSeconds);
    state.counters["ours_temp_ms"] = 1000 * median(tempSeconds);
    state.counters["pack_ms"] = 1000 * median(packSeconds);
}

BENCHMARK(BM_ExtractManySmallFiles)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

size_t envNumber(const char* name, size_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoul(v, nullptr, 10) : fallback;
}

// A map of `size` bytes: a map header, then game words, records and noise, as real maps mix
// them, so that a zip compresses it about as much as a real one.
void writeMap(const fs::path& file, size_t size, std::mt19937& rng) {
    const std::string words = "flag hill team capture mission server round player ";
    std::ofstream out(file, std::ios::binary);
    out << "BMS" << std::string(541, '\0');
    std::string block;
    for (size_t done = 544; done < size;) {
        block.clear();
        const size_t n = std::min<size_t>(1 << 20, size - done);
        uint32_t value = static_cast<uint32_t>(rng());
        while (block.size() < n) {
            switch (rng() % 4) {
                case 0:
                    block += static_cast<char>(rng());
                    break;
                case 1:
                    value += rng() % 64;
                    block.append(reinterpret_cast<const char*>(&value), 4);
                    break;
                default:
                    block += words[rng() % words.size()];
            }
        }
        block.resize(n);
        out << block;
        done += n;
    }
}

// A zip of a few big maps.
struct BigFixture {
    platform::RunTempFolder folder{"qarn-bench-bigzip"};
    fs::path src = folder.path() / "src";
    fs::path zip = folder.path() / "maps.zip";
    std::vector<std::string> names;
    size_t files = envNumber("QARN_BENCH_BIG_FILES", 3);
    size_t size = envNumber("QARN_BENCH_BIG_MB", 80) << 20;

    BigFixture() {
        fs::create_directories(src);
        std::mt19937 rng(7);
        for (size_t i = 0; i < files; ++i) {
            names.push_back("big" + std::to_string(i) + ".bms");
            writeMap(src / names.back(), size, rng);
        }
        const std::string cmd = "cd '" + src.string() + "' && zip -q '" + zip.string() + "' *.bms";
        if (std::system(cmd.c_str()) != 0) std::abort();
    }

    // Every map there, byte for byte as made.
    bool complete(const fs::path& dest) const {
        for (const auto& name : names) {
            const std::string cmd =
                "cmp -s '" + (src / name).string() + "' '" + (dest / name).string() + "'";
            if (std::system(cmd.c_str()) != 0) return false;
        }
        return true;
    }
};

void BM_ExtractBigFiles(benchmark::State& state) {
    static BigFixture f;
    const fs::path byUnzip = f.folder.path() / "unzip";
    const fs::path ours = f.folder.path() / "ours";
    const fs::path pff = f.folder.path() / "qarn.pff";
    double unzipSeconds = 0, oursSeconds = 0, packSeconds = 0;
    long unzipPeak = 0, packPeak = 0;
    bool ok = true;
    const auto prepare = [&] {
        for (const auto& d : {byUnzip, ours}) fs::remove_all(d);
        // A fresh game archive each time, so every pack command does the same work.
        qa::ClsPFF archive;
        archive.NewPffFile(pff.string());
        if (!archive.SavePffFile()) std::abort();
    };
    const auto unzip = [&] {
        ok =
            runProgram({"unzip", "-o", "-q", f.zip.string(), "-d", byUnzip.string()}, &unzipPeak) &&
            ok;
    };
    const auto unpack = [&] { ok = oursUnpack(f.zip, ours) && ok; };
    const auto pack = [&] {
        ok = runProgram({QUESTRAL_PROGRAM, "-pack", pff.string(), "ALL", f.zip.string(), "/z"},
                        &packPeak) &&
             ok;
    };
    // Once before anything is timed: unzip's and our files are the maps, and the archive holds
    // each of them at its full size.
    prepare();
    unzip();
    unpack();
    pack();
    {
        qa::ClsPFF archive;
        ok = ok && f.complete(byUnzip) && f.complete(ours) && archive.LoadPff(pff.string());
        for (const auto& name : f.names) {
            int32_t index = -1;
            ok = ok && archive.PFFFileExists(name, index) && archive.FileLength(index) &&
                 static_cast<size_t>(*archive.FileLength(index)) == f.size;
        }
    }
    if (!ok) {
        state.SkipWithError("an extraction failed or is incomplete");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        prepare();
        const bool unzipFirst = turn++ % 2 == 0;
        if (unzipFirst) unzipSeconds += timed(unzip);
        oursSeconds += timed(unpack);
        packSeconds += timed(pack);
        if (!unzipFirst) unzipSeconds += timed(unzip);
    }
    if (!ok) state.SkipWithError("an extraction failed");
    const double n = double(state.iterations());
    state.counters["big_unzip_ms"] = 1000 * unzipSeconds / n;
    state.counters["big_ours_ms"] = 1000 * oursSeconds / n;
    state.counters["big_pack_ms"] = 1000 * packSeconds / n;
    state.counters["big_unzip_peak_mb"] = unzipPeak / 1024.0;
    state.counters["big_pack_peak_mb"] = packPeak / 1024.0;
}

BENCHMARK(BM_ExtractBigFiles)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

// The CRC-32 of `size` bytes of a file from `at`, read a piece at a time.
uint32_t crcOf(const fs::path& file, uint64_t at, uint64_t size) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(std::streamoff(at));
    std::vector<char> piece(1 << 20);
    uint32_t crc = 0;
    for (uint64_t done = 0; done < size && in;) {
        const auto n = std::streamsize(std::min<uint64_t>(piece.size(), size - done));
        in.read(piece.data(), n);
        crc = qa::crc32Update(
            crc, std::span(reinterpret_cast<const uint8_t*>(piece.data()), size_t(in.gcount())));
        done += uint64_t(in.gcount());
    }
    return crc;
}

// One plain map packed as it is and the same map packed from a zip, into a fresh game archive
// each time: the plain road reads the map once, the zip road inflates it on the way.
void BM_PackPlainMap(benchmark::State& state) {
    static struct PlainFixture {
        platform::RunTempFolder folder{"qarn-bench-plain"};
        fs::path map = folder.path() / "plain.bms";
        fs::path zip = folder.path() / "plain.zip";
        size_t size = envNumber("QARN_BENCH_PLAIN_MB", 300) << 20;
        PlainFixture() {
            std::mt19937 rng(9);
            writeMap(map, size, rng);
            const std::string cmd =
                "cd '" + folder.path().string() + "' && zip -q '" + zip.string() + "' plain.bms";
            if (std::system(cmd.c_str()) != 0) std::abort();
        }
    } f;
    const fs::path pff = f.folder.path() / "qarn.pff";
    std::vector<double> plainSeconds, zipSeconds;
    long plainPeak = 0, zipPeak = 0;
    bool ok = true;
    const auto prepare = [&] {
        qa::ClsPFF archive;
        archive.NewPffFile(pff.string());
        if (!archive.SavePffFile()) std::abort();
    };
    const auto plain = [&] {
        ok = runProgram({QUESTRAL_PROGRAM, "-pack", pff.string(), "plain.bms", f.map.string()},
                        &plainPeak) &&
             ok;
    };
    const auto zipped = [&] {
        ok = runProgram({QUESTRAL_PROGRAM, "-pack", pff.string(), "ALL", f.zip.string(), "/z"},
                        &zipPeak) &&
             ok;
    };
    // Once before anything is timed: each road leaves the map in the archive, byte for byte.
    const uint32_t crc = crcOf(f.map, 0, f.size);
    for (const auto& road : {std::function<void()>(plain), std::function<void()>(zipped)}) {
        prepare();
        road();
        qa::ClsPFF archive;
        int32_t index = -1;
        ok = ok && archive.LoadPff(pff.string()) && archive.PFFFileExists("plain.bms", index) &&
             archive.FileLength(index) && size_t(*archive.FileLength(index)) == f.size &&
             crcOf(pff, uint64_t(uint32_t(*archive.FileOffset(index))), f.size) == crc;
    }
    if (!ok) {
        state.SkipWithError("a pack failed or the archive does not hold the map");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        const bool plainFirst = turn++ % 2 == 0;
        if (plainFirst) {
            prepare();
            plainSeconds.push_back(timed(plain));
        }
        prepare();
        zipSeconds.push_back(timed(zipped));
        if (!plainFirst) {
            prepare();
            plainSeconds.push_back(timed(plain));
        }
    }
    if (!ok) state.SkipWithError("a pack failed");
    state.counters["plain_ms"] = 1000 * median(plainSeconds);
    state.counters["plain_zip_ms"] = 1000 * median(zipSeconds);
    state.counters["plain_peak_mb"] = plainPeak / 1024.0;
    state.counters["plain_zip_peak_mb"] = zipPeak / 1024.0;
}

BENCHMARK(BM_PackPlainMap)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (int status = 0; bench::runPeakOf(argc, argv, status)) return status;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& c = reporter.counters;
    if (c.count("unzip_ms") && c["unzip_ms"] > 0) {
        const double u = c["unzip_ms"];
        std::printf("%d small files, time / unzip -o -q:\n", kFiles);
        std::printf("  UnPack into a user's folder:  %.2fx (target <= 1.2x)\n", c["ours_ms"] / u);
        std::printf("  UnPack into the private folder: %.2fx\n", c["ours_temp_ms"] / u);
        std::printf("  questral -pack ... /z:        %.2fx (target <= 2x)\n", c["pack_ms"] / u);
    }
    if (c.count("big_unzip_ms") && c["big_unzip_ms"] > 0) {
        const double u = c["big_unzip_ms"];
        std::printf("Big maps, time / unzip -o -q:\n");
        std::printf("  UnPack into a user's folder:  %.2fx (target <= 1.2x)\n",
                    c["big_ours_ms"] / u);
        std::printf("  questral -pack ... /z:        %.2fx (target <= 2x)\n", c["big_pack_ms"] / u);
        std::printf("  peak memory: -pack %.0f MB (target < 128 MB), unzip %.0f MB\n",
                    c["big_pack_peak_mb"], c["big_unzip_peak_mb"]);
    }
    if (c.count("plain_zip_ms") && c["plain_zip_ms"] > 0) {
        std::printf(
            "A plain map, questral -pack, time / the same map from a zip: %.2fx (target <= "
            "1.2x)\n",
            c["plain_ms"] / c["plain_zip_ms"]);
        std::printf("  peak memory: plain %.0f MB (target < 128 MB), from the zip %.0f MB\n",
                    c["plain_peak_mb"], c["plain_zip_peak_mb"]);
    }
    benchmark::Shutdown();
    return 0;
}

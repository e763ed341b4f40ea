// Extracting a zip of a few thousand small files, as a map pack or a jar is (3000 real files of
// the system's doc and man folders), and a zip of a few big maps (3 of 80 MB;
// QARN_BENCH_BIG_FILES and QARN_BENCH_BIG_MB change that, 1 and 600 for the one big map a user
// packs): ours into a user's folder (and the small ones into the run's private folder), against
// Info-ZIP's `unzip -o -q`, and the whole `questral -pack ... /z` into a fresh game archive
// against unzip, with the peak memory of the pack command and of unzip. Then `questral -pack` of
// one plain map of 300 MB (QARN_BENCH_PLAIN_MB) against the same map from a zip, with the peak
// memory of each. The zips are made by Debian's `zip` in the same run. Every contender is a
// process of its own, as its users start it; they take turns, the first place moving along
// every round, so that the load other programs put on the disk falls on all alike; what each
// left (the files, the game archive) is checked after every run; the ratios are of the medians.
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
#include "bench/Turns.h"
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

uint32_t crcOfFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    return qa::crc32(bytes);
}

struct Fixture {
    platform::RunTempFolder folder{"qarn-bench-zip"};
    fs::path zip = folder.path() / "pack.zip";
    fs::path pff = folder.path() / "qarn.pff";
    std::map<std::string, uint32_t> crcs;  // relative name -> CRC-32, to check every extraction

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
            if (crcs.size() == kFiles) break;
            const std::string name = file.filename().string();
            const std::string key = qa::ClsPFF::EntryKey(name);
            if (name.size() > 16 || key.empty() || !keys.insert(key).second) continue;
            const std::string rel = file.lexically_relative("/usr/share").string();
            fs::create_directories((src / rel).parent_path());
            std::error_code ec;
            if (!fs::copy_file(file, src / rel, ec)) continue;
            crcs[rel] = crcOfFile(src / rel);
        }
        if (crcs.size() != kFiles) {
            std::fprintf(stderr, "only %zu small files with names of their own found\n",
                         crcs.size());
            std::abort();
        }
        const std::string cmd = "cd '" + src.string() + "' && zip -q -r '" + zip.string() + "' .";
        if (std::system(cmd.c_str()) != 0) std::abort();
    }

    // Every file where unzip puts it, byte for byte.
    bool complete(const fs::path& dest) const {
        for (const auto& [rel, crc] : crcs) {
            std::error_code ec;
            if (!fs::is_regular_file(dest / rel, ec) || crcOfFile(dest / rel) != crc) return false;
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

// Our extraction in a process of its own, started as unzip is: "--unpack ZIP FOLDER user|private".
constexpr const char* kUnpack = "--unpack";

bool runUnpackOption(int argc, char** argv, int& status) {
    if (argc != 5 || std::string(argv[1]) != kUnpack) return false;
    status = oursUnpack(argv[2], argv[3],
                        std::string(argv[4]) == "private" ? qa::ExtractInto::PrivateFolder
                                                          : qa::ExtractInto::UserFolder)
                 ? 0
                 : 1;
    return true;
}

std::vector<std::string> oursUnpackCommand(const fs::path& zip, const fs::path& dest,
                                           const char* into) {
    return {fs::read_symlink("/proc/self/exe").string(), kUnpack, zip.string(), dest.string(),
            into};
}

// A fresh, empty game archive, written by our own class.
void freshArchive(const fs::path& pff) {
    qa::ClsPFF archive;
    archive.NewPffFile(pff.string());
    if (!archive.SavePffFile()) std::abort();
}

// One side's run: `prepare` (not timed), the program in a child process (timed, with its peak
// memory when `peak` is given), then `check` of what it left (not timed). Nothing when the
// program failed or its output is not right.
std::function<std::optional<turns::Sample>()> childSide(std::function<void()> prepare,
                                                        std::vector<std::string> argv,
                                                        std::function<bool()> check,
                                                        long* peak = nullptr) {
    return [=]() -> std::optional<turns::Sample> {
        prepare();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ran = runProgram(argv, peak);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ran || !check()) return std::nullopt;
        return turns::Sample{s, 0};
    };
}

// The median of each side's times, in ms, as the benchmark's counters under the given names.
void reportMedians(benchmark::State& state, const std::vector<turns::Side>& sides,
                   const std::vector<const char*>& names) {
    for (size_t i = 0; i < sides.size(); ++i)
        state.counters[names[i]] = 1000 * turns::medianSeconds(sides[i]);
}

// Every file of the fixture in the game archive, at its size and with its bytes.
bool archiveHolds(const fs::path& pff, const std::map<std::string, uint32_t>& crcs) {
    qa::ClsPFF archive;
    if (!archive.LoadPff(pff.string())) return false;
    for (const auto& [rel, crc] : crcs) {
        int32_t index = -1;
        const auto got = archive.PFFFileExists(fs::path(rel).filename().string(), index)
                             ? archive.FileCRC32(index)
                             : platform::Result<int32_t>(platform::Error{});
        if (!got || static_cast<uint32_t>(*got) != crc) return false;
    }
    return true;
}

// The zip of 3000 small files extracted by unzip and by us (in a process of ours, into a user's
// folder and into a private one), and packed by `questral -pack /z` into a fresh game archive:
// each a child process, taking turns, every output checked after every run.
void BM_ExtractManySmallFiles(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path byUnzip = f.folder.path() / "unzip";
    const fs::path ours = f.folder.path() / "ours";
    const fs::path oursTemp = f.folder.path() / "ours-temp";
    const auto emptied = [](fs::path d) { return [d] { fs::remove_all(d); }; };
    const auto complete = [&f](fs::path d) { return [&f, d] { return f.complete(d); }; };
    std::vector<turns::Side> sides = {
        {"unzip",
         childSide(emptied(byUnzip), {"unzip", "-o", "-q", f.zip.string(), "-d", byUnzip.string()},
                   complete(byUnzip)),
         {}},
        {"ours",
         childSide(emptied(ours), oursUnpackCommand(f.zip, ours, "user"), complete(ours)),
         {}},
        {"ours-private",
         childSide(emptied(oursTemp), oursUnpackCommand(f.zip, oursTemp, "private"),
                   complete(oursTemp)),
         {}},
        {"pack",
         childSide([&f] { freshArchive(f.pff); },
                   {QUESTRAL_PROGRAM, "-pack", f.pff.string(), "ALL", f.zip.string(), "/z"},
                   [&f] { return archiveHolds(f.pff, f.crcs); }),
         {}},
    };
    turns::take(state, sides);
    reportMedians(state, sides, {"unzip_ms", "ours_ms", "ours_temp_ms", "pack_ms"});
}

BENCHMARK(BM_ExtractManySmallFiles)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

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

// The zip of a few big maps extracted by unzip and by us into a user's folder, and packed by
// `questral -pack /z` into a fresh game archive, with the peak memory of unzip and of the pack.
void BM_ExtractBigFiles(benchmark::State& state) {
    static BigFixture f;
    const fs::path byUnzip = f.folder.path() / "unzip";
    const fs::path ours = f.folder.path() / "ours";
    const fs::path pff = f.folder.path() / "qarn.pff";
    long unzipPeak = 0, packPeak = 0;
    const auto emptied = [](fs::path d) { return [d] { fs::remove_all(d); }; };
    const auto complete = [](fs::path d) { return [d] { return f.complete(d); }; };
    // The archive holds each map at its full size, and the first byte for byte.
    const auto packed = [&] {
        qa::ClsPFF archive;
        if (!archive.LoadPff(pff.string())) return false;
        for (const auto& name : f.names) {
            int32_t index = -1;
            if (!archive.PFFFileExists(name, index) || !archive.FileLength(index) ||
                static_cast<size_t>(*archive.FileLength(index)) != f.size)
                return false;
        }
        int32_t first = -1;
        archive.PFFFileExists(f.names[0], first);
        return crcOf(pff, uint64_t(uint32_t(*archive.FileOffset(first))), f.size) ==
               crcOf(f.src / f.names[0], 0, f.size);
    };
    std::vector<turns::Side> sides = {
        {"unzip",
         childSide(emptied(byUnzip), {"unzip", "-o", "-q", f.zip.string(), "-d", byUnzip.string()},
                   complete(byUnzip), &unzipPeak),
         {}},
        {"ours",
         childSide(emptied(ours), oursUnpackCommand(f.zip, ours, "user"), complete(ours)),
         {}},
        {"pack",
         childSide([&] { freshArchive(pff); },
                   {QUESTRAL_PROGRAM, "-pack", pff.string(), "ALL", f.zip.string(), "/z"}, packed,
                   &packPeak),
         {}},
    };
    turns::take(state, sides);
    reportMedians(state, sides, {"big_unzip_ms", "big_ours_ms", "big_pack_ms"});
    state.counters["big_unzip_peak_mb"] = unzipPeak / 1024.0;
    state.counters["big_pack_peak_mb"] = packPeak / 1024.0;
}

BENCHMARK(BM_ExtractBigFiles)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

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
    long plainPeak = 0, zipPeak = 0;
    const uint32_t crc = crcOf(f.map, 0, f.size);
    // The archive holds the map, byte for byte.
    const auto holdsMap = [&] {
        qa::ClsPFF archive;
        int32_t index = -1;
        return archive.LoadPff(pff.string()) && archive.PFFFileExists("plain.bms", index) &&
               archive.FileLength(index) && size_t(*archive.FileLength(index)) == f.size &&
               crcOf(pff, uint64_t(uint32_t(*archive.FileOffset(index))), f.size) == crc;
    };
    const auto fresh = [&] { freshArchive(pff); };
    std::vector<turns::Side> sides = {
        {"plain",
         childSide(fresh, {QUESTRAL_PROGRAM, "-pack", pff.string(), "plain.bms", f.map.string()},
                   holdsMap, &plainPeak),
         {}},
        {"zip",
         childSide(fresh, {QUESTRAL_PROGRAM, "-pack", pff.string(), "ALL", f.zip.string(), "/z"},
                   holdsMap, &zipPeak),
         {}},
    };
    turns::take(state, sides);
    reportMedians(state, sides, {"plain_ms", "plain_zip_ms"});
    state.counters["plain_peak_mb"] = plainPeak / 1024.0;
    state.counters["plain_zip_peak_mb"] = zipPeak / 1024.0;
}

BENCHMARK(BM_PackPlainMap)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    if (int status = 0; bench::runPeakOf(argc, argv, status)) return status;
    if (int status = 0; runUnpackOption(argc, argv, status)) return status;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& c = reporter.counters;
    if (c.count("unzip_ms") && c["unzip_ms"] > 0) {
        const double u = c["unzip_ms"];
        std::printf("%d small files, time / unzip -o -q:\n", kFiles);
        std::printf("  UnPack into a user's folder:  %.2fx (target <= 1.2x)\n", c["ours_ms"] / u);
        std::printf("  UnPack into the private folder: %.2fx\n", c["ours_temp_ms"] / u);
        std::printf("  questral -pack ... /z:        %.2fx (target <= 1.5x)\n", c["pack_ms"] / u);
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

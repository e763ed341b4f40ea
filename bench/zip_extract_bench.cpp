// Extracting a zip of a few thousand small files, as a map pack or a jar is, and a zip of a few
// big maps (3 of 80 MB; QARN_BENCH_BIG_FILES and QARN_BENCH_BIG_MB change that, 1 and 600 for
// the one big map a user packs): ours into a user's folder (and the small ones into the run's
// private folder), against Info-ZIP's `unzip -o -q`, and the whole `questral -pack ... /z`
// against unzip, with the peak memory of the pack command and of unzip. The zips are made by
// Debian's `zip` in the same run, every extraction and the game archive are checked before
// anything is timed, and the contenders take turns within each iteration (unzip first, then
// last) so the load that other programs put on the disk falls on all alike.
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
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/Paths.h"
#include "questral/archives/ClsPFF.h"
#include "questral/archives/ClsZip.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace qa = questral::archives;

constexpr int kFiles = 3000;

// Runs a program with its arguments (no shell); true when it exits with 0. `peakKiB`, when
// given, receives the program's peak resident memory.
bool runProgram(const std::vector<std::string>& argv, long* peakKiB = nullptr) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    const bool ok = r == 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    if (peakKiB) *peakKiB = std::max(*peakKiB, usage.ru_maxrss);
    return ok;
}

struct Fixture {
    platform::RunTempFolder folder{"qarn-bench-zip"};
    fs::path zip = folder.path() / "pack.zip";
    fs::path pff = folder.path() / "qarn.pff";
    std::map<std::string, size_t> sizes;  // relative name -> size, to check every extraction

    Fixture() {
        // Small maps, texts and class files in a few dozen folders, 200 bytes to 6 KiB each.
        const fs::path src = folder.path() / "src";
        std::mt19937 rng(10);
        const std::string words = "flag hill team capture mission server round player ";
        for (int i = 0; i < kFiles; ++i) {
            const std::string rel = "dir" + std::to_string(i % 40) + "/f" + std::to_string(i) +
                                    (i % 3 == 0 ? ".bms" : ".txt");
            fs::create_directories((src / rel).parent_path());
            const bool map = i % 3 == 0;
            // A map must begin with its 544-byte header, or the pack command rightly refuses it.
            std::string body = map ? "BMS" + std::string(541, '\0') : std::string();
            const size_t n = (map ? 600 : 200) + rng() % 6000;
            while (body.size() < n)
                body += rng() % 5 ? words[rng() % words.size()] : static_cast<char>(rng());
            std::ofstream(src / rel, std::ios::binary) << body;
            sizes[rel] = body.size();
        }
        const std::string cmd = "cd '" + src.string() + "' && zip -q -r '" + zip.string() + "' .";
        if (std::system(cmd.c_str()) != 0) std::abort();
        // An empty game archive for the pack command, written by our own class.
        qa::ClsPFF archive;
        archive.NewPffFile(pff.string());
        archive.SavePffFile();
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
    double unzipSeconds = 0, oursSeconds = 0, tempSeconds = 0, packSeconds = 0;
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
            ok = ok && archive.PFFFileExists(name, index) &&
                 static_cast<size_t>(archive.FileLength(index)) == size;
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
        if (unzipFirst) unzipSeconds += timed(unzip);
        oursSeconds += timed(unpack);
        tempSeconds += timed(unpackTemp);
        packSeconds += timed(pack);
        if (!unzipFirst) unzipSeconds += timed(unzip);
    }
    if (!ok) state.SkipWithError("an extraction failed");
    const double n = double(state.iterations());
    state.counters["unzip_ms"] = 1000 * unzipSeconds / n;
    state.counters["ours_ms"] = 1000 * oursSeconds / n;
    state.counters["ours_temp_ms"] = 1000 * tempSeconds / n;
    state.counters["pack_ms"] = 1000 * packSeconds / n;
}

BENCHMARK(BM_ExtractManySmallFiles)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

size_t envNumber(const char* name, size_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoul(v, nullptr, 10) : fallback;
}

// A zip of a few big maps: a map header, then game words, records and noise, as real maps mix
// them, so that the zip compresses them about as much as real ones.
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
        const std::string words = "flag hill team capture mission server round player ";
        std::string block;
        for (size_t i = 0; i < files; ++i) {
            names.push_back("big" + std::to_string(i) + ".bms");
            std::ofstream out(src / names.back(), std::ios::binary);
            out << "BMS" << std::string(541, '\0');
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
        archive.SavePffFile();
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
            ok = ok && archive.PFFFileExists(name, index) &&
                 static_cast<size_t>(archive.FileLength(index)) == f.size;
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

}  // namespace

int main(int argc, char** argv) {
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
    benchmark::Shutdown();
    return 0;
}

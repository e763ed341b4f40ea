// Extracting a zip of a few thousand small files, as a map pack or a jar is: ours into a user's
// folder and into the run's private folder, against Info-ZIP's `unzip -o -q`, and the whole
// `questral -pack ... /z` against unzip. The zip is made by Debian's `zip` in the same run, and
// the contenders take turns within each iteration so the load that other programs put on the
// disk falls on all of them alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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
#include "platform/Prompts.h"
#include "questral/archives/ClsPFF.h"
#include "questral/archives/ClsZip.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace qa = questral::archives;

constexpr int kFiles = 3000;

// Runs a program with its arguments (no shell); true when it exits with 0.
bool runProgram(const std::vector<std::string>& argv) {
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
    return r == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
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
    for (auto _ : state) {
        for (const auto& d : {byUnzip, ours, oursTemp}) fs::remove_all(d);
        unzipSeconds += timed([&] {
            ok = runProgram({"unzip", "-o", "-q", f.zip.string(), "-d", byUnzip.string()}) && ok;
        });
        oursSeconds += timed([&] {
            platform::FakePrompts prompts;
            qa::Cls_Zip z(prompts);
            ok = z.Get_Contents(f.zip) == qa::kContentsOk && ok;
            ok = z.UnPack(std::vector<bool>(size_t(z.FileCount()), true), ours) == qa::kUnpackOk &&
                 ok;
        });
        tempSeconds += timed([&] {
            platform::FakePrompts prompts;
            qa::Cls_Zip z(prompts);
            ok = z.Get_Contents(f.zip) == qa::kContentsOk && ok;
            ok = z.UnPack(std::vector<bool>(size_t(z.FileCount()), true), oursTemp,
                          qa::ExtractInto::PrivateFolder) == qa::kUnpackOk &&
                 ok;
        });
        packSeconds += timed([&] {
            ok = runProgram(
                     {QUESTRAL_PROGRAM, "-pack", f.pff.string(), "ALL", f.zip.string(), "/z"}) &&
                 ok;
        });
    }
    if (!ok || !f.complete(byUnzip) || !f.complete(ours) || !f.complete(oursTemp))
        state.SkipWithError("an extraction failed or is incomplete");
    const double n = double(state.iterations());
    state.counters["unzip_ms"] = 1000 * unzipSeconds / n;
    state.counters["ours_ms"] = 1000 * oursSeconds / n;
    state.counters["ours_temp_ms"] = 1000 * tempSeconds / n;
    state.counters["pack_ms"] = 1000 * packSeconds / n;
}

BENCHMARK(BM_ExtractManySmallFiles)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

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
    benchmark::Shutdown();
    return 0;
}

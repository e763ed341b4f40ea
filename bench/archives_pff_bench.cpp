// CRC-32 against zlib's, and saving a packed map into a big against a small game archive.
// Each pair runs in the same process; the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "formats/PffFormat.h"
#include "platform/Paths.h"
#include "questral/archives/ClsPFF.h"
#include "questral/archives/Crc32.h"

using namespace questral::archives;

namespace {

constexpr size_t kCrcBytes = 64u << 20;
constexpr size_t kMapBytes = 200u << 10;
constexpr size_t kEntryBytes = 256u << 10;

const std::vector<uint8_t>& crcInput() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(kCrcBytes);
        std::mt19937_64 rng(42);
        for (size_t i = 0; i < v.size(); i += 8) {
            const uint64_t r = rng();
            for (size_t k = 0; k < 8; ++k) v[i + k] = static_cast<uint8_t>(r >> (8 * k));
        }
        return v;
    }();
    return data;
}

void BM_Crc32_Ours(benchmark::State& state) {
    const auto& data = crcInput();
    if (crc32(data) !=
        static_cast<uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size()))))
        state.SkipWithError("CRC differs from zlib");
    for (auto _ : state) benchmark::DoNotOptimize(crc32(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_Crc32_Zlib(benchmark::State& state) {
    const auto& data = crcInput();
    for (auto _ : state)
        benchmark::DoNotOptimize(::crc32(0, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// A game archive of `total` bytes written directly: 256 KiB entries with the map in the middle.
std::string makeArchive(const std::string& name, size_t total) {
    namespace pff = qarn::pff;
    static platform::RunTempFolder folder("qarn-bench-pff");
    const std::string path = (folder.path() / name).string();
    const size_t count = total / kEntryBytes;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    pff::Header header;
    header.count = uint32_t(count);
    header.tableOffset = uint32_t(pff::kHeaderBytes + count * kEntryBytes);
    uint8_t head[pff::kHeaderBytes];
    pff::encodeHeader(head, header);
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    std::vector<uint8_t> chunk(kEntryBytes);
    std::vector<uint8_t> table(count * pff::kRecordBytes);
    for (size_t i = 0; i < count; ++i) {
        std::fill(chunk.begin(), chunk.end(), static_cast<uint8_t>(i));
        out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
        const std::string entry = i == count / 2 ? "D08M04.BMS" : "FILE" + std::to_string(i);
        pff::Record record;
        record.offset = uint32_t(pff::kHeaderBytes + i * kEntryBytes);
        record.length = uint32_t(kEntryBytes);
        std::copy_n(entry.begin(), std::min(entry.size(), pff::kNameBytes), record.name.begin());
        pff::encodeRecord(table.data() + i * pff::kRecordBytes, record);
    }
    table.insert(table.end(), pff::kTrailer, pff::kTrailer + pff::kTrailerBytes);
    out.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    out.close();
    // Flush the new archive now so its first save does not pay for writing all of it.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
    return path;
}

// The archive of a size, made once and kept for every run of the benchmark.
const std::string& archiveOf(size_t mib) {
    static std::map<size_t, std::string> made;
    if (!made.count(mib)) made[mib] = makeArchive(std::to_string(mib) + ".pff", mib << 20);
    return made[mib];
}

// Loads the archive, packs a 200 KiB map over the one stored there and saves: what the put-in
// and the auto host do for every map. Returns the seconds it took.
double packMapAndSave(const std::string& path, std::vector<uint8_t>& map, uint8_t round) {
    const auto start = std::chrono::steady_clock::now();
    std::fill(map.begin(), map.end(), round);
    ClsPFF pff;
    if (!pff.LoadPff(path)) std::abort();
    if (!pff.PackFile(map, "D08M04.BMS") || !pff.SavePffFile()) std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool mapExtracts(const std::string& path, const std::vector<uint8_t>& map) {
    ClsPFF check;
    std::vector<uint8_t> bytes;
    int32_t index = -1;
    return check.LoadPff(path) && check.PFFFileExists("d08m04.bms", index) &&
           check.ExtractFile(index, bytes) && bytes == map;
}

// The small and the big archive take turns within one run, so the load that other programs
// put on the disk falls on both alike; the counters are the mean milliseconds of each.
void BM_PackMapAndSave_1MiB_vs_512MiB(benchmark::State& state) {
    const std::string& small = archiveOf(1);
    const std::string& big = archiveOf(512);
    std::vector<uint8_t> map(kMapBytes);
    double smallSeconds = 0, bigSeconds = 0;
    uint8_t round = 0;
    for (auto _ : state) {
        smallSeconds += packMapAndSave(small, map, ++round);
        bigSeconds += packMapAndSave(big, map, round);
    }
    if (!mapExtracts(small, map) || !mapExtracts(big, map))
        state.SkipWithError("the saved map does not extract");
    const double n = double(state.iterations());
    state.counters["small_ms"] = 1000 * smallSeconds / n;
    state.counters["big_ms"] = 1000 * bigSeconds / n;
}

BENCHMARK(BM_Crc32_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackMapAndSave_1MiB_vs_512MiB)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.seconds;
    if (t.count("BM_Crc32_Ours") && t.count("BM_Crc32_Zlib"))
        std::printf("CRC-32 speed, ours / zlib: %.2fx (target >= 1.0x)\n",
                    t["BM_Crc32_Zlib"] / t["BM_Crc32_Ours"]);
    auto& c = reporter.counters;
    if (c.count("small_ms") && c.count("big_ms") && c["small_ms"] > 0)
        std::printf("Pack and save, 512 MiB archive / 1 MiB archive: %.2fx (target < 2x)\n",
                    c["big_ms"] / c["small_ms"]);
    benchmark::Shutdown();
    return 0;
}

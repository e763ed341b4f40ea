// CRC-32 against zlib's, and saving a packed map into a big against a small game archive. Each
// pair takes turns in the same process (bench/Turns.h: A B, B A...), every output is checked, and
// the ratios printed at the end are of the median times.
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

#include "bench/Turns.h"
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

std::map<std::string, double> gMedians;  // seconds, by side

void BM_Crc32_OursAndZlib(benchmark::State& state) {
    const auto& data = crcInput();
    const uint32_t expected =
        static_cast<uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
    std::vector<turns::Side> sides{
        {"crc ours", turns::timed([&] { return crc32(data) == expected; }), {}},
        {"crc zlib",
         turns::timed(
             [&] { return ::crc32(0, data.data(), static_cast<uInt>(data.size())) == expected; }),
         {}}};
    turns::take(state, sides);
    for (const auto& side : sides) gMedians[side.name] = turns::medianSeconds(side);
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
// and the auto host do for every map.
bool packMapAndSave(const std::string& path, const std::vector<uint8_t>& map) {
    ClsPFF pff;
    return pff.LoadPff(path) && pff.PackFile(map, "D08M04.BMS") && pff.SavePffFile();
}

bool mapExtracts(const std::string& path, const std::vector<uint8_t>& map) {
    ClsPFF check;
    std::vector<uint8_t> bytes;
    int32_t index = -1;
    return check.LoadPff(path) && check.PFFFileExists("d08m04.bms", index) &&
           check.ExtractFile(index, bytes) && bytes == map;
}

// The small and the big archive take turns, so the load that other programs put on the disk
// falls on both alike. Each round packs a map of its own, and the archive must give it back.
void BM_PackMapAndSave_1MiB_vs_512MiB(benchmark::State& state) {
    const std::string& small = archiveOf(1);
    const std::string& big = archiveOf(512);
    std::vector<uint8_t> map(kMapBytes);
    uint8_t round = 0;
    const auto side = [&](const char* name, const std::string& archive) {
        return turns::Side{
            name,
            [&, name, archive]() -> std::optional<turns::Sample> {
                std::fill(map.begin(), map.end(), ++round);
                const auto sample = turns::timed([&] { return packMapAndSave(archive, map); })();
                if (!sample || !mapExtracts(archive, map)) {
                    std::fprintf(stderr, "%s: the saved map does not extract\n", name);
                    return std::nullopt;
                }
                return sample;
            },
            {}};
    };
    std::vector<turns::Side> sides{side("pack small", small), side("pack big", big)};
    turns::take(state, sides);
    for (const auto& s : sides) gMedians[s.name] = turns::medianSeconds(s);
}

BENCHMARK(BM_Crc32_OursAndZlib)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackMapAndSave_1MiB_vs_512MiB)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto ratio = [](const char* a, const char* b) {
        return gMedians[b] > 0 ? gMedians[a] / gMedians[b] : 0.0;
    };
    std::printf("\nRatios of median times, in turns:\n");
    if (gMedians.count("crc ours"))
        std::printf("CRC-32 speed, ours / zlib: %.2fx (target >= 1.0x)\n",
                    ratio("crc zlib", "crc ours"));
    if (gMedians.count("pack small"))
        std::printf("Pack and save, 512 MiB archive / 1 MiB archive: %.2fx (target < 2x)\n",
                    ratio("pack big", "pack small"));
    benchmark::Shutdown();
    return 0;
}

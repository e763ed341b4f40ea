#pragma once
// Test-side helpers: files, Debian tools, and a minimal ZIP writer for entries whose bytes the
// test builds itself (hand-made streams, Reduce data, hostile names).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace questral::archives::testing {

inline std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::string quoted(const std::filesystem::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command quietly; true when it exits with 0.
inline bool run(const std::string& command) {
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

inline uint32_t crcOf(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// The test environment names the source tree, where the fixture scripts live.
inline std::filesystem::path sourceDir() {
    const char* dir = std::getenv("QARN_SOURCE_DIR");
    return (dir != nullptr && *dir != '\0') ? dir : ".";
}

struct TestEntry {
    std::string name;
    uint16_t method = 0;
    std::vector<uint8_t> data;  // as stored in the archive
    uint32_t crc = 0;
    uint32_t size = 0;  // uncompressed
    uint16_t flags = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
};

class ByteSink {
public:
    void u16(uint32_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    void raw(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    std::vector<uint8_t> bytes;

private:
    void put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// Local headers, data, central directory and end record, as the ZIP note lays them out.
inline std::vector<uint8_t> buildZip(const std::vector<TestEntry>& entries,
                                     const std::string& comment = {}) {
    ByteSink z;
    // Version needed to the extra length: the same in the local and the central header.
    const auto commonFields = [&z](const TestEntry& e) {
        z.u16(20);
        z.u16(e.flags);
        z.u16(e.method);
        z.u16(e.dosTime);
        z.u16(e.dosDate);
        z.u32(e.crc);
        z.u32(static_cast<uint32_t>(e.data.size()));
        z.u32(e.size);
        z.u16(static_cast<uint32_t>(e.name.size()));
        z.u16(0);
    };
    std::vector<uint32_t> offsets;
    for (const TestEntry& e : entries) {
        offsets.push_back(static_cast<uint32_t>(z.bytes.size()));
        z.u32(0x04034B50);
        commonFields(e);
        z.raw(e.name);
        z.raw(e.data);
    }
    const auto cdStart = static_cast<uint32_t>(z.bytes.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const TestEntry& e = entries[i];
        z.u32(0x02014B50);
        z.u16(0x031E);  // made by UNIX, version 3.0
        commonFields(e);
        z.u16(0);  // comment
        z.u16(0);  // disk
        z.u16(0);  // internal attributes
        z.u32(0);  // external attributes
        z.u32(offsets[i]);
        z.raw(e.name);
    }
    const auto cdSize = static_cast<uint32_t>(z.bytes.size()) - cdStart;
    z.u32(0x06054B50);
    z.u16(0);
    z.u16(0);
    z.u16(static_cast<uint32_t>(entries.size()));
    z.u16(static_cast<uint32_t>(entries.size()));
    z.u32(cdSize);
    z.u32(cdStart);
    z.u16(static_cast<uint32_t>(comment.size()));
    z.raw(comment);
    return z.bytes;
}

// The stored bytes of the first entry, read from its local header.
inline std::vector<uint8_t> firstEntryData(const std::vector<uint8_t>& zip) {
    auto u16 = [&](size_t at) { return static_cast<size_t>(zip.at(at) | (zip.at(at + 1) << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    const size_t start = 30 + u16(26) + u16(28);
    const size_t size = u32(18);
    return {zip.begin() + static_cast<std::ptrdiff_t>(start),
            zip.begin() + static_cast<std::ptrdiff_t>(start + size)};
}

// Writes a zip of one deflated entry of `size` bytes (mission-like text behind a map header),
// made and compressed a piece at a time so that the test never holds the entry itself.
inline void writeBigZip(const std::filesystem::path& zip, const std::string& name, uint64_t size) {
    std::ofstream out(zip, std::ios::binary | std::ios::trunc);
    const auto put = [&](const std::vector<uint8_t>& b) {
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    ByteSink local;
    local.u32(0x04034B50);
    local.u16(20);
    local.u16(0);
    local.u16(8);
    local.u32(0);  // time and date
    const size_t crcAt = local.bytes.size();
    local.u32(0);  // CRC and sizes, filled in at the end
    local.u32(0);
    local.u32(0);
    local.u16(static_cast<uint32_t>(name.size()));
    local.u16(0);
    local.raw(name);
    put(local.bytes);

    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> piece(1 << 20), packed(1 << 21);
    uint32_t crc = 0;
    uint64_t made = 0, compressed = 0;
    uint32_t seed = 7;
    const std::string words = "flag hill team capture mission ";
    while (made < size) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - made));
        for (size_t i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            piece[i] = (seed >> 28) == 0 ? static_cast<uint8_t>(seed >> 16)
                                         : static_cast<uint8_t>(words[(seed >> 16) % words.size()]);
        }
        if (made == 0) std::copy_n("BMS", 3, piece.begin());
        crc = static_cast<uint32_t>(::crc32(crc, piece.data(), static_cast<uInt>(n)));
        made += n;
        z.next_in = piece.data();
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = packed.data();
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, made == size ? Z_FINISH : Z_NO_FLUSH);
            const size_t got = packed.size() - z.avail_out;
            out.write(reinterpret_cast<const char*>(packed.data()),
                      static_cast<std::streamsize>(got));
            compressed += got;
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    ByteSink fields;
    fields.u32(crc);
    fields.u32(static_cast<uint32_t>(compressed));
    fields.u32(static_cast<uint32_t>(size));
    std::copy(fields.bytes.begin(), fields.bytes.end(), local.bytes.begin() + crcAt);

    ByteSink central;
    central.u32(0x02014B50);
    central.u16(0x031E);
    central.raw(std::vector<uint8_t>(local.bytes.begin() + 4, local.bytes.begin() + 30));
    central.u16(0);  // comment
    central.u16(0);  // disk
    central.u16(0);  // internal attributes
    central.u32(0);  // external attributes
    central.u32(0);  // local header offset
    central.raw(name);
    ByteSink end;
    end.u32(0x06054B50);
    end.u32(0);  // disk numbers
    end.u16(1);
    end.u16(1);
    end.u32(static_cast<uint32_t>(central.bytes.size()));
    end.u32(static_cast<uint32_t>(local.bytes.size() + compressed));
    end.u16(0);
    put(central.bytes);
    put(end.bytes);
    out.seekp(0);
    put(local.bytes);
}

// Writes a valid zip of one stored entry of `size` zero bytes (`size` below 4 GiB) whose data is
// a hole in the file, so a zip declaring gigabytes takes no disk. With `declared`, the entry
// says it unpacks to that many bytes (with their CRC) instead: a lying zip.
inline void writeSparseStoredZip(const std::filesystem::path& zip, const std::string& name,
                                 uint64_t size, std::optional<uint64_t> declared = {}) {
    const std::vector<uint8_t> mib(1 << 20, 0);
    const uLong mibCrc = ::crc32(0, mib.data(), static_cast<uInt>(mib.size()));
    uLong crc = 0;
    const uint64_t unpacked = declared.value_or(size);
    for (uint64_t done = 0; done < unpacked;) {
        const uint64_t n = std::min<uint64_t>(mib.size(), unpacked - done);
        crc = n == mib.size() ? ::crc32_combine(crc, mibCrc, static_cast<z_off_t>(n))
                              : ::crc32(crc, mib.data(), static_cast<uInt>(n));
        done += n;
    }
    TestEntry e{name, 0, {}, static_cast<uint32_t>(crc), static_cast<uint32_t>(unpacked)};
    std::vector<uint8_t> bytes = buildZip({e});
    // buildZip wrote the entry's stored size as 0: put the real one in both headers, then move
    // the central directory behind the hole.
    const size_t local = 30 + name.size();
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(local));
    std::vector<uint8_t> tail(bytes.begin() + static_cast<std::ptrdiff_t>(local), bytes.end());
    const auto put32 = [](std::vector<uint8_t>& b, size_t at, uint64_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(head, 18, size);
    put32(tail, 20, size);
    put32(tail, tail.size() - 6, local + size);  // where the central directory starts
    writeFile(zip, head);
    std::filesystem::resize_file(zip, local + size);
    std::ofstream(zip, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(tail.data()),
               static_cast<std::streamsize>(tail.size()));
}

// The peak resident memory in KiB of a child process that runs `work` and exits with its result
// (true: 0), and whether it succeeded.
template <typename Work>
std::pair<long, bool> peakMemoryOf(Work&& work) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return {0, false};
    return {usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Resident memory of this process now, in KiB.
inline long residentNow() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace questral::archives::testing

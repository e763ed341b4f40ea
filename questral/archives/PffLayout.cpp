#include "questral/archives/PffLayout.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/Cp1252.h"
#include "platform/DiskSpace.h"

namespace questral::archives {
namespace pfflayout {

PffBytes encodeHeader(const PffHeader& h) {
    PffBytes out(kHeaderBytes);
    qarn::pff::encodeHeader(out.data(), h);
    return out;
}

namespace {

PffEntry decodeRecord(const uint8_t* p) {
    const qarn::pff::Record r = qarn::pff::decodeRecord(p);
    return {static_cast<int32_t>(r.flags),          static_cast<int32_t>(r.offset),
            static_cast<int32_t>(r.length),         static_cast<int32_t>(r.packDate),
            std::string(r.name.data(), kNameBytes), static_cast<int32_t>(r.info)};
}

void encodeRecord(uint8_t* p, const PffEntry& e) {
    qarn::pff::Record r;
    r.flags = static_cast<uint32_t>(e.flags);
    r.offset = static_cast<uint32_t>(e.offset);
    r.length = static_cast<uint32_t>(e.length);
    r.packDate = static_cast<uint32_t>(e.packDate);
    std::copy_n(e.name.begin(), kNameBytes, r.name.begin());
    r.info = static_cast<uint32_t>(e.info);
    qarn::pff::encodeRecord(p, r);
}

}  // namespace

// Windows-1252 lower case, as the game's platform folds names.
uint8_t lowerCp1252(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 0x10;
    if (c == 0x9F) return 0xFF;
    return c;
}

std::string lowerName(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(lowerCp1252(static_cast<uint8_t>(c)));
    return out;
}

// The ZTrim form of a record's name, lower-cased: what a wanted name is compared with.
std::string trimmedKey(std::string_view stored) {
    std::string kept;
    kept.reserve(kNameBytes);
    for (char c : stored.substr(0, kNameBytes)) {
        if (c != '\0' && c != '\x7f') kept.push_back(c);
    }
    size_t first = 0, n = kept.size();
    while (first < n && kept[first] == ' ') ++first;
    while (n > first && kept[n - 1] == ' ') --n;
    return lowerName(std::string_view(kept).substr(first, n - first));
}

std::string padded(std::string_view s, char pad) {
    std::string out(s.substr(0, kNameBytes));
    out.resize(kNameBytes, pad);
    return out;
}

bool overlaps(uint64_t a, uint64_t aLength, uint64_t b, uint64_t bLength) {
    return aLength > 0 && bLength > 0 && a < b + bLength && b < a + aLength;
}

uint64_t start(const PffEntry& e) { return static_cast<uint32_t>(e.offset); }
uint64_t size(const PffEntry& e) { return static_cast<uint32_t>(e.length); }

// True when no other record's data shares a byte with record k's: only then may new data go
// over it.
bool ownsAlone(const PffTable& t, size_t k) {
    const PffEntry& e = t.entries[k];
    const size_t n = std::min<size_t>(t.header.count, t.entries.size());
    for (size_t j = 0; j < n; ++j) {
        if (j != k && overlaps(start(e), size(e), start(t.entries[j]), size(t.entries[j])))
            return false;
    }
    return true;
}

// True when every record's data lies between the header and the table, where the format puts
// it: appended data and a moved table then never land on an entry's bytes.
bool layoutSafe(const PffTable& t) {
    const size_t n = std::min<size_t>(t.header.count, t.entries.size());
    for (size_t i = 0; i < n; ++i) {
        const PffEntry& e = t.entries[i];
        if (size(e) > 0 && (start(e) < kHeaderBytes || start(e) + size(e) > t.header.tableOffset))
            return false;
    }
    return true;
}

// Queues N bytes under a stored name in the table: over the entry's old data when they fit and
// nobody else uses those bytes, grown in place when the entry's data ends at the table, else
// behind all data at the table offset. The record index it wrote.
platform::Result<size_t> placePack(PffTable& t, PffNameIndex& names, std::string_view stored,
                                   int64_t n) {
    const std::string wanted = lowerName(ClsPFF::ZTrim(stored));
    int64_t tableOffset = t.header.tableOffset;
    uint32_t count = t.header.count;
    int64_t offset = tableOffset;
    int32_t k = names.find(t.entries, count, wanted);
    const bool appended = k < 0;
    if (appended) {
        k = static_cast<int32_t>(count++);
        tableOffset += n;
    } else {
        const PffEntry& old = t.entries[static_cast<size_t>(k)];
        const bool alone = ownsAlone(t, static_cast<size_t>(k));
        if (alone && n <= old.length) {
            offset = old.offset;  // over the old data
        } else if (alone && int64_t(old.offset) + old.length == tableOffset) {
            offset = old.offset;  // the last data before the table grows into it
            tableOffset += n - old.length;
        } else {
            tableOffset += n;  // behind all data; the old bytes stay unreferenced
        }
    }
    // The table and its trailer must stay addressable by 32-bit signed offsets.
    if (uint64_t(n) > kPffMaxBytes) return tooBigEntry(stored, uint64_t(n));
    const int64_t tableEnd = tableOffset + int64_t(kRecordBytes) * count + kTrailerBytes;
    if (uint64_t(tableEnd) > kPffMaxBytes) return tooBigFile(uint64_t(tableEnd));
    const auto index = static_cast<size_t>(k);
    if (t.entries.size() <= index) t.entries.resize(index + 1);
    t.entries[index] = PffEntry{0, static_cast<int32_t>(offset), static_cast<int32_t>(n),
                                0, padded(stored, '\0'),         0};
    t.header.count = count;
    t.header.tableOffset = static_cast<uint32_t>(tableOffset);
    if (appended) names.added(wanted, k, count);
    return index;
}

// Reads and checks the header and every record against the file: nothing of a damaged or
// hostile table is taken. The records' raw bytes come back in `raw`.
platform::Result<PffTable> readTable(const platform::RandomAccessFile& file, PffBytes& raw) try {
    const uint64_t fileSize = file.size();
    if (fileSize < kHeaderBytes) return PffFailure(platform::kErrBadFormat);
    uint8_t head[kHeaderBytes];
    file.readAt(0, head);
    PffTable t{qarn::pff::decodeHeader(head), {}};
    const PffHeader& h = t.header;
    const auto int32Max = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    const uint64_t tableBytes =
        h.count == 0 ? 0 : uint64_t(h.count - 1) * h.recordSize + kRecordBytes;
    if (h.headerSize < kHeaderBytes || h.recordSize < kRecordBytes || h.count > int32Max ||
        h.tableOffset < kHeaderBytes || h.tableOffset > int32Max ||
        h.tableOffset + tableBytes > fileSize)
        return PffFailure(platform::kErrBadFormat);
    raw.resize(static_cast<size_t>(tableBytes));
    file.readAt(h.tableOffset, raw);
    t.entries.reserve(h.count);
    for (uint32_t i = 0; i < h.count; ++i) {
        PffEntry e = decodeRecord(raw.data() + uint64_t(i) * h.recordSize);
        if (start(e) > int32Max || size(e) > int32Max || start(e) + size(e) > fileSize ||
            (size(e) > 0 && start(e) < kHeaderBytes))
            return PffFailure(platform::kErrBadFormat);
        t.entries.push_back(std::move(e));
    }
    return t;
} catch (const platform::FileError& e) {
    return fromFileError(e);
}

platform::Error failure(int32_t number, std::string text) {
    platform::Error error;
    error.code = number;
    error.text = std::move(text);
    return error;
}

platform::Error tooBigEntry(std::string_view storedName, uint64_t size) {
    return failure(kPffErrTooBig, "The file " + platform::cp1252ToUtf8(ClsPFF::ZTrim(storedName)) +
                                      " holds " + platform::sizeText(size) +
                                      ", and a file in a pff file holds at most " +
                                      platform::sizeText(kPffMaxBytes) + ".");
}

platform::Error tooBigFile(uint64_t size) {
    return failure(kPffErrTooBig, "The pff file would grow to " + platform::sizeText(size) +
                                      ", and a pff file holds at most " +
                                      platform::sizeText(kPffMaxBytes) + ".");
}

platform::Error tooBigWhileSaving(uint64_t size, std::string_view copyOf) {
    return failure(kPffErrTooBig, "Saving would take the pff file to " + platform::sizeText(size) +
                                      " on the way, for a copy of " + std::string(copyOf) +
                                      ", and a pff file reaches at most " +
                                      platform::sizeText(kPffMaxBytes) + ".");
}

void copyRange(const platform::RandomAccessFile& in, uint64_t from, uint64_t length,
               platform::RandomAccessFile& out, uint64_t at,
               const std::function<void(std::span<const uint8_t>)>& seen) {
    constexpr uint64_t kPiece = 1u << 20;
    PffBytes piece(static_cast<size_t>(std::min(kPiece, length)));
    for (uint64_t done = 0; done < length;) {
        const std::span part =
            std::span(piece).first(static_cast<size_t>(std::min(kPiece, length - done)));
        in.readAt(from + done, part);
        if (seen) seen(part);
        out.writeAt(at + done, part);
        done += part.size();
    }
}

platform::Error fromFileError(const platform::FileError& e) {
    return failure(
        e.errorNumber() == ENOENT ? platform::kErrFileNotFound : platform::kErrFileAccess,
        e.what());
}

PffBytes encodeTable(const std::vector<PffEntry>& entries) {
    PffBytes table(entries.size() * kRecordBytes + kTrailerBytes);
    for (size_t i = 0; i < entries.size(); ++i)
        encodeRecord(table.data() + i * kRecordBytes, entries[i]);
    std::copy_n(qarn::pff::kTrailer, kTrailerBytes, table.end() - kTrailerBytes);
    return table;
}

// The last word before anything is written: no byte the save writes (header, new data, table
// and trailer) may belong to an entry whose data stays where it is.
platform::Result<void> checkWritesOwnNothing(
    const PffTable& t, const std::vector<std::pair<size_t, uint64_t>>& writes) {
    std::vector<std::pair<uint64_t, uint64_t>> ranges = {
        {0, kHeaderBytes}, {t.header.tableOffset, t.entries.size() * kRecordBytes + kTrailerBytes}};
    std::vector<bool> written(t.entries.size(), false);
    for (const auto& [record, length] : writes) {
        written[record] = true;
        ranges.emplace_back(start(t.entries[record]), length);
    }
    for (size_t j = 0; j < t.entries.size(); ++j) {
        const PffEntry& e = t.entries[j];
        if (written[j] || size(e) == 0) continue;
        for (const auto& [at, length] : ranges) {
            if (overlaps(start(e), size(e), at, length)) return PffFailure(kPffErrUnsafeLayout);
        }
    }
    return {};
}

}  // namespace pfflayout

// The first of the first `count` records whose ZTrim name equals `wantedLower`, or -1. Game
// archives hold thousands of records, so the scan compares in place without copies.
int32_t PffNameIndex::find(const std::vector<PffEntry>& entries, uint32_t count,
                           const std::string& wantedLower) {
    const size_t n = std::min<size_t>(count, entries.size());
    if (!valid_ || builtFor_ != n) {
        first_.clear();
        first_.reserve(n);
        for (size_t i = 0; i < n; ++i)
            first_.try_emplace(pfflayout::trimmedKey(entries[i].name), static_cast<int32_t>(i));
        builtFor_ = n;
        valid_ = true;
    }
    const auto it = first_.find(wantedLower);
    return it == first_.end() ? -1 : it->second;
}

void PffNameIndex::added(const std::string& wantedLower, int32_t record, uint32_t count) {
    if (!valid_ || static_cast<size_t>(record) != builtFor_) return invalidate();
    first_.try_emplace(wantedLower, record);
    builtFor_ = count;
}

}  // namespace questral::archives

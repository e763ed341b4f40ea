#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <limits>

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/RandomAccessFile.h"
#include "questral/archives/ClsPFF.h"
#include "questral/archives/Crc32.h"
#include "questral/archives/PffCodec.h"

namespace questral::archives {

using namespace pffcodec;

// ---- saving ----------------------------------------------------------------------------------

void ClsPFF::SavePffFile() {
    progress(0);
    requireArchive();
    progress(10);
    // Records are always written 36 bytes apart; a table of another stride would be damaged.
    if (header_.recordSize != kRecordBytes) raise(kPffErrRecordSize);
    if (readOnly_) raise(kPffErrUnsafeLayout);
    if (isNew_) {
        saveNew();
    } else {
        saveInPlace();
    }
    progress(0);
    edited_ = isNew_ = false;
}

std::vector<ClsPFF::SlotWrite> ClsPFF::slotWrites() const {
    std::map<size_t, size_t> newest;  // record -> slot
    for (size_t s = 1; s < pending_.size(); ++s) {
        if (pending_[s].data) newest[pending_[s].record] = s;
    }
    std::vector<SlotWrite> writes;
    for (size_t s = 1; s < pending_.size(); ++s) {
        const auto& p = pending_[s];
        if (!p.data || newest[p.record] != s) continue;
        writes.push_back({s, p.record, &*p.data});
    }
    return writes;
}

// This object's edits, in the order they were made, applied to the table as it is on disk now.
// Entries another program added or replaced since the load stay; an edit of a record that is
// no longer the entry this object loaded is refused rather than applied to the wrong entry.
ClsPFF::Plan ClsPFF::replayOnto(PffTable t) const {
    for (const Change& c : changes_) {
        if (c.kind != Change::Kind::Fields || c.target.packed) continue;
        const size_t i = c.target.n;
        if (i >= t.header.count || i >= baseNames_.size() ||
            lowerName(ZTrim(t.entries[i].name)) != baseNames_[i])
            raise(kPffErrChanged);
    }
    PffNameIndex names;
    std::vector<size_t> packedAt(changes_.size(), 0);
    std::map<size_t, size_t> newest;  // record -> slot
    for (size_t ci = 0; ci < changes_.size(); ++ci) {
        const Change& c = changes_[ci];
        if (c.kind == Change::Kind::Pack) {
            const PendingData& data = *pending_[c.slot].data;
            packedAt[ci] = placePack(t, names, c.name, static_cast<int64_t>(data.size()));
            newest[packedAt[ci]] = c.slot;
        } else if (c.kind == Change::Kind::Version) {
            t.header.version = c.version;
        } else {
            PffEntry& e = t.entries[c.target.packed ? packedAt[c.target.n] : c.target.n];
            if (c.flags) e.flags = *c.flags;
            if (c.packDate) e.packDate = *c.packDate;
            if (c.info) e.info = *c.info;
            if (c.storedName) {
                e.name = *c.storedName;
                names.invalidate();
            }
        }
    }
    Plan plan{std::move(t), {}};
    for (const auto& [record, slot] : newest)
        plan.writes.push_back({slot, record, &*pending_[slot].data});
    std::sort(plan.writes.begin(), plan.writes.end(),
              [](const SlotWrite& a, const SlotWrite& b) { return a.slot < b.slot; });
    return plan;
}

// A new archive is written whole beside the target and renamed over it.
void ClsPFF::saveNew() {
    const auto writes = slotWrites();
    const PffBytes table = encodeTable(entries_);
    PffBytes image(header_.tableOffset + table.size());
    const PffBytes head = encodeHeader(header_);
    std::copy(head.begin(), head.end(), image.begin());
    progress(20);
    for (const auto& w : writes) {
        try {
            w.data->copyInto(image.data() + entries_[w.record].offset);
        } catch (const platform::FileError& e) {
            throw fromFileError(e);
        }
        progress(static_cast<int16_t>(20 + w.slot));
    }
    std::copy(table.begin(), table.end(), image.begin() + header_.tableOffset);
    progress(80);
    const auto written = platform::writeFileAtomic(
        openFileName_, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    if (!written) throw PffError(platform::kErrFileAccess, written.error);
    progress(100);
    takeOver(PffTable{header_, entries_});
}

namespace {

// Behind the trailer of the shadow table a save writes a completion record: where the final table
// goes and where each entry moved to the shadow copy goes back to. A save that dies while the
// header names the shadow table is finished from it by the next save, so the shadow copy's
// space is given back whatever moment the save died. Layout (little-endian words): "QFIN", the
// final table offset, the number m of moves, m pairs (record, final offset), and a CRC-32 over
// the shadow header, the shadow records and the words before it.
constexpr uint8_t kCompletionTag[4] = {'Q', 'F', 'I', 'N'};
constexpr size_t kCompletionFixed = 16;  // tag, table offset, count, CRC

struct Completion {
    uint32_t tableOffset = 0;
    std::vector<std::pair<uint32_t, uint32_t>> moves;  // record, final offset
};

uint32_t completionCrc(const PffHeader& shadowHeader, std::span<const uint8_t> shadowRecords,
                       std::span<const uint8_t> words) {
    uint32_t crc = crc32Update(0, encodeHeader(shadowHeader));
    crc = crc32Update(crc, shadowRecords);
    return crc32Update(crc, words);
}

PffBytes encodeCompletion(const Completion& c, const PffHeader& shadowHeader,
                          std::span<const uint8_t> shadowRecords) {
    PffBytes out(kCompletionFixed + 8 * c.moves.size());
    std::copy_n(kCompletionTag, 4, out.begin());
    putU32(out.data() + 4, c.tableOffset);
    putU32(out.data() + 8, static_cast<uint32_t>(c.moves.size()));
    for (size_t i = 0; i < c.moves.size(); ++i) {
        putU32(out.data() + 12 + 8 * i, c.moves[i].first);
        putU32(out.data() + 16 + 8 * i, c.moves[i].second);
    }
    const size_t words = out.size() - 4;
    putU32(out.data() + words,
           completionCrc(shadowHeader, shadowRecords, std::span(out).first(words)));
    return out;
}

// The completion record behind the table `t` names, when the file ends with one that belongs to
// exactly this header and table.
std::optional<Completion> readCompletion(const platform::RandomAccessFile& file, const PffTable& t,
                                         const PffBytes& records) {
    const uint64_t tail = uint64_t(t.header.tableOffset) + records.size() + kTrailerBytes;
    const uint64_t size = file.size();
    if (t.header.recordSize != kRecordBytes || size < tail + kCompletionFixed ||
        (size - tail - kCompletionFixed) % 8 != 0 ||
        (size - tail - kCompletionFixed) / 8 > t.header.count)
        return std::nullopt;
    PffBytes bytes(static_cast<size_t>(size - tail));
    file.readAt(tail, bytes);
    const size_t words = bytes.size() - 4;
    if (!std::equal(kCompletionTag, kCompletionTag + 4, bytes.begin()) ||
        kCompletionFixed + 8 * uint64_t(getU32(bytes.data() + 8)) != bytes.size() ||
        getU32(bytes.data() + words) !=
            completionCrc(t.header, records, std::span(bytes).first(words)))
        return std::nullopt;
    Completion c;
    c.tableOffset = getU32(bytes.data() + 4);
    for (size_t at = 12; at < words; at += 8)
        c.moves.emplace_back(getU32(bytes.data() + at), getU32(bytes.data() + at + 4));
    return c;
}

// The final layout a completion record describes, when writing it cannot touch a byte that the
// archive as it stands (header, table, completion record, any entry's data) or another write of
// it needs: only then is it finished, and finishing it again after another crash is the same.
std::optional<PffTable> finalLayout(const PffTable& t, const Completion& c, uint64_t fileSize) {
    const uint64_t tableEnd =
        uint64_t(c.tableOffset) + t.entries.size() * kRecordBytes + kTrailerBytes;
    if (c.tableOffset < kHeaderBytes || tableEnd > uint64_t(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    std::vector<std::pair<uint64_t, uint64_t>> writes = {{c.tableOffset, tableEnd - c.tableOffset}};
    std::vector<std::pair<uint64_t, uint64_t>> kept = {
        {0, kHeaderBytes}, {t.header.tableOffset, fileSize - t.header.tableOffset}};
    for (const PffEntry& e : t.entries) kept.emplace_back(start(e), size(e));
    PffTable done = t;
    done.header.tableOffset = c.tableOffset;
    std::vector<bool> moved(t.entries.size(), false);
    for (const auto& [record, offset] : c.moves) {
        if (record >= t.entries.size() || moved[record]) return std::nullopt;
        moved[record] = true;
        const uint64_t length = size(t.entries[record]);
        if (offset < kHeaderBytes || offset + length > c.tableOffset) return std::nullopt;
        writes.emplace_back(offset, length);
        done.entries[record].offset = static_cast<int32_t>(offset);
    }
    for (size_t i = 0; i < writes.size(); ++i) {
        for (const auto& [at, length] : kept)
            if (overlaps(writes[i].first, writes[i].second, at, length)) return std::nullopt;
        for (size_t j = 0; j < i; ++j)
            if (overlaps(writes[i].first, writes[i].second, writes[j].first, writes[j].second))
                return std::nullopt;
    }
    return done;
}

}  // namespace

// A save that died after pointing the header at its shadow table is finished: the moved data
// and the final table are written where the completion record says, the header is pointed at
// the final table and the file is cut behind it. True when there was one to finish.
bool ClsPFF::finishInterruptedSave(platform::RandomAccessFile& file, const PffTable& disk,
                                   const PffBytes& diskTable) {
    const auto completion = readCompletion(file, disk, diskTable);
    if (!completion) return false;
    const auto layout = finalLayout(disk, *completion, file.size());
    if (!layout) return false;
    for (const auto& [record, offset] : completion->moves) {
        const PffEntry& e = disk.entries[record];
        PffBytes data(static_cast<size_t>(size(e)));
        file.readAt(start(e), data);
        file.writeAt(offset, data);
    }
    const PffBytes table = encodeTable(layout->entries);
    file.writeAt(layout->header.tableOffset, table);
    file.sync();
    file.writeAt(0, encodeHeader(layout->header));
    file.sync();
    file.truncate(layout->header.tableOffset + table.size());
    return true;
}

// An existing archive is updated in place so the cost follows the queued data, not the archive.
// Under the lock the table is read afresh and this object's edits are applied to it, so a
// second writer's entries survive. At every moment the header on disk names a complete table
// whose data nothing is overwriting:
//   1. the space the save needs behind the end of the file is allocated, and the queued data, a
//      table naming it and a completion record go there (a shadow copy);
//   2. the header is pointed at that shadow table;
//   3. the final data, table and trailer are written where the format puts them;
//   4. the header is pointed at the final table;
//   5. the file is cut behind the trailer: the shadow copy and whatever an earlier save that
//      died left there.
// A crash or a failed write at any step leaves the old or the new archive readable. A failure
// before step 2 cuts the file back to its old length, so a full disk gets its space back; a save
// that dies between steps 2 and 4 is finished by the next save.
namespace {

// Writes that follow one another on the disk go out together, up to 1 MiB at a time: a save of
// thousands of small entries then costs a few system calls, not one per entry. Nothing is on
// the disk before flush(), which must come before the next sync.
class JoinedWrites {
public:
    explicit JoinedWrites(platform::RandomAccessFile& file) : file_(file) {}

    template <typename Data>
    void write(uint64_t at, const Data& data) {
        const auto n = static_cast<size_t>(data.size());
        if (!joined_.empty() && (at != start_ + joined_.size() || joined_.size() + n > kJoin))
            flush();
        if (n > kJoin) {
            data.writeTo(file_, at);
            return;
        }
        if (joined_.empty()) start_ = at;
        const size_t before = joined_.size();
        joined_.resize(before + n);
        data.copyInto(joined_.data() + before);
    }

    void flush() {
        if (joined_.empty()) return;
        file_.writeAt(start_, joined_);
        joined_.clear();
    }

private:
    static constexpr size_t kJoin = 1u << 20;
    platform::RandomAccessFile& file_;
    uint64_t start_ = 0;
    PffBytes joined_;
};

}  // namespace

void ClsPFF::saveInPlace() {
    try {
        platform::RandomAccessFile file(openFileName_, platform::RandomAccessFile::Mode::ReadWrite);
        if (!file.lock(platform::RandomAccessFile::Lock::Exclusive, lockWait)) raise(kPffErrLocked);
        PffBytes diskTable;
        PffTable disk = readTable(file, diskTable);
        if (finishInterruptedSave(file, disk, diskTable)) disk = readTable(file, diskTable);
        if (disk.header.recordSize != kRecordBytes) raise(kPffErrRecordSize);
        if (!layoutSafe(disk)) raise(kPffErrUnsafeLayout);
        Plan plan = replayOnto(disk);
        const PffTable& t = plan.table;
        std::vector<std::pair<size_t, uint64_t>> writeRanges;
        for (const auto& w : plan.writes) writeRanges.emplace_back(w.record, w.data->size());
        checkWritesOwnNothing(t, writeRanges);

        const uint64_t fileSize = file.size();
        const PffBytes finalTable = encodeTable(t.entries);
        const uint64_t finalEnd = t.header.tableOffset + finalTable.size();
        uint64_t shadow = (std::max(fileSize, finalEnd) + 7) / 8 * 8;
        const uint64_t shadowStart = shadow;
        std::map<size_t, uint64_t> moved;
        Completion completion{t.header.tableOffset, {}};
        for (const auto& w : plan.writes) {
            moved[w.record] = shadow;
            completion.moves.emplace_back(static_cast<uint32_t>(w.record),
                                          static_cast<uint32_t>(t.entries[w.record].offset));
            shadow += w.data->size();
        }
        const PffBytes shadowTable = encodeTable(t.entries, moved);
        PffTable shadowState = t;
        shadowState.header.tableOffset = static_cast<uint32_t>(shadow);
        for (const auto& [record, at] : moved)
            shadowState.entries[record].offset = static_cast<int32_t>(at);
        if (shadow + shadowTable.size() > uint64_t(std::numeric_limits<int32_t>::max()))
            throw runtimeError(platform::kErrOverflow);
        const PffBytes completionRecord =
            encodeCompletion(completion, shadowState.header,
                             std::span(shadowTable).first(shadowTable.size() - kTrailerBytes));
        try {
            // Allocated first, so that no write of this save, the final ones included, can find
            // the disk full once the header has moved.
            file.reserve(fileSize,
                         shadow + shadowTable.size() + completionRecord.size() - fileSize);
            uint64_t at = shadowStart;
            JoinedWrites shadowWrites(file);
            for (const auto& w : plan.writes) {
                shadowWrites.write(at, *w.data);
                at += w.data->size();
            }
            shadowWrites.flush();
            file.writeAt(shadow, shadowTable);
            file.writeAt(shadow + shadowTable.size(), completionRecord);
            file.sync();
            file.writeAt(0, encodeHeader(shadowState.header));
        } catch (...) {
            // Nothing names these bytes once the header is the old one again: they go, so a
            // failed save leaves the file as it was, and a full disk as full as it was.
            try {
                file.writeAt(0, encodeHeader(disk.header));
                file.truncate(fileSize);
            } catch (const platform::FileError&) {
                // The archive is the old or the new one; the next save cuts what is left.
            }
            throw;
        }
        // From here the archive on disk holds the edits: should a later step fail, this object
        // is what the disk is, and the next save finishes the layout.
        const auto queued = std::move(pending_);  // the writes below point into it
        takeOver(std::move(shadowState));
        file.sync();
        progress(20);

        JoinedWrites finalWrites(file);
        for (const auto& w : plan.writes) {
            finalWrites.write(static_cast<uint32_t>(t.entries[w.record].offset), *w.data);
            progress(static_cast<int16_t>(20 + w.slot));
        }
        finalWrites.flush();
        writeFinalTable(file, disk, diskTable, t.header.tableOffset, finalTable);
        progress(80);
        file.sync();
        file.writeAt(0, encodeHeader(t.header));
        file.sync();
        if (file.size() > finalEnd) file.truncate(finalEnd);
        takeOver(std::move(plan.table));
    } catch (const platform::FileError& e) {
        throw fromFileError(e);
    }
    progress(100);
}

// A table that stays where it was is rewritten only where its records changed: saving one map
// into a game archive of thousands of entries then writes a record, not the whole table.
void ClsPFF::writeFinalTable(platform::RandomAccessFile& file, const PffTable& disk,
                             const PffBytes& diskTable, uint64_t at, const PffBytes& table) {
    const size_t records = table.size() - kTrailerBytes;
    size_t same = 0;  // bytes from the start known to need no write, whole records only
    if (at == disk.header.tableOffset) same = std::min(diskTable.size(), records);
    size_t i = 0;
    while (i < same) {
        if (std::equal(table.begin() + i, table.begin() + i + kRecordBytes,
                       diskTable.begin() + i)) {
            i += kRecordBytes;
            continue;
        }
        size_t end = i + kRecordBytes;
        while (end < same && !std::equal(table.begin() + end, table.begin() + end + kRecordBytes,
                                         diskTable.begin() + end))
            end += kRecordBytes;
        file.writeAt(at + i, std::span(table).subspan(i, end - i));
        i = end;
    }
    file.writeAt(at + same, std::span(table).subspan(same));
}

}  // namespace questral::archives

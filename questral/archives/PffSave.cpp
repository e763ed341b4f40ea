#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <filesystem>
#include <limits>
#include <optional>

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/RandomAccessFile.h"
#include "questral/archives/ClsPFF.h"
#include "questral/archives/Crc32.h"
#include "questral/archives/PffLayout.h"

namespace questral::archives {

using namespace pfflayout;

// ---- saving ----------------------------------------------------------------------------------

platform::Result<void> ClsPFF::SavePffFile() {
    progress(0);
    if (auto loaded = requireArchive(); !loaded) return loaded;
    progress(10);
    // Records are always written 36 bytes apart; a table of another stride would be damaged.
    if (header_.recordSize != kRecordBytes) return PffFailure(kPffErrRecordSize);
    if (readOnly_) return PffFailure(kPffErrUnsafeLayout);
    // The index of the names is made again when a name is next looked up: a save of thousands
    // of entries makes one of its own, and the two are not held together.
    names_ = PffNameIndex{};
    if (auto saved = isNew_ ? saveNew() : saveInPlace(); !saved) return saved;
    progress(0);
    edited_ = isNew_ = false;
    return {};
}

std::vector<ClsPFF::SlotWrite> ClsPFF::slotWrites() const {
    std::vector<size_t> newest(entries_.size(), 0);  // per record: its newest slot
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
platform::Result<ClsPFF::Plan> ClsPFF::replayOnto(PffTable t) const {
    for (const Change& c : changes_) {
        if (c.kind != Change::Kind::Fields || c.target.packed) continue;
        const size_t i = c.target.n;
        if (i >= t.header.count || i >= loaded_.entries.size() ||
            trimmedKey(t.entries[i].name) != trimmedKey(loaded_.entries[i].name))
            return PffFailure(kPffErrChanged);
    }
    // Each pack adds a record at the most: the table and the writes grow once, not by copies.
    t.entries.reserve(t.entries.size() + pending_.size());
    PffNameIndex names;
    std::vector<size_t> packedAt(pending_.size(), 0);  // per slot: the record it was placed at
    std::vector<size_t> newest;  // per record: the slot of its newest data, 0 for none
    const auto apply = [&](const Change& c) {
        if (c.kind == Change::Kind::Version) {
            t.header.version = c.version;
            return;
        }
        PffEntry& e = t.entries[c.target.packed ? packedAt[c.target.n] : c.target.n];
        if (c.flags) e.flags = *c.flags;
        if (c.packDate) e.packDate = *c.packDate;
        if (c.info) e.info = *c.info;
        if (c.renamed) {
            e.name = std::string(c.storedName());
            names.invalidate();
        }
    };
    size_t next = 0;  // the first change not applied yet
    for (size_t slot = 1; slot < pending_.size(); ++slot) {
        while (next < changes_.size() && changes_[next].slotCount <= slot) apply(changes_[next++]);
        const PendingBuffer& p = pending_[slot];
        if (!p.data) continue;
        const auto placed =
            placePack(t, names, p.storedName(), static_cast<int64_t>(p.data->size()));
        if (!placed) return placed.error();
        packedAt[slot] = *placed;
        if (newest.size() <= *placed) newest.resize(*placed + 1, 0);
        newest[*placed] = slot;
    }
    while (next < changes_.size()) apply(changes_[next++]);
    Plan plan{std::move(t), {}};
    plan.writes.reserve(pending_.size());
    for (size_t record = 0; record < newest.size(); ++record)
        if (const size_t slot = newest[record]; slot != 0)
            plan.writes.push_back({slot, record, &*pending_[slot].data});
    std::sort(plan.writes.begin(), plan.writes.end(),
              [](const SlotWrite& a, const SlotWrite& b) { return a.slot < b.slot; });
    return plan;
}

// A new archive is written whole beside the target and renamed over it.
platform::Result<void> ClsPFF::saveNew() {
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
            if (auto changed = changedUnderRead(writes, entries_)) return *changed;
            return fromFileError(e);
        }
        progress(static_cast<int16_t>(20 + w.slot));
    }
    std::copy(table.begin(), table.end(), image.begin() + header_.tableOffset);
    try {
        if (auto changed = changedSource(writes, entries_)) return *changed;
    } catch (const platform::FileError& e) {
        return fromFileError(e);
    }
    progress(80);
    const auto written = platform::writeFileAtomic(
        openFileName_, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    if (!written) return failure(platform::kErrFileAccess, written.error().text);
    progress(100);
    takeOver(PffTable{header_, entries_});
    return {};
}

namespace {

// Behind the trailer of a table the header names only while a save runs, a save writes a
// completion record: where the final table goes and where each entry moved to a shadow copy goes
// back to. A save that dies while the header names such a table is finished from it by the next
// save, so the space the save took is given back whatever moment it died. The first table of a
// save that writes new data where the old table stood is such a table too: a copy of the old
// table, with no moves and the old table's place as its final one, so finishing it puts the old
// archive back. Layout (little-endian words): "QFIN", the final table offset, the number m of
// moves, m pairs (record, final offset), and a CRC-32 over the header naming the table, its
// records and the words before it.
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

// The completion record right behind the trailer of the table `t` names, when there is one that
// belongs to exactly this header and table.
std::optional<Completion> readCompletion(const platform::RandomAccessFile& file, const PffTable& t,
                                         const PffBytes& records) {
    const uint64_t tail = uint64_t(t.header.tableOffset) + records.size() + kTrailerBytes;
    const uint64_t size = file.size();
    if (t.header.recordSize != kRecordBytes || size < tail + kCompletionFixed) return std::nullopt;
    PffBytes fixed(kCompletionFixed);
    file.readAt(tail, fixed);
    const uint64_t moves = getU32(fixed.data() + 8);
    if (!std::equal(kCompletionTag, kCompletionTag + 4, fixed.begin()) || moves > t.header.count ||
        size < tail + kCompletionFixed + 8 * moves)
        return std::nullopt;
    PffBytes bytes(static_cast<size_t>(kCompletionFixed + 8 * moves));
    file.readAt(tail, bytes);
    const size_t words = bytes.size() - 4;
    if (getU32(bytes.data() + words) !=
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
    if (c.tableOffset < kHeaderBytes || tableEnd > kPffMaxBytes) return std::nullopt;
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

// Where an in-place save puts what it writes beside the final layout, and how far the file
// reaches meanwhile. Data that lands where no entry's data lies (behind all data, where the old
// table stood) goes straight to its place, once, after the old table has moved out of its way;
// data that replaces an entry's bytes in place goes to a shadow copy first, so that a table
// naming it exists until the final table does. Whatever a header names while the save runs
// stays within the offsets the format reaches: that, not the final size, is what limits a save.
struct SaveLayout {
    uint64_t finalEnd = 0;
    std::vector<bool> direct;              // per write: straight to its place
    std::optional<uint64_t> oldTableCopy;  // where the old table moves first
    std::vector<uint64_t> shadow;          // per write replacing data: where its copy goes
    std::optional<uint64_t> shadowTable;   // the table naming the copies (a pure table change
                                           // needs one too: the final table replaces the old)
    uint64_t end = 0;                      // the file's size while it saves
};

uint64_t aligned(uint64_t at) { return (at + 7) / 8 * 8; }

platform::Result<SaveLayout> planLayout(const PffTable& disk, uint64_t fileSize, const PffTable& t,
                                        const std::vector<std::pair<size_t, uint64_t>>& writes) {
    SaveLayout l;
    l.finalEnd = t.header.tableOffset + t.entries.size() * kRecordBytes + kTrailerBytes;
    l.direct.assign(writes.size(), false);
    l.shadow.assign(writes.size(), 0);
    // The old data's ranges by their start, each with the furthest end up to it: a write lands on
    // old data when one of the ranges starting before its end reaches past its start.
    std::vector<std::pair<uint64_t, uint64_t>> data;
    for (const PffEntry& e : disk.entries)
        if (size(e) > 0) data.emplace_back(start(e), start(e) + size(e));
    std::sort(data.begin(), data.end());
    for (size_t j = 1; j < data.size(); ++j)
        data[j].second = std::max(data[j].second, data[j - 1].second);
    bool anyDirect = false, anyInPlace = false;
    for (size_t i = 0; i < writes.size(); ++i) {
        const auto& [record, length] = writes[i];
        const uint64_t from = start(t.entries[record]);
        const auto before =
            std::lower_bound(data.begin(), data.end(), std::pair{from + length, uint64_t(0)});
        const bool overData = length > 0 && before != data.begin() && (before - 1)->second > from;
        l.direct[i] = !overData && length > 0;
        anyDirect = anyDirect || l.direct[i];
        anyInPlace = anyInPlace || overData;
    }
    uint64_t at = aligned(std::max(fileSize, l.finalEnd));
    // Every table a header names, with its trailer, within the offsets; what follows it (the
    // completion record) may lie beyond.
    const auto named = [&](uint64_t tableAt, size_t records,
                           std::string_view copyOf) -> platform::Result<void> {
        const uint64_t end = tableAt + records * kRecordBytes + kTrailerBytes;
        if (end > kPffMaxBytes) return tooBigWhileSaving(end, copyOf);
        return {};
    };
    if (anyDirect) {
        l.oldTableCopy = at;
        if (auto fits = named(at, disk.entries.size(), "its old table"); !fits) return fits.error();
        at = aligned(at + disk.entries.size() * kRecordBytes + kTrailerBytes + kCompletionFixed);
    }
    if (anyInPlace || !anyDirect) {
        size_t moves = 0;
        for (size_t i = 0; i < writes.size(); ++i) {
            if (l.direct[i] || writes[i].second == 0) continue;
            l.shadow[i] = at;
            at += writes[i].second;
            ++moves;
        }
        l.shadowTable = at;
        if (auto fits = named(at, t.entries.size(),
                              anyInPlace ? "what it replaces in place" : "its new table");
            !fits)
            return fits.error();
        at += t.entries.size() * kRecordBytes + kTrailerBytes + kCompletionFixed + 8 * moves;
    }
    l.end = at;
    return l;
}

// Writes that follow one another on the disk go out together, as many as one system call takes:
// a save of thousands of small entries then costs a few calls, not one per entry. Data held in
// memory goes straight from where it waits; data read from a file is read once into the batch
// when it is small, and a piece at a time when it is not. Nothing is on the disk before
// flush(), which must come before the next sync; the data must stay where it is until then.
class JoinedWrites {
public:
    explicit JoinedWrites(platform::RandomAccessFile& file) : file_(file) {}

    template <typename Data>
    void write(uint64_t at, const Data& data) {
        if (!pieces_.empty() && at != start_ + joined_) flush();
        std::span<const uint8_t> piece = data.held();
        if (piece.size() != data.size()) {
            if (data.size() > kReadPiece) {
                flush();
                data.writeTo(file_, at);
                return;
            }
            read_.emplace_back(static_cast<size_t>(data.size()));
            data.copyInto(read_.back().data());
            readBytes_ += data.size();
            piece = read_.back();
        }
        if (pieces_.empty()) start_ = at;
        pieces_.push_back(piece);
        joined_ += piece.size();
        if (readBytes_ > kReadHeld) flush();
    }

    void flush() {
        if (pieces_.empty()) return;
        file_.writeAt(start_, pieces_);
        pieces_.clear();
        read_.clear();
        joined_ = readBytes_ = 0;
    }

private:
    static constexpr uint64_t kReadPiece = 1u << 20;  // read into the batch up to this size
    static constexpr uint64_t kReadHeld = 8u << 20;   // and this much at a time
    platform::RandomAccessFile& file_;
    uint64_t start_ = 0;
    uint64_t joined_ = 0;
    uint64_t readBytes_ = 0;
    std::vector<std::span<const uint8_t>> pieces_;
    std::deque<PffBytes> read_;
};

// Data that this save already wrote into the archive, read back from there.
struct WrittenCopy {
    const platform::RandomAccessFile& file;
    uint64_t from = 0;
    uint64_t length = 0;

    uint64_t size() const { return length; }
    std::span<const uint8_t> held() const { return {}; }
    void copyInto(uint8_t* out) const { file.readAt(from, std::span(out, length)); }
    void writeTo(platform::RandomAccessFile& out, uint64_t at) const {
        copyRange(file, from, length, out, at);
    }
};

// A save that stops, changing nothing, for a reason of its own rather than a failed write.
struct SaveRefused {
    platform::Error error;
};

}  // namespace

namespace {

platform::Error sourceChanged(const std::string& path, const std::string& entry,
                              const std::string& why) {
    return failure(
        kPffErrSourceChanged,
        (path.empty() ? "The data spooled for " + entry : path + ", packed as " + entry + ",") +
            " " + why + ", so the save stopped and changed nothing.");
}

}  // namespace

std::optional<platform::Error> ClsPFF::changedSource(const std::vector<SlotWrite>& writes,
                                                     const std::vector<PffEntry>& entries) {
    for (const SlotWrite& w : writes) {
        const auto why = w.data->changedSinceRead();
        if (!why) continue;
        return sourceChanged(w.data->path(), platform::cp1252ToUtf8(ZTrim(entries[w.record].name)),
                             *why);
    }
    return std::nullopt;
}

// A file cut short while the save read it ends the read early: that is said as the change it
// is, not as the read's "unexpected end".
std::optional<platform::Error> ClsPFF::changedUnderRead(const std::vector<SlotWrite>& writes,
                                                        const std::vector<PffEntry>& entries) {
    for (const SlotWrite& w : writes) {
        bool changed = false;
        try {
            changed = w.data->fileChanged();
        } catch (const platform::FileError&) {
            continue;  // the failure already under way says it
        }
        if (changed)
            return sourceChanged(w.data->path(),
                                 platform::cp1252ToUtf8(ZTrim(entries[w.record].name)),
                                 "changed while it was being read");
    }
    return std::nullopt;
}

// A file that is the archive (by its name or through a link) would be read while the save
// writes over it.
std::optional<platform::Error> ClsPFF::packedItself(
    const platform::RandomAccessFile& archive) const {
    const platform::RandomAccessFile::Stamp self = archive.stamp();
    const platform::RandomAccessFile* last = nullptr;  // spooled files share theirs
    for (const SlotWrite& w : slotWrites()) {
        const platform::RandomAccessFile* source = w.data->file();
        if (!source || source == last) continue;
        last = source;
        const platform::RandomAccessFile::Stamp s = source->stamp();
        if (s.device == self.device && s.inode == self.inode)
            return failure(kPffErrItself, (w.data->path().empty() ? "A file" : w.data->path()) +
                                              " is the pff file " + openFileName_ +
                                              " itself, which cannot be packed into itself.");
    }
    return std::nullopt;
}

// A save that died while the header named a table of its own is finished: the moved data and
// the final table are written where the completion record says, the header is pointed at the
// final table and the file is cut behind it. True when there was one to finish.
bool ClsPFF::finishInterruptedSave(platform::RandomAccessFile& file, const PffTable& disk,
                                   const PffBytes& diskTable) {
    const auto completion = readCompletion(file, disk, diskTable);
    if (!completion) return false;
    const auto layout = finalLayout(disk, *completion, file.size());
    if (!layout) return false;
    for (const auto& [record, offset] : completion->moves) {
        const PffEntry& e = disk.entries[record];
        copyRange(file, start(e), size(e), file, offset);
    }
    const PffBytes table = encodeTable(layout->entries);
    file.writeAt(layout->header.tableOffset, table);
    file.sync();
    file.writeAt(0, encodeHeader(layout->header));
    file.sync();
    file.truncate(layout->header.tableOffset + table.size());
    return true;
}

platform::Result<ClsPFF::SaveRoom> ClsPFF::SaveRoomFor(
    const std::vector<PlannedFile>& files) const {
    if (auto loaded = requireArchive(); !loaded) return loaded.error();
    auto plan = replayOnto(loaded_);
    if (!plan) return plan.error();
    PffTable& t = plan->table;
    std::vector<std::optional<uint64_t>> written;  // per record: the size of the data it takes last
    const auto take = [&written](size_t record, uint64_t size) {
        if (written.size() <= record) written.resize(record + 1);
        written[record] = size;
    };
    for (const auto& w : plan->writes) take(w.record, w.data->size());
    PffNameIndex names;
    for (const PlannedFile& f : files) {
        const auto stored = toStoredName(f.name, kPffErrNameTooLong);
        if (!stored) return stored.error();
        if (f.size > kPffMaxBytes) return tooBigEntry(*stored, f.size);
        const auto placed = placePack(t, names, *stored, static_cast<int64_t>(f.size));
        if (!placed) return placed.error();
        take(*placed, f.size);
    }
    std::vector<std::pair<size_t, uint64_t>> writes;
    for (size_t record = 0; record < written.size(); ++record)
        if (written[record]) writes.emplace_back(record, *written[record]);
    SaveRoom room;
    room.finalSize = t.header.tableOffset + t.entries.size() * kRecordBytes + kTrailerBytes;
    if (isNew_) {
        room.peakSize = room.finalSize;  // written whole beside the file it replaces
        return room;
    }
    try {
        room.size =
            platform::RandomAccessFile(openFileName_, platform::RandomAccessFile::Mode::Read)
                .size();
    } catch (const platform::FileError& e) {
        return fromFileError(e);
    }
    const auto layout = planLayout(loaded_, room.size, t, writes);
    if (!layout) return layout.error();
    room.peakSize = std::max(room.size, layout->end);
    return room;
}

// One in-place save, step by step (see saveInPlace); undo() puts the old archive back for as
// long as it is not yet the new one.
struct ClsPFF::InPlaceSave {
    enum class Stage { Old, OldTableMoved, Edited };

    platform::RandomAccessFile& file;
    const PffHeader& disk;  // the header on disk before the save
    const PffBytes& diskTable;
    const uint64_t fileSize;
    const SaveLayout& layout;
    Plan& plan;
    Stage stage = Stage::Old;
    PffBytes oldTail;  // the old table as it stands, trailer included
    // Once the archive holds the edits: what a failure of the step under way leaves unsure.
    std::string_view unconfirmed;
    static constexpr const char* kNotOnDisk = "the disk did not confirm that it is stored";
    static constexpr const char* kNotInPlace =
        "it stopped before it had moved the data to its final place, which the next save does";
    static constexpr const char* kRoomKept =
        "the room it used on the way stays taken until the next save gives it back";

    void run(ClsPFF& pff) {
        const PffTable& t = plan.table;
        // Allocated first, so that no write of this save, the final ones included, can find the
        // disk full once the header has moved.
        if (layout.end > fileSize) file.reserve(fileSize, layout.end - fileSize);
        if (layout.oldTableCopy) moveOldTable();
        JoinedWrites writes(file);
        for (size_t i = 0; i < plan.writes.size(); ++i)
            if (layout.direct[i]) writes.write(finalOffset(i), *plan.writes[i].data);
        if (!layout.shadowTable) {
            // Nothing replaces an entry's data: with the old table out of the way, the final
            // table goes straight to its place, and the header makes the archive the new one.
            writes.flush();
            pff.writeFinalTable(file, disk, diskTable, t.header.tableOffset, encodeTable(t.entries),
                                true);
            file.sync();
            requireSourcesUnchanged();
            file.writeAt(0, encodeHeader(t.header));
            stage = Stage::Edited;
            pff.takeOver(std::move(plan.table));
            unconfirmed = kNotOnDisk;
            file.sync();
            unconfirmed = kRoomKept;
            if (file.size() > layout.finalEnd) file.truncate(layout.finalEnd);
            return;
        }
        // The final table with each replacing entry at its shadow copy.
        PffTable shadowState = t;
        shadowState.header.tableOffset = static_cast<uint32_t>(*layout.shadowTable);
        Completion completion{t.header.tableOffset, {}};
        for (size_t i = 0; i < plan.writes.size(); ++i) {
            const SlotWrite& w = plan.writes[i];
            if (layout.direct[i] || w.data->size() == 0) continue;
            shadowState.entries[w.record].offset = static_cast<int32_t>(layout.shadow[i]);
            completion.moves.emplace_back(static_cast<uint32_t>(w.record), finalOffset(i));
            writes.write(layout.shadow[i], *w.data);
        }
        writes.flush();
        const PffBytes shadowTable = encodeTable(shadowState.entries);
        file.writeAt(*layout.shadowTable, shadowTable);
        file.writeAt(
            *layout.shadowTable + shadowTable.size(),
            encodeCompletion(completion, shadowState.header,
                             std::span(shadowTable).first(shadowTable.size() - kTrailerBytes)));
        file.sync();
        requireSourcesUnchanged();
        file.writeAt(0, encodeHeader(shadowState.header));
        // From here the archive on disk holds the edits: should a later step fail, the object
        // is what the disk is, and the next save finishes the layout.
        stage = Stage::Edited;
        const auto queued = std::move(pff.pending_);  // the writes below point into it
        pff.takeOver(std::move(shadowState));
        unconfirmed = kNotOnDisk;
        file.sync();
        pff.progress(20);

        // What came from files is copied from its shadow copy, which the check above covered:
        // nothing outside the archive is read once the header names the new data.
        unconfirmed = kNotInPlace;
        JoinedWrites finalWrites(file);
        for (size_t i = 0; i < plan.writes.size(); ++i) {
            if (layout.direct[i]) continue;
            const PendingData& data = *plan.writes[i].data;
            if (data.file() && data.size() > 0)
                finalWrites.write(finalOffset(i), WrittenCopy{file, layout.shadow[i], data.size()});
            else
                finalWrites.write(finalOffset(i), data);
            pff.progress(static_cast<int16_t>(20 + plan.writes[i].slot));
        }
        finalWrites.flush();
        pff.writeFinalTable(file, disk, diskTable, t.header.tableOffset, encodeTable(t.entries),
                            layout.oldTableCopy.has_value());
        pff.progress(80);
        file.sync();
        file.writeAt(0, encodeHeader(t.header));
        unconfirmed = kNotOnDisk;
        file.sync();
        unconfirmed = kRoomKept;
        if (file.size() > layout.finalEnd) file.truncate(layout.finalEnd);
        pff.takeOver(std::move(plan.table));
    }

    // Nothing names the bytes this save wrote once the old table is back where it was and the
    // header names it again: they go, so a failed save leaves the file as it was, and a full
    // disk as full as it was. Once the archive holds the edits nothing is undone: the next save
    // finishes it.
    void undo() noexcept {
        if (stage == Stage::Edited) return;
        try {
            if (stage == Stage::OldTableMoved) {
                file.writeAt(disk.tableOffset, oldTail);
                file.sync();
            }
            file.writeAt(0, encodeHeader(disk));
            if (stage == Stage::OldTableMoved) file.sync();
            file.truncate(fileSize);
        } catch (const platform::FileError&) {
            // The archive is the old one; the next save puts its table back and cuts the rest.
        }
    }

private:
    // The last word before a header names what this save wrote: the files it read from hold
    // what was packed, or nothing is saved.
    void requireSourcesUnchanged() const {
        if (auto changed = ClsPFF::changedSource(plan.writes, plan.table.entries))
            throw SaveRefused{*changed};
    }

    uint32_t finalOffset(size_t write) const {
        return static_cast<uint32_t>(plan.table.entries[plan.writes[write].record].offset);
    }

    // A copy of the old table, with a completion record that puts it back, behind the final
    // layout; then the header names the copy. The archive is the old one throughout.
    void moveOldTable() {
        const uint64_t at = *layout.oldTableCopy;
        oldTail.resize(static_cast<size_t>(
            std::min<uint64_t>(fileSize, disk.tableOffset + diskTable.size() + kTrailerBytes) -
            disk.tableOffset));
        file.readAt(disk.tableOffset, oldTail);
        PffHeader moved = disk;
        moved.tableOffset = static_cast<uint32_t>(at);
        PffBytes copy = diskTable;
        copy.insert(copy.end(), qarn::pff::kTrailer, qarn::pff::kTrailer + kTrailerBytes);
        file.writeAt(at, copy);
        file.writeAt(at + copy.size(), encodeCompletion({disk.tableOffset, {}}, moved, diskTable));
        file.sync();
        stage = Stage::OldTableMoved;
        file.writeAt(0, encodeHeader(moved));
        file.sync();
    }
};

// An existing archive is updated in place so the cost follows the queued data, not the archive.
// Under the lock the table is read afresh and this object's edits are applied to it, so a
// second writer's entries survive. At every moment the header on disk names a complete table
// whose data nothing is overwriting:
//   1. the space the save needs behind the end of the file is allocated;
//   2. when new data goes where the old table stands, a copy of the old table goes behind the
//      final layout and the header is pointed at it: the archive is still the old one, and its
//      table is out of the way;
//   3. new data goes straight to its place; data that replaces an entry's bytes goes to a
//      shadow copy, with a table naming the copies, and the header is pointed at that table;
//   4. the replacing data, the final table and its trailer are written where the format puts
//      them;
//   5. the header is pointed at the final table, and the file is cut behind its trailer.
// Without replaced data, step 3 writes the final table and goes on with step 5. A crash or a
// failed write at any step leaves the old or the new archive readable. A failure before the
// archive holds the edits puts the old one back as it was, cut back to its old length, so a full
// disk gets its space back; a save that dies after step 2 is undone (before the header names the
// new data) or finished (after) by the next save.
platform::Result<void> ClsPFF::saveInPlace() {
    try {
        platform::RandomAccessFile file(openFileName_, platform::RandomAccessFile::Mode::ReadWrite);
        if (!file.lock(platform::RandomAccessFile::Lock::Exclusive, lockWait))
            return PffFailure(kPffErrLocked);
        if (auto itself = packedItself(file)) return *itself;
        PffBytes diskTable;
        auto read = readTable(file, diskTable);
        if (read && finishInterruptedSave(file, *read, diskTable))
            read = readTable(file, diskTable);
        if (!read) return read.error();
        PffTable disk = std::move(*read);
        if (disk.header.recordSize != kRecordBytes) return PffFailure(kPffErrRecordSize);
        if (!layoutSafe(disk)) return PffFailure(kPffErrUnsafeLayout);
        auto replayed = replayOnto(disk);
        if (!replayed) return replayed.error();
        Plan plan = std::move(*replayed);
        std::vector<std::pair<size_t, uint64_t>> writeRanges;
        for (const auto& w : plan.writes) writeRanges.emplace_back(w.record, w.data->size());
        if (auto owned = checkWritesOwnNothing(plan.table, writeRanges); !owned) return owned;
        const uint64_t fileSize = file.size();
        const auto layout = planLayout(disk, fileSize, plan.table, writeRanges);
        if (!layout) return layout.error();
        // From here on the old records are needed only as the bytes they were read from: a save
        // of thousands of entries does not hold them twice.
        const PffHeader diskHeader = disk.header;
        disk = PffTable{};
        InPlaceSave save{
            file, diskHeader, diskTable, fileSize, *layout, plan, InPlaceSave::Stage::Old, {}, {}};
        try {
            save.run(*this);
        } catch (const SaveRefused& refused) {
            save.undo();
            return refused.error;
        } catch (const platform::FileError& e) {
            if (save.stage != InPlaceSave::Stage::Edited) {
                save.undo();
                if (auto changed = changedUnderRead(plan.writes, plan.table.entries))
                    return *changed;
                throw;
            }
            return failure(platform::kErrFileAccess,
                           "The save put the new data into " + openFileName_ +
                               ", which holds it now, but " + std::string(save.unconfirmed) + " (" +
                               e.what() + ").");
        } catch (...) {
            save.undo();
            throw;
        }
    } catch (const platform::FileError& e) {
        return fromFileError(e);
    }
    progress(100);
    return {};
}

// A table that stays where it was is rewritten only where its records changed: saving one map
// into a game archive of thousands of entries then writes a record, not the whole table. Not
// once new data may have gone where the old table stood.
void ClsPFF::writeFinalTable(platform::RandomAccessFile& file, const PffHeader& disk,
                             const PffBytes& diskTable, uint64_t at, const PffBytes& table,
                             bool oldTableMoved) {
    const size_t records = table.size() - kTrailerBytes;
    size_t same = 0;  // bytes from the start known to need no write, whole records only
    if (at == disk.tableOffset && !oldTableMoved) same = std::min(diskTable.size(), records);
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

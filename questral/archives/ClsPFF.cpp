/*
 * Edits a PFF archive whose table (header_ and entries_) is held in memory, and records each edit
 * for a later save. Names and numeric indexes go through resolve() to a record. A field setter
 * changes the entry and appends a Change that holds the current pending slot count and the
 * record's origin_ reference. pack() queues data in a new PendingBuffer slot and stores that slot
 * number in waiting_ for the record. ExtractFile() returns queued data before it reads the archive
 * on disk. LoadPff() and NewPffFile() both start from resetState(), and takeOver() installs a
 * table that was just read, with nothing queued.
 */
#include "questral/archives/ClsPFF.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <limits>

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/RandomAccessFile.h"
#include "questral/archives/Crc32.h"
#include "questral/archives/PffLayout.h"

namespace questral::archives {

using namespace pfflayout;

namespace {

// Strips only space characters from the ends; tabs and other whitespace stay.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// A whole number in decimal, with blanks around it and an optional sign.
std::optional<int32_t> readWholeNumber(std::string_view text) {
    text = trimBlanks(text);
    // from_chars accepts a leading '-' but not '+', so a '+' is dropped here first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, a value outside int32 and trailing characters all fail: " +42 " gives 42, and
    // "12abc" gives nullopt.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Maps platform and PFF error numbers to their messages; any number not listed gives an empty
// string.
std::string PffErrorText(int32_t number) {
    switch (number) {
        case platform::kErrInvalidCall:
            return "Invalid procedure call or argument";
        case platform::kErrOverflow:
            return "Overflow";
        case platform::kErrSubscript:
            return "Subscript out of range";
        case platform::kErrTypeMismatch:
            return "Type mismatch";
        case platform::kErrFileNotFound:
            return "File not found";
        case platform::kErrFileAccess:
            return "Path/File access error";
        case platform::kErrBadFormat:
            return "Invalid file format";
        case kPffErrWaiting:
            return "Cannot continue this file is waiting to be saved.";
        case kPffErrNotLoaded:
            return "No pff file loaded.";
        case kPffErrNameTooLong:
            return "Max file name size: 16 characters.";
        case kPffErrNotFound:
            return "File not found.";
        case kPffErrInfoTooBig:
            return "This additional information is too big for this kind of PFF file.";
        case kPffErrNameFixed:
            return "You cannot change the file name of an existsing file. First Create a new pff "
                   "file!";
        case kPffErrRecordSize:
            return "This kind of PFF file cannot be saved: its records are not 36 bytes.";
        case kPffErrNameCodePage:
            return "The file name holds a character that a PFF file cannot store.";
        case kPffErrLocked:
            return "Another program is saving the pff file. Try again when it is done.";
        case kPffErrUnsafeLayout:
            return "This pff file keeps entry data inside its header or table; it can be read "
                   "but not changed.";
        case kPffErrChanged:
            return "Another program changed the entries of the pff file that the changes waiting "
                   "to be saved apply to. Load it again and repeat the changes.";
        case kPffErrTooBig:
            return "A pff file, and each file in it, holds at most 2,147,483,647 bytes (2.0 GB).";
        case kPffErrItself:
            return "A pff file cannot be packed into itself.";
        case kPffErrSourceChanged:
            return "A file being packed changed before the save had read it; nothing was saved.";
        default:
            return {};
    }
}

// Builds an Error carrying the message above; an unlisted number gets empty text.
platform::Error PffFailure(int32_t number) { return failure(number, PffErrorText(number)); }

// Text that parses as a whole number becomes an index. Any other text, blank text included, is
// kept unchanged as a name, with its surrounding blanks.
PffIndex::PffIndex(std::string_view text) {
    index_ = readWholeNumber(text);
    if (!index_) name_ = std::string(text);
}

// resetState() leaves openFileName_ empty, so requireArchive() fails until NewPffFile or LoadPff
// runs.
ClsPFF::ClsPFF() { resetState(); }

// ---- reporting -------------------------------------------------------------------------------

void ClsPFF::progress(int16_t percent) {
    // The callback is optional; when none is set, progress reports do nothing.
    if (PFFPorgress) PFFPorgress(percent);
}

void ClsPFF::ReportError(const platform::Error& error) const {
    // Only codes from kPffErrWaiting upward reach PFFError; lower codes are not reported through
    // it.
    if (error.code >= kPffErrWaiting && PFFError) PFFError(error.text, error.code);
}

platform::Result<void> ClsPFF::requireArchive() const {
    // An archive counts as loaded exactly when openFileName_ is non-empty.
    if (openFileName_.empty()) return PffFailure(kPffErrNotLoaded);
    return {};
}

// ---- names and indexes -----------------------------------------------------------------------

std::string ClsPFF::ZTrim(std::string_view text) {
    // Every NUL and DEL (0x7f) byte is dropped wherever it is, then spaces are trimmed. A name
    // marked deleted as "MAP01.BM\x7f" therefore reads back as "MAP01.BM".
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\0' && c != '\x7f') out.push_back(c);
    }
    return std::string(trimBlanks(out));
}

std::string ClsPFF::EntryKey(const std::string& name) {
    // Builds the lookup key from the CP1252 bytes, after ZTrim and lowerName; a name with no
    // CP1252 form gets an empty key.
    const auto stored = platform::utf8ToCp1252(name);
    return stored ? lowerName(ZTrim(*stored)) : std::string();
}

std::string ClsPFF::GetFileExt(const std::string& name) {
    // Takes the text after the last dot: "a.tar.gz" gives "gz", while "readme" and "name." both
    // give "".
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The length is measured in CP1252 bytes after conversion. A tooLongError of 0 skips the length
// check; otherwise a name over kNameBytes fails with that error number.
platform::Result<std::string> ClsPFF::toStoredName(std::string_view utf8, int32_t tooLongError) {
    const auto stored = platform::utf8ToCp1252(utf8);
    if (!stored) return PffFailure(kPffErrNameCodePage);
    if (tooLongError != 0 && stored->size() > kNameBytes) return PffFailure(tooLongError);
    return *stored;
}

int32_t ClsPFF::findRecord(std::string_view storedName) const {
    // Uses the same ZTrim and lowerName steps as EntryKey and searches only the first
    // header_.count entries; callers treat a negative result as not found.
    return names_.find(entries_, header_.count, lowerName(ZTrim(storedName)));
}

// slotCount places the edit against the packs queued so far. target is the record's origin_
// reference, not its index.
void ClsPFF::noteFields(size_t record, const Change& fields) {
    Change c = fields;
    c.kind = Change::Kind::Fields;
    c.slotCount = pending_.size();
    c.target = origin_[record];
    changes_.push_back(std::move(c));
}

bool ClsPFF::PFFFileExists(const std::string& name, int32_t& index) const {
    const auto stored = platform::utf8ToCp1252(name);
    // A name with no CP1252 form sets index to -1 and returns false.
    index = stored ? findRecord(*stored) : -1;
    return index >= 0;
}

int32_t ClsPFF::FileWaiting(const std::string& name) const {
    const auto stored = platform::utf8ToCp1252(name);
    const int32_t record = stored ? findRecord(*stored) : -1;
    // Returns 0 when the name is unknown, when nothing is queued for it, or when waiting_ has not
    // yet grown to that record.
    return record >= 0 && static_cast<size_t>(record) < waiting_.size()
               ? waiting_[static_cast<size_t>(record)]
               : 0;
}

platform::Result<size_t> ClsPFF::checkedIndex(int64_t index) const {
    // Valid indexes run from 0 to entries_.size()-1; negative and larger values fail with
    // kErrSubscript.
    if (index < 0 || static_cast<uint64_t>(index) >= entries_.size())
        return PffFailure(platform::kErrSubscript);
    return static_cast<size_t>(index);
}

// Needs a loaded archive. Numeric indexes are bounds-checked, and a name that is not found fails
// with kPffErrNotFound.
platform::Result<size_t> ClsPFF::resolve(const PffIndex& index) const {
    if (auto loaded = requireArchive(); !loaded) return loaded.error();
    if (!index.isName()) return checkedIndex(index.index());
    int32_t found = -1;
    if (!PFFFileExists(index.name(), found)) return PffFailure(kPffErrNotFound);
    return static_cast<size_t>(found);
}
const ClsPFF::PendingData* ClsPFF::waitingData(size_t record) const {
    // Searches from the newest slot back, so the data queued last for a record wins and slots
    // without data are skipped. The pointer lasts only as long as the current pending_.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
        if (it->data && it->record == record) return &*it->data;
    }
    return nullptr;
}

void ClsPFF::renameRecord(size_t record, std::string_view storedName) {
    // The name is stored space-padded, and the name index is invalidated so lookups stop using the
    // old name.
    entries_[record].name = padded(storedName, ' ');
    names_.invalidate();
}

// ---- per-entry properties --------------------------------------------------------------------

platform::Result<int32_t> ClsPFF::field(const PffIndex& index, int32_t PffEntry::*member) const {
    // Reads one int32 member through a pointer-to-member, after the same resolve() checks that the
    // setters use.
    const auto k = resolve(index);
    if (!k) return k.error();
    return entries_[*k].*member;
}

platform::Result<void> ClsPFF::OpenFileName(const std::string& path) {
    // Only an archive begun with NewPffFile can change its path; a loaded archive keeps the path
    // it was read from.
    if (!isNew_) return PffFailure(kPffErrNameFixed);
    openFileName_ = path;
    return {};
}

// The header version changes at once, and the Change is placed after the slots queued so far.
void ClsPFF::PFFVersion(int32_t version) {
    header_.version = static_cast<uint32_t>(version);
    Change c;
    c.kind = Change::Kind::Version;
    c.slotCount = pending_.size();
    c.version = header_.version;
    changes_.push_back(std::move(c));
    edited_ = true;
}

platform::Result<int32_t> ClsPFF::FilePackDate(const PffIndex& index) const {
    return field(index, &PffEntry::packDate);
}

platform::Result<void> ClsPFF::FilePackDate(const PffIndex& index, int32_t value) {
    const auto k = resolve(index);
    if (!k) return k.error();
    entries_[*k].packDate = value;
    Change c;
    c.packDate = value;
    noteFields(*k, c);
    edited_ = true;
    return {};
}

platform::Result<std::string> ClsPFF::FileName(const PffIndex& index) const {
    const auto k = resolve(index);
    if (!k) return k.error();
    return platform::cp1252ToUtf8(ZTrim(entries_[*k].name));
}

platform::Result<void> ClsPFF::FileName(const PffIndex& index, const std::string& newName) {
    // edited_ is set before resolve(), so the archive is marked edited even when the index or name
    // fails.
    edited_ = true;
    const auto k = resolve(index);
    if (!k) return k.error();
    // Blanks are trimmed from both ends, and passing 0 skips the length limit that pack() applies.
    const auto stored = toStoredName(trimBlanks(newName), 0);
    if (!stored) return stored.error();
    renameRecord(*k, *stored);
    Change c;
    c.renamed = true;
    // The Change holds the first kNameBytes bytes of the space-padded stored name.
    std::copy_n(entries_[*k].name.begin(), kNameBytes, c.name.begin());
    noteFields(*k, c);
    return {};
}

platform::Result<int32_t> ClsPFF::FileLength(const PffIndex& index) const {
    return field(index, &PffEntry::length);
}

platform::Result<int32_t> ClsPFF::FileOffset(const PffIndex& index) const {
    return field(index, &PffEntry::offset);
}

platform::Result<bool> ClsPFF::FileDeleted(const PffIndex& index) const {
    const auto k = resolve(index);
    if (!k) return k.error();
    const PffEntry& e = entries_[*k];
    // An entry counts as deleted if flags is 1 or if its raw name holds a DEL byte anywhere.
    return e.flags == 1 || e.name.find('\x7f') != std::string::npos;
}

platform::Result<void> ClsPFF::FileDeleted(const PffIndex& index,
                                           bool /*value: there is no undelete*/) {
    edited_ = true;
    const auto k = resolve(index);
    if (!k) return k.error();
    std::string name = ZTrim(entries_[*k].name);
    if (name.empty()) return PffFailure(platform::kErrInvalidCall);  // no last character to mark
    entries_[*k].flags = 1;
    // The last visible character becomes DEL: "MAP01.BMS" is stored as "MAP01.BM\x7f", and
    // FileName then reports "MAP01.BM".
    name.back() = '\x7f';
    renameRecord(*k, name);
    Change c;
    c.flags = 1;
    c.renamed = true;
    std::copy_n(entries_[*k].name.begin(), kNameBytes, c.name.begin());
    noteFields(*k, c);
    return {};
}

platform::Result<int32_t> ClsPFF::FileInfo(const PffIndex& index) const {
    return field(index, &PffEntry::info);
}

platform::Result<void> ClsPFF::FileInfo(const PffIndex& index, int32_t value) {
    const auto k = resolve(index);
    if (!k) return k.error();
    // itemInfoSize_ below 4 fails with kPffErrInfoTooBig only when the entry is addressed by name;
    // a numeric index skips this check.
    if (index.isName() && itemInfoSize_ < 4) return PffFailure(kPffErrInfoTooBig);
    entries_[*k].info = value;
    Change c;
    c.info = value;
    noteFields(*k, c);
    edited_ = true;
    return {};
}

// An unknown name leaves k negative, and ExtractFile rejects it with kErrSubscript. When a pack is
// waiting for the record, the CRC covers the queued data.
platform::Result<int32_t> ClsPFF::FileCRC32(const PffIndex& index) {
    int32_t k = -1;
    if (index.isName()) {
        PFFFileExists(index.name(), k);
    } else {
        k = index.index();
    }
    PffBytes bytes;
    if (auto extracted = ExtractFile(k, bytes); !extracted) return extracted.error();
    // The unsigned CRC-32 is returned bit for bit as int32, so values from 0x80000000 up come out
    // negative.
    return static_cast<int32_t>(crc32(bytes));
}

// A bad index comes back as the number kErrSubscript inside a successful result, not as an error.
// The name keeps its padding and any DEL byte, unlike FileName, and info is returned as decimal
// text.
platform::Result<int32_t> ClsPFF::GetPFFInfo(int32_t index, int32_t& packDate, std::string& name,
                                             int32_t& length, int32_t& offset, std::string& info,
                                             int32_t& flags) {
    if (auto loaded = requireArchive(); !loaded) return loaded.error();
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return platform::kErrSubscript;
    const PffEntry& e = entries_[static_cast<size_t>(index)];
    packDate = e.packDate;
    name = platform::cp1252ToUtf8(e.name);
    length = e.length;
    offset = e.offset;
    info = std::to_string(e.info);
    flags = e.flags;
    return 0;
}

// Applies every field it can and returns the last failure number, or 0. A name with no CP1252 form
// keeps the old name, and info that is not a whole number keeps the old info; flags and packDate
// are always applied.
platform::Result<int32_t> ClsPFF::WritePFFInfo(int32_t index, int32_t packDate,
                                               const std::string& name, const std::string& info,
                                               int32_t flags) {
    if (auto loaded = requireArchive(); !loaded) return loaded.error();
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return platform::kErrSubscript;
    PffEntry& e = entries_[static_cast<size_t>(index)];
    int32_t lastError = 0;
    Change c;
    c.flags = flags;
    c.packDate = packDate;
    e.packDate = packDate;
    if (const auto stored = platform::utf8ToCp1252(name)) {
        e.name = padded(*stored, ' ');
        c.renamed = true;
        std::copy_n(e.name.begin(), kNameBytes, c.name.begin());
        names_.invalidate();
    } else {
        lastError = kPffErrNameCodePage;
    }
    if (const auto value = readWholeNumber(info)) {
        e.info = *value;
        c.info = *value;
    } else {
        // This check runs after the name, so when both fail the result is kErrTypeMismatch.
        lastError = platform::kErrTypeMismatch;
    }
    e.flags = flags;
    noteFields(static_cast<size_t>(index), c);
    return lastError;
}
// ---- whole-archive operations ----------------------------------------------------------------

void ClsPFF::resetState() {
    entries_.clear();
    names_.invalidate();
    // Slot 0 stays an empty placeholder, so real slot numbers start at 1 and a waiting_ value of 0
    // means nothing is queued.
    pending_.assign(1, PendingBuffer{});
    waiting_.clear();
    header_ = PffHeader{};
    openFileName_.clear();
    edited_ = isNew_ = readOnly_ = false;
    changes_.clear();
    origin_.clear();
    loaded_ = PffTable{};
}

// The table becomes what this object holds as loaded or last saved, with nothing waiting. What
// waited goes first: after a save of thousands of files, the queue and the copy of the table
// are never held together.
void ClsPFF::takeOver(PffTable table) {
    changes_ = {};
    pending_ = std::deque<PendingBuffer>(1);
    waiting_ = {};
    names_ = PffNameIndex{};
    // A table that layoutSafe() rejects is loaded read-only.
    readOnly_ = !layoutSafe(table);
    entries_ = std::move(table.entries);
    header_ = table.header;
    // loaded_ keeps its own copy of the header and entries as read, apart from entries_, which
    // later edits change.
    loaded_ = PffTable{header_, entries_};
    origin_.resize(entries_.size());
    // Each loaded record starts by referring to its own position in the table as read.
    for (size_t i = 0; i < entries_.size(); ++i) origin_[i] = RecordRef{static_cast<uint32_t>(i)};
}

void ClsPFF::NewPffFile(const std::string& path) {
    progress(1);
    resetState();
    // A new archive starts with one default entry and 4-byte info; nothing is written to path
    // here.
    entries_.assign(1, PffEntry{});
    names_.invalidate();
    origin_.assign(1, RecordRef{});
    progress(50);
    openFileName_ = path;
    itemInfoSize_ = 4;
    edited_ = isNew_ = true;
    progress(100);
    progress(0);
}

platform::Result<void> ClsPFF::LoadPff(const std::string& path) {
    progress(1);
    resetState();
    if (auto loaded = loadFrom(path); !loaded) {
        // The state is reset again on failure, so a failed load leaves no archive loaded rather
        // than a half-read one; the previous archive is gone either way.
        resetState();
        progress(0);
        return loaded;
    }
    progress(80);
    progress(100);
    progress(0);
    return {};
}

platform::Result<void> ClsPFF::loadFrom(const std::string& path) {
    try {
        platform::RandomAccessFile file(path, platform::RandomAccessFile::Mode::Read);
        // Waits up to lockWait for a shared lock and fails with kPffErrLocked without it. File
        // errors thrown in this block become results through fromFileError.
        if (!file.lock(platform::RandomAccessFile::Lock::Shared, lockWait))
            return PffFailure(kPffErrLocked);
        PffBytes raw;
        auto table = readTable(file, raw);
        if (!table) return table.error();
        progress(20);
        progress(25);
        progress(30);
        progress(50);
        takeOver(std::move(*table));
    } catch (const platform::FileError& e) {
        return fromFileError(e);
    }
    // The path is recorded only after the table is in place, so requireArchive() fails until the
    // load succeeds.
    openFileName_ = path;
    return {};
}

PffBytes ClsPFF::PendingData::bytes() const {
    // In-memory data is returned by value; file-backed data is read in full, size_ bytes from
    // offset_.
    if (!file_) return bytes_;
    PffBytes out(static_cast<size_t>(size_));
    copyInto(out.data());
    return out;
}

void ClsPFF::PendingData::noteRead(std::span<const uint8_t> piece, bool first) const {
    // Runs only when an expected CRC was supplied; first restarts the running CRC at 0, so a
    // repeated read does not add to an earlier one.
    if (crc_) readCrc_ = crc32Update(first ? 0 : readCrc_, piece);
}

void ClsPFF::PendingData::copyInto(uint8_t* out) const {
    if (!file_) {
        std::copy(bytes_.begin(), bytes_.end(), out);
        return;
    }
    const std::span piece(out, static_cast<size_t>(size_));
    // Zero-size data skips the read but still restarts the running CRC.
    if (size_ != 0) file_->readAt(offset_, piece);
    noteRead(piece, true);
}

void ClsPFF::PendingData::writeTo(platform::RandomAccessFile& out, uint64_t at) const {
    if (!file_) {
        out.writeAt(at, bytes_);
        return;
    }
    // Restarts the running CRC, then copyRange passes each piece through noteRead, so
    // changedSinceRead() can check the bytes that were actually written.
    noteRead({}, true);
    copyRange(*file_, offset_, size_, out, at,
              [this](std::span<const uint8_t> piece) { noteRead(piece, false); });
}

bool ClsPFF::PendingData::fileChanged() const {
    // Data with no disk stamp never counts as changed; otherwise the file's current stamp is
    // compared with the stamp kept when it was queued.
    if (!disk_) return false;
    return !file_->stamp().sameBytesAs(disk_->stamp);
}

std::optional<std::string> ClsPFF::PendingData::changedSinceRead() const {
    // The CRC check comes first, so data that both fails the CRC and changed on disk reports the
    // CRC reason.
    if (crc_ && readCrc_ != *crc_) return "is not what was checked";
    if (fileChanged()) return "changed while it was being read";
    return std::nullopt;
}

platform::Result<void> ClsPFF::PackFile(std::span<const uint8_t> bytes, const std::string& name) {
    // The span is copied into owned bytes; the rvalue overload below moves them instead.
    return pack(PendingData(PffBytes(bytes.begin(), bytes.end())), name);
}

platform::Result<void> ClsPFF::PackFile(PffBytes&& bytes, const std::string& name) {
    return pack(PendingData(std::move(bytes)), name);
}

platform::Result<void> ClsPFF::PackFileFrom(const std::string& diskFile, const std::string& name) {
    std::shared_ptr<const platform::RandomAccessFile> file;
    platform::RandomAccessFile::Stamp stamp;
    try {
        // The file is opened and stamped now, and the queued data carries that stamp; open errors
        // become results.
        file = std::make_shared<const platform::RandomAccessFile>(
            diskFile, platform::RandomAccessFile::Mode::Read);
        stamp = file->stamp();
    } catch (const platform::FileError& e) {
        return fromFileError(e);
    }
    return PackFileFrom(std::move(file), stamp, diskFile, name);
}

platform::Result<void> ClsPFF::PackFileFrom(std::shared_ptr<const platform::RandomAccessFile> file,
                                            const platform::RandomAccessFile::Stamp& stamp,
                                            const std::string& path, const std::string& name) {
    return pack(PendingData(std::move(file), stamp, path), name);
}

platform::Result<void> ClsPFF::PackSpooled(SpooledData data, const std::string& name) {
    return pack(PendingData(std::move(data)), name);
}

platform::Result<void> ClsPFF::pack(PendingData data, const std::string& name) {
    progress(5);
    if (auto loaded = requireArchive(); !loaded) return loaded;
    // Names longer than kNameBytes CP1252 bytes fail with kPffErrNameTooLong.
    const auto storedName = toStoredName(name, kPffErrNameTooLong);
    if (!storedName) return storedName.error();
    const std::string& stored = *storedName;
    progress(30);
    pending_.push_back(PendingBuffer{});
    // The new slot is the deque's last index, never 0, because slot 0 is the placeholder.
    const auto slot = static_cast<int32_t>(pending_.size() - 1);
    const auto n = static_cast<int64_t>(data.size());
    if (const int32_t record = findRecord(stored);
        record >= 0 && static_cast<size_t>(record) < waiting_.size()) {
        const int32_t waiting = waiting_[static_cast<size_t>(record)];
        // When data is already queued for the name, it is replaced in that older slot, but only by
        // data of the same size. Any other size, or a slot without data, fails with
        // kPffErrWaiting, and the slot pushed above is left empty.
        if (waiting > 0) {
            auto& queued = pending_[static_cast<size_t>(waiting)].data;
            if (!queued || static_cast<int64_t>(queued->size()) != n)
                return PffFailure(kPffErrWaiting);
            queued = std::move(data);
            progress(0);
            return {};
        }
    }
    const uint32_t countBefore = header_.count;
    // entries_ is moved into a working table for placePack and moved back on every path,
    // exceptions included, so the object never keeps a moved-from entry list.
    PffTable working{header_, std::move(entries_)};
    platform::Result<size_t> placed = size_t{0};
    try {
        placed = placePack(working, names_, stored, n);
    } catch (...) {
        entries_ = std::move(working.entries);
        throw;
    }
    entries_ = std::move(working.entries);
    if (!placed) return placed.error();
    const size_t index = *placed;
    progress(50);
    header_ = working.header;
    if (origin_.size() < entries_.size()) origin_.resize(entries_.size());
    // When placePack changed header_.count, the record's origin becomes the pending slot; a record
    // that was reused keeps its origin.
    if (header_.count != countBefore) origin_[index] = RecordRef{static_cast<uint32_t>(slot), true};
    PendingBuffer& queued = pending_[static_cast<size_t>(slot)];
    queued.record = index;
    // The queued name is padded with NUL bytes, while table entries are padded with spaces.
    std::copy_n(padded(stored, '\0').begin(), kNameBytes, queued.name.begin());
    queued.data = std::move(data);
    progress(60);
    progress(100);
    // waiting_ can be shorter than entries_, so it grows here before the slot is stored.
    if (waiting_.size() < entries_.size()) waiting_.resize(entries_.size());
    waiting_[index] = slot;
    progress(0);
    edited_ = true;
    return {};
}

platform::Result<void> ClsPFF::ExtractFile(int32_t index, PffBytes& bytes,
                                           const std::string& diskFile) {
    progress(1);
    if (auto loaded = requireArchive(); !loaded) return loaded;
    const auto k = checkedIndex(index);
    if (!k) return k.error();
    const PffEntry& e = entries_[*k];
    progress(10);
    PffBytes out;
    // Queued data is returned in preference to the bytes in the archive.
    if (const PendingData* waiting = waitingData(*k)) {
        progress(50);
        try {
            out = waiting->bytes();
        } catch (const platform::FileError& err) {
            return fromFileError(err);
        }
        progress(65);
    } else {
        // A negative length counts as 0, and an empty entry never opens the archive.
        out.resize(static_cast<size_t>(std::max(e.length, 0)));
        progress(30);
        if (!out.empty()) {
            try {
                platform::RandomAccessFile file(openFileName_,
                                                platform::RandomAccessFile::Mode::Read);
                if (!file.lock(platform::RandomAccessFile::Lock::Shared, lockWait))
                    return PffFailure(kPffErrLocked);
                // The offset is read as unsigned 32-bit, and an entry that reaches past the end of
                // the file fails with kErrBadFormat.
                if (uint64_t(uint32_t(e.offset)) + out.size() > file.size())
                    return PffFailure(platform::kErrBadFormat);
                file.readAt(static_cast<uint32_t>(e.offset), out);
            } catch (const platform::FileError& err) {
                return fromFileError(err);
            }
        }
        progress(50);
    }
    progress(80);
    // With a disk path, the bytes are also written there atomically; a write failure returns
    // kErrFileAccess and leaves bytes unchanged.
    if (!diskFile.empty()) {
        const auto written = platform::writeFileAtomic(
            diskFile, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
        if (!written) return failure(platform::kErrFileAccess, written.error().text);
    }
    bytes = std::move(out);
    progress(100);
    progress(0);
    return {};
}

platform::Result<PffBytes> ClsPFF::FileBuffer(const std::string& path, PffBytes& bytes) {
    std::error_code ec;
    // An empty path, a missing path or one that is not a regular file (such as a directory) fails
    // with kPffErrNotFound.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return PffFailure(kPffErrNotFound);
    try {
        platform::RandomAccessFile file(path, platform::RandomAccessFile::Mode::Read);
        PffBytes data(static_cast<size_t>(file.size()));
        file.readAt(0, data);
        // The whole file is returned twice, copied into bytes and as the result.
        bytes = data;
        return data;
    } catch (const platform::FileError& e) {
        return fromFileError(e);
    }
}

}  // namespace questral::archives

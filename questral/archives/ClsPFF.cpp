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

namespace questral::archives {
namespace {

constexpr size_t kHeaderBytes = 20;
constexpr size_t kRecordBytes = 36;
constexpr size_t kNameBytes = 16;
constexpr size_t kTrailerBytes = 12;
constexpr int32_t kErrInvalidCall = 5;
constexpr int32_t kErrOverflow = 6;
// The trailer: a fixed private address, four zero bytes and "KING". Nobody reads it.
constexpr uint8_t kTrailer[kTrailerBytes] = {10, 0, 0, 1, 0, 0, 0, 0, 'K', 'I', 'N', 'G'};

uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

PffBytes encodeHeader(const PffHeader& h) {
    PffBytes out(kHeaderBytes);
    const uint32_t fields[] = {h.headerSize, h.version, h.count, h.recordSize, h.tableOffset};
    for (size_t i = 0; i < 5; ++i) putU32(out.data() + 4 * i, fields[i]);
    return out;
}

PffHeader decodeHeader(const uint8_t* p) {
    return {getU32(p), getU32(p + 4), getU32(p + 8), getU32(p + 12), getU32(p + 16)};
}

void encodeRecord(uint8_t* p, const PffEntry& e, int32_t offset) {
    putU32(p, static_cast<uint32_t>(e.flags));
    putU32(p + 4, static_cast<uint32_t>(offset));
    putU32(p + 8, static_cast<uint32_t>(e.length));
    putU32(p + 12, static_cast<uint32_t>(e.packDate));
    std::copy_n(e.name.begin(), kNameBytes, p + 16);
    putU32(p + 32, static_cast<uint32_t>(e.info));
}

PffEntry decodeRecord(const uint8_t* p) {
    PffEntry e;
    e.flags = static_cast<int32_t>(getU32(p));
    e.offset = static_cast<int32_t>(getU32(p + 4));
    e.length = static_cast<int32_t>(getU32(p + 8));
    e.packDate = static_cast<int32_t>(getU32(p + 12));
    e.name.assign(reinterpret_cast<const char*>(p + 16), kNameBytes);
    e.info = static_cast<int32_t>(getU32(p + 32));
    return e;
}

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

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// A whole number in decimal, with blanks around it and an optional sign.
std::optional<int32_t> readWholeNumber(std::string_view text) {
    text = trimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

PffError runtimeError(int32_t number) { return PffError(number, PffErrorText(number)); }

// The first of the first `count` records whose ZTrim name equals `wantedLower`, or -1. Game
// archives hold thousands of records, so the scan compares in place without copies.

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
size_t placePack(PffTable& t, PffNameIndex& names, std::string_view stored, int64_t n) {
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
    const int64_t tableEnd = tableOffset + int64_t(kRecordBytes) * (count + 1) + kTrailerBytes;
    if (tableEnd > std::numeric_limits<int32_t>::max()) throw runtimeError(kErrOverflow);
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
PffTable readTable(const platform::RandomAccessFile& file, PffBytes& raw) {
    const uint64_t fileSize = file.size();
    if (fileSize < kHeaderBytes) throw runtimeError(kPffErrBadFormat);
    uint8_t head[kHeaderBytes];
    file.readAt(0, head);
    PffTable t{decodeHeader(head), {}};
    const PffHeader& h = t.header;
    const auto int32Max = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    const uint64_t tableBytes =
        h.count == 0 ? 0 : uint64_t(h.count - 1) * h.recordSize + kRecordBytes;
    if (h.headerSize < kHeaderBytes || h.recordSize < kRecordBytes || h.count > int32Max ||
        h.tableOffset < kHeaderBytes || h.tableOffset > int32Max ||
        h.tableOffset + tableBytes > fileSize)
        throw runtimeError(kPffErrBadFormat);
    raw.resize(static_cast<size_t>(tableBytes));
    file.readAt(h.tableOffset, raw);
    t.entries.reserve(h.count);
    for (uint32_t i = 0; i < h.count; ++i) {
        PffEntry e = decodeRecord(raw.data() + uint64_t(i) * h.recordSize);
        if (start(e) > int32Max || size(e) > int32Max || start(e) + size(e) > fileSize ||
            (size(e) > 0 && start(e) < kHeaderBytes))
            throw runtimeError(kPffErrBadFormat);
        t.entries.push_back(std::move(e));
    }
    return t;
}

PffError fromFileError(const platform::FileError& e) {
    return PffError(e.errorNumber() == ENOENT ? kPffErrFileNotFound : kPffErrFileAccess, e.what());
}

}  // namespace

std::string PffErrorText(int32_t number) {
    switch (number) {
        case kErrInvalidCall:
            return "Invalid procedure call or argument";
        case kErrOverflow:
            return "Overflow";
        case kPffErrSubscript:
            return "Subscript out of range";
        case kPffErrTypeMismatch:
            return "Type mismatch";
        case kPffErrFileNotFound:
            return "File not found";
        case kPffErrFileAccess:
            return "Path/File access error";
        case kPffErrBadFormat:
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
            return "The pff file is being saved by another program.";
        case kPffErrUnsafeLayout:
            return "This pff file keeps entry data inside its header or table; it can be read "
                   "but not changed.";
        case kPffErrChanged:
            return "Another program changed the entries of the pff file that the changes waiting "
                   "to be saved apply to. Load it again and repeat the changes.";
        default:
            return {};
    }
}

PffIndex::PffIndex(std::string_view text) {
    index_ = readWholeNumber(text);
    if (!index_) name_ = std::string(text);
}

bool ClsPFF::CaseBlindLess::operator()(const std::string& a, const std::string& b) const {
    return lowerName(a) < lowerName(b);
}

ClsPFF::ClsPFF() { resetState(); }

// ---- reporting -------------------------------------------------------------------------------

void ClsPFF::progress(int16_t percent) {
    if (PFFPorgress) PFFPorgress(percent);
}

void ClsPFF::reportError(int32_t number, const std::string& text) const {
    if (PFFError) PFFError(text, number);
}

void ClsPFF::raise(int32_t number) const {
    const std::string text = PffErrorText(number);
    reportError(number, text);
    throw PffError(number, text);
}

void ClsPFF::requireArchive() const {
    if (openFileName_.empty()) raise(kPffErrNotLoaded);
}

// ---- names and indexes -----------------------------------------------------------------------

std::string ClsPFF::ZTrim(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\0' && c != '\x7f') out.push_back(c);
    }
    return std::string(trimBlanks(out));
}

std::string ClsPFF::GetFileExt(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string ClsPFF::toStoredName(std::string_view utf8, int32_t tooLongError) {
    const auto stored = platform::utf8ToCp1252(utf8);
    if (!stored) raise(kPffErrNameCodePage);
    if (tooLongError != 0 && stored->size() > kNameBytes) raise(tooLongError);
    return *stored;
}

int32_t PffNameIndex::find(const std::vector<PffEntry>& entries, uint32_t count,
                           const std::string& wantedLower) {
    const size_t n = std::min<size_t>(count, entries.size());
    if (!valid_ || builtFor_ != n) {
        first_.clear();
        first_.reserve(n);
        for (size_t i = 0; i < n; ++i)
            first_.try_emplace(trimmedKey(entries[i].name), static_cast<int32_t>(i));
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

int32_t ClsPFF::findRecord(std::string_view storedName) const {
    return names_.find(entries_, header_.count, lowerName(ZTrim(storedName)));
}

void ClsPFF::noteFields(size_t record, const Change& fields) {
    Change c = fields;
    c.kind = Change::Kind::Fields;
    c.target = origin_[record];
    changes_.push_back(std::move(c));
}

bool ClsPFF::PFFFileExists(const std::string& name, int32_t& index) const {
    const auto stored = platform::utf8ToCp1252(name);
    index = stored ? findRecord(*stored) : -1;
    return index >= 0;
}

int32_t ClsPFF::FileWaiting(const std::string& name) const {
    const auto stored = platform::utf8ToCp1252(name);
    if (!stored) return 0;
    const auto it = waiting_.find(*stored);
    return it == waiting_.end() ? 0 : it->second;
}

size_t ClsPFF::checkedIndex(int64_t index) const {
    if (index < 0 || static_cast<uint64_t>(index) >= entries_.size())
        throw runtimeError(kPffErrSubscript);
    return static_cast<size_t>(index);
}

size_t ClsPFF::resolve(const PffIndex& index) const {
    requireArchive();
    if (!index.isName()) return checkedIndex(index.index());
    int32_t found = -1;
    if (!PFFFileExists(index.name(), found)) raise(kPffErrNotFound);
    return static_cast<size_t>(found);
}

// The newest waiting data of a record, whatever name the record has been given since.
const ClsPFF::PendingData* ClsPFF::waitingData(size_t record) const {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
        if (it->data && it->record == record) return &*it->data;
    }
    return nullptr;
}

void ClsPFF::renameRecord(size_t record, std::string_view storedName) {
    const std::string oldKey = ZTrim(entries_[record].name);
    const auto it = waiting_.find(oldKey);
    if (it != waiting_.end()) {
        const int32_t slot = it->second;
        waiting_.erase(it);
        waiting_[ZTrim(storedName)] = slot;
    }
    entries_[record].name = padded(storedName, ' ');
    names_.invalidate();
}

// ---- per-entry properties --------------------------------------------------------------------

void ClsPFF::OpenFileName(const std::string& path) {
    if (!isNew_) raise(kPffErrNameFixed);
    openFileName_ = path;
}

void ClsPFF::PFFVersion(int32_t version) {
    header_.version = static_cast<uint32_t>(version);
    Change c;
    c.kind = Change::Kind::Version;
    c.version = header_.version;
    changes_.push_back(std::move(c));
    edited_ = true;
}

int32_t ClsPFF::FilePackDate(const PffIndex& index) const {
    return entries_[resolve(index)].packDate;
}

void ClsPFF::FilePackDate(const PffIndex& index, int32_t value) {
    const size_t k = resolve(index);
    entries_[k].packDate = value;
    Change c;
    c.packDate = value;
    noteFields(k, c);
    edited_ = true;
}

std::string ClsPFF::FileName(const PffIndex& index) const {
    return platform::cp1252ToUtf8(ZTrim(entries_[resolve(index)].name));
}

void ClsPFF::FileName(const PffIndex& index, const std::string& newName) {
    edited_ = true;
    const size_t k = resolve(index);
    renameRecord(k, toStoredName(trimBlanks(newName), 0));
    Change c;
    c.storedName = entries_[k].name;
    noteFields(k, c);
}

int32_t ClsPFF::FileLength(const PffIndex& index) const { return entries_[resolve(index)].length; }

int32_t ClsPFF::FileOffset(const PffIndex& index) const { return entries_[resolve(index)].offset; }

bool ClsPFF::FileDeleted(const PffIndex& index) const {
    const PffEntry& e = entries_[resolve(index)];
    return e.flags == 1 || e.name.find('\x7f') != std::string::npos;
}

void ClsPFF::FileDeleted(const PffIndex& index, bool /*value: there is no undelete*/) {
    edited_ = true;
    const size_t k = resolve(index);
    std::string name = ZTrim(entries_[k].name);
    if (name.empty()) throw runtimeError(kErrInvalidCall);  // no last character to mark
    entries_[k].flags = 1;
    name.back() = '\x7f';
    renameRecord(k, name);
    Change c;
    c.flags = 1;
    c.storedName = entries_[k].name;
    noteFields(k, c);
}

int32_t ClsPFF::FileInfo(const PffIndex& index) const { return entries_[resolve(index)].info; }

void ClsPFF::FileInfo(const PffIndex& index, int32_t value) {
    const size_t k = resolve(index);
    if (index.isName() && itemInfoSize_ < 4) raise(kPffErrInfoTooBig);
    entries_[k].info = value;
    Change c;
    c.info = value;
    noteFields(k, c);
    edited_ = true;
}

int32_t ClsPFF::FileCRC32(const PffIndex& index) {
    int32_t k = -1;
    if (index.isName()) {
        PFFFileExists(index.name(), k);
    } else {
        k = index.index();
    }
    PffBytes bytes;
    ExtractFile(k, bytes);
    return static_cast<int32_t>(crc32(bytes));
}

int32_t ClsPFF::GetPFFInfo(int32_t index, int32_t& packDate, std::string& name, int32_t& length,
                           int32_t& offset, std::string& info, int32_t& flags) {
    if (openFileName_.empty()) {
        reportError(kPffErrNotLoaded, PffErrorText(kPffErrNotLoaded));
        return 0;
    }
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return kPffErrSubscript;
    const PffEntry& e = entries_[static_cast<size_t>(index)];
    packDate = e.packDate;
    name = platform::cp1252ToUtf8(e.name);
    length = e.length;
    offset = e.offset;
    info = std::to_string(e.info);
    flags = e.flags;
    return 0;
}

int32_t ClsPFF::WritePFFInfo(int32_t index, int32_t packDate, const std::string& name,
                             const std::string& info, int32_t flags) {
    if (openFileName_.empty()) {
        reportError(kPffErrNotLoaded, PffErrorText(kPffErrNotLoaded));
        return 0;
    }
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return kPffErrSubscript;
    PffEntry& e = entries_[static_cast<size_t>(index)];
    int32_t lastError = 0;
    Change c;
    c.flags = flags;
    c.packDate = packDate;
    e.packDate = packDate;
    if (const auto stored = platform::utf8ToCp1252(name)) {
        e.name = padded(*stored, ' ');
        c.storedName = e.name;
        names_.invalidate();
    } else {
        lastError = kPffErrNameCodePage;
    }
    if (const auto value = readWholeNumber(info)) {
        e.info = *value;
        c.info = *value;
    } else {
        lastError = kPffErrTypeMismatch;
    }
    e.flags = flags;
    noteFields(static_cast<size_t>(index), c);
    return lastError;
}

// ---- whole-archive operations ----------------------------------------------------------------

void ClsPFF::resetState() {
    entries_.clear();
    names_.invalidate();
    pending_.assign(1, PendingBuffer{});
    waiting_.clear();
    header_ = PffHeader{};
    openFileName_.clear();
    edited_ = isNew_ = readOnly_ = false;
    changes_.clear();
    origin_.clear();
    baseNames_.clear();
}

// The table becomes what this object holds as loaded or last saved, with nothing waiting.
void ClsPFF::takeOver(PffTable table) {
    readOnly_ = !layoutSafe(table);
    entries_ = std::move(table.entries);
    names_.invalidate();
    header_ = table.header;
    changes_.clear();
    pending_.assign(1, PendingBuffer{});
    waiting_.clear();
    origin_.resize(entries_.size());
    baseNames_.resize(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        origin_[i] = RecordRef{false, i};
        baseNames_[i] = lowerName(ZTrim(entries_[i].name));
    }
}

void ClsPFF::NewPffFile(const std::string& path) {
    progress(1);
    resetState();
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

bool ClsPFF::LoadPff(const std::string& path) {
    progress(1);
    resetState();
    try {
        loadFrom(path);
    } catch (const PffError& e) {
        resetState();
        reportError(e.number(), e.what());
        progress(0);
        return false;
    } catch (const platform::FileError& e) {
        resetState();
        const PffError err = fromFileError(e);
        reportError(err.number(), err.what());
        progress(0);
        return false;
    }
    progress(80);
    progress(100);
    progress(0);
    return true;
}

void ClsPFF::loadFrom(const std::string& path) {
    platform::RandomAccessFile file(path, platform::RandomAccessFile::Mode::Read);
    if (!file.lock(platform::RandomAccessFile::Lock::Shared, lockWait))
        throw runtimeError(kPffErrLocked);
    PffBytes raw;
    PffTable table = readTable(file, raw);
    progress(20);
    progress(25);
    progress(30);
    progress(50);
    takeOver(std::move(table));
    openFileName_ = path;
}

PffBytes ClsPFF::PendingData::bytes() const {
    if (!file_) return bytes_;
    PffBytes out(static_cast<size_t>(size_));
    copyInto(out.data());
    return out;
}

void ClsPFF::PendingData::copyInto(uint8_t* out) const {
    if (!file_) {
        std::copy(bytes_.begin(), bytes_.end(), out);
        return;
    }
    if (size_ != 0) file_->readAt(0, std::span(out, static_cast<size_t>(size_)));
}

void ClsPFF::PendingData::writeTo(platform::RandomAccessFile& out, uint64_t at) const {
    if (!file_) {
        out.writeAt(at, bytes_);
        return;
    }
    constexpr uint64_t kPiece = 1u << 20;
    PffBytes piece(static_cast<size_t>(std::min(kPiece, size_)));
    for (uint64_t done = 0; done < size_;) {
        const auto n = static_cast<size_t>(std::min(kPiece, size_ - done));
        file_->readAt(done, std::span(piece).first(n));
        out.writeAt(at + done, std::span(piece).first(n));
        done += n;
    }
}

bool ClsPFF::PackFile(std::span<const uint8_t> bytes, const std::string& name) {
    return pack(PendingData(PffBytes(bytes.begin(), bytes.end())), name);
}

bool ClsPFF::PackFileFrom(const std::string& diskFile, const std::string& name) {
    std::shared_ptr<const platform::RandomAccessFile> file;
    try {
        file = std::make_shared<const platform::RandomAccessFile>(
            diskFile, platform::RandomAccessFile::Mode::Read);
    } catch (const platform::FileError& e) {
        throw fromFileError(e);
    }
    const uint64_t size = file->size();
    return pack(PendingData(std::move(file), size), name);
}

bool ClsPFF::pack(PendingData data, const std::string& name) {
    progress(5);
    requireArchive();
    const std::string stored = toStoredName(name, kPffErrNameTooLong);
    progress(30);
    pending_.push_back(PendingBuffer{});
    const auto slot = static_cast<int32_t>(pending_.size() - 1);
    const std::string key = ZTrim(stored);
    const auto n = static_cast<int64_t>(data.size());
    if (findRecord(stored) >= 0) {
        const int32_t waiting = FileWaiting(platform::cp1252ToUtf8(key));
        if (waiting > 0) {
            auto& queued = pending_[static_cast<size_t>(waiting)].data;
            if (!queued || static_cast<int64_t>(queued->size()) != n) raise(kPffErrWaiting);
            queued = std::move(data);
            progress(0);
            return true;
        }
    }
    const uint32_t countBefore = header_.count;
    PffTable working{header_, std::move(entries_)};
    size_t index = 0;
    try {
        index = placePack(working, names_, stored, n);
    } catch (...) {
        entries_ = std::move(working.entries);
        throw;
    }
    progress(50);
    entries_ = std::move(working.entries);
    header_ = working.header;
    if (origin_.size() < entries_.size()) origin_.resize(entries_.size());
    if (header_.count != countBefore) origin_[index] = RecordRef{true, changes_.size()};
    Change c;
    c.kind = Change::Kind::Pack;
    c.slot = static_cast<size_t>(slot);
    c.name = stored;
    changes_.push_back(std::move(c));
    pending_[static_cast<size_t>(slot)] = PendingBuffer{index, std::move(data)};
    progress(60);
    progress(100);
    waiting_[key] = slot;
    progress(0);
    edited_ = true;
    return true;
}

bool ClsPFF::ExtractFile(int32_t index, PffBytes& bytes, const std::string& diskFile) {
    progress(1);
    requireArchive();
    const size_t k = checkedIndex(index);
    const PffEntry& e = entries_[k];
    progress(10);
    PffBytes out;
    if (const PendingData* waiting = waitingData(k)) {
        progress(50);
        try {
            out = waiting->bytes();
        } catch (const platform::FileError& err) {
            throw fromFileError(err);
        }
        progress(65);
    } else {
        out.resize(static_cast<size_t>(std::max(e.length, 0)));
        progress(30);
        if (!out.empty()) {
            try {
                platform::RandomAccessFile file(openFileName_,
                                                platform::RandomAccessFile::Mode::Read);
                if (!file.lock(platform::RandomAccessFile::Lock::Shared, lockWait))
                    throw runtimeError(kPffErrLocked);
                if (uint64_t(uint32_t(e.offset)) + out.size() > file.size())
                    throw runtimeError(kPffErrBadFormat);
                file.readAt(static_cast<uint32_t>(e.offset), out);
            } catch (const platform::FileError& err) {
                throw fromFileError(err);
            }
        }
        progress(50);
    }
    progress(80);
    if (!diskFile.empty()) {
        const auto written = platform::writeFileAtomic(
            diskFile, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
        if (!written) throw PffError(kPffErrFileAccess, written.error);
    }
    bytes = std::move(out);
    progress(100);
    progress(0);
    return true;
}

std::optional<PffBytes> ClsPFF::FileBuffer(const std::string& path, PffBytes& bytes) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        reportError(kPffErrNotFound, PffErrorText(kPffErrNotFound));
        return std::nullopt;
    }
    try {
        platform::RandomAccessFile file(path, platform::RandomAccessFile::Mode::Read);
        PffBytes data(static_cast<size_t>(file.size()));
        file.readAt(0, data);
        bytes = data;
        return data;
    } catch (const platform::FileError& e) {
        const PffError err = fromFileError(e);
        reportError(err.number(), err.what());
        return std::nullopt;
    }
}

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

namespace {

PffBytes encodeTable(const std::vector<PffEntry>& entries,
                     const std::map<size_t, uint64_t>& movedOffsets = {}) {
    PffBytes table(entries.size() * kRecordBytes + kTrailerBytes);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto moved = movedOffsets.find(i);
        const int32_t offset =
            moved == movedOffsets.end() ? entries[i].offset : static_cast<int32_t>(moved->second);
        encodeRecord(table.data() + i * kRecordBytes, entries[i], offset);
    }
    std::copy_n(kTrailer, kTrailerBytes, table.end() - kTrailerBytes);
    return table;
}

// The last word before anything is written: no byte the save writes (header, new data, table
// and trailer) may belong to an entry whose data stays where it is.
void checkWritesOwnNothing(const PffTable& t,
                           const std::vector<std::pair<size_t, uint64_t>>& writes) {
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
            if (overlaps(start(e), size(e), at, length)) throw runtimeError(kPffErrUnsafeLayout);
        }
    }
}

}  // namespace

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
    if (!written) throw PffError(kPffErrFileAccess, written.error);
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
            throw runtimeError(kErrOverflow);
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

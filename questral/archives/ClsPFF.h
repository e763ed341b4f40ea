#pragma once
// The PFF archive: the game archive (qarn.pff), style files (*.stl) and any archive the pack
// command names. One archive per object; the header and the entry table live in memory, newly
// packed data waits in memory, or in the disk file it was packed from, until SavePffFile. Style
// scripts call these members by name, so names and argument orders are part of the script
// interface.
//
// Text crossing this interface (entry names, paths) is UTF-8; entry names are stored in
// Windows-1252, and a name the code page cannot hold is refused.
//
// A member that can fail returns a platform::Result whose error carries the number and text the
// class reports (below); nothing is thrown and no event is raised for it. What a script sees of
// a failed call (PFFError, then a run-time error) is made by the script side, which calls
// ReportError before failing the call.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/PffFormat.h"
#include "platform/RandomAccessFile.h"
#include "platform/Result.h"
#include "platform/RuntimeError.h"
#include "questral/archives/Streams.h"

namespace questral::archives {

using PffBytes = std::vector<uint8_t>;

// The class's own error numbers. It also reports the runtime's (platform/RuntimeError.h): an
// invalid argument, an overflow, an index outside the records (kErrSubscript), a number text that
// does not read as a number (kErrTypeMismatch), a missing archive (kErrFileNotFound), any other
// I/O failure (kErrFileAccess), and a header, table or entry that does not fit the file
// (kErrBadFormat).
enum PffErrorNumber : int32_t {
    kPffErrWaiting = 1030,
    kPffErrNotLoaded = 1031,
    kPffErrNameTooLong = 1032,
    kPffErrNotFound = 1033,
    kPffErrInfoTooBig = 1034,
    kPffErrNameFixed = 1035,
    kPffErrRecordSize = 1036,     // saving an archive whose records are not 36 bytes
    kPffErrNameCodePage = 1037,   // a name Windows-1252 cannot hold
    kPffErrLocked = 1038,         // another program is saving the archive
    kPffErrUnsafeLayout = 1039,   // entry data inside the header or the table: read-only
    kPffErrChanged = 1040,        // another program changed what this object's edits apply to
    kPffErrTooBig = 1041,         // an entry, or the file, past what its 32-bit offsets reach
    kPffErrItself = 1042,         // a file packed into the archive that it is
    kPffErrSourceChanged = 1043,  // a file packed changed before the save had read it
};

// The most bytes a PFF file, and so each entry, can hold: its offsets are signed 32-bit numbers.
inline constexpr uint64_t kPffMaxBytes = 2147483647;

// The text of an error number of this class ("" for numbers it does not own).
std::string PffErrorText(int32_t number);
// The error of that number, with its text.
platform::Error PffFailure(int32_t number);

using PffHeader = qarn::pff::Header;

struct PffEntry {
    int32_t flags = 0;
    int32_t offset = 0;
    int32_t length = 0;
    int32_t packDate = 0;
    std::string name = std::string(16, '\0');  // the 16 stored Windows-1252 bytes
    int32_t info = 0;
};

// A header with its records.
struct PffTable {
    PffHeader header;
    std::vector<PffEntry> entries;
};

// Where a name is in a table, so packing thousands of files does not search the whole table once
// per file. It knows only the names of the records it was built from and of those added through
// `added`; whoever changes a name otherwise must call `invalidate`.
class PffNameIndex {
public:
    // The first of the first `count` records whose trimmed name, lower-cased, is `wantedLower`.
    int32_t find(const std::vector<PffEntry>& entries, uint32_t count,
                 const std::string& wantedLower);
    void added(const std::string& wantedLower, int32_t record, uint32_t count);
    void invalidate() { valid_ = false; }

private:
    std::unordered_map<std::string, int32_t> first_;
    size_t builtFor_ = 0;  // records covered
    bool valid_ = false;
};

// The "Index" of the per-entry members: a number (or a text that reads as a whole number) is a
// 0-based record index; any other text is an entry name.
class PffIndex {
public:
    PffIndex(int32_t index) : index_(index) {}
    PffIndex(const char* text) : PffIndex(std::string_view(text)) {}
    PffIndex(const std::string& text) : PffIndex(std::string_view(text)) {}
    PffIndex(std::string_view text);

    bool isName() const { return !index_; }
    int32_t index() const { return *index_; }
    const std::string& name() const { return name_; }

private:
    std::optional<int32_t> index_;
    std::string name_;
};

class ClsPFF {
public:
    ClsPFF();

    // How long a load, extraction or save waits for another program's save to finish.
    std::chrono::milliseconds lockWait{10000};

    // Events. Progress in percent; errors with their text and number.
    std::function<void(int16_t percent)> PFFPorgress;
    std::function<void(const std::string& text, int32_t number)> PFFError;

    // Raises PFFError for an error a call returned when it is one of the class's own numbers;
    // the runtime's numbers (an index out of range, an invalid argument) go without it.
    void ReportError(const platform::Error& error) const;

    bool IsNewPFF() const { return isNew_; }
    std::string OpenFileName() const { return openFileName_; }
    platform::Result<void> OpenFileName(const std::string& path);
    bool Edited() const { return edited_; }
    int32_t PFFTotalFiles() const { return static_cast<int32_t>(header_.count); }
    int32_t PFFTableOffset() const { return static_cast<int32_t>(header_.tableOffset); }
    int32_t PFFItemInfoSize() const { return itemInfoSize_; }
    int32_t PFFItemSize() const { return static_cast<int32_t>(header_.recordSize); }
    int32_t PFFVersion() const { return static_cast<int32_t>(header_.version); }
    void PFFVersion(int32_t version);

    platform::Result<int32_t> FilePackDate(const PffIndex& index) const;
    platform::Result<void> FilePackDate(const PffIndex& index, int32_t value);
    platform::Result<std::string> FileName(const PffIndex& index) const;
    platform::Result<void> FileName(const PffIndex& index, const std::string& newName);
    platform::Result<int32_t> FileLength(const PffIndex& index) const;
    platform::Result<int32_t> FileOffset(const PffIndex& index) const;
    // Test the value, not the result: a result that holds false is still a success.
    platform::Result<bool> FileDeleted(const PffIndex& index) const;
    platform::Result<void> FileDeleted(const PffIndex& index, bool value);
    platform::Result<int32_t> FileInfo(const PffIndex& index) const;
    platform::Result<void> FileInfo(const PffIndex& index, int32_t value);
    platform::Result<int32_t> FileCRC32(const PffIndex& index);

    // All fields of one record. Only a missing archive fails the call; other errors are
    // skipped: the value is the number of the last one (0 when none), and fields that failed
    // keep their out values.
    platform::Result<int32_t> GetPFFInfo(int32_t index, int32_t& packDate, std::string& name,
                                         int32_t& length, int32_t& offset, std::string& info,
                                         int32_t& flags);
    platform::Result<int32_t> WritePFFInfo(int32_t index, int32_t packDate, const std::string& name,
                                           const std::string& info, int32_t flags);

    platform::Result<void> ExtractFile(int32_t index, PffBytes& bytes,
                                       const std::string& diskFile = {});
    void NewPffFile(const std::string& path);
    // On failure the object holds no archive.
    platform::Result<void> LoadPff(const std::string& path);
    platform::Result<void> SavePffFile();
    // The whole disk file, also given in `bytes`, which a failure leaves as they were.
    platform::Result<PffBytes> FileBuffer(const std::string& path, PffBytes& bytes);
    platform::Result<void> PackFile(std::span<const uint8_t> bytes, const std::string& name);
    // The same for bytes the caller has no more use for: they wait without being copied.
    platform::Result<void> PackFile(PffBytes&& bytes, const std::string& name);
    // Packs a disk file's contents as PackFile packs bytes, without holding them: the file is
    // opened now and read in pieces by the save, so a file of any size costs no memory. It may
    // be removed meanwhile (the open file stays readable); a file that changed before the save
    // read it (its size or time), or that is the archive itself, fails the save, which then
    // changes nothing.
    platform::Result<void> PackFileFrom(const std::string& diskFile, const std::string& name);
    // The same for a file the caller has open and checked, as it was then (`stamp`): the save
    // reads this very file, whatever its name leads to meanwhile. `path` names it in messages.
    platform::Result<void> PackFileFrom(std::shared_ptr<const platform::RandomAccessFile> file,
                                        const platform::RandomAccessFile::Stamp& stamp,
                                        const std::string& path, const std::string& name);
    // The same for data spooled into a file already open: the save reads it from there, and
    // fails, changing nothing, when its bytes are not those that were checked.
    platform::Result<void> PackSpooled(SpooledData data, const std::string& name);
    static std::string GetFileExt(const std::string& name);
    int32_t FileWaiting(const std::string& name) const;
    bool PFFFileExists(const std::string& name, int32_t& index) const;
    static std::string ZTrim(std::string_view text);
    // What the archive compares entry names by: two names with the same key are one entry.
    // Empty for a name Windows-1252 cannot hold.
    static std::string EntryKey(const std::string& name);

    // A file that may be packed, by its entry name and size.
    struct PlannedFile {
        std::string name;
        uint64_t size = 0;
    };
    // The disk room a save takes: the file's size now, once saved, and at most while it saves
    // (its disk needs peakSize - size free).
    struct SaveRoom {
        uint64_t size = 0;
        uint64_t finalSize = 0;
        uint64_t peakSize = 0;
    };
    // What saving would take with `files` packed besides what waits, reckoned from the sizes
    // alone before any of them is read: kPffErrTooBig, naming the size and the limit, when the
    // archive could not hold them; the packing errors for a name it cannot store.
    platform::Result<SaveRoom> SaveRoomFor(const std::vector<PlannedFile>& files) const;

    // The records as they will be written (read-only view for tools and tests).
    const std::vector<PffEntry>& entries() const { return entries_; }
    // True when the loaded archive keeps entry data where a save would write (inside its header
    // or its table): it can be read, but SavePffFile refuses it.
    bool ReadOnly() const { return readOnly_; }

private:
    // Data waiting to be saved: bytes in memory, or bytes of an open file read when they are
    // needed, with what tells whether they are still the bytes packed. Kept small: a zip of
    // thousands of files queues thousands of them.
    class PendingData {
    public:
        explicit PendingData(PffBytes bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {}
        // A disk file whole, as it was (`stamp`) when it was packed; `path` names it.
        PendingData(std::shared_ptr<const platform::RandomAccessFile> file,
                    platform::RandomAccessFile::Stamp stamp, std::string path)
            : file_(std::move(file)),
              disk_(std::make_shared<const DiskFile>(DiskFile{std::move(path), stamp})),
              size_(stamp.size) {}
        // Spooled data, checked by its CRC.
        explicit PendingData(SpooledData spooled)
            : file_(std::move(spooled.file)),
              offset_(spooled.offset),
              size_(spooled.size),
              crc_(spooled.crc) {}
        uint64_t size() const { return size_; }
        // The bytes when they are held in memory; empty for data read from a file.
        std::span<const uint8_t> held() const {
            return file_ ? std::span<const uint8_t>() : bytes_;
        }
        // The file the data is read from; none for data held in memory.
        const platform::RandomAccessFile* file() const { return file_.get(); }
        // The disk file's name; empty for other data.
        std::string path() const { return disk_ ? disk_->path : std::string(); }
        PffBytes bytes() const;
        void copyInto(uint8_t* out) const;
        // Writes the data at `at` a piece at a time.
        void writeTo(platform::RandomAccessFile& out, uint64_t at) const;
        // Why the bytes the last read found may not be the data packed (its file changed, or
        // they are not those checked); nullopt when they are.
        std::optional<std::string> changedSinceRead() const;
        // True when the disk file it is read from is no longer as it was packed: what a read of
        // it that failed (a file cut short meanwhile) met.
        bool fileChanged() const;

    private:
        struct DiskFile {
            std::string path;
            platform::RandomAccessFile::Stamp stamp;
        };
        void noteRead(std::span<const uint8_t> piece, bool first) const;

        PffBytes bytes_;
        std::shared_ptr<const platform::RandomAccessFile> file_;
        std::shared_ptr<const DiskFile> disk_;
        uint64_t offset_ = 0;
        uint64_t size_ = 0;
        std::optional<uint32_t> crc_;
        mutable uint32_t readCrc_ = 0;  // of the bytes the last read found, when crc_ is set
    };
    // A pack waiting to be saved: a slot with data. A save places them again, in order, in the
    // archive as it is on disk then, among the other edits (`changes_`).
    struct PendingBuffer {
        size_t record = 0;
        std::array<char, qarn::pff::kNameBytes> name{};  // as packed, filled up with zeros
        std::optional<PendingData> data;

        std::string_view storedName() const { return {name.data(), name.size()}; }
    };
    struct SlotWrite {
        size_t slot;
        size_t record;
        const PendingData* data;
    };
    // A record as this object knows it: record n of the archive as loaded or last saved, or the
    // record that the pack in slot n created.
    struct RecordRef {
        uint32_t n = 0;
        bool packed = false;
    };
    // One edit of a record's fields or of the header waiting to be saved. A save applies the
    // edits and the packs in the order they were made to the archive as it is on disk at that
    // moment, so edits another program saved in between are kept.
    struct Change {
        enum class Kind : uint8_t { Fields, Version } kind = Kind::Fields;
        bool renamed = false;  // Fields: the record takes `name`
        uint32_t version = 0;  // Version
        size_t slotCount = 0;  // pending_.size() when it was made: the packs before it
        std::array<char, qarn::pff::kNameBytes> name{};  // Fields: all 16 bytes when renamed
        RecordRef target;                                // Fields
        std::optional<int32_t> flags, packDate, info;

        std::string_view storedName() const { return {name.data(), name.size()}; }
    };
    struct Plan {
        PffTable table;
        std::vector<SlotWrite> writes;
    };

    void progress(int16_t percent);
    platform::Result<void> requireArchive() const;
    platform::Result<size_t> resolve(const PffIndex& index) const;
    platform::Result<size_t> checkedIndex(int64_t index) const;
    platform::Result<int32_t> field(const PffIndex& index, int32_t PffEntry::*member) const;
    static platform::Result<std::string> toStoredName(std::string_view utf8, int32_t tooLongError);
    int32_t findRecord(std::string_view storedName) const;
    void noteFields(size_t record, const Change& fields);
    const PendingData* waitingData(size_t record) const;
    platform::Result<void> pack(PendingData data, const std::string& name);
    void renameRecord(size_t record, std::string_view storedName);
    void resetState();
    platform::Result<void> loadFrom(const std::string& path);
    void takeOver(PffTable table);
    std::vector<SlotWrite> slotWrites() const;
    platform::Result<Plan> replayOnto(PffTable disk) const;
    platform::Result<void> saveNew();
    platform::Result<void> saveInPlace();
    // The failure for data that changed before a save had read it; none when all is as packed.
    static std::optional<platform::Error> changedSource(const std::vector<SlotWrite>& writes,
                                                        const std::vector<PffEntry>& entries);
    // The same after a read of them failed: only a disk file that changed counts, the reason
    // the read failed.
    static std::optional<platform::Error> changedUnderRead(const std::vector<SlotWrite>& writes,
                                                           const std::vector<PffEntry>& entries);
    std::optional<platform::Error> packedItself(const platform::RandomAccessFile& archive) const;
    static bool finishInterruptedSave(platform::RandomAccessFile& file, const PffTable& disk,
                                      const PffBytes& diskTable);
    static void writeFinalTable(platform::RandomAccessFile& file, const PffHeader& disk,
                                const PffBytes& diskTable, uint64_t at, const PffBytes& table,
                                bool oldTableMoved);
    struct InPlaceSave;

    std::vector<PffEntry> entries_;
    PffHeader header_;
    // Grown a slot at a time, by thousands for a zip: a deque never copies them all to grow.
    std::deque<PendingBuffer> pending_;
    std::vector<int32_t> waiting_;  // per record: the pending buffer of its newest data, or 0
    std::string openFileName_;
    bool edited_ = false;
    bool isNew_ = false;
    int32_t itemInfoSize_ = 0;
    bool readOnly_ = false;
    std::vector<Change> changes_;
    std::vector<RecordRef> origin_;  // per record of entries_
    PffTable loaded_;                // the table as loaded or last saved
    mutable PffNameIndex names_;     // over entries_
};

}  // namespace questral::archives

#pragma once
// Reader of ZIP archives (PKWARE's application note): lists the entries and extracts chosen ones
// into a folder. Maps come as zips of one or more missions; the program never writes a zip.
// Each object holds its own archive state. It shows nothing and asks nothing itself: what it
// met goes into its reports, for the caller to take or listen to, and the password comes from a
// question the caller supplies.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "questral/archives/DiskIO.h"
#include "questral/archives/Streams.h"

namespace questral::archives {

class Cls_Encrypt;

// One central-directory entry. Texts are UTF-8: from Windows-1252, or as stored when the entry
// says its name is UTF-8 (general-purpose bit 11).
struct ZipEntry {
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
    std::string name;
    std::string comment;
};

// Get_Contents results.
inline constexpr int16_t kContentsOk = 0;
inline constexpr int16_t kContentsUnreadable = -1;   // the file cannot be opened or read
inline constexpr int16_t kContentsDamaged = -2;      // no readable directory ("Unknown header")
inline constexpr int16_t kContentsUnsupported = -3;  // Zip64 or several volumes ("Unknown header")
inline constexpr int16_t kContentsEmpty = -4;        // a valid archive without entries

// UnPack results. The first failure is kept; a password failure ends the call at once. Entries
// are decoded as a stream into their files, in the same memory whatever their size: only the
// disk limits it.
inline constexpr int16_t kUnpackOk = 0;
inline constexpr int16_t kUnpackBadPassword = -1;
inline constexpr int16_t kUnpackDamaged = -2;      // bad header, decoder error, CRC, size or a read
inline constexpr int16_t kUnpackWriteFailed = -3;  // a file or folder could not be written
inline constexpr int16_t kUnpackUnsafeName = -4;   // a name that would leave the target folder
inline constexpr int16_t kUnpackUnsupported = -10;  // nothing read, bad selection, or a method
                                                    // this reader cannot decode

// The messages the reader reports are notes (shown without an icon), coded with the status of
// the call that met them: kContentsDamaged or kContentsUnsupported for "Unknown header",
// kUnpackBadPassword, kUnpackDamaged or kUnpackWriteFailed for an entry. A folder that could not
// be made is reported with CreateDirectoryPath's own error.

class Cls_Zip {
public:
    // Asked once per UnPack call, at the first encrypted entry; nullopt (or no question at all)
    // means no password, and the entry fails as one with a wrong password.
    using PasswordQuestion = std::function<std::optional<std::string>()>;

    explicit Cls_Zip(PasswordQuestion askPassword = {});
    ~Cls_Zip();
    Cls_Zip(const Cls_Zip&) = delete;
    Cls_Zip& operator=(const Cls_Zip&) = delete;

    // Reads the archive's directory; kContentsOk when it was read. The archive stays open for
    // UnPack and UnPackEach, which read the file listed whatever its name leads to by then.
    int16_t Get_Contents(const std::filesystem::path& archive);

    // Extracts every entry i whose selection[i - 1] is true into `destination`, under its own
    // name (folders as stored, case kept). `selection` has one element per entry. Into a user's
    // folder the files are flushed to disk once, at the end.
    int16_t UnPack(const std::vector<bool>& selection, const std::filesystem::path& destination,
                   ExtractInto into = ExtractInto::UserFolder);

    // What a taker gets of one entry: a small one as its bytes, any other spooled into a file
    // without a name in the private folder, one for all the entries of a call, which stays
    // readable for as long as a taker holds it.
    struct TakenEntry {
        std::vector<uint8_t> bytes;  // the taker may move them away
        SpooledData spooled;         // `spooled.file` is empty for an entry held in `bytes`
    };
    // Entries up to this size are handed over in memory, while those of one call together
    // stay within the second figure: thousands of small files then cost no file each, and
    // memory stays bounded whatever the zip holds.
    static constexpr uint64_t kTakenInMemoryEach = 1u << 20;
    static constexpr uint64_t kTakenInMemoryTotal = 16u << 20;

    // Decodes every selected file (folders are skipped) and hands its checked relative name and
    // its contents to `take`, for callers that only pass the bytes on; `folder` is a private
    // one nothing else writes into. Names and data are checked as UnPack checks them, and no
    // entry is taken when the sizes one declares cannot be its data's; `take` returning false
    // counts as a write failure.
    using EntryTaker =
        std::function<bool(const std::filesystem::path& relative, TakenEntry& entry)>;
    int16_t UnPackEach(const std::vector<bool>& selection, const std::filesystem::path& folder,
                       const EntryTaker& take);

    // Why the last UnPack or UnPackEach failed, naming the entry: the first failure's message
    // ("" after a success).
    const std::string& LastError() const { return lastError_; }

    // Every message met, in order: one per damaged archive or entry and per folder or flush that
    // failed. A window listens to show each while the work is still on screen.
    platform::Reports& reports() { return reports_; }

    bool CanUnpack() const { return true; }
    int32_t FileCount() const;
    std::string CommentsPack() const { return comment_; }

    // Per entry, index from 1. An index outside 1..FileCount gives 0, empty text or false.
    std::string FileName(int32_t index) const;
    std::string CommentsFile(int32_t index) const;
    // A name that ends in "/" or "\" is a folder, whatever its method and stored size.
    bool IsDir(int32_t index) const;
    std::string Method(int32_t index) const;
    uint32_t CRC32(int32_t index) const;
    uint32_t Compressed_Size(int32_t index) const;
    uint32_t UnCompressed_Size(int32_t index) const;
    bool Encrypted(int32_t index) const;
    DateTime FileDateTime(int32_t index) const;
    std::string SystemMadeBy(int32_t index) const;
    std::string VersionMadeBy(int32_t index) const;
    std::string SystemNeeded(int32_t index) const;
    std::string VersionNeeded(int32_t index) const;

private:
    struct Extraction;

    bool IsBadIndex(int32_t index) const;
    const ZipEntry* entry(int32_t index) const;
    void closeArchive();
    int16_t readDirectory(int fd, uint64_t fileSize);
    int16_t extractOne(Extraction& x, const ZipEntry& e);
    int16_t decryptEntry(Extraction& x, const ZipEntry& e, std::vector<uint8_t>& header);
    int16_t decodeEntry(Extraction& x, const ZipEntry& e, uint64_t dataStart, uint64_t payload,
                        const std::function<bool(std::span<const uint8_t>)>& put);
    int16_t WriteUnpacked(Extraction& x, const ZipEntry& e, uint64_t dataStart, uint64_t payload);
    int16_t handOver(Extraction& x, const ZipEntry& e, const std::filesystem::path& relative,
                     TakenEntry& entry);
    int16_t refuse(Extraction& x, const ZipEntry& e, int16_t status, const std::string& message);
    int16_t UnPack(const std::vector<bool>& selection, const std::filesystem::path& destination,
                   ExtractInto into, const EntryTaker* take);

    PasswordQuestion askPassword_;
    platform::Reports reports_;
    std::filesystem::path archive_;
    int fd_ = -1;  // the archive Get_Contents read, open until the next one or the end
    std::vector<ZipEntry> entries_;
    std::string comment_;
    bool loaded_ = false;
    std::unique_ptr<Cls_Encrypt> encrypt_;
    std::string lastError_;
};

}  // namespace questral::archives

#include "questral/archives/ClsZip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/DiskSpace.h"
#include "platform/RandomAccessFile.h"
#include "questral/archives/Crc32.h"
#include "questral/archives/Inflate.h"
#include "questral/archives/Unreduce.h"
#include "questral/archives/ZipCrypto.h"

namespace questral::archives {
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kEncryptionHeaderSize = 12;
constexpr uint16_t kFlagEncrypted = 1 << 0;
constexpr uint16_t kFlagDataDescriptor = 1 << 3;
constexpr uint16_t kFlagUtf8 = 1 << 11;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) { return u16(p) | (static_cast<uint32_t>(u16(p + 2)) << 16); }

// One positioned read of up to `n` bytes, tried again when a signal cut it short.
ssize_t readSome(int fd, uint8_t* into, size_t n, uint64_t offset) {
    ssize_t got;
    do {
        got = ::pread(fd, into, n, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

// Positioned reads: one system call for a local header, where a seek and a buffered read took
// two and read a whole buffer for 30 bytes.
bool readAt(int fd, uint64_t offset, size_t n, std::vector<uint8_t>& out) {
    out.resize(n);
    for (size_t done = 0; done < n;) {
        const ssize_t got = readSome(fd, out.data() + done, n - done, offset + done);
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

std::string text(const uint8_t* p, size_t n, bool utf8) {
    std::string_view raw(reinterpret_cast<const char*>(p), n);
    if (utf8 && platform::isValidUtf8(raw)) return std::string(raw);
    return platform::cp1252ToUtf8(raw);
}

std::string SystemName(uint8_t host) {
    static const char* const names[] = {"MS-DOS and OS/2 (FAT / VFAT / FAT32 file systems)",
                                        "Amiga",
                                        "2 - OpenVMS",
                                        "UNIX",
                                        "VM/CMS",
                                        "Atari ST",
                                        "OS/2 H.P.F.S.",
                                        "Macintosh",
                                        "Z-System",
                                        "CP/M",
                                        "Windows NTFS",
                                        "MVS (OS/390 - Z/OS)",
                                        "VSE",
                                        "Acorn Risc",
                                        "VFAT",
                                        "Alternate MVS",
                                        "BeOS",
                                        "Tandem",
                                        "OS/400"};
    return host < std::size(names) ? names[host] : "UnKnown";
}

std::string VersionText(uint8_t v) { return std::to_string(v / 10) + "." + std::to_string(v % 10); }

std::string MethodName(uint16_t method) {
    static const char* const names[] = {"No Compression",
                                        "Shrunk",
                                        "Reduce Factor 1",
                                        "Reduce Factor 2",
                                        "Reduce Factor 3",
                                        "Reduce Factor 4",
                                        "Imploded",
                                        "Tokenized",
                                        "Deflated",
                                        "Enhanced Deflating",
                                        "PKWARE Imploding",
                                        "Reserved",
                                        "BZip2"};
    return method < std::size(names) ? names[method] : "Unknown";
}

bool isFolderName(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

bool isReduce(uint16_t method) { return method >= 2 && method <= 5; }
bool isSupported(uint16_t method) {
    return method == 0 || isReduce(method) || method == 8 || method == 9;
}

// The most a method can expand its input to: a longest match for the fewest bits it can be
// coded in (Deflate 258 bytes in 2 bits, Deflate64 65538 in 18, Reduce 385 in 8), plus slack.
uint64_t expansionBound(uint16_t method, uint64_t compressed) {
    switch (method) {
        case 8:
            return compressed * 1032 + 64;
        case 9:
            return compressed * 29128 + 64;
        default:
            return compressed * 385 + 64;
    }
}

// The bytes of an entry's data that are its (compressed) contents: without the encryption header.
uint64_t payloadOf(const ZipEntry& e) {
    const bool encrypted = (e.flags & kFlagEncrypted) != 0;
    return e.compressedSize -
           (encrypted ? std::min<uint32_t>(e.compressedSize, kEncryptionHeaderSize) : 0);
}

// Why the sizes an entry declares cannot be its data's ("" when they can): stored data is its
// contents, so both sizes must be one, and no method expands its input beyond a bound. What is
// extracted is then never more than the declared size, which is what the room for it is
// reckoned from.
std::string sizeProblem(const ZipEntry& e) {
    const uint64_t payload = payloadOf(e);
    if (e.method == 0 && payload != e.uncompressedSize)
        return "it is stored in " + platform::sizeText(payload) + " but says it holds " +
               platform::sizeText(e.uncompressedSize);
    if (e.method != 0 && e.uncompressedSize > expansionBound(e.method, payload))
        return "Error in zipfile";
    return {};
}

// A piece of output the writer could not take: the decode stops, the write's own error tells why.
struct WriteStopped {};
// Output past the declared size: the decode stops before any of it is handed on.
struct TooLong {};
// The archive could not be read where an entry's data stands.
struct ReadFailed {
    int error = 0;  // errno, 0 when the file ended early
};

// A message of the reader: shown as a plain note, coded with the status that goes with it.
platform::Error zipMessage(int16_t status, std::string text) {
    return {status, std::move(text), {}, platform::Severity::Note};
}

// Wipes the password's bytes before the memory goes back.
void wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

}  // namespace

struct Cls_Zip::Extraction {
    int fd = -1;
    uint64_t fileSize = 0;
    fs::path destination;
    ExtractInto into = ExtractInto::UserFolder;
    const Cls_Zip::EntryTaker* take = nullptr;  // set: files go to the taker, not to their names
    platform::FlushBatch flush;                 // what a user's folder gained, until it is on disk
    platform::FlushBatch* later() { return into == ExtractInto::UserFolder ? &flush : nullptr; }
    std::string password;
    InflateBuffers buffers;      // one set for all the entries
    uint64_t takenInMemory = 0;  // bytes handed to the taker in memory so far
    // Where entries handed to the taker that memory does not hold wait, one behind the other.
    std::shared_ptr<platform::RandomAccessFile> spool;
    uint64_t spoolEnd = 0;
    std::string firstError;
    ~Extraction() { wipe(password); }
};

Cls_Zip::Cls_Zip(PasswordQuestion askPassword) : askPassword_(std::move(askPassword)) {}
Cls_Zip::~Cls_Zip() { closeArchive(); }

void Cls_Zip::closeArchive() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int32_t Cls_Zip::FileCount() const { return static_cast<int32_t>(entries_.size()); }

bool Cls_Zip::IsBadIndex(int32_t index) const {
    return !loaded_ || index < 1 || index > FileCount();
}

const ZipEntry* Cls_Zip::entry(int32_t index) const {
    return IsBadIndex(index) ? nullptr : &entries_[static_cast<size_t>(index) - 1];
}

std::string Cls_Zip::FileName(int32_t i) const { return entry(i) ? entry(i)->name : ""; }
std::string Cls_Zip::CommentsFile(int32_t i) const { return entry(i) ? entry(i)->comment : ""; }
bool Cls_Zip::IsDir(int32_t i) const { return entry(i) && isFolderName(entry(i)->name); }
std::string Cls_Zip::Method(int32_t i) const {
    return entry(i) ? MethodName(entry(i)->method) : "";
}
uint32_t Cls_Zip::CRC32(int32_t i) const { return entry(i) ? entry(i)->crc32 : 0; }
uint32_t Cls_Zip::Compressed_Size(int32_t i) const {
    return entry(i) ? entry(i)->compressedSize : 0;
}
uint32_t Cls_Zip::UnCompressed_Size(int32_t i) const {
    return entry(i) ? entry(i)->uncompressedSize : 0;
}
bool Cls_Zip::Encrypted(int32_t i) const { return entry(i) && (entry(i)->flags & kFlagEncrypted); }
DateTime Cls_Zip::FileDateTime(int32_t i) const {
    return entry(i) ? DosToDate(entry(i)->dosDate, entry(i)->dosTime) : DateTime{};
}
std::string Cls_Zip::SystemMadeBy(int32_t i) const {
    return entry(i) ? SystemName(entry(i)->versionMadeBy >> 8) : "";
}
std::string Cls_Zip::VersionMadeBy(int32_t i) const {
    return entry(i) ? VersionText(entry(i)->versionMadeBy & 0xFF) : "";
}
std::string Cls_Zip::SystemNeeded(int32_t i) const {
    return entry(i) ? SystemName(entry(i)->versionNeeded >> 8) : "";
}
std::string Cls_Zip::VersionNeeded(int32_t i) const {
    return entry(i) ? VersionText(entry(i)->versionNeeded & 0xFF) : "";
}

int16_t Cls_Zip::Get_Contents(const fs::path& archive) {
    archive_ = archive;
    entries_.clear();
    comment_.clear();
    loaded_ = false;

    closeArchive();

    // Opened once, for the listing and every extraction after it: a name pointed at another
    // file meanwhile is never read. Opening waits for no pipe's writer, and only a regular file
    // can be a zip, so a pipe put under the zip's name is refused at once.
    fd_ = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeArchive();
        return kContentsUnreadable;
    }
    const int16_t result = readDirectory(fd_, static_cast<uint64_t>(st.st_size));
    if (result == kContentsDamaged || result == kContentsUnsupported) {
        // One message for the whole archive, however it is damaged.
        reports_.add(zipMessage(result, "Unknown header"));
    }
    if (result != kContentsOk) {
        entries_.clear();
        comment_.clear();
        closeArchive();
        return result;
    }
    loaded_ = true;
    return kContentsOk;
}

int16_t Cls_Zip::readDirectory(int fd, uint64_t fileSize) {
    if (fileSize < kEndRecordSize) return kContentsDamaged;
    // The end record sits in the last 22 bytes plus at most a 65535-byte comment. A record
    // whose comment reaches exactly to the end of the file wins over one that does not.
    const uint64_t tailSize = std::min<uint64_t>(fileSize, kEndRecordSize + 0xFFFF);
    const uint64_t tailStart = fileSize - tailSize;
    std::vector<uint8_t> tail;
    if (!readAt(fd, tailStart, tailSize, tail)) return kContentsDamaged;
    std::optional<size_t> endAt;
    for (int pass = 0; pass < 2 && !endAt; ++pass) {
        for (size_t p = tailSize - kEndRecordSize + 1; p-- > 0;) {
            if (u32(&tail[p]) != kEndSignature) continue;
            const size_t end = p + kEndRecordSize + u16(&tail[p + 20]);
            if (pass == 0 ? end == tailSize : end <= tailSize) {
                endAt = p;
                break;
            }
        }
    }
    if (!endAt) return kContentsDamaged;
    const uint8_t* end = &tail[*endAt];
    const uint64_t endOffset = tailStart + *endAt;
    const uint16_t count = u16(end + 10);
    const uint32_t cdSize = u32(end + 12);
    const uint32_t cdOffset = u32(end + 16);
    comment_ = text(end + kEndRecordSize, u16(end + 20), false);

    const bool zip64Locator = *endAt >= 20 && u32(end - 20) == kZip64LocatorSignature;
    if (u16(end + 4) != 0 || u16(end + 6) != 0 || u16(end + 8) != count || zip64Locator ||
        count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
        return kContentsUnsupported;
    }
    if (count == 0) return kContentsEmpty;
    if (static_cast<uint64_t>(cdOffset) + cdSize > endOffset ||
        static_cast<uint64_t>(count) * kCentralHeaderSize > cdSize) {
        return kContentsDamaged;
    }

    std::vector<uint8_t> cd;
    if (!readAt(fd, cdOffset, cdSize, cd)) return kContentsDamaged;
    entries_.reserve(count);
    size_t pos = 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (cdSize - pos < kCentralHeaderSize) return kContentsDamaged;
        const uint8_t* h = &cd[pos];
        if (u32(h) != kCentralSignature) return kContentsDamaged;
        ZipEntry e;
        e.versionMadeBy = u16(h + 4);
        e.versionNeeded = u16(h + 6);
        e.flags = u16(h + 8);
        e.method = u16(h + 10);
        e.dosTime = u16(h + 12);
        e.dosDate = u16(h + 14);
        e.crc32 = u32(h + 16);
        e.compressedSize = u32(h + 20);
        e.uncompressedSize = u32(h + 24);
        const size_t nameLen = u16(h + 28), extraLen = u16(h + 30), commentLen = u16(h + 32);
        e.diskNumberStart = u16(h + 34);
        e.internalAttributes = u16(h + 36);
        e.externalAttributes = u32(h + 38);
        e.localHeaderOffset = u32(h + 42);
        if (e.compressedSize == 0xFFFFFFFF || e.uncompressedSize == 0xFFFFFFFF ||
            e.localHeaderOffset == 0xFFFFFFFF) {
            return kContentsUnsupported;
        }
        pos += kCentralHeaderSize;
        if (cdSize - pos < nameLen + extraLen + commentLen) return kContentsDamaged;
        const bool utf8 = (e.flags & kFlagUtf8) != 0;
        e.name = text(&cd[pos], nameLen, utf8);
        e.comment = text(&cd[pos + nameLen + extraLen], commentLen, utf8);
        pos += nameLen + extraLen + commentLen;
        entries_.push_back(std::move(e));
    }
    return kContentsOk;
}

int16_t Cls_Zip::UnPackEach(const std::vector<bool>& selection, const fs::path& folder,
                            const EntryTaker& take) {
    return UnPack(selection, folder, ExtractInto::PrivateFolder, &take);
}

int16_t Cls_Zip::UnPack(const std::vector<bool>& selection, const fs::path& destination,
                        ExtractInto into) {
    return UnPack(selection, destination, into, nullptr);
}

int16_t Cls_Zip::UnPack(const std::vector<bool>& selection, const fs::path& destination,
                        ExtractInto into, const EntryTaker* take) {
    lastError_.clear();
    if (!loaded_ || entries_.empty() || selection.size() != entries_.size()) {
        lastError_ = "nothing to extract";
        return kUnpackUnsupported;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        lastError_ = "cannot read " + archive_.string() + ": " + std::strerror(errno);
        return kUnpackDamaged;
    }
    Extraction x;
    x.fd = fd_;
    x.fileSize = static_cast<uint64_t>(st.st_size);
    x.destination = destination;
    x.into = into;
    x.take = take;

    // A taker packs all or nothing: no entry is taken from a zip whose directory lies about the
    // size of one, which the room for them all was reckoned from.
    for (size_t i = 0; take && i < entries_.size(); ++i) {
        const ZipEntry& e = entries_[i];
        if (!selection[i] || isFolderName(e.name) || !isSupported(e.method)) continue;
        if (const std::string problem = sizeProblem(e); !problem.empty()) {
            const int16_t refused = refuse(x, e, kUnpackDamaged, problem);
            lastError_ = x.firstError;
            return refused;
        }
    }

    int16_t status = kUnpackOk;
    bool wrote = false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!selection[i]) continue;
        const int16_t r = extractOne(x, entries_[i]);
        wrote = true;
        if (r == kUnpackBadPassword || (take && r == kUnpackWriteFailed)) {
            status = r;
            break;
        }
        if (status == kUnpackOk) status = r;
    }
    // Everything written goes to the disk together at the end: a flush per file made extracting
    // thousands of small files several times slower than other tools.
    if (wrote && !take && into == ExtractInto::UserFolder) {
        const platform::Result<void> flushed = x.flush.finish();
        if (!flushed && status == kUnpackOk) {
            reports_.add(
                zipMessage(kUnpackWriteFailed, "error writing file\n" + flushed.error().text));
            status = kUnpackWriteFailed;
            x.firstError = flushed.error().text;
        }
    }
    if (status != kUnpackOk) lastError_ = x.firstError;
    return status;
}

// Says why an entry failed, once, and keeps the first reason of the call.
int16_t Cls_Zip::refuse(Extraction& x, const ZipEntry& e, int16_t status,
                        const std::string& message) {
    reports_.add(zipMessage(status, message));
    if (x.firstError.empty()) {
        std::string why = message;
        std::replace(why.begin(), why.end(), '\n', ' ');
        x.firstError = e.name + ": " + why;
    }
    return status;
}

int16_t Cls_Zip::extractOne(Extraction& x, const ZipEntry& e) {
    const auto note = [&](int16_t status, const char* why) {
        if (x.firstError.empty()) x.firstError = e.name + ": " + why;
        return status;
    };
    const std::optional<fs::path> relative = safeRelativePath(e.name);
    if (!relative) return note(kUnpackUnsafeName, "the name leads outside the target folder");
    if (isFolderName(e.name)) {
        if (x.take) return kUnpackOk;
        const platform::Result<void> made =
            CreateDirectoryPath(x.destination, *relative, x.later());
        if (made) return kUnpackOk;
        reports_.add(made.error());
        return note(kUnpackWriteFailed, "the folder could not be made");
    }
    // Checked before anything is read or asked: no password question for an entry that could
    // not be decoded anyway.
    if (!isSupported(e.method)) {
        return note(kUnpackUnsupported, ("compression method " + std::to_string(e.method) + " (" +
                                         MethodName(e.method) + ") cannot be read")
                                            .c_str());
    }

    const bool encrypted = (e.flags & kFlagEncrypted) != 0;
    const uint64_t payload = payloadOf(e);
    if (const std::string problem = sizeProblem(e); !problem.empty())
        return refuse(x, e, kUnpackDamaged, problem);
    std::vector<uint8_t> header;
    if (static_cast<uint64_t>(e.localHeaderOffset) + kLocalHeaderSize > x.fileSize ||
        !readAt(x.fd, e.localHeaderOffset, kLocalHeaderSize, header) ||
        u32(header.data()) != kLocalSignature) {
        return refuse(x, e, kUnpackDamaged, "Error in zipfile");
    }
    uint64_t dataStart = static_cast<uint64_t>(e.localHeaderOffset) + kLocalHeaderSize +
                         u16(&header[26]) + u16(&header[28]);
    if (dataStart + e.compressedSize > x.fileSize) {
        return refuse(x, e, kUnpackDamaged, "Error in zipfile");
    }
    if (encrypted) {
        std::vector<uint8_t> head;
        if (!readAt(x.fd, dataStart, e.compressedSize - payload, head)) {
            return refuse(x, e, kUnpackDamaged, "Error in zipfile");
        }
        const int16_t r = decryptEntry(x, e, head);
        if (r != kUnpackOk) return r;
        dataStart += kEncryptionHeaderSize;
    }
    return WriteUnpacked(x, e, dataStart, payload);
}

int16_t Cls_Zip::decryptEntry(Extraction& x, const ZipEntry& e, std::vector<uint8_t>& header) {
    if (x.password.empty()) {
        std::optional<std::string> answer;
        if (askPassword_) answer = askPassword_();
        if (answer) x.password = std::move(*answer);
        if (answer) wipe(*answer);
    }
    bool right = !x.password.empty() && header.size() >= kEncryptionHeaderSize;
    if (right) {
        if (!encrypt_) encrypt_ = std::make_unique<Cls_Encrypt>();
        try {
            encrypt_->ZipPrepareKey(std::span(header).first(kEncryptionHeaderSize), x.password);
        } catch (const ZipPasswordError&) {
            right = false;
        }
    }
    // With a data descriptor the CRC is not known when the header is written, so the check
    // byte is the high byte of the DOS time instead.
    const uint8_t check = (e.flags & kFlagDataDescriptor) ? static_cast<uint8_t>(e.dosTime >> 8)
                                                          : static_cast<uint8_t>(e.crc32 >> 24);
    if (!right || header[kEncryptionHeaderSize - 1] != check) {
        return refuse(x, e, kUnpackBadPassword, "Password is incorrect");
    }
    return kUnpackOk;
}

// Decodes the entry's `payload` bytes at `dataStart` and hands the output to `put` a piece at a
// time, with the CRC and the size counted on the way; checked at the end. Only the decoder's
// window and one piece are held, whatever the entry's size.
int16_t Cls_Zip::decodeEntry(Extraction& x, const ZipEntry& e, uint64_t dataStart, uint64_t payload,
                             const std::function<bool(std::span<const uint8_t>)>& put) {
    const bool encrypted = (e.flags & kFlagEncrypted) != 0;
    uint64_t at = dataStart;
    uint64_t left = payload;
    const StreamReader read = [&](std::span<uint8_t> into) -> size_t {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(into.size(), left));
        if (want == 0) return 0;
        const ssize_t n = readSome(x.fd, into.data(), want, at);
        if (n <= 0) throw ReadFailed{n < 0 ? errno : 0};
        const auto got = static_cast<size_t>(n);
        if (encrypted) encrypt_->ZipDecryptArray(into.first(got));
        at += got;
        left -= got;
        return got;
    };
    uint32_t crc = 0;
    uint64_t size = 0;
    const StreamWriter write = [&](std::span<const uint8_t> bytes) {
        if (bytes.size() > e.uncompressedSize - size) throw TooLong{};
        crc = crc32Update(crc, bytes);
        size += bytes.size();
        if (!put(bytes)) throw WriteStopped{};
    };

    try {
        if (e.method == 0) {
            if (x.buffers.in.size() < 256 * 1024) x.buffers.in.resize(256 * 1024);
            for (size_t n; (n = read(x.buffers.in)) != 0;) write(std::span(x.buffers.in).first(n));
        } else if (isReduce(e.method)) {
            if (!unreduceStream(read, write, e.uncompressedSize, static_cast<int16_t>(e.method)))
                return refuse(x, e, kUnpackDamaged, "Error in zipfile");
        } else if (inflateStream(read, write, e.uncompressedSize, e.method == 9, x.buffers)
                       .status != kInflateOk) {
            return refuse(x, e, kUnpackDamaged, "Error in zipfile");
        }
    } catch (const ReadFailed& failed) {
        return refuse(x, e, kUnpackDamaged,
                      failed.error == 0
                          ? std::string("Error in zipfile")
                          : "error reading zipfile\n" + std::string(std::strerror(failed.error)));
    } catch (const WriteStopped&) {
        return kUnpackWriteFailed;
    } catch (const TooLong&) {
        return refuse(x, e, kUnpackDamaged, "Error in decompressed size");
    }
    const char* problem = nullptr;
    if (size == 0 && e.crc32 != 0) {
        problem = "CRC error";
    } else if (crc != e.crc32) {
        problem = "CRC calculation failed";
    } else if (size != e.uncompressedSize) {
        problem = "Error in decompressed size";
    }
    return problem ? refuse(x, e, kUnpackDamaged, problem) : kUnpackOk;
}

// Only output that decoded completely and matches its CRC and size stands under its name: a
// damaged entry never leaves a file that looks like the real one.
int16_t Cls_Zip::WriteUnpacked(Extraction& x, const ZipEntry& e, uint64_t dataStart,
                               uint64_t payload) {
    int16_t decoded = kUnpackOk;
    const platform::ContentProducer produce = [&](const platform::PieceWriter& put) {
        decoded = decodeEntry(x, e, dataStart, payload,
                              [&put](std::span<const uint8_t> b) { return put(std::as_bytes(b)); });
        return decoded == kUnpackOk;
    };
    const fs::path relative = *safeRelativePath(e.name);
    if (!x.take) {
        const platform::Result<void> written = WriteFileData(
            x.destination, relative, produce, e.dosDate, e.dosTime, reports_, x.into, x.later());
        if (decoded != kUnpackOk && decoded != kUnpackWriteFailed) return decoded;
        if (!written)
            return refuse(x, e, kUnpackWriteFailed, "error writing file\n" + written.error().text);
        return kUnpackOk;
    }
    Cls_Zip::TakenEntry entry;
    if (e.uncompressedSize <= kTakenInMemoryEach &&
        x.takenInMemory + e.uncompressedSize <= kTakenInMemoryTotal) {
        // Held in memory: the decode hands on no more than the declared size.
        entry.bytes.reserve(e.uncompressedSize);
        decoded = decodeEntry(x, e, dataStart, payload, [&](std::span<const uint8_t> b) {
            entry.bytes.insert(entry.bytes.end(), b.begin(), b.end());
            return true;
        });
        if (decoded != kUnpackOk) return decoded;
        x.takenInMemory += entry.bytes.size();
        return handOver(x, e, relative, entry);
    }
    // Otherwise behind the others in the call's one spool file, which has no name: thousands of
    // entries take one descriptor, and a run that dies leaves nothing behind.
    std::string writeError;
    try {
        if (!x.spool) x.spool = platform::RandomAccessFile::createUnnamed(x.destination);
    } catch (const platform::FileError& failed) {
        writeError = failed.what();
    }
    uint64_t written = 0;
    if (writeError.empty())
        decoded = decodeEntry(x, e, dataStart, payload, [&](std::span<const uint8_t> b) {
            try {
                x.spool->writeAt(x.spoolEnd + written, b);
            } catch (const platform::FileError& failed) {
                writeError = failed.what();
                return false;
            }
            written += b.size();
            return true;
        });
    // Said as the save says its own writes: where, and why (a full disk, a file size limit).
    if (!writeError.empty()) return refuse(x, e, kUnpackWriteFailed, writeError);
    if (decoded != kUnpackOk) return decoded;
    entry.spooled = {x.spool, x.spoolEnd, written, e.crc32};
    x.spoolEnd += written;
    return handOver(x, e, relative, entry);
}

int16_t Cls_Zip::handOver(Extraction& x, const ZipEntry& e, const fs::path& relative,
                          TakenEntry& entry) {
    if ((*x.take)(relative, entry)) return kUnpackOk;
    if (x.firstError.empty()) x.firstError = e.name + ": it could not be taken";
    return kUnpackWriteFailed;
}

}  // namespace questral::archives

#pragma once
// A file read and written at given offsets, for formats that are updated in place (game
// archives). Every write, flush and truncation passes the shared write-fault hook of
// AtomicFile.h, so tests can fail or interrupt any single step.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace platform {

// An I/O failure; errorNumber() is the errno value behind it.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& what, int errorNumber)
        : std::runtime_error(what), errorNumber_(errorNumber) {}
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

class RandomAccessFile {
public:
    // ReadWithoutWaiting: a pipe or device opens at once, writer or not, and a read that would
    // wait for one fails instead (a regular file reads as with Read).
    enum class Mode { Read, ReadWithoutWaiting, ReadWrite };
    enum class Lock { Shared, Exclusive };

    // Opens an existing file; throws FileError when it cannot, and for ReadWrite when the file
    // is read-only (see readOnlyRefusal).
    RandomAccessFile(const std::filesystem::path& path, Mode mode);
    // A new file of ours in `folder` that has no name: it goes with the last holder, or with the
    // process however it ends, and takes no descriptor beyond this one. For reading and writing.
    static std::unique_ptr<RandomAccessFile> createUnnamed(const std::filesystem::path& folder);
    ~RandomAccessFile();
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;

    // What tells one file from another, and one state of a file from the next.
    struct Stamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t modifiedNs = 0;
        enum class Kind { Regular, Folder, Other } kind = Kind::Other;  // Other: a pipe, a device
        // True when nothing shows that the bytes changed from `then` to this state: the size and
        // the modification time are the same. The change time is no sign: a rename, a link or a
        // mode change moves it as a write does. A write whose modification time is then set back
        // to the nanosecond is therefore not seen.
        bool sameBytesAs(const Stamp& then) const {
            return size == then.size && modifiedNs == then.modifiedNs;
        }
    };
    Stamp stamp() const;

    uint64_t size() const;
    // Reads exactly out.size() bytes at the offset; a short file is a FileError.
    void readAt(uint64_t offset, std::span<uint8_t> out) const;
    // Reads the next bytes there are, up to out.size(), from where the last read stopped, as a
    // pipe is read; 0 at the end.
    size_t readNext(std::span<uint8_t> out) const;
    void writeAt(uint64_t offset, std::span<const uint8_t> bytes);
    // Writes the pieces one behind the other from the offset, in as few calls as the system
    // allows and without copying them together.
    void writeAt(uint64_t offset, std::span<const std::span<const uint8_t>> pieces);
    // Makes everything written so far durable.
    void sync();
    void truncate(uint64_t size);
    // Allocates the disk space of [offset, offset + length), growing the file to cover it, so
    // that later writes there cannot fail for want of space.
    void reserve(uint64_t offset, uint64_t length);

    // Takes an advisory lock (flock) on the file, waiting up to `timeout` for another holder
    // to let go; false when it is still held elsewhere, or when the wait was given up (see
    // LockWaitGiveUp). Released when the object goes away.
    bool lock(Lock kind, std::chrono::milliseconds timeout);

private:
    RandomAccessFile(int fd, const std::filesystem::path& shownAs) : path_(shownAs), fd_(fd) {}
    [[noreturn]] void fail(const char* what) const;

    std::filesystem::path path_;
    int fd_ = -1;
};

// While one stands, every lock wait on this thread gives up as soon as `flag` is set: the work
// of a window that goes away stops waiting for another program's save instead of holding the
// window (and the program's end) until that wait runs out.
class LockWaitGiveUp {
public:
    explicit LockWaitGiveUp(const std::atomic<bool>& flag);
    ~LockWaitGiveUp();
    LockWaitGiveUp(const LockWaitGiveUp&) = delete;
    LockWaitGiveUp& operator=(const LockWaitGiveUp&) = delete;

private:
    const std::atomic<bool>* outer_;
};

}  // namespace platform

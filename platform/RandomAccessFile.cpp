/*
 * Wraps one POSIX descriptor with positioned reads and writes, and turns every failure into a
 * FileError through fail(), which reads errno. Each write, flush, truncation or allocation first
 * asks writeStepAllowed, so a refused step fails as the system call would. Lock waits poll a
 * non-blocking flock, and between tries they look up the give-up flag that the innermost
 * LockWaitGiveUp on the calling thread has put into a map shared by all threads under one mutex.
 */
#include "RandomAccessFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "DiskSpace.h"

namespace platform {

namespace {
// The give-up flag of the work on each thread that has one. Kept by thread id rather than in a
// thread_local: this library is also loaded at run time, where the sanitizers' leak check
// cannot read such a variable's storage.
std::mutex giveUpMutex;
// Holds a pointer only, so the flag must outlive the LockWaitGiveUp that put it here.
std::map<std::thread::id, const std::atomic<bool>*> giveUps;

const std::atomic<bool>* giveUpOfThisThread() {
    std::lock_guard lock(giveUpMutex);
    const auto it = giveUps.find(std::this_thread::get_id());
    return it == giveUps.end() ? nullptr : it->second;
}
}  // namespace

// outer_ is read before this lock is taken; giveUpOfThisThread locks the same mutex itself, and
// std::mutex cannot be locked twice by one thread.
LockWaitGiveUp::LockWaitGiveUp(const std::atomic<bool>& flag) : outer_(giveUpOfThisThread()) {
    std::lock_guard lock(giveUpMutex);
    giveUps[std::this_thread::get_id()] = &flag;
}

// Puts back the flag that stood before this one, so nested guards must end in reverse order; the
// entry is erased only when there was none.
LockWaitGiveUp::~LockWaitGiveUp() {
    std::lock_guard lock(giveUpMutex);
    if (outer_)
        giveUps[std::this_thread::get_id()] = outer_;
    else
        giveUps.erase(std::this_thread::get_id());
}

RandomAccessFile::RandomAccessFile(const std::filesystem::path& path, Mode mode) : path_(path) {
    // Root may open any file for writing; a file the user made read-only stays as it is anyway.
    if (mode == Mode::ReadWrite) {
        // The refusal is checked before the descriptor is opened, and it is reported as EACCES.
        if (auto refused = readOnlyRefusal(path)) throw FileError(*refused, EACCES);
    }
    const int access = mode == Mode::ReadWrite            ? O_RDWR
                       : mode == Mode::ReadWithoutWaiting ? O_RDONLY | O_NONBLOCK
                                                          : O_RDONLY;
    // O_CLOEXEC keeps the descriptor out of programs started by exec, such as the tools that
    // SystemIntegration forks.
    fd_ = ::open(path.c_str(), access | O_CLOEXEC);
    if (fd_ < 0) fail("cannot open");
}

std::unique_ptr<RandomAccessFile> RandomAccessFile::createUnnamed(
    const std::filesystem::path& folder) {
    // The file is unlinked right after it is made; its space stays in use until the descriptor is
    // closed.
    const OwnTempFile made = createOwnTempFile(folder);
    if (made.fd < 0) {
        const int err = errno;
        throw FileError("cannot create a file in " + folder.string() + ": " + fileErrorText(err),
                        err);
    }
    ::unlink(made.path.c_str());
    // Its name is gone: a message names the folder it takes room in.
    return std::unique_ptr<RandomAccessFile>(
        new RandomAccessFile(made.fd, "the work file in " + folder.string()));
}

RandomAccessFile::Stamp RandomAccessFile::stamp() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail("cannot read the state of");
    // The time in whole nanoseconds: 2 s and 5 ns give 2000000005.
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            S_ISREG(st.st_mode)   ? Stamp::Kind::Regular
            : S_ISDIR(st.st_mode) ? Stamp::Kind::Folder
                                  : Stamp::Kind::Other};
}

RandomAccessFile::~RandomAccessFile() {
    if (fd_ >= 0) ::close(fd_);
}

void RandomAccessFile::fail(const char* what) const {
    // errno is saved first, because building the message may change it.
    const int err = errno;
    throw FileError(std::string(what) + " " + path_.string() + ": " + fileErrorText(err), err);
}

uint64_t RandomAccessFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail("cannot read the size of");
    return static_cast<uint64_t>(st.st_size);
}

void RandomAccessFile::readAt(uint64_t offset, std::span<uint8_t> out) const {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        // EINTR retries the same range; a short read just moves done forward.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("cannot read");
        // End of file before out is full: for 10 bytes wanted with 6 left, the first pread gives
        // 6, the next gives 0, and the call fails with EIO.
        if (n == 0) {
            errno = EIO;
            fail("unexpected end of");
        }
        done += static_cast<size_t>(n);
    }
}

size_t RandomAccessFile::readNext(std::span<uint8_t> out) const {
    for (;;) {
        // A single read: a pipe may return fewer bytes than asked for, and there is no retry to
        // fill out.
        const ssize_t n = ::read(fd_, out.data(), out.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("cannot read");
        return static_cast<size_t>(n);
    }
}

void RandomAccessFile::writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // The hook is asked again before every pwrite, including one retried after EINTR.
        if (!writeStepAllowed("write")) fail("cannot write");
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("cannot write");
        done += static_cast<size_t>(n);
    }
}

void RandomAccessFile::writeAt(uint64_t offset, std::span<const std::span<const uint8_t>> pieces) {
    std::vector<iovec> left;
    left.reserve(pieces.size());
    // Empty pieces take no iovec slot; the const_cast only fits iovec's type, since pwritev reads
    // the bytes.
    for (const auto& p : pieces)
        if (!p.empty()) left.push_back({const_cast<uint8_t*>(p.data()), p.size()});
    size_t first = 0;
    while (first < left.size()) {
        if (!writeStepAllowed("write")) fail("cannot write");
        // At most IOV_MAX pieces per call: with a limit of 1024, 2000 pieces need at least two
        // calls.
        const int n = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
        ssize_t done = ::pwritev(fd_, left.data() + first, n, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) fail("cannot write");
        offset += static_cast<uint64_t>(done);
        // Past the pieces written whole; the rest of a piece cut short goes in the next call.
        while (first < left.size() && static_cast<size_t>(done) >= left[first].iov_len)
            done -= static_cast<ssize_t>(left[first++].iov_len);
        if (first < left.size()) {
            left[first].iov_base = static_cast<uint8_t*>(left[first].iov_base) + done;
            left[first].iov_len -= static_cast<size_t>(done);
        }
    }
}

void RandomAccessFile::sync() {
    // fdatasync writes the data and the metadata needed to read it back.
    if (!writeStepAllowed("fsync") || ::fdatasync(fd_) != 0) fail("cannot flush");
}

void RandomAccessFile::truncate(uint64_t size) {
    if (!writeStepAllowed("truncate") || ::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        fail("cannot set the size of");
}

void RandomAccessFile::reserve(uint64_t offset, uint64_t length) {
    // Zero returns before the hook is asked and before posix_fallocate, which rejects a zero
    // length.
    if (length == 0) return;
    if (!writeStepAllowed("allocate")) fail("cannot make room in");
    int r;
    while ((r = ::posix_fallocate(fd_, static_cast<off_t>(offset), static_cast<off_t>(length))) ==
           EINTR) {
    }
    // posix_fallocate returns its error number and leaves errno unset, so it is copied into errno
    // for fail.
    if (r != 0) {
        errno = r;
        fail("cannot make room in");
    }
}

bool RandomAccessFile::lock(Lock kind, std::chrono::milliseconds timeout) {
    // LOCK_NB makes each try return at once; the loop does the waiting, so a zero timeout means
    // one try.
    const int op = (kind == Lock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (::flock(fd_, op) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) fail("cannot lock");
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The flag is read after each failed try, so a give-up ends the wait within one 20 ms
        // sleep.
        if (const auto* giveUp = giveUpOfThisThread(); giveUp && giveUp->load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace platform

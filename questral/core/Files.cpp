/*
 * File helpers for the launcher: existence and the first bytes of a file, guarded deletion of
 * folder trees, temporary work folders, copying with a size cap, CRC-32 and desktop-entry
 * shortcuts. WorkFolder makes its folder with mkdtemp and removes it through DeleteFolderTree when
 * destroyed, so the same refusals guard it. ProtectedFolders collects the program, settings and
 * configured folders in the form DeleteFolderTree's keep list takes. Copies go through the atomic
 * writers of platform/AtomicFile.h, fed a piece at a time.
 */
#include "Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/DiskSpace.h"
#include "platform/RandomAccessFile.h"
#include "questral/archives/Crc32.h"
#include "questral/core/Failures.h"

namespace questral {
namespace fs = std::filesystem;

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // The error_code overload makes an unreadable path give false instead of throwing.
    return fs::exists(fs::path(path), ec);
}

std::optional<std::vector<uint8_t>> ReadFileStart(const fs::path& path, size_t most) {
    using platform::RandomAccessFile;
    std::vector<uint8_t> bytes(most);
    size_t got = 0;
    try {
        const RandomAccessFile in(path, RandomAccessFile::Mode::ReadWithoutWaiting);
        const auto kind = in.stamp().kind;
        // A folder gives no result, like a file that cannot be opened; any other non-regular file,
        // such as a pipe or a device, gives an empty result without a read.
        if (kind == RandomAccessFile::Stamp::Kind::Folder) return std::nullopt;
        if (kind != RandomAccessFile::Stamp::Kind::Regular) return std::vector<uint8_t>{};
        // readNext may return fewer bytes than asked, so reading goes on until `most` bytes or a
        // zero read at the end.
        while (got < bytes.size()) {
            const size_t n = in.readNext(std::span(bytes).subspan(got));
            if (n == 0) break;
            got += n;
        }
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
    // The buffer was sized to `most`; it shrinks to what was read.
    bytes.resize(got);
    return bytes;
}

namespace {

// True when removing `doomed` (a resolved folder) would take `kept` with it.
bool takesAlong(const fs::path& doomed, const std::string& kept) {
    // An empty `kept` protects nothing, so unset settings in ProtectedFolders add no refusals.
    if (kept.empty()) return false;
    std::error_code ec;
    const fs::path k = fs::weakly_canonical(fs::path(kept), ec);
    if (ec) return false;
    const auto rel = k.lexically_relative(doomed);
    // Kept is taken along when it is the doomed folder or inside it. With doomed /tmp/w, kept
    // /tmp/w/a gives "a" and kept /tmp/w gives ".", both true, while kept /tmp gives "..", false.
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

bool DeleteFolderTree(const std::string& folder, const std::vector<std::string>& keep) {
    std::string f = folder;
    while (!f.empty() && isSeparator(f.back())) f.pop_back();
    if (f.empty()) return false;  // "" or the root
    std::error_code ec;
    // A link is never followed into: whatever it names stays.
    if (!fs::is_directory(fs::symlink_status(f, ec))) return false;
    const fs::path real = fs::canonical(f, ec);
    // canonical resolves the real folder, and the root itself is refused.
    if (ec || real == real.root_path()) return false;
    const char* home = std::getenv("HOME");
    // A folder that holds the home folder is refused, as is one holding any kept path.
    if (home && takesAlong(real, home)) return false;
    for (const auto& k : keep)
        if (takesAlong(real, k)) return false;
    // Read-only folders are made writable first, so their contents can go too; links are
    // removed, never followed.
    fs::permissions(real, fs::perms::owner_all, fs::perm_options::add, ec);
    // The walk does not follow links into other folders; an error ends the walk but not the
    // removal below.
    for (fs::recursive_directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_directory(typeEc) && !it->is_symlink(typeEc))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, typeEc);
    }
    // Permission errors from the walk must not count as a removal failure.
    ec.clear();
    fs::remove_all(real, ec);
    // True only when remove_all gave no error and the folder is gone.
    return !ec && !fs::exists(real, ec);
}

platform::Result<WorkFolder> WorkFolder::make(const fs::path& parent, const std::string& prefix) {
    // mkdtemp replaces the six X in place, so `name` holds the real path afterwards.
    std::string name = (parent / (prefix + "-XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700, under a name that was free.
    if (::mkdtemp(name.data()) == nullptr)
        return Fail(platform::kErrFileAccess, "A work folder could not be made in " +
                                                  parent.string() + ": " + std::strerror(errno));
    return WorkFolder(fs::path(name));
}

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept {
    if (this != &other) {
        // The old folder moves into `gone` and is deleted when the block ends; `other` is left
        // with an empty path, so its destructor deletes nothing.
        WorkFolder gone(std::move(*this));
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

WorkFolder::~WorkFolder() {
    // An empty path, as after a move, deletes nothing.
    if (!path_.empty()) DeleteFolderTree(path_.string());
}

std::vector<std::string> ProtectedFolders(Services& s) {
    // Stored values only: working out a default could ask the user for the game folder.
    std::vector<std::string> out = {s.paths.programFolder.string(), s.paths.settingsFolder.string(),
                                    s.settings.text("FOLDERS", "QARN", ""),
                                    s.registeredGameFolder()};
    // Unset settings add "" entries, which takesAlong ignores.
    for (const char* key : {"PATH", "PATHLIST", "IMAGEPATH", "TXTPC", "TXTREM", "UPLOADDIR"})
        out.push_back(s.settings.text("launcher", key, ""));
    return out;
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Gives false, not an exception, when either path is missing.
    return fs::equivalent(a, b, ec);
}

namespace {

platform::Result<void> copyWhole(const fs::path& from, const fs::path& to, uint64_t maxBytes,
                                 const platform::SeenTarget* seen) {
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(platform::kErrFileNotFound, "File not found: " + from.string());
    // A piece at a time: a map of any size costs the same memory.
    bool readFailed = false;
    // One byte beyond the cap may be read, so that a file over the cap can be told from one
    // exactly at it; UINT64_MAX means no cap and is left as is so it cannot wrap to 0. With
    // maxBytes 10, left starts at 11: a 10-byte file ends with left 1 and succeeds, while an
    // 11-byte one drives left to 0.
    uint64_t left = maxBytes == UINT64_MAX ? maxBytes : maxBytes + 1;
    const auto produce = [&](const platform::PieceWriter& put) {
        std::vector<std::byte> piece(1 << 20);
        while (left > 0) {
            const ssize_t n = ::read(fd, piece.data(),
                                     static_cast<size_t>(std::min<uint64_t>(piece.size(), left)));
            // An interrupted read is retried.
            if (n < 0 && errno == EINTR) continue;
            // A read error is remembered, and the producer returns false.
            if (n < 0) return !(readFailed = true);
            if (n == 0) return true;
            left -= static_cast<uint64_t>(n);
            // The piece that reached the cap is never handed to the writer.
            if (left == 0) return false;
            if (!put(std::span(piece).first(static_cast<size_t>(n)))) return false;
        }
        return true;
    };
    const auto written = seen ? platform::writeFileAtomicPieces(to, produce, *seen)
                              : platform::writeFileAtomicPieces(to, produce);
    ::close(fd);
    // Read failure is checked first, then the cap, then the writer's own failure. The writer's
    // text is kept, and its code is narrowed to kErrFileAlreadyExists or kErrFileAccess.
    if (readFailed) return Fail(platform::kErrFileAccess, "Cannot read " + from.string());
    if (left == 0)
        return Fail(platform::kErrOverflow,
                    from.string() + " holds more than " + platform::sizeText(maxBytes));
    if (!written)
        return Fail(written.error().code == platform::kErrFileAlreadyExists
                        ? platform::kErrFileAlreadyExists
                        : platform::kErrFileAccess,
                    written.error().text);
    return {};
}

}  // namespace

platform::Result<void> CopyFileWhole(const fs::path& from, const fs::path& to, uint64_t maxBytes) {
    return copyWhole(from, to, maxBytes, nullptr);
}

platform::Result<void> CopyFileWhole(const fs::path& from, const fs::path& to,
                                     const platform::SeenTarget& seen) {
    // With a seen target there is no size cap.
    return copyWhole(from, to, UINT64_MAX, &seen);
}

platform::Result<uint32_t> GetFileCRC32(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(platform::kErrFileNotFound, "File not found: " + path);
    // The whole file is read into memory before the CRC is worked out.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    archives::Cls_CRC32 crc;
    return static_cast<uint32_t>(crc.CalcCRC32File(bytes));
}

bool CreateShortcut(std::string linkPath, const std::string& target, bool, std::string workDir,
                    const std::string& arguments, const std::string& iconFile, int,
                    const std::string& description, int, int) {
    if (linkPath.empty() || target.empty()) return false;
    // ".lnk" is appended when missing, compared case-sensitively.
    if (linkPath.size() < 4 || linkPath.substr(linkPath.size() - 4) != ".lnk") linkPath += ".lnk";
    if (workDir == "(auto)") {
        // "(auto)" means the target's folder with its trailing separator, or "" for a bare name.
        const size_t cut = target.find_last_of("/\\");
        workDir = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    }
    // Desktop-entry Exec quoting: every argument in double quotes, with \ " ` $ escaped.
    auto quote = [](const std::string& a) {
        std::string q = "\"";
        for (char c : a) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
            // '%' is doubled, since a single one starts a field code in Exec: 50% becomes "50%%".
            if (c == '%') q += '%';
            q += c;
        }
        return q + "\"";
    };
    auto oneLine = [](std::string v) {
        // A line break would end the key, so LF and CR become blanks.
        std::replace(v.begin(), v.end(), '\n', ' ');
        std::replace(v.begin(), v.end(), '\r', ' ');
        return v;
    };
    std::ostringstream out;
    // Name is the link file's stem: "/d/Game.lnk" gives "Game".
    out << "[Desktop Entry]\nType=Application\nName=" << oneLine(fs::path(linkPath).stem().string())
        << "\nExec=" << quote(target);
    // All of `arguments` is quoted as one argument.
    if (!arguments.empty()) out << ' ' << quote(arguments);
    out << '\n';
    if (!workDir.empty()) out << "Path=" << oneLine(workDir) << '\n';
    if (!iconFile.empty()) out << "Icon=" << oneLine(iconFile) << '\n';
    if (!description.empty()) out << "Comment=" << oneLine(description) << '\n';
    // Written atomically; false when the write fails.
    return platform::writeFileAtomic(linkPath, out.str()).ok();
}

}  // namespace questral

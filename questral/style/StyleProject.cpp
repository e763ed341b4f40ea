#include "questral/style/StyleProject.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QString>

#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"
#include "questral/core/Files.h"

namespace questral::style {

namespace fs = std::filesystem;

EntryKind KindOfEntry(const std::string& name) {
    const std::string ext = platform::asciiLower(archives::ClsPFF::GetFileExt(name));
    if (ext == "txt") return EntryKind::Text;
    if (ext == "vbs" || ext == "js") return EntryKind::Module;
    for (const char* picture : {"jpg", "jpeg", "bmp", "dib", "gif", "wmf", "emf", "cur", "ico"})
        if (ext == picture) return EntryKind::Image;
    if (ext == "wav") return EntryKind::Sound;
    return EntryKind::Resource;
}

const char* GroupKey(EntryKind kind) {
    static const char* const keys[] = {"TEXT", "VBS", "PICTUREFOLDER", "SOUNDFOLDER", "RES"};
    return keys[static_cast<int>(kind)];
}

const char* KeyPrefix(EntryKind kind) {
    static const char* const prefixes[] = {"TEXT", "MOD", "IMAGE", "SOUND", "FILE"};
    return prefixes[static_cast<int>(kind)];
}

fs::path WorkingCopyFor(const fs::path& style) {
    return style.parent_path() / ("~$" + style.filename().string());
}

std::string ShownText(const archives::PffBytes& bytes) {
    std::string raw(bytes.begin(), bytes.end());
    // An entry made empty is stored as zeros or one blank; neither is text the user wrote.
    if (raw.find_first_not_of('\0') == std::string::npos) return {};
    std::string text = platform::cp1252ToUtf8(raw);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::optional<archives::PffBytes> StoredText(const std::string& utf8) {
    std::string text;
    text.reserve(utf8.size() + utf8.size() / 16);
    for (char c : utf8) {
        if (c == '\n') text.push_back('\r');
        text.push_back(c);
    }
    if (text.empty()) text = " ";
    const auto bytes = platform::utf8ToCp1252(text);
    if (!bytes) return std::nullopt;
    return archives::PffBytes(bytes->begin(), bytes->end());
}

namespace {

// Qt takes over a lock whose holder is dead only while it holds the guard "<lock>.rmlock"; an
// editor killed in the middle of such a takeover leaves the guard, often empty, and Qt then
// waits its stale time of 30 s before anyone may take over. A guard is held only while its
// holder keeps it open and locked (flock), so one nobody has locked was left by a process that
// is gone, and goes at once; one that changed while it was looked at is left alone.
void removeAbandonedGuard(const fs::path& lock) {
    const std::string guard = lock.string() + ".rmlock";
    const int fd = ::open(guard.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened {
    }, named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        ::lstat(guard.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino)
        ::unlink(guard.c_str());
    ::close(fd);
}

}  // namespace

StyleProject::StyleProject() = default;
StyleProject::~StyleProject() = default;

bool StyleProject::lockWorkingCopy(const fs::path& copy) {
    removeAbandonedGuard(copy.string() + ".lock");
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(copy.string() + ".lock"));
    // Only a dead holder makes a lock stale; an editor left open for hours still holds it.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return false;
    lock_ = std::move(lock);
    return true;
}

bool StyleProject::CreateNew(const fs::path& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (int n = 1; n < 100; ++n) {
        const fs::path copy = folder / (n == 1 ? std::string("~$newstyle.stl")
                                               : "~$newstyle" + std::to_string(n) + ".stl");
        if (!lockWorkingCopy(copy)) continue;
        PFF.NewPffFile(copy.string());
        const uint8_t zero = 0;
        if (const auto packed = PFF.PackFile(std::span<const uint8_t>(&zero, 1), "assembly.txt");
            !packed) {
            lock_.reset();
            error = packed.error().text;
            return false;
        }
        TmpPFFFilename = copy.string();
        OpenFileName.clear();
        return true;
    }
    error = "No working copy for a new project can be made in " + folder.string();
    return false;
}

StyleProject::Opened StyleProject::Open(const fs::path& style, const fs::path& fallbackFolder,
                                        const std::function<bool()>& keepLastVersion,
                                        std::string& error) {
    fs::path copy = WorkingCopyFor(style);
    if (!QFileInfo(QString::fromStdString(style.parent_path().string())).isWritable())
        copy = fallbackFolder / copy.filename();
    if (!lockWorkingCopy(copy)) {
        error = "The project " + style.string() +
                " is open in another editor. Close it there, then open it again.";
        return Opened::InUse;
    }
    std::error_code ec;
    const bool left = fs::exists(copy, ec);
    recovered = left && keepLastVersion();
    bool made = false;
    if (!recovered) {
        if (const auto copied = CopyFileWhole(style, copy); !copied) {
            error = copied.error().text;
            lock_.reset();
            return Opened::Failed;
        }
        made = true;
    }
    if (!PFF.LoadPff(copy.string())) {
        error = "Unable to open " + style.string();
        if (made && !left) fs::remove(copy, ec);
        lock_.reset();
        return Opened::Failed;
    }
    TmpPFFFilename = copy.string();
    OpenFileName = style.string();
    return Opened::Yes;
}

platform::Result<void> StyleProject::SaveWorkingCopy() { return PFF.SavePffFile(); }

platform::Result<void> StyleProject::SaveTo(const fs::path& target) {
    if (auto saved = SaveWorkingCopy(); !saved) return saved;
    if (SameFile(target, TmpPFFFilename)) return {};
    return CopyFileWhole(TmpPFFFilename, target);
}

void StyleProject::Discard() {
    std::error_code ec;
    if (!TmpPFFFilename.empty()) fs::remove(TmpPFFFilename, ec);
    lock_.reset();
}

}  // namespace questral::style

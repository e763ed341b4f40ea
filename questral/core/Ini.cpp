#include "Ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/Cp1252.h"

namespace questral {
namespace {

// Holds an exclusive advisory lock on a file's folder while it is rewritten. The file itself
// cannot carry the lock: the atomic rename replaces it with a new inode.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& file) {
        const auto folder =
            file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// A file its owner made read-only (no write bit for anyone, or none for us) is left as it is:
// the atomic rename would replace it whatever its mode says.
bool isReadOnly(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;  // missing: the write creates it
    return (st.st_mode & 0222) == 0 || ::access(file.c_str(), W_OK) != 0;
}

}  // namespace

IniStore::Signature IniStore::signatureOf(const std::filesystem::path& file) {
    struct stat st {};
    Signature s;
    if (::stat(file.c_str(), &st) != 0) return s;
    s.exists = true;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.size = st.st_size;
    s.ino = st.st_ino;
    s.dev = st.st_dev;
    return s;
}

IniStore::Cached IniStore::readFile(const std::filesystem::path& file) {
    Cached c;
    c.sig = signatureOf(file);
    if (!c.sig.exists) return c;
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string bytes = ss.str();
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        c.enc = Encoding::Utf8Bom;
        bytes.erase(0, 3);
    } else if (!platform::isValidUtf8(bytes)) {
        // Files written by Windows programs and the game's site use the ANSI code page.
        c.enc = Encoding::Cp1252;
        bytes = platform::cp1252ToUtf8(bytes);
    }
    c.doc = IniDocument::parse(bytes);
    return c;
}

const IniStore::Cached& IniStore::load(const std::filesystem::path& file) {
    auto& entry = cache_[file.string()];
    const Signature now = signatureOf(file);
    if (!(entry.sig == now) || !now.exists) entry = readFile(file);
    return entry;
}

std::optional<std::string> IniStore::find(const std::filesystem::path& file,
                                          const std::string& section, const std::string& key) {
    std::lock_guard lock(mutex_);
    return load(file).doc.get(section, key);
}

std::string IniStore::read(const std::filesystem::path& file, const std::string& section,
                           const std::string& key, const std::string& fallback) {
    auto v = find(file, section, key);
    return v ? *v : fallback;
}

platform::Result<void> IniStore::write(const std::filesystem::path& file,
                                       const std::string& section, const std::string& key,
                                       const std::string& value) {
    bool stored = true;
    auto r = edit(file, [&](IniDocument& doc) { return stored = doc.set(section, key, value); });
    if (!stored)
        return platform::writeFailure("cannot store key \"" + key + "\" in section \"" + section +
                                      "\"");
    return r;
}

platform::Result<void> IniStore::edit(const std::filesystem::path& file,
                                      const std::function<bool(IniDocument&)>& change) {
    std::lock_guard lock(mutex_);
    FolderLock folderLock(file);
    if (isReadOnly(file))
        return platform::writeFailure(file.string() + " is read-only: the change was not saved");
    // Always start from what is on disk now: another program may have written since we read.
    Cached fresh = readFile(file);
    const std::string before = fresh.sig.exists ? fresh.doc.serialize() : std::string();
    if (!change(fresh.doc))
        return platform::writeFailure("the change was refused: " + file.string());
    std::string text = fresh.doc.serialize();
    // Values set to what they already are leave the file alone: the launcher sets several on
    // every start, and each replacement waits for the disk twice.
    if (fresh.sig.exists && text == before) {
        cache_[file.string()] = std::move(fresh);
        return {};
    }
    std::string bytes;
    switch (fresh.enc) {
        case Encoding::Utf8:
            bytes = std::move(text);
            break;
        case Encoding::Utf8Bom:
            bytes = "\xEF\xBB\xBF" + text;
            break;
        case Encoding::Cp1252: {
            auto enc = platform::utf8ToCp1252(text);
            if (!enc)
                return platform::writeFailure("the value cannot be written in the code page of " +
                                              file.string());
            bytes = std::move(*enc);
            break;
        }
    }
    auto r = platform::writeFileAtomic(file, bytes);
    if (!r) return r;
    fresh.sig = signatureOf(file);
    cache_[file.string()] = std::move(fresh);
    return r;
}

std::string ReadIni(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& fallback) {
    IniStore store;
    return store.read(file, section, key, fallback);
}

platform::Result<void> WriteIni(const std::string& file, const std::string& section,
                                const std::string& key, const std::string& value) {
    IniStore store;
    return store.write(file, section, key, value);
}

}  // namespace questral

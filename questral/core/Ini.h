#pragma once
// Access to the launcher's INI-format files (the settings file, map lists, the site's map list,
// names.index). Values come and go as UTF-8; a file is kept in the code page it was found in.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "IniDocument.h"
#include "platform/AtomicFile.h"

namespace questral {

class IniStore {
public:
    // The value, or nullopt when the file, section or key is missing. The whole value is
    // returned: a cut value would turn a long path into another path.
    std::optional<std::string> find(const std::filesystem::path& file, const std::string& section,
                                    const std::string& key);
    std::string read(const std::filesystem::path& file, const std::string& section,
                     const std::string& key, const std::string& fallback);

    // Stores one value. The file is re-read under an advisory lock, changed and replaced
    // atomically, so two programs writing the same file lose neither's keys.
    platform::Result<void> write(const std::filesystem::path& file, const std::string& section,
                                 const std::string& key, const std::string& value);

    // Changes several values in one atomic replacement of the file, under the same lock as
    // write(). `change` returns false to refuse the change; nothing is written then.
    platform::Result<void> edit(const std::filesystem::path& file,
                                const std::function<bool(IniDocument&)>& change);

private:
    enum class Encoding { Utf8, Utf8Bom, Cp1252 };
    struct Signature {
        bool exists = false;
        long long mtimeNs = 0, size = 0;
        unsigned long long ino = 0, dev = 0;
        bool operator==(const Signature&) const = default;
    };
    struct Cached {
        Signature sig;
        IniDocument doc;
        Encoding enc = Encoding::Utf8;
    };

    static Signature signatureOf(const std::filesystem::path& file);
    // Loads the file when it changed since it was cached; the cache entry for the file.
    const Cached& load(const std::filesystem::path& file);
    static Cached readFile(const std::filesystem::path& file);

    std::mutex mutex_;
    std::map<std::string, Cached> cache_;
};

// The procedures for one value: each reads the file as it is on disk now, through a store of
// its own. Code that reads many values of one file keeps an IniStore, which reads it once.
std::string ReadIni(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& fallback);
// Reports a failed write to the caller (the old platform call dropped it silently).
platform::Result<void> WriteIni(const std::string& file, const std::string& section,
                                const std::string& key, const std::string& value);

}  // namespace questral

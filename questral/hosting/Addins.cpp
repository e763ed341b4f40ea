#include "Addins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <regex>

#include "platform/CaseBlindPath.h"
#include "questral/core/IniDocument.h"

namespace questral::hosting {

namespace fs = std::filesystem;

std::string addinErrorText(int number) {
    switch (number) {
        case kErrSubscript:
            return "Subscript out of range";
        case kErrTypeMismatch:
            return "Type mismatch";
        case kErrObjectNotSet:
            return "Object variable or With block variable not set";
        case kErrCannotCreate:
            return "ActiveX component can't create object";
        case kErrNoMember:
            return "Object doesn't support this property or method";
        case kErrAutomation:
            return "Automation error";
        case kErrWrongArgs:
            return "Wrong number of arguments or invalid property assignment";
        case kErrNoEntry:
            return "Specified DLL function not found";
        case kErrBadLibrary:
            return "Error in loading DLL";
        default:
            return "Application-defined or object-defined error";
    }
}

// ----- ids and manifests -----

bool isClassId(const std::string& id) {
    static const std::regex re(
        R"(\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\})");
    return std::regex_match(id, re);
}

bool isProgId(const std::string& id) {
    static const std::regex re(R"([A-Za-z][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)+)");
    return id.size() <= 200 && std::regex_match(id, re);
}

namespace {

// The start of a regular file, at most `limit` + 1 bytes; nullopt for anything else. Opening
// never waits (a named pipe would wait for a writer forever), and what was opened is checked,
// not the name, which could have been swapped since.
std::optional<std::string> slurpRegular(const fs::path& file, size_t limit) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        text.emplace(limit + 1, '\0');
        size_t got = 0;
        for (ssize_t n;
             got < text->size() && (n = ::read(fd, text->data() + got, text->size() - got)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            got += static_cast<size_t>(n);
        }
        text->resize(got);
    }
    ::close(fd);
    return text;
}

// Who may change a file or a folder: only its owner, this user or root. A folder others may
// write to is safe only with the sticky bit, which keeps them from renaming what is not theirs.
std::optional<std::string> untrustedPart(const fs::path& p, bool wantFile) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return p.string() + " cannot be found";
    if (wantFile && !S_ISREG(st.st_mode)) return p.string() + " is not a file";
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return p.string() + " belongs to another user";
    const bool othersWrite = st.st_mode & (S_IWGRP | S_IWOTH);
    if (othersWrite && (wantFile || !(st.st_mode & S_ISVTX)))
        return p.string() + " can be changed by other users";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> untrustedFileReason(const fs::path& file) {
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    if (ec) return file.string() + " cannot be found";
    if (auto why = untrustedPart(real, true)) return why;
    // Every folder up to the root: whoever may replace one of them may replace the file.
    for (fs::path folder = real.parent_path();; folder = folder.parent_path()) {
        if (auto why = untrustedPart(folder, false)) return why;
        if (folder == folder.parent_path()) return std::nullopt;
    }
}

std::optional<AddinManifest> readManifest(const fs::path& file, std::string& error) {
    if (auto why = untrustedFileReason(file)) {
        error = "The add-in manifest is not read: " + *why + ".";
        return std::nullopt;
    }
    const auto text = slurpRegular(file, 64 * 1024);
    if (!text) {
        error = file.string() + " cannot be read as a file.";
        return std::nullopt;
    }
    const IniDocument doc = IniDocument::parse(*text);
    AddinManifest m;
    m.file = file;
    m.progId = doc.get("Addin", "ProgID").value_or("");
    m.clsid = doc.get("Addin", "CLSID").value_or("");
    std::string lib = doc.get("Addin", "Library").value_or("");
    if ((m.progId.empty() && m.clsid.empty()) || lib.empty()) {
        error = file.string() + " names no add-in (it needs ProgID or CLSID, and Library).";
        return std::nullopt;
    }
    std::replace(lib.begin(), lib.end(), '\\', '/');
    // A bare library name would be searched for along the loader's path; it is taken
    // beside the manifest instead, so a manifest can only point at a file.
    fs::path path(lib);
    if (path.is_relative()) path = file.parent_path() / path;
    m.library = path.lexically_normal();
    return m;
}

// ----- the catalog -----

AddinCatalog::AddinCatalog(std::vector<fs::path> folders) : folders_(std::move(folders)) {}

std::vector<fs::path> AddinCatalog::defaultFolders() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {fs::path(data.toStdString()) / "questral" / "addins",
            fs::path("/usr/lib/questral/addins")};
}

std::vector<fs::path> manifestsIn(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (platform::equalsNoCase(it->path().extension().string(), ".addin"))
            out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

bool names(const AddinManifest& m, const std::string& id) {
    // An empty id names nothing, also not a manifest whose program id is missing.
    if (id.empty()) return false;
    const bool braces = id.front() == '{';
    return platform::equalsNoCase(braces ? m.clsid : m.progId, id);
}

}  // namespace

std::vector<AddinManifest> AddinCatalog::all() const {
    std::vector<AddinManifest> out;
    for (const auto& folder : folders_)
        for (const auto& file : manifestsIn(folder)) {
            std::string error;
            if (auto m = readManifest(file, error)) out.push_back(*m);
        }
    return out;
}

std::optional<AddinManifest> AddinCatalog::find(const std::string& id, AddinFailure& why) const {
    // No manifest can name it, so none that could not be read is of interest either.
    if (id.empty()) {
        why = {kErrCannotCreate, "An add-in without an id cannot be loaded."};
        return std::nullopt;
    }
    std::string unread;  // manifests passed over, as they might have named the add-in
    for (const auto& folder : folders_) {
        std::vector<AddinManifest> found;
        for (const auto& file : manifestsIn(folder)) {
            std::string error;
            auto m = readManifest(file, error);
            if (m && names(*m, id)) found.push_back(*m);
            if (!m && unread.empty()) unread = " " + error;
        }
        if (found.empty()) continue;
        if (found.size() > 1) {
            why = {kErrCannotCreate, "Two add-ins in " + folder.string() + " claim \"" + id +
                                         "\" (" + found[0].file.filename().string() + ", " +
                                         found[1].file.filename().string() +
                                         "); remove one of them."};
            return std::nullopt;
        }
        for (const auto& f : {found[0].file, found[0].library})
            if (auto bad = untrustedFileReason(f)) {
                why = {kErrBadLibrary, "The add-in \"" + id + "\" is not loaded: " + *bad + "."};
                return std::nullopt;
            }
        return found[0];
    }
    why = {kErrCannotCreate, "No add-in is registered as \"" + id + "\"." + unread};
    return std::nullopt;
}

}  // namespace questral::hosting

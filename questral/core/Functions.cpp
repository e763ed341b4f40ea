/*
 * Shared launcher procedures: locating, asking for and storing the game folder, picking a map's
 * preview picture, path and web-address helpers, file copy and CRC, guarded folder-tree removal
 * and desktop launcher files. Every call that reaches settings, questions, reports, the network or
 * programs goes through the Services, Questions, Net or ProgramRunner handed in. The game-folder
 * calls build on one another: GetGameFolder and FindGameFolder rest on LookForGameFolder, and
 * ReplaceGoneGameFolder and GetGameFolder fall back to ChooseGameFolder, which stores what the
 * user picks. MapPictureFetch keeps one download and one preview file of its own for a window at a
 * time.
 */
#include "Functions.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "platform/SystemIntegration.h"
#include "questral/archives/BmsHeader.h"
#include "questral/archives/Crc32.h"

namespace questral {
namespace fs = std::filesystem;

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// An empty text becomes "/", so callers that mean "nothing" must test for empty before calling, as
// GetSpecialFolder and BrowseForFolder do.
std::string withTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

}  // namespace

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    if (what.empty()) return text;
    // The search resumes past the inserted text, so a `with` that contains `what` is not replaced
    // again: ReplaceAll("aa", "a", "aa") gives "aaaa" and then stops.
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::vector<platform::FileFilter> ParseFilter(const std::string& filter) {
    std::vector<platform::FileFilter> out;
    std::vector<std::string> parts;
    std::stringstream in(filter);
    // getline yields no empty last part after a closing "|", so "Maps|*.bms;*.zip|" gives the two
    // parts "Maps" and "*.bms;*.zip".
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    // Parts are taken in pairs of name and patterns, and an odd part left at the end is dropped;
    // the example becomes one filter {"Maps", "*.bms *.zip"}.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        out.push_back({parts[i], ReplaceAll(parts[i + 1], ";", " ")});
    return out;
}

std::string GetGamePathFromRegistry(Services& s) { return s.registeredGameFolder(); }

namespace {

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// Stores the game folder the user gave. A settings file that refuses it (made read-only) is
// said, so that the question coming back at the next start is no surprise.
void storeGameFolder(Services& s, const std::string& folder) {
    // A failed store only adds a warning; the folder is still used for this run.
    if (const platform::Result<void> r = s.settings.setGameFolderSetting(folder); !r)
        s.reports.add(Message("The game folder " + folder + " was not kept: " + r.error().text,
                              platform::Severity::Warning));
}

// The game Wine's App Paths name, when its folder is there.
std::string registeredGame(const Settings& settings) {
    const std::string registered = settings.defaults().registeredGameFolder();
    return isFolder(registered) ? registered : std::string();
}

}  // namespace

GameFolderSearch LookForGameFolder(const Settings& settings) {
    using Source = GameFolderSearch::Source;
    // An empty value is a setting too (the user's "none"); only a missing key falls back.
    if (const auto stored = settings.stored("FOLDERS", "QARN")) {
        // A stored folder that exists wins outright; a stored name that is gone gives Source::None
        // and hands the name back in goneFolder.
        if (isFolder(*stored)) return {Source::Settings, *stored, {}};
        // An empty stored value reaches neither branch and skips App Paths, but the program-folder
        // test below still runs.
        if (!stored->empty()) return {Source::None, {}, *stored};
    } else if (std::string registered = registeredGame(settings); !registered.empty()) {
        return {Source::AppPaths, std::move(registered), {}};
    }
    const fs::path& program = settings.defaults().programFolder;
    // The game's program is looked up without regard to letter case, so a folder whose file is
    // named "QARNDEM.EXE" still counts.
    if (platform::resolveCaseBlind(program, "qarndem.exe"))
        return {Source::ProgramFolder, program.string(), {}};
    return {};
}

std::string FindGameFolder(Services& s) { return LookForGameFolder(s.settings).folder; }

std::string ReplaceGoneGameFolder(Services& s, const std::string& gone) {
    const std::string said =
        "The game folder " + gone + " that Kolvane was set to no longer exists.";
    // When Wine's App Paths name a folder, no warning is added first: the question itself says the
    // old folder is gone, and a "no" goes straight on to the chooser.
    if (const std::string registered = registeredGame(s.settings); !registered.empty()) {
        if (s.questions.yes({said + "\r\nQARN is installed in " + registered +
                                 " (Wine's App Paths name it there). Use that folder?",
                             kAppTitle, platform::Icon::Question})) {
            storeGameFolder(s, registered);
            return registered;
        }
    } else {
        s.reports.add(Message(said + " Please select your game folder (directory where you "
                                     "installed the qarn game).",
                              platform::Severity::Warning));
    }
    // Reached as well when the user turns down the offered folder.
    return ChooseGameFolder(s);
}

std::string GameFolderChooserStart() {
    // A game installed under Wine lies in the prefix's drive_c; else the user's home.
    std::error_code ec;
    const fs::path driveC = platform::defaultWinePrefix() / "drive_c";
    // The error_code overload keeps a missing or unreadable prefix from throwing; it just falls
    // through to HOME.
    if (fs::is_directory(driveC, ec)) return driveC.string();
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives "", which the chooser takes as no start folder.
    return home && *home ? std::string(home) : std::string();
}

std::string ChooseGameFolder(Services& s) {
    // Code 1024 makes BrowseForFolder start in the path given; any other code would start nowhere.
    const std::string f = BrowseForFolder(s.questions,
                                          "Select your game folder (game installation directory, "
                                          "under Wine for instance 'drive_c/Program Files/"
                                          "Marrowind/Kestrava Brennhold...').",
                                          1024, GameFolderChooserStart());
    if (f.empty()) return {};
    // A chosen folder always ends with "/".
    const std::string folder = *ParentFolder(f);
    storeGameFolder(s, folder);
    return folder;
}

platform::Result<std::string> GetGameFolder(Services& s) {
    // FindGameFolder also returns "" when the stored folder is gone, so that case asks here as a
    // first start does.
    if (std::string found = FindGameFolder(s); !found.empty()) return found;
    s.reports.add(
        Message("Kolvane was unable to find your qarn game folder. Please select your game "
                "folder (directory where you installed the qarn game)."));
    const std::string folder = ChooseGameFolder(s);
    if (folder.empty()) return Fail(platform::kErrInvalidCall, "No qarn game folder was chosen.");
    return folder;
}

std::string GetMapFolder(Services& s) {
    // The game folder is only the default, worked out when PATH is missing: looking for it (and
    // asking the user when it cannot be found) while the map folder is set fails windows that
    // never need the game.
    return s.settings.getMapFolder();
}

std::string MapPictureSource(Services& s, const std::string& mapPath) {
    std::string key = mapPath;
    // A zip map shares its picture with the map it holds: "maps/fort.zip" is looked up as
    // "maps/fort.bms".
    if (platform::asciiLower(GetFileExtension(mapPath)).find("zip") != std::string::npos)
        key = ReplaceAll(key, ".zip", ".bms");
    std::string raw = s.settings.image(key);
    if (raw.empty()) {
        // With its "/" turned into "\" a web address is a web address no more: the server is
        // never asked for this name.
        const std::string key2 =
            GetFileName(nullptr, ReplaceAll(ReplaceAll(key, "/", "\\"), "%20", " "), true);
        raw = s.settings.image(key2);
    }
    return raw;
}

std::string MapPictureFile(Services& s, const std::string& mapPath, std::string& raw) {
    raw = MapPictureSource(s, mapPath);
    // Only a local file that exists counts; a web address gives "" here even when `raw` names one.
    return !IsURL(raw) && FileExists(raw) ? raw : std::string();
}

MapPictureFetch::MapPictureFetch(Services& s) : s_(s) {}

// The picture goes with the window that showed it.
MapPictureFetch::~MapPictureFetch() {
    // The job goes before the file, so no download can still be writing into a file that is being
    // removed.
    job_.reset();
    std::error_code ec;
    if (!file_.empty()) fs::remove(file_, ec);
}

void MapPictureFetch::Cancel() { job_.reset(); }

std::string MapPictureFetch::GetMapPath(const std::string& mapPath, Done done) {
    // Ending the fetch before means its handler can no longer call an older `done`.
    Cancel();
    std::string raw;
    const std::string file = MapPictureFile(s_, mapPath, raw);
    if (!IsURL(raw)) {
        // A local picture or none is answered at once, before GetMapPath returns.
        done(file, raw);
        return raw;
    }
    if (file_.empty()) {
        // The counter is shared by every object, so two windows fetching at the same time never
        // get the same preview file name.
        static std::atomic<int> next{0};
        // The name is chosen once per object and reused by each later fetch, so one object leaves
        // at most one preview file behind.
        file_ = GetSpecialFolder(s_.paths, 1025) + "preview-" + std::to_string(++next) + ".jpg";
    }
    // The picture of the map before must not stand in for this one's.
    std::error_code ec;
    fs::remove(file_, ec);
    platform::DownloadHandlers handlers;
    handlers.finished = [this, raw, done = std::move(done)](const platform::DownloadEnd& end) {
        // The handler may start the next fetch or let this object go: the job goes last.
        const auto ended = std::move(job_);
        // The picture counts only when the download says it ended well and the file is really
        // there; otherwise `done` gets "".
        done(end.ok && FileExists(file_) ? file_ : std::string(), raw);
    };
    job_ = s_.net.startDownload(raw, file_, std::move(handlers));
    return raw;
}

int GetImageType(const std::string& file) {
    // A file that is missing gives 0; a file shorter than three bytes keeps zeros in `b` and gives
    // 255.
    if (!FileExists(file)) return 0;
    std::ifstream in(file, std::ios::binary);
    unsigned char b[3] = {0, 0, 0};
    in.read(reinterpret_cast<char*>(b), 3);
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return 1;
    if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N') return 8;
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return 2;
    // BMP is told by its first two bytes only; the other kinds need three.
    if (b[0] == 'B' && b[1] == 'M') return 4;
    return 255;
}

std::string GetFileName(platform::Net* net, const std::string& pathOrUrl, bool noAsk) {
    if (!IsURL(pathOrUrl)) {
        const size_t cut = pathOrUrl.find_last_of("/\\");
        return cut == std::string::npos ? pathOrUrl : pathOrUrl.substr(cut + 1);
    }
    // For a web address the last "/" is the cut, and "\" is used only when there is no "/".
    size_t cut = pathOrUrl.rfind('/');
    if (cut == std::string::npos) cut = pathOrUrl.rfind('\\');
    size_t end = pathOrUrl.size();  // one past the last character taken
    const size_t q = pathOrUrl.rfind('?');
    if (q != std::string::npos && (cut == std::string::npos || q > cut)) end = q;
    if (!noAsk && net) {
        // The server's answer, when it gives one, replaces the name taken from the address.
        std::string answer = net->serverFileName(pathOrUrl);
        if (!answer.empty()) return answer;
    }
    const size_t from = cut == std::string::npos ? 0 : cut + 1;
    // An address ending in "/" leaves nothing after the cut and gives "".
    return end > from ? pathOrUrl.substr(from, end - from) : std::string();
}

platform::Result<std::string> ParentFolder(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos)
        return Fail(platform::kErrInvalidCall, "Invalid procedure call or argument");
    // Either separator counts, and the separator itself is not kept: "a/b\\c" gives "a/b".
    return path.substr(0, cut);
}

std::optional<platform::Error> UpdateMessage(const std::string& iniFile) {
    const std::string msg = ReadIni(iniFile, "UPDATE", "MSG", "");
    // A missing key and an empty MSG both mean there is no message.
    if (msg.empty()) return std::nullopt;
    return Message(msg, platform::Severity::Information);
}

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // A filesystem error reads as "not there" rather than throwing.
    return fs::exists(fs::path(path), ec);
}

int GetMapFileKind(platform::Net* net, const std::string& path) {
    const std::string name = platform::asciiLower(GetFileName(net, path, false));
    // Names shorter than four characters cannot end in ".bms" or ".zip" and are kind 0 at once.
    if (name.size() < 4) return 0;
    const std::string tail = name.substr(name.size() - 4);
    return tail == ".bms" ? 1 : tail == ".zip" ? 2 : 0;
}

namespace {

// True when removing `doomed` (a resolved folder) would take `kept` with it.
bool takesAlong(const fs::path& doomed, const std::string& kept) {
    // Empty entries, which ProtectedFolders gives for settings that are not set, guard nothing.
    if (kept.empty()) return false;
    std::error_code ec;
    const fs::path k = fs::weakly_canonical(fs::path(kept), ec);
    // A kept name that cannot be resolved protects nothing.
    if (ec) return false;
    const auto rel = k.lexically_relative(doomed);
    // With doomed "/a/b", kept "/a/b/c" gives "c" and "/a/b" gives ".", so both are taken along;
    // kept "/a" gives ".." and is spared, and an empty result means the two paths share no base.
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
    // canonical resolves ".." and links, so every later test is made on the real folder; any
    // resolve error refuses.
    if (ec || real == real.root_path()) return false;
    const char* home = std::getenv("HOME");
    if (home && takesAlong(real, home)) return false;
    for (const auto& k : keep)
        if (takesAlong(real, k)) return false;
    // Read-only folders are made writable first, so their contents can go too; links are
    // removed, never followed.
    fs::permissions(real, fs::perms::owner_all, fs::perm_options::add, ec);
    // The iterator does not descend through links to folders by default, and any iteration error
    // stops this loop early, leaving remove_all to meet what was not made writable.
    for (fs::recursive_directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        // A link to a folder is skipped, so nothing it points to gets its permissions changed.
        if (it->is_directory(typeEc) && !it->is_symlink(typeEc))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, typeEc);
    }
    // Errors from the permission steps are cleared so that only remove_all decides the result.
    ec.clear();
    fs::remove_all(real, ec);
    // Success needs both no error and the folder truly gone.
    return !ec && !fs::exists(real, ec);
}

std::vector<std::string> ProtectedFolders(Services& s) {
    // Stored values only: working out a default could ask the user for the game folder.
    std::vector<std::string> out = {s.paths.programFolder.string(), s.paths.settingsFolder.string(),
                                    s.settings.text("FOLDERS", "QARN", ""),
                                    s.registeredGameFolder()};
    for (const char* key : {"PATH", "PATHLIST", "IMAGEPATH", "TXTPC", "TXTREM", "UPLOADDIR"})
        out.push_back(s.settings.text("launcher", key, ""));
    return out;
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Names that cannot be compared, for instance because one does not exist, count as different
    // files.
    return fs::equivalent(a, b, ec);
}

platform::Result<void> CopyFileWhole(const fs::path& from, const fs::path& to) {
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(platform::kErrFileNotFound, "File not found: " + from.string());
    // A piece at a time: a map of any size costs the same memory.
    bool readFailed = false;
    // The writer lambda decides whether the target is replaced: returning false, from a read error
    // or a failed put, leaves the target as it was.
    const auto written = platform::writeFileAtomicPieces(to, [&](const platform::PieceWriter& put) {
        // Pieces are 1 MiB (1 << 20 bytes), read into one buffer reused for the whole copy.
        std::vector<std::byte> piece(1 << 20);
        for (;;) {
            const ssize_t n = ::read(fd, piece.data(), piece.size());
            // A read cut short by a signal is retried instead of failing the copy.
            if (n < 0 && errno == EINTR) continue;
            // Sets readFailed and returns false in one step, so the writer aborts.
            if (n < 0) return !(readFailed = true);
            if (n == 0) return true;
            if (!put(std::span(piece).first(static_cast<size_t>(n)))) return false;
        }
    });
    ::close(fd);
    // Tested before `written`, so a read error is reported as such and not as the write failure it
    // causes.
    if (readFailed) return Fail(platform::kErrFileAccess, "Cannot read " + from.string());
    if (!written) return Fail(platform::kErrFileAccess, written.error().text);
    return {};
}

std::string GetGameTypes(uint16_t flags) {
    using namespace archives;
    // The table's order fixes the order of the names: flags holding Deathmatch and Flagball give
    // "Deathmatch, Flagball".
    static const std::pair<uint16_t, const char*> kTypes[] = {
        {kGameCooperative, "Cooperative"},
        {kGameDeathmatch, "Deathmatch"},
        {kGameTeamDeathmatch, "Team Deathmatch"},
        {kGameKingOfTheHill, "King of the hill"},
        {kGameTeamKingOfTheHill, "Team King of the hill"},
        {kGameCaptureTheFlag, "Capture the flag"},
        {kGameAttackDefend, "Attack and defend"},
        {kGameSearchAndDestroy, "Search and destroy"},
        {kGameFlagball, "Flagball"},
    };
    std::string out;
    for (const auto& [mask, name] : kTypes) {
        // Bits that have no entry are ignored, and flags of 0 give "".
        if (!(flags & mask)) continue;
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

std::string SecondsToTime(long long seconds, const std::string& format, long long& h, long long& m,
                          long long& sec) {
    // For 3725 seconds: h = 1, m = (3725 - 3600) / 60 = 2, sec = 3725 - 3600 - 120 = 5, and
    // "hh:mm:ss" becomes "01:02:05".
    h = seconds / 3600;
    m = (seconds - 3600 * h) / 60;
    sec = seconds - 3600 * h - 60 * m;
    auto two = [](long long v) {
        char buf[24];
        // "%02lld" pads to at least two digits and never cuts, so 120 hours print as "120".
        std::snprintf(buf, sizeof buf, "%02lld", v);
        return std::string(buf);
    };
    std::string out = format;
    out = ReplaceAll(out, "hh", two(h));
    out = ReplaceAll(out, "mm", two(m));
    out = ReplaceAll(out, "ss", two(sec));
    return out;
}

platform::Result<uint32_t> GetFileCRC32(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(platform::kErrFileNotFound, "File not found: " + path);
    // The whole file is read into memory before the CRC is worked out over it.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    archives::Cls_CRC32 crc;
    return static_cast<uint32_t>(crc.CalcCRC32File(bytes));
}

std::string GetFileExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    // Text after the last dot, without the dot; "fort.v2.bms" gives "bms" and a name without a dot
    // gives "".
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string ReplaceParams(std::string text, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i)
        text = ReplaceAll(text, "%" + std::to_string(i + 1), args[i]);
    return text;
}

std::string MidFromTo(const std::string& text, long long from, long long to) {
    // Positions count from 1 and both ends are included: ("abcdef", 2, 4) gives "bcd"; a `to` past
    // the end is cut to the text's end by substr.
    if (from < 1 || to < from || from > static_cast<long long>(text.size())) return {};
    return text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

bool IsURL(const std::string& text) {
    // Only what is downloaded is a web address. Any other "scheme:" text is a local name on
    // Linux, where "fort:v2.bms" is a valid file name.
    const size_t colon = text.find("://");
    if (colon == std::string::npos) return false;
    const std::string scheme = platform::asciiLower(text.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

bool IsConnected(platform::Net& net) { return net.isConnected(); }

bool IsWebAddress(const std::string& text) {
    const std::string lower = platform::asciiLower(text.substr(0, 8));
    return (lower.rfind("http://", 0) == 0 && text.size() > 7) ||
           (lower.rfind("https://", 0) == 0 && text.size() > 8);
}

platform::Result<void> OpenWebPage(Services& s, const std::string& address) {
    // The check comes first, so nothing else ever reaches the runner from here.
    if (!IsWebAddress(address))
        return Message("Only web pages (http or https) are opened:\r\n" + address,
                       platform::Severity::Warning);
    if (const auto r = s.runner.open(address); !r)
        return Message("Could not open " + address + "\r\n" + r.error().text,
                       platform::Severity::Critical);
    return {};
}

std::string BrowseForFolder(Questions& questions, const std::string& prompt, int rootCode,
                            const std::string& rootPath) {
    std::string start = rootCode == 1024 ? rootPath : std::string();
    auto chosen = questions.chooseFolder(prompt, start);
    // A cancel and an empty choice are both "".
    if (!chosen || chosen->empty()) return {};
    std::string f = *chosen;
    // NULs and trailing spaces are cut before the "/" is added.
    StripNulls(f);
    return withTrailingSlash(f);
}

std::string GetSpecialFolder(const platform::Paths& paths, int code) {
    switch (code) {
        case 1025:
            // An unknown temporary folder gives "" rather than "/".
            return paths.tempFolder.empty() ? std::string()
                                            : withTrailingSlash(paths.tempFolder.string());
        case 5: {  // the user's documents
            const char* home = std::getenv("HOME");
            return home && *home ? withTrailingSlash(home) : std::string();
        }
        case 17:
            return "/";  // the computer: the root of every drive
        default:
            return {};
    }
}

void StripNulls(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
}

bool CreateShortcut(std::string linkPath, const std::string& target, bool, std::string workDir,
                    const std::string& arguments, const std::string& iconFile, int,
                    const std::string& description, int, int) {
    if (linkPath.empty() || target.empty()) return false;
    // The suffix test is exact: "Play.LNK" gets ".lnk" added.
    if (linkPath.size() < 4 || linkPath.substr(linkPath.size() - 4) != ".lnk") linkPath += ".lnk";
    if (workDir == "(auto)") {
        const size_t cut = target.find_last_of("/\\");
        // "(auto)" means the target's own folder, kept with its separator; a target without one
        // gives no Path line.
        workDir = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    }
    // Desktop-entry Exec quoting: every argument in double quotes, with \ " ` $ escaped.
    auto quote = [](const std::string& a) {
        std::string q = "\"";
        for (char c : a) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
            // A "%" is doubled so the launcher does not read it as a field code.
            if (c == '%') q += '%';
            q += c;
        }
        return q + "\"";
    };
    // Newlines become spaces so that a value cannot start a key of its own in the file.
    auto oneLine = [](std::string v) {
        std::replace(v.begin(), v.end(), '\n', ' ');
        std::replace(v.begin(), v.end(), '\r', ' ');
        return v;
    };
    std::ostringstream out;
    // The entry's Name is the link's file name without its extension: "/d/Play.lnk" gives "Play".
    out << "[Desktop Entry]\nType=Application\nName=" << oneLine(fs::path(linkPath).stem().string())
        << "\nExec=" << quote(target);
    if (!arguments.empty()) out << ' ' << quote(arguments);
    out << '\n';
    if (!workDir.empty()) out << "Path=" << oneLine(workDir) << '\n';
    if (!iconFile.empty()) out << "Icon=" << oneLine(iconFile) << '\n';
    if (!description.empty()) out << "Comment=" << oneLine(description) << '\n';
    // The file is written atomically, so an old launcher stays whole when the write fails.
    return platform::writeFileAtomic(linkPath, out.str()).ok();
}

platform::Result<void> ExecuteFile(platform::ProgramRunner& runner, const std::string&,
                                   const std::string& file, const std::vector<std::string>& args,
                                   const std::string& directory) {
    std::error_code ec;
    const bool program = platform::isWindowsProgram(file) ||
                         (fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0);
    // Anything that is not a program but is a web address or an existing file is opened in the
    // desktop's program for it.
    if (!program && (IsURL(file) || FileExists(file))) return runner.open(file);
    // Programs start here, and so does any name that neither exists nor is a web address, whose
    // failure then comes back from start.
    return runner.start(file, args, directory);
}

bool IsGameRunning(Services& s) {
    return platform::isProgramRunning(s.processes, s.settings.getGameExe());
}

}  // namespace questral

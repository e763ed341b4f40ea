#include "SystemIntegration.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/CaseBlindPath.h"
#include "platform/DesktopFiles.h"
#include "platform/ProgramRunner.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The small key files of the desktop (mimeapps.list, desktop entries) and our per-user values:
// "[Section]" and "key=value" lines, everything else kept as it stands.
std::optional<std::string> iniGet(const fs::path& file, const std::string& section,
                                  const std::string& key) {
    bool in = false;
    for (const auto& l : lines(slurp(file))) {
        const std::string t = trim(l);
        if (!t.empty() && t.front() == '[') {
            in = t == "[" + section + "]";
            continue;
        }
        const size_t eq = t.find('=');
        if (in && eq != std::string::npos && trim(t.substr(0, eq)) == key)
            return trim(t.substr(eq + 1));
    }
    return std::nullopt;
}

// Sets (or, with nullopt, removes) one key, in one atomic replacement of the file.
Result<void> iniSet(const fs::path& file, const std::string& section, const std::string& key,
                    const std::optional<std::string>& value) {
    std::vector<std::string> ls = lines(slurp(file));
    size_t header = ls.size(), end = ls.size(), at = ls.size();
    for (size_t i = 0; i < ls.size(); ++i) {
        const std::string t = trim(ls[i]);
        if (!t.empty() && t.front() == '[') {
            if (header != ls.size() && end == ls.size()) end = i;
            if (t == "[" + section + "]" && header == ls.size()) header = i;
            continue;
        }
        const size_t eq = t.find('=');
        if (header != ls.size() && end == ls.size() && eq != std::string::npos &&
            trim(t.substr(0, eq)) == key && at == ls.size())
            at = i;
    }
    if (at != ls.size()) {
        if (value)
            ls[at] = key + "=" + *value;
        else
            ls.erase(ls.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (value) {
        if (header == ls.size()) {
            ls.push_back("[" + section + "]");
            ls.push_back(key + "=" + *value);
        } else {
            size_t insert = end;
            while (insert > header + 1 && trim(ls[insert - 1]).empty()) --insert;
            ls.insert(ls.begin() + static_cast<std::ptrdiff_t>(insert), key + "=" + *value);
        }
    } else {
        return {};
    }
    std::string text;
    for (const auto& l : ls) text += l + "\n";
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return writeFileAtomic(file, text);
}

// Writes a file only when its content changes; `changed` tells whether it did.
Result<void> writeIfChanged(const fs::path& file, const std::string& text, bool& changed) {
    std::error_code ec;
    if (fs::exists(file, ec) && slurp(file) == text) return {};
    fs::create_directories(file.parent_path(), ec);
    changed = true;
    return writeFileAtomic(file, text);
}

// Runs a desktop database tool when it is installed; its output is not ours to show.
void runTool(const std::string& tool, const fs::path& folder) {
    const std::string path = findExecutable(tool);
    if (path.empty()) return;
    pid_t child = ::fork();
    if (child == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execl(path.c_str(), tool.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child > 0)
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
}

std::vector<fs::path> splitDirs(const char* value, const std::vector<fs::path>& fallback) {
    if (!value || !*value) return fallback;
    std::vector<fs::path> out;
    std::stringstream in(value);
    for (std::string d; std::getline(in, d, ':');)
        if (!d.empty()) out.emplace_back(d);
    return out;
}

// Desktop-entry quoting of one Exec argument, the same rule as the install step's: a path of
// plain characters stays bare; any other is quoted with " ` $ \ escaped and % doubled, and the
// entry's string escaping then doubles every backslash.
std::string execQuote(const std::string& arg) {
    const bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '.' || c == '/' || c == '+' || c == '-';
    });
    if (plain) return arg;
    std::string q = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
        if (c == '%') q += '%';
        q += c;
    }
    q += '"';
    std::string out;
    for (char c : q) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// The program an Exec line starts: its first argument, with the entry's string escapes and then
// the Exec quoting undone.
std::string execProgram(const std::string& line) {
    std::string exec;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            exec += line[i];
            continue;
        }
        const char n = line[++i];
        exec += n == 's' ? ' ' : n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && quoted && i + 1 < exec.size()) {
            out += exec[++i];
        } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            out += exec[++i];
        } else if (c == ' ' && !quoted) {
            if (!out.empty()) break;
        } else {
            out += c;
        }
    }
    return out;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

}  // namespace

const char* extensionOf(FileType type) {
    switch (type) {
        case FileType::Bms:
            return ".bms";
        case FileType::Lst:
            return ".lst";
        case FileType::Stl:
            return ".stl";
    }
    return "";
}

const char* mimeTypeOf(FileType type) {
    switch (type) {
        case FileType::Bms:
            return "application/x-kolvane-map";
        case FileType::Lst:
            return "application/x-kolvane-map-list";
        case FileType::Stl:
            return "application/x-kolvane-style";
    }
    return "";
}

XdgFolders XdgFolders::fromEnvironment() {
    const char* home = std::getenv("HOME");
    const fs::path h = home ? home : "/";
    auto one = [&](const char* var, const fs::path& fallback) {
        const char* v = std::getenv(var);
        return v && *v && fs::path(v).is_absolute() ? fs::path(v) : fallback;
    };
    return {one("XDG_DATA_HOME", h / ".local/share"), one("XDG_CONFIG_HOME", h / ".config"),
            splitDirs(std::getenv("XDG_DATA_DIRS"), {"/usr/local/share", "/usr/share"}),
            splitDirs(std::getenv("XDG_CONFIG_DIRS"), {"/etc/xdg"})};
}

fs::path defaultWinePrefix() {
    if (const char* p = std::getenv("WINEPREFIX"); p && *p) return p;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".wine";
}

namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// UTF-16 units in, UTF-8 out: surrogate pairs become one letter; a lone one, U+FFFD.
class Utf16ToUtf8 {
public:
    void unit(char16_t u) {
        if (high_ != 0 && u >= 0xDC00 && u <= 0xDFFF) {
            appendUtf8(out_, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (u - 0xDC00));
            high_ = 0;
            return;
        }
        settle();
        if (u >= 0xD800 && u <= 0xDBFF)
            high_ = u;
        else
            appendUtf8(out_, u >= 0xDC00 && u <= 0xDFFF ? 0xFFFD : u);
    }
    // A byte taken as it is.
    void byte(char c) {
        settle();
        out_ += c;
    }
    std::string take() {
        settle();
        return std::move(out_);
    }

private:
    void settle() {
        if (high_ != 0) appendUtf8(out_, 0xFFFD);
        high_ = 0;
    }
    std::string out_;
    char16_t high_ = 0;  // a high surrogate waiting for its pair
};

// A string of Wine's registry files, up to an unescaped `end`, as UTF-8. Wine writes each
// UTF-16 unit beyond ASCII as "\x" and up to four hex digits, control characters as C escapes
// ("\n") or "\" and up to three octal digits, and puts "\" before "\" and the quotes or
// brackets that would end the string. A byte beyond ASCII that stands unescaped (no Wine writes
// one) is kept as it is. `ended` gets where the string ended: the place of `end`, or the size
// of `in`.
std::string wineRegString(std::string_view in, char end, size_t* ended = nullptr) {
    Utf16ToUtf8 out;
    size_t i = 0;
    while (i < in.size() && in[i] != end) {
        const char c = in[i++];
        if (static_cast<unsigned char>(c) >= 0x80) {
            out.byte(c);
            continue;
        }
        if (c != '\\' || i == in.size()) {
            out.unit(char16_t(c));
            continue;
        }
        static constexpr std::string_view kLetters = "abefnrtv";
        static constexpr char kControls[] = {'\a', '\b', 0x1B, '\f', '\n', '\r', '\t', '\v'};
        const char e = in[i++];
        unsigned value = static_cast<unsigned char>(e);
        if (const size_t k = kLetters.find(e); k != std::string_view::npos) {
            value = static_cast<unsigned char>(kControls[k]);
        } else if (e == 'x' && i < in.size() && hexDigit(in[i]) >= 0) {
            value = 0;
            for (int n = 0; n < 4 && i < in.size() && hexDigit(in[i]) >= 0; ++n)
                value = value * 16 + unsigned(hexDigit(in[i++]));
        } else if (e >= '0' && e <= '7') {
            value = unsigned(e - '0');
            for (int n = 0; n < 2 && i < in.size() && in[i] >= '0' && in[i] <= '7'; ++n)
                value = value * 8 + unsigned(in[i++] - '0');
        }
        out.unit(char16_t(value));
    }
    if (ended != nullptr) *ended = i;
    return out.take();
}

// The UTF-16 string that hex bytes ("43,00,3a,00", blanks allowed) hold, up to its first nul.
std::string wineRegHexString(std::string_view hex) {
    Utf16ToUtf8 out;
    std::vector<int> bytes;
    std::stringstream in{std::string(hex)};
    for (std::string b; std::getline(in, b, ',');) {
        b = trim(b);
        if (b.size() != 2 || hexDigit(b[0]) < 0 || hexDigit(b[1]) < 0) break;
        bytes.push_back(hexDigit(b[0]) * 16 + hexDigit(b[1]));
    }
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (u == 0) break;
        out.unit(u);
    }
    return out.take();
}

struct RegValue {
    std::string text;
    bool expandable = false;  // REG_EXPAND_SZ: %NAME% stands for a variable
};

// The value `name` (lower case) of the key `key` (lower case, "\" between the parts, relative to
// the file's root) in a registry file of Wine's: a string ("..."), an expandable one
// (str(2):"...") or either as UTF-16 bytes (hex(1): and hex(2):, as Wine writes a string that
// does not end in a nul, over lines ending in "\"). None when the key or the value is not there,
// or the value is of another type.
std::optional<RegValue> wineRegValue(const std::vector<std::string>& file, const std::string& key,
                                     const std::string& name) {
    bool in = false;
    for (size_t n = 0; n < file.size(); ++n) {
        const std::string_view line(file[n]);
        if (!line.empty() && line.front() == '[') {
            in = asciiLower(wineRegString(line.substr(1), ']')) == key;
            continue;
        }
        if (!in || line.empty() || (line.front() != '"' && line.front() != '@')) continue;
        // "Name"=...: the name is an escaped string; @ is the key's default value.
        size_t ended = 0;
        const std::string found =
            line.front() == '@' ? "@" : wineRegString(line.substr(1), '"', &ended);
        const size_t at = line.front() == '@' ? 1 : 1 + ended + 1;
        if (asciiLower(found) != name) continue;
        std::string_view data = line.substr(std::min(at, line.size()));
        if (data.empty() || data.front() != '=') return std::nullopt;
        data.remove_prefix(1);
        RegValue value;
        if (data.starts_with("str(2):")) {
            value.expandable = true;
            data.remove_prefix(7);
        }
        if (!data.empty() && data.front() == '"') {
            value.text = wineRegString(data.substr(1), '"');
            return value;
        }
        for (const std::string_view kind : {"hex(1):", "hex(2):"}) {
            if (!data.starts_with(kind)) continue;
            std::string bytes(data.substr(kind.size()));
            while (!bytes.empty() && bytes.back() == '\\' && n + 1 < file.size()) {
                bytes.pop_back();
                bytes += file[++n];
            }
            value.expandable = kind == "hex(2):";
            value.text = wineRegHexString(bytes);
            return value;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// An expandable value with the variables a game's folder may be named by replaced, as Wine's
// prefix defines them: the system's drive and folder, the program folders and their common
// files, the user's profile folders, and what the user's and the system's environment keys
// hold (ProgramData, ALLUSERSPROFILE, PUBLIC, ...), with Wine's own values where a key lacks
// them. A value without "%" is taken as it is; one naming any other variable gives none.
std::optional<std::string> expandWinePath(const std::string& text,
                                          const std::vector<std::string>& system,
                                          const std::vector<std::string>& user, int depth = 0) {
    auto from = [](const std::vector<std::string>& file, const std::string& key, const char* name,
                   const char* fallback) {
        const auto v = wineRegValue(file, key, name);
        return v && !v->expandable ? v->text : std::string(fallback);
    };
    // An environment key's value, itself expanded (Wine writes "windir" as "%SystemRoot%").
    auto environment = [&](const std::vector<std::string>& file, const std::string& key,
                           const std::string& name) -> std::optional<std::string> {
        const auto v = wineRegValue(file, key, name);
        if (!v) return std::nullopt;
        if (!v->expandable) return v->text;
        if (depth >= 8) return std::nullopt;
        return expandWinePath(v->text, system, user, depth + 1);
    };
    auto variable = [&](const std::string& name) -> std::optional<std::string> {
        const std::string root = from(system, "software\\microsoft\\windows nt\\currentversion",
                                      "systemroot", "C:\\windows");
        const std::string windows = "software\\microsoft\\windows\\currentversion";
        if (name == "systemroot" || name == "windir") return root;
        if (name == "systemdrive") return root.substr(0, 2);
        if (name == "programfiles" || name == "programw6432")
            return from(system, windows, "programfilesdir", "C:\\Program Files");
        if (name == "programfiles(x86)")
            return from(system, windows, "programfilesdir (x86)", "C:\\Program Files (x86)");
        if (name == "commonprogramfiles" || name == "commonprogramw6432")
            return from(system, windows, "commonfilesdir", "C:\\Program Files\\Common Files");
        if (name == "commonprogramfiles(x86)")
            return from(system, windows, "commonfilesdir (x86)",
                        "C:\\Program Files (x86)\\Common Files");
        if (name == "userprofile" || name == "appdata" || name == "localappdata") {
            const auto v = wineRegValue(user, "volatile environment", name);
            if (v && !v->expandable) return v->text;
        }
        // The user's variables before the system's, as Windows sets them. Wine keeps the
        // system's under ControlSet001, CurrentControlSet being a link to it.
        if (auto v = environment(user, "environment", name)) return v;
        for (const char* set : {"controlset001", "currentcontrolset"})
            if (auto v = environment(
                    system,
                    "system\\" + std::string(set) + "\\control\\session manager\\environment",
                    name))
                return v;
        const std::string profiles = "software\\microsoft\\windows nt\\currentversion\\profilelist";
        if (name == "programdata" || name == "allusersprofile")
            return from(system, profiles, "programdata", "C:\\ProgramData");
        if (name == "public") return from(system, profiles, "public", "C:\\users\\Public");
        return std::nullopt;
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t start = text.find('%', i);
        const size_t end = start == std::string::npos ? start : text.find('%', start + 1);
        if (end == std::string::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, start - i);
        const auto value = variable(asciiLower(text.substr(start + 1, end - start - 1)));
        if (!value) return std::nullopt;
        out += *value;
        i = end + 1;
    }
    return out;
}

// A Windows path ("C:\Games\QARN") as the folder it is under the prefix, letter case as on
// the disk; "" when the drive is not mapped or the folder is not there.
std::string wineFolder(const fs::path& prefix, const std::string& value) {
    if (value.size() < 2 || value[1] != ':') return {};
    // The drive letter is a link under dosdevices/ ("c:" -> ../drive_c).
    const std::string drive = asciiLower(value.substr(0, 2));
    std::error_code ec;
    const fs::path root = fs::canonical(prefix / "dosdevices" / drive, ec);
    if (ec) return {};
    std::string rest = value.substr(2);
    while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.erase(0, 1);
    while (!rest.empty() && (rest.back() == '\\' || rest.back() == '/')) rest.pop_back();
    if (rest.empty()) return root.string();
    auto found = resolveCaseBlind(root, rest);
    return found ? found->string() : std::string();
}

}  // namespace

std::string WineGameAppPath(const fs::path& prefix, const std::string& exeName) {
    // user.reg holds HKEY_CURRENT_USER, which Windows reads first; system.reg holds
    // HKEY_LOCAL_MACHINE (its 32-bit view of App Paths is a link to this one).
    const std::vector<std::string> system = lines(slurp(prefix / "system.reg"));
    const std::vector<std::string> user = lines(slurp(prefix / "user.reg"));
    const std::string key =
        "software\\microsoft\\windows\\currentversion\\app paths\\" + asciiLower(exeName);
    auto expanded = [&](const RegValue& value) {
        return value.expandable ? expandWinePath(value.text, system, user)
                                : std::optional<std::string>(value.text);
    };
    for (const std::vector<std::string>* file : {&user, &system}) {
        // "Path" may list folders, as PATH does: the first that is there.
        if (const auto value = wineRegValue(*file, key, "path")) {
            std::stringstream list(value->text);
            for (std::string folder; std::getline(list, folder, ';');) {
                const auto path = expanded({trim(folder), value->expandable});
                if (!path) continue;
                if (std::string found = wineFolder(prefix, *path); !found.empty()) return found;
            }
        }
        // The key's default value names the program itself, quoted or not: its folder.
        if (const auto value = wineRegValue(*file, key, "@")) {
            if (auto program = expanded(*value)) {
                std::string exe = trim(*program);
                if (exe.size() >= 2 && exe.front() == '"')
                    exe = exe.substr(1, exe.find('"', 1) - 1);
                const size_t slash = exe.find_last_of("\\/");
                if (slash != std::string::npos)
                    if (std::string found = wineFolder(prefix, exe.substr(0, slash));
                        !found.empty())
                        return found;
            }
        }
    }
    return {};
}

bool isBuildTreeProgram(const fs::path& program) {
    fs::path folder = program.parent_path();
    for (int level = 0; level < 4 && folder.has_relative_path(); ++level) {
        std::error_code ec;
        const fs::path cache = folder / "CMakeCache.txt";
        folder = folder.parent_path();
        if (!fs::is_regular_file(cache, ec)) continue;
        const std::string key = "CMAKE_PROJECT_NAME:STATIC=";
        for (const auto& l : lines(slurp(cache)))
            if (l.rfind(key, 0) == 0) return l.substr(key.size()) == "Questral";
        return false;
    }
    return false;
}

std::string desktopEntryText(const fs::path& program, const std::vector<std::string>& mimeTypes) {
    std::string text(shippedDesktopFile("questral.desktop"));
    // Each Exec line's program (the entry's and its actions') is this one wherever it lies; its
    // field codes and arguments stay.
    for (size_t at = text.find("\nExec="); at != std::string::npos;
         at = text.find("\nExec=", at + 1)) {
        const size_t from = at + 6;
        text.replace(from, text.find_first_of(" \n", from) - from, execQuote(program.string()));
    }
    // The types are the ones claimed now; the shipped entry lists them all.
    std::string types;
    for (const auto& t : mimeTypes) types += t + ";";
    const size_t line = text.find("\nMimeType=") + 1;
    text.replace(line, text.find('\n', line) + 1 - line,
                 types.empty() ? std::string() : "MimeType=" + types + "\n");
    return text;
}

std::string mimePackageText() { return std::string(shippedDesktopFile("questral.xml")); }

FreedesktopIntegration::FreedesktopIntegration(Prompts& prompts, fs::path program,
                                               fs::path userValues, XdgFolders folders,
                                               fs::path winePrefix)
    : prompts_(prompts),
      program_(std::move(program)),
      userValues_(std::move(userValues)),
      winePrefix_(std::move(winePrefix)),
      folders_(std::move(folders)) {}

fs::path FreedesktopIntegration::desktopFile() const {
    return folders_.dataHome / "applications" / kDesktopId;
}

fs::path FreedesktopIntegration::mimePackage() const {
    return folders_.dataHome / "mime/packages/questral.xml";
}

Result<void> FreedesktopIntegration::install() {
    bool desktopChanged = false, mimeChanged = false;
    std::vector<std::string> types;
    for (const char* t : {mimeTypeOf(FileType::Bms), mimeTypeOf(FileType::Lst),
                          mimeTypeOf(FileType::Stl), kProtocolMimeType})
        if (userValue("QUESTRAL", "claimed types", t) == "True") types.push_back(t);
    if (auto r = writeIfChanged(desktopFile(), desktopEntryText(program_, types), desktopChanged);
        !r)
        return r;
    if (auto r = writeIfChanged(mimePackage(), mimePackageText(), mimeChanged); !r) return r;
    if (mimeChanged) runTool("update-mime-database", folders_.dataHome / "mime");
    if (desktopChanged) runTool("update-desktop-database", folders_.dataHome / "applications");
    return {};
}

std::string FreedesktopIntegration::commandOf(const std::string& desktopId) const {
    std::vector<fs::path> dirs{folders_.dataHome};
    dirs.insert(dirs.end(), folders_.dataDirs.begin(), folders_.dataDirs.end());
    for (const auto& d : dirs) {
        const fs::path f = d / "applications" / desktopId;
        std::error_code ec;
        if (fs::exists(f, ec)) return iniGet(f, "Desktop Entry", "Exec").value_or("");
    }
    return {};
}

bool FreedesktopIntegration::ours(const std::string& desktopId) const {
    // The entry counts only while it starts this very program, wherever it was reached from.
    return desktopId == kDesktopId && sameFile(execProgram(commandOf(desktopId)), program_);
}

std::string FreedesktopIntegration::defaultFor(const std::string& mimeType) const {
    std::vector<fs::path> lists{folders_.configHome / "mimeapps.list"};
    for (const auto& d : folders_.configDirs) lists.push_back(d / "mimeapps.list");
    lists.push_back(folders_.dataHome / "applications/mimeapps.list");
    for (const auto& d : folders_.dataDirs) lists.push_back(d / "applications/mimeapps.list");
    for (const auto& list : lists) {
        const auto value = iniGet(list, "Default Applications", mimeType);
        if (!value || value->empty()) continue;
        // As the desktop does: the first entry of the list that is installed.
        std::stringstream in(*value);
        for (std::string id; std::getline(in, id, ';');) {
            const std::string exec = commandOf(trim(id));
            if (!exec.empty() && !findExecutable(execProgram(exec)).empty()) return trim(id);
        }
    }
    // No default chosen: the desktop takes an installed entry that lists the type.
    std::vector<fs::path> dirs{folders_.dataHome};
    dirs.insert(dirs.end(), folders_.dataDirs.begin(), folders_.dataDirs.end());
    for (const auto& d : dirs) {
        std::error_code ec;
        for (fs::directory_iterator it(d / "applications", ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->path().extension() != ".desktop") continue;
            const std::string types =
                ";" + iniGet(it->path(), "Desktop Entry", "MimeType").value_or("");
            if (types.find(";" + mimeType + ";") != std::string::npos)
                return it->path().filename().string();
        }
    }
    return {};
}

Result<void> FreedesktopIntegration::setDefault(const std::string& mimeType,
                                                const std::string& value) {
    return iniSet(folders_.configHome / "mimeapps.list", "Default Applications", mimeType,
                  value.empty() ? std::nullopt : std::optional<std::string>(value));
}

fs::path FreedesktopIntegration::buildTreeInEntry() const {
    const std::string exec = commandOf(kDesktopId);
    if (exec.empty()) return {};
    const fs::path program = execProgram(exec);
    return isBuildTreeProgram(program) ? program : fs::path();
}

std::vector<std::string> FreedesktopIntegration::takeOverFromBuildTree() {
    const std::string exec = commandOf(kDesktopId);
    if (exec.empty()) return {};
    const fs::path held = execProgram(exec);
    std::error_code ec;
    // A launcher removed since is no one's: the entry would open nothing.
    const bool gone = !fs::exists(held, ec);
    if (sameFile(held, program_) || (!gone && !isBuildTreeProgram(held))) return {};
    std::vector<std::string> taken;
    for (const char* t : {mimeTypeOf(FileType::Bms), mimeTypeOf(FileType::Lst),
                          mimeTypeOf(FileType::Stl), kProtocolMimeType}) {
        if (defaultFor(t) != kDesktopId) continue;
        setUserValue("QUESTRAL", "claimed types", t, "True");
        taken.push_back(t);
    }
    if (!install()) return {};
    return taken;
}

bool FreedesktopIntegration::isAssociated(FileType type) {
    return ours(defaultFor(mimeTypeOf(type)));
}

bool FreedesktopIntegration::associate(FileType type) {
    const std::string mime = mimeTypeOf(type);
    const std::string current = defaultFor(mime);
    if (ours(current)) return true;
    if (!current.empty()) {
        const std::string question = "The program \r\n" + commandOf(current) +
                                     "\r\nis the default program for " + extensionOf(type) +
                                     " files do you want to change it to \r\n" + program_.string();
        if (prompts_.message(question, Buttons::YesNo, Icon::Question) != Answer::Yes) return false;
    }
    // What opened the type before is put back when this launcher lets go of it.
    const auto before = iniGet(folders_.configHome / "mimeapps.list", "Default Applications", mime);
    if (before && before->find(kDesktopId) == std::string::npos)
        setUserValue("QUESTRAL", "previous defaults", mime, *before);
    setUserValue("QUESTRAL", "claimed types", mime, "True");
    if (!install() || !setDefault(mime, std::string(kDesktopId) + ";")) return false;
    return isAssociated(type);
}

bool FreedesktopIntegration::removeAssociation(FileType type) {
    const std::string mime = mimeTypeOf(type);
    if (!ours(defaultFor(mime))) return false;
    const std::string upper = asciiUpper(extensionOf(type));
    if (prompts_.message("Are you sure you want to remove this program as default editor for " +
                             upper + " files?",
                         Buttons::YesNo, Icon::Question) != Answer::Yes)
        return false;
    const std::string previous = userValue("QUESTRAL", "previous defaults", mime);
    removeUserValue("QUESTRAL", "previous defaults", mime);
    removeUserValue("QUESTRAL", "claimed types", mime);
    return install().ok() && setDefault(mime, previous).ok();
}

bool FreedesktopIntegration::registerUrlProtocol() {
    removeUserValue("QUESTRAL", "protocol", "off");
    setUserValue("QUESTRAL", "claimed types", kProtocolMimeType, "True");
    if (!install() || !setDefault(kProtocolMimeType, std::string(kDesktopId) + ";")) return false;
    std::string current;
    return isUrlProtocolRegistered(current);
}

void FreedesktopIntegration::unregisterUrlProtocol() {
    std::string current;
    if (!isUrlProtocolRegistered(current)) return;
    removeUserValue("QUESTRAL", "claimed types", kProtocolMimeType);
    install();
    setDefault(kProtocolMimeType, "");
    // Turned off on purpose: the next start must not register it again.
    setUserValue("QUESTRAL", "protocol", "off", "True");
}

bool FreedesktopIntegration::isUrlProtocolRegistered(std::string& current) {
    const std::string id = defaultFor(kProtocolMimeType);
    current = id.empty() ? std::string() : commandOf(id);
    if (current.empty() && userValue("QUESTRAL", "protocol", "off") == "True")
        current = "(turned off in the options)";
    return ours(id);
}

bool FreedesktopIntegration::isAppPathRegistered(std::string& current) {
    std::error_code ec;
    current = fs::exists(desktopFile(), ec) ? execProgram(commandOf(kDesktopId)) : std::string();
    return !current.empty() && sameFile(current, program_);
}

bool FreedesktopIntegration::registerAppPath() { return install().ok(); }

std::string FreedesktopIntegration::gameAppPath() {
    return WineGameAppPath(winePrefix_, "qarndem.exe");
}

std::string FreedesktopIntegration::userValue(const std::string& app, const std::string& section,
                                              const std::string& key) {
    return iniGet(userValues_, app + "\\" + section, key).value_or("");
}

Result<void> FreedesktopIntegration::setUserValue(const std::string& app,
                                                  const std::string& section,
                                                  const std::string& key,
                                                  const std::string& value) {
    return iniSet(userValues_, app + "\\" + section, key, value);
}

Result<void> FreedesktopIntegration::removeUserValue(const std::string& app,
                                                     const std::string& section,
                                                     const std::string& key) {
    return iniSet(userValues_, app + "\\" + section, key, std::nullopt);
}

bool FreedesktopIntegration::hasOpenWithEntry() {
    std::error_code ec;
    return fs::exists(folders_.dataHome / "applications/questral-open-with.desktop", ec);
}

Result<void> FreedesktopIntegration::setOpenWithEntry(bool present) {
    const fs::path file = folders_.dataHome / "applications/questral-open-with.desktop";
    if (!present) {
        std::error_code ec;
        fs::remove(file, ec);
        return {};
    }
    std::string text = desktopEntryText(program_, {mimeTypeOf(FileType::Bms), "application/zip"});
    text.replace(text.find("Name=Questral"), 13, "Name=QARN");
    // In the entry's own group, before its actions'.
    const size_t actions = text.find("\n[Desktop Action");
    text.insert(actions == std::string::npos ? text.size() : actions + 1, "NoDisplay=true\n");
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return writeFileAtomic(file, text);
}

}  // namespace platform

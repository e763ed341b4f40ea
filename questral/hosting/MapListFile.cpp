#include "MapListFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "PlayList.h"
#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"
#include "questral/core/Failures.h"
#include "questral/core/IniDocument.h"

namespace questral::hosting {
namespace {

using questral::iniHeaderName;
using questral::iniKeyValue;
using questral::iniTrim;
using questral::iniUnquote;

constexpr size_t npos = std::string::npos;

enum class Charset { Utf8, Utf8Bom, Cp1252 };

// The character set of a file's bytes. Windows programs read and write these files in their
// ANSI code page, Windows-1252: a file is UTF-8 only by its byte-order mark, or when it holds
// other bytes than ASCII and they all read as UTF-8 (what a Windows-1252 text hardly ever does).
Charset charsetOf(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return Charset::Utf8Bom;
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii || !platform::isValidUtf8(bytes) ? Charset::Cp1252 : Charset::Utf8;
}

// The file's text as UTF-8 and the character set it came in.
std::string decode(std::string_view bytes, Charset& charset) {
    charset = charsetOf(bytes);
    if (charset == Charset::Utf8Bom) return std::string(bytes.substr(3));
    if (charset == Charset::Cp1252) return platform::cp1252ToUtf8(bytes);
    return std::string(bytes);
}

// Calls f(line) for every line (without its line end). A line ends at CR LF, LF or a lone CR,
// as the INI reader of the old platform takes them.
template <class F>
void forEachLine(std::string_view text, F f) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == npos) end = text.size();
        f(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// The line end a file uses, by its first one; CR LF for a file that has none.
std::string lineEndOf(std::string_view text) {
    const size_t end = text.find_first_of("\r\n");
    if (end == npos || text.compare(end, 2, "\r\n") == 0) return "\r\n";
    return std::string(1, text[end]);
}

// The k of a key "MAPk" (any case, decimal digits only), or -1.
long long mapIndex(std::string_view key) {
    if (key.size() < 4 || key.size() > 12) return -1;
    if (platform::asciiLower(key.substr(0, 3)) != "map") return -1;
    long long k = 0;
    for (char c : key.substr(3)) {
        if (c < '0' || c > '9') return -1;
        k = k * 10 + (c - '0');
    }
    return k;
}

// A number as the old runtime converts text: blanks around it, a decimal fraction allowed.
std::optional<double> parseNumber(std::string_view text) {
    const std::string t(iniTrim(text));
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string valueText(const std::string& value) {
    std::string v = value;
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    // Readers trim blanks and take off one pair of quotes: such a value goes out quoted, so it
    // comes back as it was.
    const bool padded = !v.empty() && (iniTrim(v).size() != v.size());
    const bool quoted =
        v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
    return padded || quoted ? "\"" + v + "\"" : v;
}

}  // namespace

platform::Result<MapList> parseMapList(std::string_view bytes) {
    MapList r;
    Charset charset;
    const std::string text = decode(bytes, charset);
    std::unordered_map<long long, std::string> maps;
    std::optional<std::string> total;
    long long highest = -1;
    bool inList = false;
    forEachLine(text, [&](std::string_view line) {
        if (auto h = iniHeaderName(line)) {
            inList = platform::asciiLower(*h) == "list";
            return;
        }
        if (!inList) return;
        auto kv = iniKeyValue(line);
        if (!kv) return;
        const long long k = mapIndex(kv->first);
        if (k >= 0) {
            // The first of two equal keys is the one that counts.
            if (maps.emplace(k, iniUnquote(kv->second)).second && k > highest) highest = k;
        } else if (!total && platform::asciiLower(kv->first) == "total") {
            total = iniUnquote(kv->second);
        }
    });
    const auto t = parseNumber(total.value_or("0"));
    if (!t)
        return Fail(platform::kErrTypeMismatch,
                    "The TOTAL of the map list is not a number: \"" + *total + "\"");
    // TOTAL - 1 to the nearest whole number, a half to the even one, is the last index. Past
    // the bound only "more" matters.
    const double last = std::nearbyint(*t - 1.0);
    long long count = last < 0                          ? 0
                      : last >= double(kMaxListEntries) ? kMaxListEntries + 1
                                                        : (long long)last + 1;
    if (count > highest + 1) {
        r.totalCut = true;
        count = highest + 1;
    }
    if (count > (long long)kMaxListEntries) {
        r.limitCut = true;
        count = kMaxListEntries;
    }
    r.entries.reserve(static_cast<size_t>(count));
    for (long long i = 0; i < count; ++i) {
        auto it = maps.find(i);
        r.entries.push_back(it == maps.end() ? kMissingEntry : it->second);
    }
    return r;
}

platform::Result<MapList> loadMapList(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return MapList{};
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail(platform::kErrTypeMismatch, "Cannot read " + file.string());
    std::stringstream ss;
    ss << in.rdbuf();
    return parseMapList(ss.str());
}

bool renderMapList(std::string_view old, const std::vector<std::string>& entries, std::string& out,
                   size_t* unwritable) {
    Charset charset = Charset::Utf8;
    const std::string text = decode(old, charset);
    const std::string eol = lineEndOf(text);

    // Values to store, by lower-case section and key; each is written once, in place of the
    // first such key, or added at the end of its section.
    struct Pending {
        std::string key, value;
        bool done = false;
    };
    std::vector<Pending> list, info{{"VERSION", "128"}};
    list.reserve(entries.size() + 1);
    for (size_t i = 0; i < entries.size(); ++i)
        list.push_back({"MAP" + std::to_string(i), valueText(entries[i])});
    list.push_back({"TOTAL", std::to_string(entries.size())});
    std::unordered_map<std::string, size_t> listIndex, infoIndex{{"version", 0}};
    for (size_t i = 0; i < list.size(); ++i)
        listIndex.emplace(platform::asciiLower(list[i].key), i);

    std::string body;
    body.reserve(text.size() + entries.size() * 64);
    std::vector<Pending>* section = nullptr;
    std::unordered_map<std::string, size_t>* index = nullptr;
    bool listSeen = false, infoSeen = false;
    auto flush = [&] {
        if (!section) return;
        for (auto& p : *section)
            if (!p.done) {
                body += p.key + "=" + p.value + eol;
                p.done = true;
            }
    };
    forEachLine(text, [&](std::string_view line) {
        if (auto h = iniHeaderName(line)) {
            // A later section of the same name gets nothing: the first one holds the keys.
            flush();
            const std::string name = platform::asciiLower(*h);
            section = nullptr;
            if (name == "list" && !listSeen) section = &list, index = &listIndex, listSeen = true;
            if (name == "info" && !infoSeen) section = &info, index = &infoIndex, infoSeen = true;
        } else if (section) {
            if (auto kv = iniKeyValue(line)) {
                auto it = index->find(platform::asciiLower(kv->first));
                if (it != index->end() && !(*section)[it->second].done) {
                    auto& p = (*section)[it->second];
                    body += std::string(kv->first) + "=" + p.value + eol;
                    p.done = true;
                    return;
                }
            }
        }
        body.append(line);
        body += eol;
    });
    flush();
    if (!listSeen) {
        body += "[LIST]" + eol;
        section = &list;
        flush();
    }
    if (!infoSeen) {
        body += "[INFO]" + eol;
        section = &info;
        flush();
    }

    if (charset != Charset::Cp1252) {
        out = charset == Charset::Utf8Bom ? "\xEF\xBB\xBF" + body : std::move(body);
        return true;
    }
    // The code page the game's tools read such files in: a name it cannot hold would come back
    // as another name, so the list is not written.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!platform::utf8ToCp1252(entries[i])) {
            if (unwritable) *unwritable = i;
            return false;
        }
    }
    // Bytes that all read as UTF-8 would be taken for UTF-8 when read back (see decode): the
    // names would come back as others.
    auto enc = platform::utf8ToCp1252(body);
    if (!enc || charsetOf(*enc) != Charset::Cp1252) {
        if (unwritable) *unwritable = entries.size();
        return false;
    }
    out = std::move(*enc);
    return true;
}

platform::Result<void> saveMapList(const std::filesystem::path& file,
                                   const std::vector<std::string>& entries) {
    std::string old;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return platform::writeFailure("Cannot read " + file.string());
        std::stringstream ss;
        ss << in.rdbuf();
        old = ss.str();
    }
    std::string bytes;
    size_t unwritable = 0;
    if (!renderMapList(old, entries, bytes, &unwritable)) {
        const std::string set = "Windows-1252, the character set of " + file.string() + ",";
        if (unwritable < entries.size())
            return platform::writeFailure(set + " cannot hold every character of the map \"" +
                                          entries[unwritable] +
                                          "\". Rename it with characters of that set.");
        return platform::writeFailure(set +
                                      " cannot hold these names so that they read back the same.");
    }
    return platform::writeFileAtomic(file, bytes);
}

}  // namespace questral::hosting

/*
 * Holds INI text as a vector of raw lines and answers every lookup by rescanning those lines, so
 * lines that are never edited keep their text. Header and key lines are recognised on the fly by
 * headerName and keyValue, and a section runs from its header to the next header line. set
 * rewrites, inserts or appends a single line, and serialize joins the lines with the line end that
 * parse took from the first line.
 */
#include "IniDocument.h"

#include <charconv>

#include "platform/CaseBlindPath.h"

namespace questral {
namespace {

constexpr size_t npos = std::string::npos;

// Line feed is left out of the set because parse splits on it, so no stored line holds one.
std::string_view trim(std::string_view s) {
    const char* ws = " \t\v\f\r";
    const size_t b = s.find_first_not_of(ws);
    if (b == npos) return {};
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool isComment(std::string_view t) { return !t.empty() && (t.front() == ';' || t.front() == '#'); }

// The section name of a header line, or nullopt when the line is no header.
std::optional<std::string_view> headerName(std::string_view line) {
    const auto t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    // Text after the first "]" is ignored: "[Folders] ;note" yields "Folders".
    const size_t close = t.find(']');
    if (close == npos) return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// Splits "key = value" at the first "="; nullopt for lines that hold no key.
std::optional<std::pair<std::string_view, std::string_view>> keyValue(std::string_view line) {
    const auto t = trim(line);
    // A line starting with "[" is never a key, even without a closing "]", so "[bad=1" is neither
    // header nor key.
    if (t.empty() || isComment(t) || t.front() == '[') return std::nullopt;
    const size_t eq = t.find('=');
    if (eq == npos) return std::nullopt;
    return std::make_pair(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
}

std::string unquote(std::string_view v) {
    // Only a matching pair is removed: "'a\"" comes back unchanged.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

bool storableName(std::string_view name) {
    // A name holding "=" or "]" would be split at another place when read back, e.g. key "a=b"
    // would reappear as key "a".
    return !trim(name).empty() && name.find_first_of("=]\r\n") == npos;
}

}  // namespace

std::string_view iniTrim(std::string_view s) { return trim(s); }
std::optional<std::string_view> iniHeaderName(std::string_view line) { return headerName(line); }
std::optional<std::pair<std::string_view, std::string_view>> iniKeyValue(std::string_view line) {
    return keyValue(line);
}
std::string iniUnquote(std::string_view value) { return unquote(value); }

IniDocument IniDocument::parse(std::string_view text) {
    IniDocument doc;
    size_t start = 0;
    // Only the first line decides the line end: "a\r\nb\n" keeps CRLF, while "a\nb\r\n" keeps LF.
    bool eolSeen = false;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        const bool last = nl == npos;
        if (last) nl = text.size();
        std::string_view line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            if (!eolSeen) doc.eol_ = "\r\n";
        }
        if (!last) eolSeen = true;
        doc.lines_.emplace_back(line);
        // A final "\n" adds no empty line, because the loop stops once start reaches the size;
        // serialize adds a line end after every line, so "a\nb\n" comes back as "a\nb\n".
        start = nl + 1;
    }
    return doc;
}

size_t IniDocument::findSection(std::string_view section) const {
    const auto want = trim(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        const auto name = headerName(lines_[i]);
        if (name && platform::equalsNoCase(*name, want)) return i;
    }
    return npos;
}

size_t IniDocument::sectionEnd(size_t sectionLine) const {
    size_t i = sectionLine + 1;
    while (i < lines_.size() && !headerName(lines_[i])) ++i;
    return i;
}

size_t IniDocument::findKey(size_t sectionLine, std::string_view key) const {
    const auto want = trim(key);
    const size_t end = sectionEnd(sectionLine);
    // The scan starts after a header, so keys above the first header are never found.
    for (size_t i = sectionLine + 1; i < end; ++i) {
        const auto kv = keyValue(lines_[i]);
        if (kv && platform::equalsNoCase(kv->first, want)) return i;
    }
    return npos;
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    const size_t s = findSection(section);
    if (s == npos) return std::nullopt;
    const size_t k = findKey(s, key);
    if (k == npos) return std::nullopt;
    // keyValue cannot be nullopt here, because findKey matched this line through keyValue.
    return unquote(keyValue(lines_[k])->second);
}

bool IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    if (!storableName(section) || !storableName(key)) return false;
    std::string clean(value);
    for (char& c : clean) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    size_t s = findSection(section);
    if (s == npos) {
        // A new section goes at the end, after a blank line when the file has content.
        while (!lines_.empty() && trim(lines_.back()).empty()) lines_.pop_back();
        if (!lines_.empty()) lines_.emplace_back();
        lines_.push_back("[" + std::string(trim(section)) + "]");
        lines_.push_back(std::string(trim(key)) + "=" + clean);
        return true;
    }
    const size_t k = findKey(s, key);
    if (k != npos) {
        // Keep the key as the file spells it.
        lines_[k] = std::string(keyValue(lines_[k])->first) + "=" + clean;
        return true;
    }
    // Insert after the section's last non-blank line so blank separators stay where they were.
    size_t at = sectionEnd(s);
    while (at > s + 1 && trim(lines_[at - 1]).empty()) --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  std::string(trim(key)) + "=" + clean);
    return true;
}

std::vector<std::string> IniDocument::sectionNames() const {
    std::vector<std::string> names;
    for (const auto& l : lines_)
        if (auto name = headerName(l)) names.emplace_back(*name);
    return names;
}

bool IniDocument::removeSection(std::string_view section) {
    bool removed = false;
    // Indices shift after each erase, so the search restarts each time; this also removes any
    // duplicate sections with that name.
    for (size_t s = findSection(section); s != npos; s = findSection(section)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s),
                     lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd(s)));
        removed = true;
    }
    return removed;
}

std::string IniDocument::serialize() const {
    std::string out;
    for (const auto& l : lines_) {
        out += l;
        out += eol_;
    }
    return out;
}

std::optional<long long> parseIniInt(std::string_view text) {
    auto t = trim(text);
    // The "+" is removed by hand because from_chars accepts "-" but not "+"; out-of-range text
    // such as a twenty-digit number gives an error code, and so nullopt.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    long long v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return v;
}

std::optional<bool> parseIniBool(std::string_view text) {
    const auto t = trim(text);
    if (platform::equalsNoCase(t, "true")) return true;
    if (platform::equalsNoCase(t, "false")) return false;
    // "2" gives true, "0" gives false, and "yes" gives nullopt.
    if (auto n = parseIniInt(t)) return *n != 0;
    return std::nullopt;
}

}  // namespace questral

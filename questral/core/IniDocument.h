#pragma once
// One INI-format text held as its lines, so a change keeps comments, order, blank lines and
// lines we do not understand exactly as they were.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace questral {

class IniDocument {
public:
    // Parses UTF-8 text. Both CRLF and LF line ends are accepted; the first one seen is kept
    // for writing.
    static IniDocument parse(std::string_view text);

    // The value of `key` in the first section named `section` (names compared without regard
    // to ASCII case, blanks around names and values ignored, one pair of matching quotes around
    // a value removed); nullopt when the section or key is missing. An empty value is "".
    std::optional<std::string> get(std::string_view section, std::string_view key) const;

    // Stores the value, replacing the first such key in the first such section, or adding the
    // key (and the section) when missing. Carriage returns and line feeds in the value become
    // blanks. Returns false, changing nothing, for a key or section name that cannot be stored
    // (empty, containing "=", "]" or a line break).
    bool set(std::string_view section, std::string_view key, std::string_view value);

    // The names of the sections, in file order, as the file spells them.
    std::vector<std::string> sectionNames() const;
    // Removes every section of that name with all its lines; false when there was none.
    bool removeSection(std::string_view section);

    std::string serialize() const;

private:
    struct Line {
        std::string text;
    };
    // Index of the first line of the section's header, or npos.
    size_t findSection(std::string_view section) const;
    // Index of the key's line in the section starting after header `sectionLine`, or npos.
    size_t findKey(size_t sectionLine, std::string_view key) const;
    // One past the last line of the section whose header is at `sectionLine`.
    size_t sectionEnd(size_t sectionLine) const;

    std::vector<std::string> lines_;
    std::string eol_ = "\n";
};

// Reads and converts values the way the settings' readers do.
// "True"/"False" in any letter case, or an integer (0 is false); nullopt for other text.
std::optional<bool> parseIniBool(std::string_view text);
// A decimal integer with optional blanks and sign; nullopt for other text.
std::optional<long long> parseIniInt(std::string_view text);
// The line syntax, for readers that walk a file once instead of asking key by key.
std::string_view iniTrim(std::string_view s);
// The section name of a header line "[name]"; nullopt for any other line.
std::optional<std::string_view> iniHeaderName(std::string_view line);
// "key = value" split at the first "=", both trimmed; nullopt for headers, comments and others.
std::optional<std::pair<std::string_view, std::string_view>> iniKeyValue(std::string_view line);
// One pair of matching quotes around a value removed.
std::string iniUnquote(std::string_view value);

inline const char* iniBoolText(bool b) { return b ? "True" : "False"; }

}  // namespace questral

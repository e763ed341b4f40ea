/*
 * Parses the UTF-8 text-table source line by line into categories of key and text pairs. Texts and
 * category names are converted to Windows-1252 while keys are kept as written. The first refusal
 * ends the parse with the current line number in its message. Category names must be unique
 * case-blind within the whole source, and keys only within their own category.
 */
#include "qarnedit/engine/RtxtSource.h"

#include <set>

#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"

namespace qarnedit {

namespace {

std::string_view trim(std::string_view s) {
    // Carriage returns are trimmed too, so lines ending in CRLF read like lines ending in LF.
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool unescape(std::string_view in, std::string& out) {
    // Quotes are taken off only when both ends have one, so a text such as " or" keeps its leading
    // blank.
    if (in.size() >= 2 && in.front() == '"' && in.back() == '"') in = in.substr(1, in.size() - 2);
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        // A backslash at the very end of a text has nothing to escape and refuses the line.
        if (++i == in.size()) return false;
        switch (in[i]) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            // Any escape other than the five listed refuses the line.
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

platform::Result<std::vector<RtxtSourceCategory>> rtxt_ParseSource(std::string_view source) {
    std::vector<RtxtSourceCategory> categories;
    std::set<std::string> keysOfCategory;
    int number = 0;
    // Takes number by reference, so every error names the line being parsed when it fails.
    auto fail = [&](const std::string& why) {
        return platform::Error{
            0, "line " + std::to_string(number) + ": " + why, {}, platform::Severity::Warning};
    };
    while (!source.empty()) {
        size_t end = source.find('\n');
        std::string_view line = trim(source.substr(0, end));
        source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // A lone "[" also fails here, since its last character is '[' and not ']'.
            if (line.back() != ']') return fail("a category line ends with ']'");
            auto name = platform::utf8ToCp1252(line.substr(1, line.size() - 2));
            if (!name || name->empty()) return fail("bad category name");
            for (const auto& c : categories) {
                if (platform::equalsNoCase(c.name, *name)) return fail("category given twice");
            }
            categories.push_back({*name, {}});
            // Keys are checked for duplicates only within the category that follows.
            keysOfCategory.clear();
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected KEY = text");
        if (categories.empty()) return fail("a key before the first category");
        std::string key(trim(line.substr(0, eq)));
        std::string text;
        if (key.empty()) return fail("empty key");
        if (!unescape(trim(line.substr(eq + 1)), text)) return fail("bad escape");
        auto encoded = platform::utf8ToCp1252(text);
        if (!encoded) return fail("text has a character outside Windows-1252");
        // Keys are folded to lower case for this set, so "OR" and "or" count as the same key.
        if (!keysOfCategory.insert(platform::asciiLower(key)).second)
            return fail("key given twice: " + key);
        categories.back().entries.emplace_back(key, *encoded);
    }
    return categories;
}

}  // namespace qarnedit

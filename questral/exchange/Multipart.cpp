/*
 * Builds the body in two passes over the parameters. The first escapes only the plain values that
 * need it, into side copies, and adds up a size for each part. The second writes each part's
 * header, its value and its closing delimiter into one string reserved to that total. The two
 * helpers share one rule: a delimiter counts only where a line starts. needsEscape only tests for
 * such a line, and escapeBoundaryLines makes the copy.
 */
#include "Multipart.h"

#include <string_view>

#include "questral/exchange/Base64.h"

namespace questral::exchange {
namespace {

constexpr std::string_view kOpen = "--Xu02=$\r\n";
constexpr std::string_view kClose = "--Xu02=$--\r\n";
constexpr std::string_view kDelimiter = "--Xu02=$";

// A match counts only at the very start of the value or right after a CR or LF, so a delimiter in
// the middle of a line is left alone.
bool startsLine(std::string_view v, size_t at) {
    return at == 0 || v[at - 1] == '\n' || v[at - 1] == '\r';
}

// The value with a blank before every line that begins with the delimiter; `count` grows by
// the number of such lines.
std::string escapeBoundaryLines(std::string_view v, int& count) {
    std::string out;
    size_t from = 0;
    // `from` stays on the delimiter, so the blank goes in front of it and the delimiter is copied
    // with the next chunk. For example, "a\r\n--Xu02=$x" becomes "a\r\n --Xu02=$x" and `count`
    // goes up by one.
    for (size_t at = v.find(kDelimiter); at != std::string_view::npos;
         at = v.find(kDelimiter, at + 1)) {
        if (!startsLine(v, at)) continue;
        out.append(v.substr(from, at - from));
        out.push_back(' ');
        from = at;
        ++count;
    }
    out.append(v.substr(from));
    return out;
}

bool needsEscape(std::string_view v) {
    for (size_t at = v.find(kDelimiter); at != std::string_view::npos;
         at = v.find(kDelimiter, at + 1))
        if (startsLine(v, at)) return true;
    return false;
}

}  // namespace

std::string BuildMultipartBody(const std::vector<HttpParameter>& parameters, int* escapedLines) {
    int escaped = 0;
    // Plain values that must change are copied once; everything else goes straight into the body.
    std::vector<std::string> escapedValues(parameters.size());
    std::vector<bool> useEscaped(parameters.size(), false);
    size_t total = 0;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const HttpParameter& p = parameters[i];
        // This Base64 length is used for encoded values; a plain value replaces it with its own
        // length, escaped or not.
        size_t valueLength = Base64Length(p.Value.size());
        if (!p.EncodeB64) {
            if (needsEscape(p.Value)) {
                escapedValues[i] = escapeBoundaryLines(p.Value, escaped);
                useEscaped[i] = true;
            }
            valueLength = useEscaped[i] ? escapedValues[i].size() : p.Value.size();
        }
        // The fixed text of a part comes to 101 bytes, and the length needs at most 20 more
        // digits. The extra 128 therefore covers it, and the single reserve holds.
        total += valueLength + p.Name.size() + p.ContentType.size() + 128;
    }
    std::string body;
    body.reserve(total);
    for (size_t i = 0; i < parameters.size(); ++i) {
        const HttpParameter& p = parameters[i];
        const std::string_view plain = useEscaped[i] ? escapedValues[i] : p.Value;
        // Content-Length is the value as sent: the Base64 length, or the length after any blanks
        // were added.
        const size_t length = p.EncodeB64 ? Base64Length(p.Value.size()) : plain.size();
        body += kOpen;
        body += "Content-Disposition: form-data; name=\"";
        body += p.Name;
        body += "\"\r\nContent-type: ";
        body += p.ContentType;
        body += "\r\nContent-Length: ";
        body += std::to_string(length);
        body += "\r\n\r\n";
        if (p.EncodeB64) {
            AppendBase64(body, p.Value);
        } else {
            body += plain;
        }
        body += "\r\n";
        body += kClose;
    }
    // `escaped` adds up across all parameters, so the caller gets one total for the whole body.
    if (escapedLines) *escapedLines = escaped;
    return body;
}

}  // namespace questral::exchange

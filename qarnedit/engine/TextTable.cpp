/*
 * Reads, looks up, formats and writes RTXT text tables. parse turns a loaded block into entries
 * and categories whose views point into that block, which the table keeps for its lifetime.
 * Lookups find a category by name, then a key's position in it, and add that to the category's
 * firstEntry to pick the entry. Formatting checks each printf conversion against the argument it
 * receives, and a table text that does not fit falls back to the built-in text. rtxt_Write lays
 * out the same format that parse reads.
 */
#include "qarnedit/engine/TextTable.h"

#include <cstdio>
#include <cstring>

#include "platform/CaseBlindPath.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/Util.h"

namespace qarnedit {

namespace {

// Reads NUL-terminated names one after the other from a byte range, never past its end.
class NameReader {
public:
    NameReader(const std::byte* data, size_t size, size_t at) : data_(data), size_(size), at_(at) {}
    bool next(std::string_view& out) {
        // An offset at or past the end yields no name instead of reading outside the range.
        if (at_ >= size_) return false;
        const char* start = reinterpret_cast<const char*>(data_ + at_);
        // A name with no terminator before the range ends is refused.
        const void* nul = std::memchr(start, 0, size_ - at_);
        if (nul == nullptr) return false;
        out = std::string_view(start, static_cast<const char*>(nul) - start);
        at_ += out.size() + 1;
        return true;
    }

private:
    const std::byte* data_;
    size_t size_;
    size_t at_;
};

}  // namespace

std::unique_ptr<RtxtTable> RtxtTable::parse(PoolBlock bytes) {
    const std::byte* d = bytes.data();
    const uint64_t size = bytes.size();
    if (!bytes || size < 16) return nullptr;
    auto table = std::unique_ptr<RtxtTable>(new RtxtTable());
    // The header holds the directory offset at byte 4 and the entry count at byte 12, and entry
    // records start at byte 16.
    const uint64_t dir = util_ReadU32(d + 4);
    const uint64_t count = util_ReadU32(d + 12);
    // Text offsets in the records count from here, just past the last record of 16 bytes.
    const uint64_t pool = 16 + 16 * count;
    if (pool > size || dir + 4 > size) return nullptr;
    table->entries_.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const std::byte* r = d + 16 + 16 * i;
        // Each record's first word is its text's offset in the pool; the word at 8 is kept with
        // the entry.
        NameReader text(d, size, pool + util_ReadU32(r));
        std::string_view view;
        if (pool + util_ReadU32(r) >= size || !text.next(view)) return nullptr;
        table->entries_.push_back(
            RtxtEntry{view.data(), static_cast<uint32_t>(view.size()), util_ReadU32(r + 8)});
    }
    const uint64_t catCount = util_ReadU32(d + dir);
    const uint64_t records = dir + 4;
    // The category records must fit before their names, which follow them directly.
    if (records + 8 * catCount > size) return nullptr;
    NameReader names(d, size, records + 8 * catCount);
    uint64_t first = 0;
    for (uint64_t c = 0; c < catCount; ++c) {
        RtxtCategory cat;
        if (!names.next(cat.name)) return nullptr;
        const std::byte* r = d + records + 8 * c;
        // Each category record holds the offset of its key names, counted from the records' start,
        // then how many keys it has.
        uint64_t keyCount = util_ReadU32(r + 4);
        // Each key takes at least its terminator, so more keys than bytes is damage (and would
        // only serve to exhaust memory).
        if (first + keyCount > size) return nullptr;
        NameReader keys(d, size, records + util_ReadU32(r));
        cat.keys.resize(keyCount);
        for (auto& key : cat.keys) {
            if (!keys.next(key)) return nullptr;
        }
        // Categories take consecutive runs of entries in file order. With key counts 3 and 2,
        // category 0 starts at entry 0 and category 1 at entry 3.
        cat.firstEntry = static_cast<uint32_t>(std::min<uint64_t>(first, UINT32_MAX));
        first += keyCount;
        table->categories_.push_back(std::move(cat));
    }
    // Moved in only after parsing succeeds; every name and text view points into this block.
    table->block_ = std::move(bytes);
    return table;
}

std::unique_ptr<RtxtTable> texttable_Load(EngineContext& ctx, std::string_view name) {
    return RtxtTable::parse(file_LoadFileEx(ctx, name));
}

const RtxtEntry* texttable_Find(const RtxtTable* table, const char* category, const char* key) {
    if (table == nullptr || category == nullptr || key == nullptr) return nullptr;
    for (const RtxtCategory& cat : table->categories()) {
        if (!platform::equalsNoCase(cat.name, category)) continue;
        for (size_t k = 0; k < cat.keys.size(); ++k) {
            if (!platform::equalsNoCase(cat.keys[k], key)) continue;
            uint64_t index = uint64_t{cat.firstEntry} + k;
            // A category whose keys reach past the entry list yields null rather than an entry
            // beyond the end.
            return index < table->entries().size() ? &table->entries()[index] : nullptr;
        }
        // Only the first category with the asked name is searched; a later one of the same name is
        // never reached.
        return nullptr;
    }
    return nullptr;
}

void texttool_SetTable(EngineContext& ctx, const RtxtTable* table) { ctx.text.table = table; }

const char* texttool_GetString(EngineContext& ctx, const char* category, const char* key) {
    const RtxtEntry* e = texttable_Find(ctx.text.table, category, key);
    // A missing key and an empty text both give kBadTexttoolString.
    return e == nullptr || e->length == 0 ? kBadTexttoolString : e->text;
}

namespace {

// Length of the conversion starting at format[at] == '%', up to and with its letter; 0 when the
// text ends first.
size_t conversionLength(std::string_view format, size_t at) {
    size_t i = at + 1;
    while (i < format.size() && std::strchr("-+ #0123456789.*hlLqjzt", format[i]) != nullptr) ++i;
    // For "%-5.2f" at 0, i stops at 'f' and the length is 6.
    return i < format.size() ? i - at + 1 : 0;
}

// One conversion of a printf format, rebuilt from checked parts so that nothing the table says
// reaches the C formatter unchecked.
struct Conversion {
    std::string spec;  // "%-08.3l" without the letter
    char letter = 0;
};

bool parseConversion(std::string_view format, size_t& i, Conversion& out) {
    out.spec = "%";
    size_t start = i;
    while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr) ++i;
    size_t digits = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i, ++digits;
    if (i < format.size() && format[i] == '.') {
        ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i, ++digits;
    }
    if (digits > 6) return false;  // widths beyond that are no layout, only a way to blow up
    if (i < format.size() && format[i] == 'l') ++i;
    if (i >= format.size()) return false;
    // For "%-5.2f" the spec becomes "%-5.2" and the letter is 'f'.
    out.spec.append(format.substr(start, i - start));
    out.letter = format[i++];
    if (!out.spec.empty() && out.spec.back() == 'l') out.spec.pop_back();  // we pass long long
    return true;
}

// `conversion` ("%-5.2f") formatted with `arg`; nullopt when the conversion is unknown or does
// not fit the argument.
std::optional<std::string> formatOne(std::string_view conversion, const TextArg& arg) {
    Conversion c;
    size_t end = 1;
    // The parse has to consume the whole conversion; anything left over, such as an 'h', refuses
    // it.
    if (!parseConversion(conversion, end, c) || end != conversion.size()) return std::nullopt;
    char buffer[64];
    int n = -1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (std::strchr("diuxXc", c.letter) != nullptr) {
        const long long* v = std::get_if<long long>(&arg);
        if (v == nullptr) return std::nullopt;
        // Integers are always passed as long long, so the spec gets "ll". For "%5d" with 42 it
        // becomes "%5lld" and gives "   42"; 'c' takes an int instead.
        std::string spec = c.spec + (c.letter == 'c' ? "" : "ll") + c.letter;
        n = c.letter == 'c' ? std::snprintf(buffer, sizeof buffer, spec.c_str(), int(*v))
                            : std::snprintf(buffer, sizeof buffer, spec.c_str(), *v);
    } else if (std::strchr("feEgG", c.letter) != nullptr) {
        const double* v = std::get_if<double>(&arg);
        if (v == nullptr) return std::nullopt;
        n = std::snprintf(buffer, sizeof buffer, (c.spec + c.letter).c_str(), *v);
    } else if (c.letter == 's') {
        const std::string_view* v = std::get_if<std::string_view>(&arg);
        if (v == nullptr) return std::nullopt;
        std::string text(*v);
        std::string spec = c.spec + 's';
        // Strings are measured first and then formatted into a buffer of exactly that size, so
        // they are never cut to 64 bytes.
        int len = std::snprintf(nullptr, 0, spec.c_str(), text.c_str());
        if (len < 0) return std::nullopt;
        std::string piece(static_cast<size_t>(len) + 1, '\0');
        std::snprintf(piece.data(), piece.size(), spec.c_str(), text.c_str());
        piece.pop_back();
        return piece;
    } else {
        return std::nullopt;
    }
#pragma GCC diagnostic pop
    // Numbers that would not fit in 64 bytes are refused rather than cut short.
    if (n < 0 || n >= int(sizeof buffer)) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}

// Walks a printf format: text and "%%" as they read, each conversion formatted with the next
// argument. A conversion that does not fit, or finds no argument left, or that the text cuts
// short, makes the whole nullopt, unless `keepMisfits`: then it stays in the text as written
// (and still takes its argument's place).
std::optional<std::string> walkFormat(std::string_view format, std::span<const TextArg> args,
                                      bool keepMisfits) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        const size_t n = conversionLength(format, i);
        if (n == 0) {
            if (!keepMisfits) return std::nullopt;
            out.append(format.substr(i));
            break;
        }
        const std::string_view conversion = format.substr(i, n);
        std::optional<std::string> piece;
        // A missing argument leaves piece empty, and the counter still advances.
        if (next < args.size()) piece = formatOne(conversion, args[next]);
        ++next;
        if (!piece && !keepMisfits) return std::nullopt;
        // With "%d of %d" and only {3}, the strict walk gives nullopt while keeping misfits gives
        // "3 of %d".
        out += piece ? *piece : std::string(conversion);
        i += n;
    }
    return out;
}

}  // namespace

std::optional<std::string> util_FormatChecked(std::string_view format,
                                              std::span<const TextArg> args) {
    return walkFormat(format, args, false);
}

std::string util_FormatKeepingMisfits(std::string_view format, std::span<const TextArg> args) {
    // With keepMisfits every nullopt return in walkFormat is skipped, so the result always holds a
    // value.
    return *walkFormat(format, args, true);
}

std::string texttool_Format(EngineContext& ctx, const char* category, const char* key,
                            const char* builtin, std::initializer_list<TextArg> args) {
    std::span<const TextArg> list(args.begin(), args.size());
    const RtxtEntry* e = texttable_Find(ctx.text.table, category, key);
    // The table text is used only when it exists, is not empty and fits the arguments; in every
    // other case the built-in text is formatted.
    if (e != nullptr && e->length != 0) {
        if (auto text = util_FormatChecked(std::string_view(e->text, e->length), list))
            return *text;
    }
    auto fallback = util_FormatChecked(builtin != nullptr ? builtin : "", list);
    // A built-in text that does not fit the arguments either is returned unformatted, and a null
    // one as an empty string.
    return fallback ? *fallback : std::string(builtin != nullptr ? builtin : "");
}

namespace {

void putWord(std::vector<std::byte>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::byte>(v >> (8 * i));
}

void putName(std::vector<std::byte>& out, std::string_view name) {
    for (char c : name) out.push_back(static_cast<std::byte>(c));
    out.push_back(std::byte{0});
}

}  // namespace

std::vector<std::byte> rtxt_Write(const std::vector<RtxtSourceCategory>& categories) {
    size_t count = 0;
    for (const auto& c : categories) count += c.entries.size();
    // A 16-byte header and one 16-byte record per entry, with words 4 and 12 of each record left
    // zero.
    std::vector<std::byte> out(16 + 16 * count);
    const char magic[4] = {'R', 'T', 'X', 'T'};
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::byte>(magic[i]);
    putWord(out, 12, static_cast<uint32_t>(count));
    const size_t pool = out.size();
    size_t entry = 0;
    for (size_t c = 0; c < categories.size(); ++c) {
        for (const auto& [key, text] : categories[c].entries) {
            size_t record = 16 + 16 * entry++;
            // The text's offset from the start of the pool, then its category's index at byte 8;
            // texts follow in category order, as parse's firstEntry expects.
            putWord(out, record, static_cast<uint32_t>(out.size() - pool));
            putWord(out, record + 8, static_cast<uint32_t>(c));
            putName(out, text);
        }
    }
    while (out.size() % 4 != 0) out.push_back(std::byte{0});
    const size_t dir = out.size();
    putWord(out, 4, static_cast<uint32_t>(dir));
    out.resize(dir + 4 + 8 * categories.size());
    putWord(out, dir, static_cast<uint32_t>(categories.size()));
    // All category names come right after the category records, where parse reads them one after
    // another.
    for (const auto& c : categories) putName(out, c.name);
    for (size_t c = 0; c < categories.size(); ++c) {
        size_t record = dir + 4 + 8 * c;
        // Key-name offsets count from dir + 4, the start of the category records, as parse does.
        // With one category "A" whose key "K" has text "hi", the directory sits at 36, "A" ends at
        // 50, and this offset is 10.
        putWord(out, record, static_cast<uint32_t>(out.size() - (dir + 4)));
        putWord(out, record + 4, static_cast<uint32_t>(categories[c].entries.size()));
        for (const auto& entry : categories[c].entries) putName(out, entry.first);
    }
    // The word at 8 is the directory's length after its count word; in the example above, 52 - 36
    // - 4 = 12.
    putWord(out, 8, static_cast<uint32_t>(out.size() - dir - 4));
    return out;
}

}  // namespace qarnedit

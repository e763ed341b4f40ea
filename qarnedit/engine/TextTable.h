#pragma once
// RTXT text tables: every user-visible text of the editor, addressed by (category, key).
//
// A table is read from outside (a user may replace "text.bin"), so every offset in it is
// checked when it loads; a damaged table does not load at all. Texts used as format strings
// are checked against the arguments their caller passes before they are used.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qarnedit/engine/Memory.h"

namespace qarnedit {

class EngineContext;

inline constexpr const char* kBadTexttoolString = "Bad Texttool String";

struct RtxtEntry {
    const char* text = nullptr;  // NUL-terminated, in the table's block
    uint32_t length = 0;
    uint32_t category = 0;  // as stored
};

struct RtxtCategory {
    std::string_view name;
    uint32_t firstEntry = 0;  // key counts of all earlier categories
    std::vector<std::string_view> keys;
};

class RtxtTable {
public:
    // Reads a table from its bytes; null when an offset or count points outside them.
    static std::unique_ptr<RtxtTable> parse(PoolBlock bytes);

    const std::vector<RtxtCategory>& categories() const { return categories_; }
    const std::vector<RtxtEntry>& entries() const { return entries_; }

private:
    PoolBlock block_;
    std::vector<RtxtCategory> categories_;
    std::vector<RtxtEntry> entries_;
};

struct TextToolState {
    const RtxtTable* table = nullptr;
};

std::unique_ptr<RtxtTable> texttable_Load(EngineContext& ctx, std::string_view name);
const RtxtEntry* texttable_Find(const RtxtTable* table, const char* category, const char* key);
void texttool_SetTable(EngineContext& ctx, const RtxtTable* table);
const char* texttool_GetString(EngineContext& ctx, const char* category, const char* key);

// One argument of a formatted text: a whole number, a real or a text.
using TextArg = std::variant<long long, double, std::string_view>;

// Formats `format` printf-style with `args` when every conversion in it fits the argument in
// its place (%d %i %u %x %X %c %ld %lu take numbers, %f %e %g reals, %s texts, %% itself);
// nullopt when a conversion is unknown or does not fit, or there are too few arguments.
std::optional<std::string> util_FormatChecked(std::string_view format,
                                              std::span<const TextArg> args);
// The same, but a conversion whose argument is missing or does not fit stays in the result as
// written, and so does a '%' that the text cuts short.
std::string util_FormatKeepingMisfits(std::string_view format, std::span<const TextArg> args);

// The table's text for (category, key) formatted with `args`; the built-in text (the one the
// program ships) when the table has none or its text does not fit the arguments, so a replaced
// table with a stray "%s" cannot crash the editor.
std::string texttool_Format(EngineContext& ctx, const char* category, const char* key,
                            const char* builtin, std::initializer_list<TextArg> args = {});

// Writing tables, for the build and for tests.
struct RtxtSourceCategory {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // key, text
};
std::vector<std::byte> rtxt_Write(const std::vector<RtxtSourceCategory>& categories);

}  // namespace qarnedit

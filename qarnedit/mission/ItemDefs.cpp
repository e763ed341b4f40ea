/*
 * Loads item definitions from a text file in two passes of the line parser. The first pass counts
 * "begin" lines to size one zeroed pool block. The second pass fills one ItemDef per begin/end
 * block, with recordCounter naming the one being filled and moving on at each "end". applyLine
 * maps each keyword line to a field, scaling some numbers into fixed forms, and unknown keywords
 * are reported as notes. itemdef_LoadNames may then replace names from a text table keyed by id,
 * and the lookups scan the array and return the first match.
 */
#include "qarnedit/mission/ItemDefs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/CaseBlindPath.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/LineParser.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/engine/Util.h"

namespace qarnedit {

// The block is cleared with memset and its text fields are filled byte by byte, which is only
// sound for a trivially copyable type; the all-zero state means every field is unset.
static_assert(std::is_trivially_copyable_v<ItemDef>, "definitions live in a zeroed pool block");

namespace {

// Texts are cut to their field, always leaving room for the terminating NUL.
void copyText(char* field, size_t size, const char* text, size_t max) {
    // n is the smallest of the text length, the caller's limit and the field room. For example, a
    // 20-character text in a 16-byte field copies 15 bytes. The memset then zeroes the rest, so no
    // tail of an earlier text remains.
    size_t n = std::min({std::strlen(text), max, size - 1});
    std::memcpy(field, text, n);
    std::memset(field + n, 0, size - n);
}

// The size comes from the array type, so a caller cannot pass a wrong one; max defaults to the
// whole field less its NUL.
template <size_t N>
void copyText(char (&field)[N], const char* text, size_t max = N - 1) {
    copyText(field, N, text, max);
}

struct Attribute {
    const char* word;
    uint32_t bit;
};
// Matched case-blind against each token after "attrib:"; a word missing from the table is skipped
// without a report.
constexpr Attribute kAttributes[] = {
    {"good", kAttribGood},         {"evil", kAttribEvil},
    {"aidata", kAttribAiData},     {"fo", kAttribFo},
    {"movecb", kAttribMoveCb},     {"powerup", kAttribPowerup},
    {"flesh", kAttribFlesh},       {"NoAK", kAttribNoAK},
    {"hidden", kAttribHidden},     {"snap", kAttribSnap},
    {"pfoil", kAttribPfoil},       {"train", kAttribTrain},
    {"S&D", kAttribSearchDestroy}, {"unlisted", kAttribUnlisted},
};

struct TypeWord {
    const char* word;
    ItemType type;
};
constexpr TypeWord kTypes[] = {
    {"person", kItemPerson},         {"vehicle", kItemVehicle}, {"building", kItemBuilding},
    {"decoration", kItemDecoration}, {"marker", kItemMarker},   {"object", kItemObject},
    {"effect", kItemEffect},
};

// Keywords accepted and dropped, so that they raise no unknown-token note.
constexpr const char* kIgnored[] = {
    "door_type",    "open_rate",     "max_angle",           "huskshadow",   "shadow",
    "num_doors",    "door_dir",      "interrupt_sound_id2", "shadow_n",     "shadow_e",
    "shadow_s",     "shadow_w",      "huskshadow_n",        "huskshadow_e", "huskshadow_s",
    "huskshadow_w", "foliagedebris",
};

// A missing token matches no keyword.
bool is(const char* token, const char* keyword) {
    return token != nullptr && platform::equalsNoCase(token, keyword);
}

// Sets one field of the definition from a keyword line; false when the keyword is unknown.
// `whole(i)` reads the line's token i as a 32-bit number.
template <class Whole>
bool applyLine(ItemDef& d, const AsciiTokens& t, const Whole& whole) {
    const char* key = t.token[0];
    // A missing value reads as "", so a text keyword with no value clears its field. A missing
    // third token stays null, so optional second numbers keep what they had.
    const char* value = t.count > 1 ? t.token[1] : "";
    const char* third = t.count > 2 ? t.token[2] : nullptr;
    struct TextField {
        const char* keyword;
        char* field;
        size_t size;
    } texts[] = {
        {"graphic", d.graphic, sizeof d.graphic},
        {"husk", d.husk, sizeof d.husk},
        {"chr_file", d.chr_file, sizeof d.chr_file},
        {"anim_def", d.anim_def, sizeof d.anim_def},
        {"ai_function", d.ai_function, sizeof d.ai_function},
        {"move_function", d.move_function, sizeof d.move_function},
    };
    struct IntField {
        const char* keyword;
        int32_t* field;
    } ints[] = {
        {"phrase_set", &d.phrase_set},
        {"face_set", &d.face_set},
        {"interrupt_sound_id", &d.interrupt_sound_id},
        {"extra", &d.extra},
        {"xq3type", &d.xq3type},
        {"random_size", &d.random_size},
    };
    if (is(key, "begin")) {
        // At most 62 characters of the name are kept in the 64-byte field.
        copyText(d.name, value, 62);
    } else if (is(key, "id")) {
        // Stored less 100000, so 100123 becomes 123. The arithmetic is done in 64 bits so the
        // subtraction cannot wrap before util_Saturate clamps it.
        d.id = util_Saturate(int64_t{whole(1)} - 100000);
    } else if (is(key, "acceleration")) {
        // Scaled by 1024, so 3 becomes 3072; large values saturate instead of wrapping.
        d.acceleration = util_Saturate(int64_t{whole(1)} * 1024);
    } else if (is(key, "turn_rate")) {
        // Degrees become 65536ths of a turn, then the shift by 6 gives 1024ths. For example, 90
        // gives 90*65536/360 = 16384, then 16384>>6 = 256, a quarter of 1024.
        d.turn_rate = util_Saturate((int64_t{whole(1)} * 65536 / 360) >> 6);
    } else if (is(key, "axle_dist")) {
        d.axle_dist = util_RealToFixed(util_ParseReal(value));
    } else if (is(key, "scale")) {
        d.scale = util_RealToFixed(util_ParseReal(value));
    } else if (is(key, "hp")) {
        // The second hit-point value is set only when the line has one.
        d.hp[0] = whole(1);
        if (third != nullptr) d.hp[1] = whole(2);
    } else if (is(key, "type")) {
        // An unknown type word leaves the type as it was, which is 0 in a fresh definition.
        for (const TypeWord& w : kTypes) {
            if (is(value, w.word)) d.type = w.type;
        }
    } else if (is(key, "attrib:")) {
        // Every token after the key is tried, and bits accumulate across several attrib: lines.
        for (int i = 1; i < t.count; ++i) {
            for (const Attribute& a : kAttributes) {
                if (is(t.token[i], a.word)) d.attributes |= a.bit;
            }
        }
    } else if (is(key, "ambient")) {
        // Each ambient line takes the first slot whose name is empty; a fifth line finds none and
        // is dropped.
        for (int slot = 0; slot < 4; ++slot) {
            if (d.ambientName[slot][0] != '\0') continue;
            copyText(d.ambientName[slot], value);
            if (third != nullptr) d.ambientValue[slot] = whole(2);
            break;
        }
    } else {
        // The table-driven keywords are tried only after the special ones above; the first match
        // stores the value and returns.
        for (const TextField& f : texts) {
            if (!is(key, f.keyword)) continue;
            copyText(f.field, f.size, value, f.size - 1);
            return true;
        }
        for (const IntField& f : ints) {
            if (!is(key, f.keyword)) continue;
            *f.field = whole(1);
            return true;
        }
        for (const char* ignored : kIgnored) {
            if (is(key, ignored)) return true;
        }
        // False tells the caller to report the keyword as unknown.
        return false;
    }
    return true;
}

}  // namespace

// Releases the pool memory and zeroes the counts, so lookups see an empty table.
void itemdef_Free(ItemDefTable& table) {
    table.block.reset();
    table.defs = nullptr;
    table.count = 0;
    table.recordCounter = 0;
}

int itemdef_Load(EngineContext& ctx, ItemDefTable& table, std::string_view fileName, uint32_t key) {
    // Freeing first means a failed load leaves an empty table rather than the previous one.
    itemdef_Free(table);
    int begins = 0;
    ascii_ParseFile(
        ctx, fileName,
        [&](const AsciiTokens* t, int) {
            // A null t marks the end of the file; only "begin" lines are counted.
            if (t != nullptr && is(t->token[0], "begin")) ++begins;
            return 0;
        },
        key);
    PoolBlock block(&ctx.memory.main,
                    ctx.memory.main.getMemEx(sizeof(ItemDef) * size_t(begins), 16, "Item Defs"),
                    sizeof(ItemDef) * size_t(begins));
    // If the block cannot be had, the table stays empty from the earlier itemdef_Free.
    if (!block) return 0;
    // Zeroing gives every definition empty texts and zero numbers, so unset keywords read as 0 and
    // every ambient slot starts free.
    std::memset(block.data(), 0, block.size());
    table.defs = reinterpret_cast<ItemDef*>(block.data());
    table.block = std::move(block);
    table.count = begins;
    table.recordCounter = 0;
    // Lines before the first "end" go to defs[0], and each "end" moves to the next definition.
    ascii_ParseFile(
        ctx, fileName,
        [&](const AsciiTokens* t, int line) {
            if (t == nullptr) return 0;
            if (is(t->token[0], "end")) {
                ++table.recordCounter;
                return 0;
            }
            // Lines outside the counted blocks (an "end" too many, or a file that changed
            // between the passes) have no definition to go to.
            if (table.recordCounter >= table.count) return 0;
            // Reads a token through ascii_FieldNumber, which knows the file and line. The casts
            // keep the low 32 bits as a signed value, so 4294967295 becomes -1.
            const auto whole = [&](int token) {
                return int32_t(
                    uint32_t(uint64_t(ascii_FieldNumber(ctx, fileName, line, *t, token, 32))));
            };
            // An unknown keyword is only noted, and loading goes on with the next line.
            if (!applyLine(table.defs[table.recordCounter], *t, whole)) {
                ctx.reports.add({kReportUnknownItemToken, t->token[0],
                                 "Unrecognized Token in ITEMS.DEF.  Notify Tools Programmer",
                                 platform::Severity::Note});
            }
            return 0;
        },
        key);
    return 1;
}

void itemdef_LoadNames(ItemDefTable& table, const RtxtTable* names) {
    for (int i = 0; i < table.count; ++i) {
        ItemDef& d = table.defs[i];
        char key[32];
        // The id is padded to at least four digits, so id 7 gives "STR_ITM0007".
        std::snprintf(key, sizeof key, "STR_ITM%04i", static_cast<int>(d.id));
        // The name is replaced only when the table has an entry; otherwise the name from "begin"
        // stays.
        if (const RtxtEntry* e = texttable_Find(names, "KV3 Item Names", key)) {
            copyText(d.name, e->text);
        }
    }
}

int itemdef_IndexByName(const ItemDefTable& table, const char* name) {
    for (int i = 0; i < table.count; ++i) {
        // A null name matches nothing, so the search gives -1.
        if (name != nullptr && platform::equalsNoCase(table.defs[i].name, name)) return i;
    }
    return -1;
}

int itemdef_IndexById(const ItemDefTable& table, int32_t id) {
    for (int i = 0; i < table.count; ++i) {
        // The first match wins, so a duplicated id resolves to the earlier definition.
        if (table.defs[i].id == id) return i;
    }
    return -1;
}

const ItemDef* itemdef_FindById(const ItemDefTable& table, int32_t id) {
    int i = itemdef_IndexById(table, id);
    // Null when no definition has that id.
    return i < 0 ? nullptr : &table.defs[i];
}

}  // namespace qarnedit

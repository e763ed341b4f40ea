/*
 * Implements the dialog kit's helpers. The number readers take a control's text, cut it to a byte
 * limit and parse it: signed and real numbers go to the engine's util parsers, and unsigned
 * numbers are parsed here. The text helpers convert between the page's Windows-1252 bytes and the
 * UTF-8 that controls show, one character at a time. The combo helpers work only through the
 * host's item interface, matching entries by the data they carry. The factory registry keys its
 * map by the upper-cased ASCII name, so adding and creating by name ignore case.
 */
#include "qarnedit/dialogs/DlgKit.h"

#include <cmath>
#include <limits>

#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/Util.h"
#include "qarnedit/mission/MissionContext.h"

namespace qarnedit::dlg {

namespace {

// A negative maxChars means no limit; otherwise the view keeps its first maxChars bytes, e.g.
// "123456" with 3 gives "123".
std::string_view cut(std::string_view text, int maxChars) {
    return maxChars >= 0 && text.size() > size_t(maxChars) ? text.substr(0, size_t(maxChars))
                                                           : text;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int32_t dlg_ParseInt(std::string_view text, int maxChars) {
    return util_ParseInt(cut(text, maxChars));
}

uint32_t dlg_ParseUnsigned(std::string_view text) {
    // Only spaces and tabs are trimmed, from both ends.
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    // Empty or all-blank text reads as 0.
    if (b == e) return 0;
    uint64_t value = 0;
    for (size_t i = b; i < e; ++i) {
        // Any other character, including a sign, makes the whole text read as 0, e.g. " 12x" gives
        // 0.
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + uint64_t(text[i] - '0');
        // Clamping after each digit keeps the 64-bit accumulator from overflowing: "4294967296"
        // reaches 2^32 and is held at 2^32 - 1, and each later digit multiplies that clamped
        // value, which still fits in 64 bits, before it is clamped again.
        if (value > std::numeric_limits<uint32_t>::max())
            value = std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

double dlg_ParseReal(std::string_view text, int maxChars) {
    return util_ParseReal(cut(text, maxChars));
}

int32_t dlg_Join256(int32_t metres, int32_t rest) {
    // The product is widened to 64 bits so it cannot overflow before util_Saturate brings the sum
    // into the 32-bit range; e.g. 3 metres and rest 10 give 778.
    return util_Saturate(int64_t(metres) * 256 + int64_t(rest));
}

int32_t dlg_GetInt(const DlgHost& host, CtrlId id, int maxChars) {
    return dlg_ParseInt(host.text(id), maxChars);
}

uint32_t dlg_GetUnsigned(const DlgHost& host, CtrlId id) {
    return dlg_ParseUnsigned(host.text(id));
}

double dlg_GetReal(const DlgHost& host, CtrlId id, int maxChars) {
    return dlg_ParseReal(host.text(id), maxChars);
}

void dlg_SetInt(DlgHost& host, CtrlId id, long long value) {
    host.setText(id, std::to_string(value));
}

std::string dlg_Format(std::string_view format, std::span<const TextArg> args) {
    return util_FormatKeepingMisfits(format, args);
}

std::string dlg_Format(std::string_view format, std::initializer_list<TextArg> args) {
    // The span views the initializer list's storage, which lives until this call returns.
    return dlg_Format(format, std::span<const TextArg>(args.begin(), args.size()));
}

std::string dlg_FromPage(std::string_view cp1252) { return platform::cp1252ToUtf8(cp1252); }

std::string dlg_ToPage(std::string_view utf8, size_t maxChars) {
    std::string out;
    // Each output character is one byte, so the loop stops after maxChars characters.
    for (size_t i = 0; i < utf8.size() && out.size() < maxChars;) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The sequence length comes from the lead byte: 1 for ASCII, and 2, 3 or 4 for leads from
        // 0xC0, 0xE0 or 0xF0. A stray continuation byte is taken alone, so "é" as C3 A9 gives n =
        // 2.
        size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A sequence cut short by the end of the text takes only the bytes that remain.
        if (i + n > utf8.size()) n = utf8.size() - i;
        const auto byte = platform::utf8ToCp1252(utf8.substr(i, n));
        // A failed conversion, or one giving other than a single byte, becomes '?'.
        out += byte && byte->size() == 1 ? (*byte)[0] : '?';
        i += n;
    }
    return out;
}

std::string dlg_Text(EngineContext& engine, const char* category, const char* key) {
    return dlg_FromPage(texttool_GetString(engine, category, key));
}

std::string dlg_TextFmt(EngineContext& engine, const char* category, const char* key,
                        std::initializer_list<TextArg> args) {
    return dlg_FromPage(dlg_Format(texttool_GetString(engine, category, key), args));
}

std::vector<std::string> dlg_NumberedTexts(const RtxtTable* table, const char* category,
                                           const char* pattern) {
    std::vector<std::string> texts;
    if (table == nullptr) return texts;
    // Keys are formatted from 0 upward. The loop stops at the first key the table lacks, so
    // entries after a gap are never read.
    for (long long i = 0;; ++i) {
        const std::string key = dlg_Format(pattern, {i});
        const RtxtEntry* e = texttable_Find(table, category, key.c_str());
        if (e == nullptr) break;
        texts.push_back(dlg_FromPage(std::string_view(e->text, e->length)));
    }
    return texts;
}

void dlg_SetText(DlgHost& host, EngineContext& engine, CtrlId id, const char* category,
                 const char* key) {
    const std::string text = dlg_Text(engine, category, key);
    // A default CtrlId names the dialog itself, so its caption gets the text.
    if (id == CtrlId())
        host.setCaption(text);
    else
        host.setText(id, text);
}

void dlg_Fill(DlgHost& host, CtrlId id, const std::vector<DlgEntry>& entries) {
    host.clearItems(id);
    for (const DlgEntry& e : entries) host.addItem(id, e.text, e.data);
}

void dlg_FillPositions(DlgHost& host, CtrlId id, const std::vector<std::string>& texts) {
    host.clearItems(id);
    // Each entry's data is its position, 0 for the first.
    for (size_t i = 0; i < texts.size(); ++i) host.addItem(id, texts[i], int64_t(i));
}

std::string dlg_Placeholder(int64_t value) { return "(" + std::to_string(value) + ")"; }

void dlg_SelectData(DlgHost& host, CtrlId id, int64_t value) {
    // The first entry whose data matches is selected.
    for (int i = 0, n = host.count(id); i < n; ++i) {
        if (host.itemData(id, i) == value) {
            host.setCurrentIndex(id, i);
            return;
        }
    }
    // When no entry matches, "(value)" carrying the value is appended and selected through the
    // index addItem returns; e.g. a missing 7 shows "(7)" and reads back as 7.
    host.setCurrentIndex(id, host.addItem(id, dlg_Placeholder(value), value));
}

int64_t dlg_SelectedData(const DlgHost& host, CtrlId id, int64_t none) {
    const int pos = host.currentIndex(id);
    // A negative current index means nothing is selected.
    return pos >= 0 ? host.itemData(id, pos) : none;
}

int dlg_FindExact(const DlgHost& host, CtrlId id, std::string_view text) {
    for (int i = 0, n = host.count(id); i < n; ++i)
        if (platform::equalsNoCase(host.itemText(id, i), text)) return i;
    return -1;
}

void DlgRegistry::add(std::string_view name, Factory factory) {
    // Adding a name that is already present replaces its factory.
    factories_[platform::asciiUpper(name)] = std::move(factory);
}

std::unique_ptr<DlgController> DlgRegistry::create(std::string_view name) const {
    auto it = factories_.find(platform::asciiUpper(name));
    // Each call builds a fresh controller; an unknown name gives null.
    return it == factories_.end() ? nullptr : it->second();
}

EngineContext& DlgEnv::engine() const { return mission.engine; }
platform::Prompts& DlgEnv::prompts() const { return prompts_; }

}  // namespace qarnedit::dlg

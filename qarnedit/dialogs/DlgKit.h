#pragma once
// The editor's dialog kit, part 2: what every editor dialog needs besides its controls.
//
//   Numbers   dlg_GetInt (atoi rules on the text cut to N characters), dlg_GetUnsigned (digits
//             only, else 0), dlg_GetReal, dlg_Join256 (metres and 1/256 m); all saturate.
//   Texts     dlg_Text / dlg_TextFmt read the text table (Windows-1252) and give UTF-8 for the
//             controls; dlg_Format substitutes only the arguments that fit their conversion and
//             leaves the others as written, so a replaced table cannot crash the editor.
//             dlg_PageText / dlg_StorePageText move page fields (Windows-1252) to and from edits.
//   Combos    fill with `DlgEntry` {text, data}; every entry carries its stored value (value
//             tables: the value; position combos: the position). dlg_SelectData shows a value
//             missing from the list as a placeholder "(N)" carrying it, so OK writes back what
//             was stored; dlg_SelectedData reads the value back.
//   Opening   a dialog entry point takes a `DlgEnv` (mission context, view state, runner,
//             registry, prompts, random numbers, redraw ports), copies what it edits from the
//             page, runs its controller with env.runner.runModal and writes the copy on OK only.
//   Tests     `FakeDlgRunner` runs each modal dialog on a FakeDlgHost and hands it to the next
//             queued script, which plays the user; modeless windows are logged.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Prompts.h"
#include "platform/Random.h"
#include "qarnedit/dialogs/DlgHost.h"
#include "qarnedit/engine/TextTable.h"

namespace platform {
class Prompts;
}

namespace qarnedit {
struct FileCommandPorts;
struct MissionContext;
struct MissionPage;
struct ViewState;
class EngineContext;
}  // namespace qarnedit

namespace qarnedit::dlg {

// ---- Numbers ----------------------------------------------------------------------------
inline constexpr int kReadChars = 31;  // what an edit is read as unless a dialog says otherwise

int32_t dlg_ParseInt(std::string_view text, int maxChars = kReadChars);
// Digits only, blanks around them allowed; anything else gives 0. Saturates at 2^32 - 1.
uint32_t dlg_ParseUnsigned(std::string_view text);
double dlg_ParseReal(std::string_view text, int maxChars = kReadChars);
// metres x 256 + rest, held inside the 32-bit range.
int32_t dlg_Join256(int32_t metres, int32_t rest);

int32_t dlg_GetInt(const DlgHost& host, CtrlId id, int maxChars = kReadChars);
uint32_t dlg_GetUnsigned(const DlgHost& host, CtrlId id);
double dlg_GetReal(const DlgHost& host, CtrlId id, int maxChars = kReadChars);
void dlg_SetInt(DlgHost& host, CtrlId id, long long value);
// The same through a dialog's own view.
template <ControlEnum E>
int32_t dlg_GetInt(DlgView<E> host, E id, int maxChars = kReadChars) {
    return dlg_GetInt(host.host(), CtrlId(id), maxChars);
}
template <ControlEnum E>
uint32_t dlg_GetUnsigned(DlgView<E> host, E id) {
    return dlg_GetUnsigned(host.host(), CtrlId(id));
}
template <ControlEnum E>
double dlg_GetReal(DlgView<E> host, E id, int maxChars = kReadChars) {
    return dlg_GetReal(host.host(), CtrlId(id), maxChars);
}
template <ControlEnum E>
void dlg_SetInt(DlgView<E> host, E id, long long value) {
    dlg_SetInt(host.host(), CtrlId(id), value);
}

// ---- Texts ------------------------------------------------------------------------------
// printf-style with checked arguments: a conversion whose argument is missing or of another
// kind stays in the result as written.
std::string dlg_Format(std::string_view format, std::span<const TextArg> args);
std::string dlg_Format(std::string_view format, std::initializer_list<TextArg> args);

std::string dlg_FromPage(std::string_view cp1252);
// Windows-1252 bytes of an edit's text, cut to `maxChars`; characters the code page lacks
// become '?'.
std::string dlg_ToPage(std::string_view utf8, size_t maxChars);

template <size_t N>
std::string dlg_PageText(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != 0) ++n;
    return dlg_FromPage(std::string_view(field, n));
}
template <size_t N>
void dlg_StorePageText(char (&field)[N], std::string_view utf8, size_t maxChars) {
    const std::string bytes = dlg_ToPage(utf8, maxChars < N - 1 ? maxChars : N - 1);
    for (size_t i = 0; i < N; ++i) field[i] = i < bytes.size() ? bytes[i] : 0;
}

// The editor text table's text as UTF-8 ("Bad Texttool String" when missing).
std::string dlg_Text(EngineContext& engine, const char* category, const char* key);
std::string dlg_TextFmt(EngineContext& engine, const char* category, const char* key,
                        std::initializer_list<TextArg> args);
// The texts of `pattern` ("STRWINCOND%0.3i") numbered from 0 up to the first missing key, of
// another table (such as "qarnwpn.bin"); none without a table.
std::vector<std::string> dlg_NumberedTexts(const RtxtTable* table, const char* category,
                                           const char* pattern);

// A control's text from the table; `{}` stands for the dialog's caption.
template <ControlEnum E>
struct DlgTextKey {
    E id;
    const char* key;
    const char* category = "Dialog Message";
};
void dlg_SetText(DlgHost& host, EngineContext& engine, CtrlId id, const char* category,
                 const char* key);
template <ControlEnum E>
void dlg_SetTexts(DlgView<E> host, EngineContext& engine, std::span<const DlgTextKey<E>> keys) {
    for (const DlgTextKey<E>& k : keys)
        dlg_SetText(host.host(), engine, CtrlId(k.id), k.category, k.key);
}
template <ControlEnum E, size_t N>
void dlg_SetTexts(DlgView<E> host, EngineContext& engine, const DlgTextKey<E> (&keys)[N]) {
    dlg_SetTexts(host, engine, std::span<const DlgTextKey<E>>(keys));
}

// ---- Combos and lists -------------------------------------------------------------------
struct DlgEntry {
    std::string text;
    int64_t data;
};
void dlg_Fill(DlgHost& host, CtrlId id, const std::vector<DlgEntry>& entries);
// Entries whose data are their positions.
void dlg_FillPositions(DlgHost& host, CtrlId id, const std::vector<std::string>& texts);
std::string dlg_Placeholder(int64_t value);
// Selects the entry carrying `value`; when none does, adds "(value)" carrying it.
void dlg_SelectData(DlgHost& host, CtrlId id, int64_t value);
// The selected entry's data; `none` when nothing is selected.
int64_t dlg_SelectedData(const DlgHost& host, CtrlId id, int64_t none);
// Position of the entry equal to `text` without regard to case; -1 when none.
int dlg_FindExact(const DlgHost& host, CtrlId id, std::string_view text);
// The same through a dialog's own view.
template <ControlEnum E>
void dlg_Fill(DlgView<E> host, E id, const std::vector<DlgEntry>& entries) {
    dlg_Fill(host.host(), CtrlId(id), entries);
}
template <ControlEnum E>
void dlg_FillPositions(DlgView<E> host, E id, const std::vector<std::string>& texts) {
    dlg_FillPositions(host.host(), CtrlId(id), texts);
}
template <ControlEnum E>
void dlg_SelectData(DlgView<E> host, E id, int64_t value) {
    dlg_SelectData(host.host(), CtrlId(id), value);
}
template <ControlEnum E>
int64_t dlg_SelectedData(DlgView<E> host, E id, int64_t none) {
    return dlg_SelectedData(host.host(), CtrlId(id), none);
}
template <ControlEnum E>
int dlg_FindExact(DlgView<E> host, E id, std::string_view text) {
    return dlg_FindExact(host.host(), CtrlId(id), text);
}

// ---- Running dialogs --------------------------------------------------------------------
class DlgWindow {
public:
    virtual ~DlgWindow() = default;  // destroys the window
    virtual DlgHost& host() = 0;
};

class DlgRunner {
public:
    virtual ~DlgRunner() = default;
    // Shows the dialog and returns the result it ended with.
    virtual int runModal(DlgController& controller) = 0;
    // Shows a window that stays until the returned handle is destroyed.
    virtual std::unique_ptr<DlgWindow> openModeless(DlgController& controller) = 0;
};

// Dialog factories by template name, compared without regard to case.
class DlgRegistry {
public:
    using Factory = std::function<std::unique_ptr<DlgController>()>;
    void add(std::string_view name, Factory factory);
    // Null for an unknown name, as a missing template gives no window.
    std::unique_ptr<DlgController> create(std::string_view name) const;

private:
    std::map<std::string, Factory> factories_;
};

// What the editor lends its dialogs. Ports left empty do nothing.
struct DlgPorts {
    std::function<void()> beep;
    std::function<void()> redrawPage;      // the map view, after items changed
    std::function<void()> refreshInfo;     // the item information window
    std::function<void()> invalidateMain;  // the main window
};

struct DlgEnv {
    DlgEnv(MissionContext& m, ViewState& v, DlgRunner& r, DlgRegistry& reg, platform::Random& rnd,
           platform::Prompts& p)
        : mission(m), view(v), runner(r), registry(reg), random(rnd), prompts_(p) {}

    MissionContext& mission;
    ViewState& view;
    DlgRunner& runner;
    DlgRegistry& registry;
    platform::Random& random;
    DlgPorts ports;
    const RtxtTable* weaponTable = nullptr;  // "qarnwpn.bin"; lists from it stay empty without
    bool showAll = false;                    // "/SHOWALL": hidden definitions are offered too
    // The editor's file commands, for a dialog that saves a character map; without them it
    // saves with the mission and prompts alone.
    FileCommandPorts* files = nullptr;

    EngineContext& engine() const;
    platform::Prompts& prompts() const;
    void beep() const {
        if (ports.beep) ports.beep();
    }

private:
    platform::Prompts& prompts_;
};

}  // namespace qarnedit::dlg

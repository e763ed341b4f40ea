// Insert Item and Numeric Move/Copy.
#include "qarnedit/dialogs/ItemDialogs.h"
#include "qarnedit/mission/MissionContext.h"

namespace qarnedit::dlg {

namespace {

// Control ids of the Insert Item dialog. Only the positive ids reach onCommand's tests;
// TypeGroup's negative id is used only as a parent in the template.
enum class InsertCtrl {
    Ok = 1,
    Cancel = 2,
    TypeGroup = -1,
    TypeLabel = 1204,
    Decorations = 2800,
    People = 2801,
    Buildings = 2802,
    Vehicles = 2803,
    Objects = 2804,
    Markers = 2805,
    Definitions = 2830,
    RandomFacing = 2832,
};

// Ties each type radio to the item type it selects and to its text key.
struct KindRadio {
    InsertCtrl radio;
    int type;
    const char* key;
};
// In the order OK looks for the checked one.
constexpr KindRadio kKinds[] = {
    {InsertCtrl::Decorations, kItemDecoration, "DECORATIONS"},
    {InsertCtrl::People, kItemPerson, "PEOPLE"},
    {InsertCtrl::Buildings, kItemBuilding, "BUILDINGS"},
    {InsertCtrl::Vehicles, kItemVehicle, "VEHICLES"},
    {InsertCtrl::Objects, kItemObject, "OBJECTS"},
    {InsertCtrl::Markers, kItemMarker, "MARKERS"},
};

// Text keys, one per control, that dlg_SetTexts applies when the dialog opens.
constexpr DlgTextKey<InsertCtrl> kInsertTexts[] = {
    {{}, "INSERT_ITEM"},
    {InsertCtrl::TypeLabel, "TYPE"},
    {InsertCtrl::Decorations, "DECORATIONS"},
    {InsertCtrl::People, "PEOPLE"},
    {InsertCtrl::Buildings, "BUILDINGS"},
    {InsertCtrl::Vehicles, "VEHICLES"},
    {InsertCtrl::Objects, "OBJECTS"},
    {InsertCtrl::Markers, "MARKERS"},
    {InsertCtrl::RandomFacing, "RANDOM_FACING"},
    {InsertCtrl::Cancel, "CANCEL"},
    {InsertCtrl::Ok, "OK"},
};

// Lays out the Insert Item dialog. The sorted definition list is on the left, the type group holds
// its label and six radios one per row, and Random Facing and the two buttons sit below.
DlgTemplate insertTemplate() {
    using C = InsertCtrl;
    DlgTemplate t{"INSERTITEM", "Insert Item", {}};
    // The list is sorted, so an entry's position is not its place in the definition table; fill
    // stores that place as the entry's item data instead.
    t.controls.push_back({C::Definitions, CtrlKind::List, "", 0, 0, {}, 1, kSorted});
    t.controls.push_back({C::TypeGroup, CtrlKind::Group, "", 0, 1});
    t.controls.push_back({C::TypeLabel, CtrlKind::Label, "Type", 0, 0, C::TypeGroup});
    const char* names[] = {"Decorations", "People", "Buildings", "Vehicles", "Objects", "Markers"};
    // The radios are taken from kKinds by position, so names[] must stay in the same order as
    // kKinds.
    for (int i = 0; i < 6; ++i)
        t.controls.push_back({kKinds[i].radio, CtrlKind::Radio, names[i], i + 1, 0, C::TypeGroup});
    t.controls.push_back({C::RandomFacing, CtrlKind::Check, "Random Facing", 1, 0});
    t.controls.push_back({C::Ok, CtrlKind::DefButton, "OK", 2, 0});
    t.controls.push_back({C::Cancel, CtrlKind::Button, "&Close", 2, 1});
    return t;
}

class InsertItemDialog final : public DlgController {
    using C = InsertCtrl;

public:
    // Works on the caller's settings in place: kind, name, randomFacing and cancelled are read and
    // written directly.
    InsertItemDialog(DlgEnv& env, InsertSettings& s) : env_(env), s_(s) {}
    const DlgTemplate& dlgTemplate() const override {
        // Built on the first call and shared by every later dialog.
        static const DlgTemplate t = insertTemplate();
        return t;
    }

    // Checks the radio for the stored kind, lists that kind and reselects the stored name. If
    // s_.kind matches no entry, no radio is checked, the list stays empty and updateOk leaves OK
    // disabled.
    void onInit(DlgHost& raw) override {
        const DlgView<C> host(raw);
        dlg_SetTexts(host, env_.engine(), kInsertTexts);
        for (const KindRadio& k : kKinds) {
            if (k.type != s_.kind) continue;
            host.setChecked(k.radio, true);
            fill(host, k.type);
            // The stored name is converted to the list's text form and matched exactly, so a name
            // that only begins like another entry selects nothing.
            const int pos = dlg_FindExact(host, C::Definitions, dlg_FromPage(s_.name));
            if (pos >= 0) host.setCurrentIndex(C::Definitions, pos);
        }
        host.setChecked(C::RandomFacing, s_.randomFacing);
        updateOk(host);
    }

    void onCommand(DlgHost& raw, int id, DlgEvent event) override {
        const DlgView<C> host(raw);
        // Random Facing is written to the settings as soon as it is clicked, so the choice
        // survives even when the dialog ends with Close.
        if (C(id) == C::RandomFacing) {
            s_.randomFacing = host.checked(C::RandomFacing);
        } else if (C(id) == C::Definitions && event == DlgEvent::SelChanged) {
            updateOk(host);
        } else if (C(id) == C::Ok) {
            // Without a chosen definition the next click would insert whatever an empty name
            // finds, so OK waits for a choice.
            const int pos = host.currentIndex(C::Definitions);
            // OK is already disabled without a selection (updateOk); this return covers a click
            // that arrives anyway.
            if (pos < 0) return;
            s_.cancelled = false;
            // The first checked radio in kKinds order sets the kind; if none is checked, s_.kind
            // keeps its old value.
            for (const KindRadio& k : kKinds) {
                if (host.checked(k.radio)) {
                    s_.kind = k.type;
                    break;
                }
            }
            const ItemDefTable& defs = env_.mission.items;
            // The item data is the definition's index from fill. An out-of-range value leaves
            // s_.name unchanged, and the name is cut to at most 63 characters.
            const int64_t d = host.itemData(C::Definitions, pos);
            if (d >= 0 && d < defs.count) s_.name = std::string(defs.defs[d].name).substr(0, 63);
            host.endDialog(1);
        } else if (C(id) == C::Cancel) {
            // Only the dialog's own buttons set cancelled; ui_InsertItem handles any other way the
            // dialog ends.
            s_.cancelled = true;
            host.endDialog(0);
        } else {
            // Any other id that is a type radio refills the list with that type. updateOk then
            // enables OK only if the refilled list has a current entry.
            for (const KindRadio& k : kKinds) {
                if (k.radio == C(id)) {
                    fill(host, k.type);
                    updateOk(host);
                }
            }
        }
    }

private:
    // Lists every definition of `type`. Definitions with a bit of kAttribHiddenMask set appear
    // only when env_.showAll is on.
    void fill(DlgView<C> host, int type) {
        host.clearItems(C::Definitions);
        const ItemDefTable& defs = env_.mission.items;
        for (int i = 0; i < defs.count; ++i) {
            const ItemDef& d = defs.defs[i];
            if (d.type != type) continue;
            if ((d.attributes & kAttribHiddenMask) != 0 && !env_.showAll) continue;
            host.addItem(C::Definitions, dlg_PageText(d.name), i);
        }
    }
    // OK is usable only while a definition is selected.
    void updateOk(DlgView<C> host) {
        host.setEnabled(C::Ok, host.currentIndex(C::Definitions) >= 0);
    }

    DlgEnv& env_;
    InsertSettings& s_;
};

// ---- Numeric Move/Copy --------------------------------------------------------------------

enum class NumericCtrl {
    // Control ids of Numeric Move/Copy. The negative ids are only labels and groups, which
    // onCommand never tests.
    Ok = 1,
    Cancel = 2,
    OffsetGroup = -1,
    MetresLabel = -2,
    RestLabel = -3,
    XLabel = -4,
    YLabel = -5,
    ZLabel = -6,
    ActionGroup = -10,
    MetresX = 3000,
    MetresY = 3001,
    MetresZ = 3002,
    Copy = 3003,
    Move = 3004,
    RestX = 3010,
    RestY = 3011,
    RestZ = 3012,
};
// Per axis x, y, z: its label, whole metres and 1/256 m.
constexpr NumericCtrl kAxisLabels[3] = {NumericCtrl::XLabel, NumericCtrl::YLabel,
                                        NumericCtrl::ZLabel};
// Indexed by axis 0..2 for x, y and z, in step with kAxisLabels and kRests.
constexpr NumericCtrl kMetres[3] = {NumericCtrl::MetresX, NumericCtrl::MetresY,
                                    NumericCtrl::MetresZ};
constexpr NumericCtrl kRests[3] = {NumericCtrl::RestX, NumericCtrl::RestY, NumericCtrl::RestZ};
// Used both as each edit's text limit and as the length dlg_GetInt reads, so the two always agree.
constexpr int kNumericChars = 97;

// The Offset group has a header row (meters, 1/256 m) and one row per axis. The Action group holds
// Copy and Move, with Cancel and OK below.
DlgTemplate numericTemplate() {
    using C = NumericCtrl;
    DlgTemplate t{"NUMERICMC", "Numeric Move/Copy", {}};
    auto& c = t.controls;
    c.push_back({C::OffsetGroup, CtrlKind::Group, "Offset", 0, 0, {}, 2});
    c.push_back({C::MetresLabel, CtrlKind::Label, "meters", 0, 1, C::OffsetGroup});
    c.push_back({C::RestLabel, CtrlKind::Label, "1/256 m", 0, 2, C::OffsetGroup});
    const char* axes[] = {"Delta X", "Delta Y", "Delta Z"};
    for (int i = 0; i < 3; ++i) {
        c.push_back({kAxisLabels[i], CtrlKind::Label, axes[i], i + 1, 0, C::OffsetGroup});
        c.push_back({kMetres[i], CtrlKind::Edit, "", i + 1, 1, C::OffsetGroup});
        c.push_back({kRests[i], CtrlKind::Edit, "", i + 1, 2, C::OffsetGroup});
    }
    c.push_back({C::ActionGroup, CtrlKind::Group, "Action", 1, 0, {}, 2});
    c.push_back({C::Copy, CtrlKind::Radio, "Copy", 0, 0, C::ActionGroup});
    c.push_back({C::Move, CtrlKind::Radio, "Move", 0, 1, C::ActionGroup});
    c.push_back({C::Cancel, CtrlKind::Button, "Cancel", 2, 0});
    c.push_back({C::Ok, CtrlKind::DefButton, "OK", 2, 1});
    return t;
}

class NumericMoveDialog final : public DlgController {
    using C = NumericCtrl;

public:
    // Reads and writes the caller's NumericMoveSettings directly.
    explicit NumericMoveDialog(NumericMoveSettings& s) : s_(s) {}
    const DlgTemplate& dlgTemplate() const override {
        static const DlgTemplate t = numericTemplate();
        return t;
    }
    void onInit(DlgHost& raw) override {
        const DlgView<C> host(raw);
        // Exactly one of the two radios starts checked: Move when s_.move is set, otherwise Copy.
        host.setChecked(s_.move ? C::Move : C::Copy, true);
        const int32_t values[3] = {s_.dx, s_.dy, s_.dz};
        for (int i = 0; i < 3; ++i) {
            host.setTextLimit(kMetres[i], kNumericChars);
            host.setTextLimit(kRests[i], kNumericChars);
            // Offsets are stored in 1/256 m and shown split into whole metres (>> 8) and a
            // remainder 0..255 (& 255). For example, 640 shows as 2 and 128, and -1 shows as -1
            // and 255.
            dlg_SetInt(host, kMetres[i], values[i] >> 8);
            dlg_SetInt(host, kRests[i], values[i] & 255);
        }
    }
    void onCommand(DlgHost& raw, int id, DlgEvent) override {
        const DlgView<C> host(raw);
        if (C(id) == C::Ok) {
            s_.move = host.checked(C::Move);
            // Each axis is put back together from its two edits with dlg_Join256; cancelled is
            // cleared only after all three are stored.
            int32_t* values[3] = {&s_.dx, &s_.dy, &s_.dz};
            for (int i = 0; i < 3; ++i)
                *values[i] = dlg_Join256(dlg_GetInt(host, kMetres[i], kNumericChars),
                                         dlg_GetInt(host, kRests[i], kNumericChars));
            s_.cancelled = false;
            host.endDialog(1);
        } else if (C(id) == C::Cancel) {
            s_.cancelled = true;
            host.endDialog(0);
        }
    }

private:
    NumericMoveSettings& s_;
};

}  // namespace

// Any result other than 1, including a dialog closed without its buttons, marks the settings
// cancelled.
bool ui_InsertItem(DlgEnv& env, InsertSettings& settings) {
    InsertItemDialog dialog(env, settings);
    const bool ok = env.runner.runModal(dialog) == 1;
    if (!ok) settings.cancelled = true;
    return ok;
}

InsertChoice ui_AskInsertItem(DlgEnv& env, InsertSettings& settings) {
    InsertChoice choice;
    const bool ok = ui_InsertItem(env, settings);
    // An empty name counts as cancelled even after OK. This happens when OK's definition index was
    // out of range and no name was stored before.
    choice.cancelled = !ok || settings.name.empty();
    choice.name = settings.name;
    choice.randomFacing = settings.randomFacing;
    return choice;
}

// Same convention as ui_InsertItem: only a result of 1 counts as OK.
bool ui_NumericMove(DlgEnv& env, NumericMoveSettings& settings) {
    NumericMoveDialog dialog(settings);
    const bool ok = env.runner.runModal(dialog) == 1;
    if (!ok) settings.cancelled = true;
    return ok;
}

}  // namespace qarnedit::dlg

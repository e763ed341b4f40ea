// Insert Item and Numeric Move/Copy.
#include "qarnedit/dialogs/ItemDialogs.h"
#include "qarnedit/mission/MissionContext.h"

namespace qarnedit::dlg {

namespace {

constexpr int kDefList = 2830;
constexpr int kRandomFacing = 2832;

struct KindRadio {
    int radio;
    int type;
    const char* key;
};
// In the order OK looks for the checked one.
constexpr KindRadio kKinds[] = {
    {2800, kItemDecoration, "DECORATIONS"}, {2801, kItemPerson, "PEOPLE"},
    {2802, kItemBuilding, "BUILDINGS"},     {2803, kItemVehicle, "VEHICLES"},
    {2804, kItemObject, "OBJECTS"},         {2805, kItemMarker, "MARKERS"},
};

constexpr DlgTextKey kInsertTexts[] = {
    {0, "INSERT_ITEM"}, {1204, "TYPE"},      {2800, "DECORATIONS"},
    {2801, "PEOPLE"},   {2802, "BUILDINGS"}, {2803, "VEHICLES"},
    {2804, "OBJECTS"},  {2805, "MARKERS"},   {2832, "RANDOM_FACING"},
    {2, "CANCEL"},      {1, "OK"},
};

DlgTemplate insertTemplate() {
    DlgTemplate t{"INSERTITEM", "Insert Item", {}};
    t.controls.push_back({kDefList, CtrlKind::List, "", 0, 0, 0, 1, kSorted});
    t.controls.push_back({-1, CtrlKind::Group, "", 0, 1});
    t.controls.push_back({1204, CtrlKind::Label, "Type", 0, 0, -1});
    const char* names[] = {"Decorations", "People", "Buildings", "Vehicles", "Objects", "Markers"};
    for (int i = 0; i < 6; ++i)
        t.controls.push_back({kKinds[i].radio, CtrlKind::Radio, names[i], i + 1, 0, -1});
    t.controls.push_back({kRandomFacing, CtrlKind::Check, "Random Facing", 1, 0});
    t.controls.push_back({1, CtrlKind::DefButton, "OK", 2, 0});
    t.controls.push_back({2, CtrlKind::Button, "&Close", 2, 1});
    return t;
}

class InsertItemDialog final : public DlgController {
public:
    InsertItemDialog(DlgEnv& env, InsertSettings& s) : env_(env), s_(s) {}
    const DlgTemplate& dlgTemplate() const override {
        static const DlgTemplate t = insertTemplate();
        return t;
    }

    void onInit(DlgHost& host) override {
        dlg_SetTexts(host, env_.engine(), kInsertTexts);
        for (const KindRadio& k : kKinds) {
            if (k.type != s_.kind) continue;
            host.setChecked(k.radio, true);
            fill(host, k.type);
            const int pos = dlg_FindExact(host, kDefList, dlg_FromPage(s_.name));
            if (pos >= 0) host.setCurrentIndex(kDefList, pos);
        }
        host.setChecked(kRandomFacing, s_.randomFacing);
        updateOk(host);
    }

    void onCommand(DlgHost& host, int id, DlgEvent event) override {
        if (id == kRandomFacing) {
            s_.randomFacing = host.checked(kRandomFacing);
        } else if (id == kDefList && event == DlgEvent::SelChanged) {
            updateOk(host);
        } else if (id == 1) {
            // Without a chosen definition the next click would insert whatever an empty name
            // finds, so OK waits for a choice.
            const int pos = host.currentIndex(kDefList);
            if (pos < 0) return;
            s_.cancelled = false;
            for (const KindRadio& k : kKinds) {
                if (host.checked(k.radio)) {
                    s_.kind = k.type;
                    break;
                }
            }
            const ItemDefTable& defs = env_.mission.items;
            const int64_t d = host.itemData(kDefList, pos);
            if (d >= 0 && d < defs.count) s_.name = std::string(defs.defs[d].name).substr(0, 63);
            host.endDialog(1);
        } else if (id == 2) {
            s_.cancelled = true;
            host.endDialog(0);
        } else {
            for (const KindRadio& k : kKinds) {
                if (k.radio == id) {
                    fill(host, k.type);
                    updateOk(host);
                }
            }
        }
    }

private:
    void fill(DlgHost& host, int type) {
        host.clearItems(kDefList);
        const ItemDefTable& defs = env_.mission.items;
        for (int i = 0; i < defs.count; ++i) {
            const ItemDef& d = defs.defs[i];
            if (d.type != type) continue;
            if ((d.attributes & kAttribHiddenMask) != 0 && !env_.showAll) continue;
            host.addItem(kDefList, dlg_PageText(d.name), i);
        }
    }
    void updateOk(DlgHost& host) { host.setEnabled(1, host.currentIndex(kDefList) >= 0); }

    DlgEnv& env_;
    InsertSettings& s_;
};

// ---- Numeric Move/Copy --------------------------------------------------------------------

constexpr int kCopy = 3003, kMove = 3004;
constexpr int kMetres[3] = {3000, 3001, 3002};
constexpr int kRests[3] = {3010, 3011, 3012};
constexpr int kNumericChars = 97;

DlgTemplate numericTemplate() {
    DlgTemplate t{"NUMERICMC", "Numeric Move/Copy", {}};
    auto& c = t.controls;
    c.push_back({-1, CtrlKind::Group, "Offset", 0, 0, 0, 2});
    c.push_back({-2, CtrlKind::Label, "meters", 0, 1, -1});
    c.push_back({-3, CtrlKind::Label, "1/256 m", 0, 2, -1});
    const char* axes[] = {"Delta X", "Delta Y", "Delta Z"};
    for (int i = 0; i < 3; ++i) {
        c.push_back({-4 - i, CtrlKind::Label, axes[i], i + 1, 0, -1});
        c.push_back({kMetres[i], CtrlKind::Edit, "", i + 1, 1, -1});
        c.push_back({kRests[i], CtrlKind::Edit, "", i + 1, 2, -1});
    }
    c.push_back({-10, CtrlKind::Group, "Action", 1, 0, 0, 2});
    c.push_back({kCopy, CtrlKind::Radio, "Copy", 0, 0, -10});
    c.push_back({kMove, CtrlKind::Radio, "Move", 0, 1, -10});
    c.push_back({2, CtrlKind::Button, "Cancel", 2, 0});
    c.push_back({1, CtrlKind::DefButton, "OK", 2, 1});
    return t;
}

class NumericMoveDialog final : public DlgController {
public:
    explicit NumericMoveDialog(NumericMoveSettings& s) : s_(s) {}
    const DlgTemplate& dlgTemplate() const override {
        static const DlgTemplate t = numericTemplate();
        return t;
    }
    void onInit(DlgHost& host) override {
        host.setChecked(s_.move ? kMove : kCopy, true);
        const int32_t values[3] = {s_.dx, s_.dy, s_.dz};
        for (int i = 0; i < 3; ++i) {
            host.setTextLimit(kMetres[i], kNumericChars);
            host.setTextLimit(kRests[i], kNumericChars);
            dlg_SetInt(host, kMetres[i], values[i] >> 8);
            dlg_SetInt(host, kRests[i], values[i] & 255);
        }
    }
    void onCommand(DlgHost& host, int id, DlgEvent) override {
        if (id == 1) {
            s_.move = host.checked(kMove);
            int32_t* values[3] = {&s_.dx, &s_.dy, &s_.dz};
            for (int i = 0; i < 3; ++i)
                *values[i] = dlg_Join256(dlg_GetInt(host, kMetres[i], kNumericChars),
                                         dlg_GetInt(host, kRests[i], kNumericChars));
            s_.cancelled = false;
            host.endDialog(1);
        } else if (id == 2) {
            s_.cancelled = true;
            host.endDialog(0);
        }
    }

private:
    NumericMoveSettings& s_;
};

}  // namespace

bool ui_InsertItem(DlgEnv& env, InsertSettings& settings) {
    InsertItemDialog dialog(env, settings);
    const bool ok = env.runner.runModal(dialog) == 1;
    if (!ok) settings.cancelled = true;
    return ok;
}

InsertChoice ui_AskInsertItem(DlgEnv& env, InsertSettings& settings) {
    InsertChoice choice;
    const bool ok = ui_InsertItem(env, settings);
    choice.cancelled = !ok || settings.name.empty();
    choice.name = settings.name;
    choice.randomFacing = settings.randomFacing;
    return choice;
}

bool ui_NumericMove(DlgEnv& env, NumericMoveSettings& settings) {
    NumericMoveDialog dialog(settings);
    const bool ok = env.runner.runModal(dialog) == 1;
    if (!ok) settings.cancelled = true;
    return ok;
}

}  // namespace qarnedit::dlg

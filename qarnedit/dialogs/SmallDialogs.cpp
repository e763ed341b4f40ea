#include "qarnedit/dialogs/SmallDialogs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Prompts.h"
#include "qarnedit/engine/Util.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/MissionContext.h"
#include "qarnedit/view/ViewState.h"

namespace qarnedit::dlg {

namespace {

using K = CtrlKind;

// A controller whose reaction to a command is a function: the small dialogs are a few lines.
class SimpleDialog final : public DlgController {
public:
    using Init = std::function<void(DlgHost&)>;
    using Command = std::function<void(DlgHost&, int, DlgEvent)>;
    SimpleDialog(const DlgTemplate& t, Init init, Command command)
        : template_(t), init_(std::move(init)), command_(std::move(command)) {}
    const DlgTemplate& dlgTemplate() const override { return template_; }
    void onInit(DlgHost& host) override { init_(host); }
    void onCommand(DlgHost& host, int id, DlgEvent event) override { command_(host, id, event); }

private:
    const DlgTemplate& template_;
    Init init_;
    Command command_;
};

void redraw(const DlgEnv& env) {
    if (env.ports.redrawPage) env.ports.redrawPage();
}

const DlgTemplate& getCenterTemplate() {
    static const DlgTemplate t{"GETCENTER",
                               "Get Center",
                               {{1203, K::Label, "X", 0, 0},
                                {2900, K::Edit, "", 0, 1},
                                {1202, K::Label, "Y", 1, 0},
                                {2901, K::Edit, "", 1, 1},
                                {1, K::DefButton, "OK", 2, 0},
                                {2, K::Button, "Cancel", 2, 1}}};
    return t;
}

const DlgTemplate& integrityTemplate() {
    static const DlgTemplate t{"INTEGRITYCHECK",
                               "Integrity Check",
                               {{4500, K::Label, "", 0, 0, 0, 2},
                                {4501, K::List, "", 1, 0, 0, 2, kSorted},
                                {4502, K::Button, "Select All", 2, 0},
                                {103, K::Button, "Print", 2, 1},
                                {1, K::DefButton, "OK", 3, 1}}};
    return t;
}

const DlgTemplate& aboutTemplate() {
    static const DlgTemplate t{"ABOUT_KVMED",
                               "About QARNMED",
                               {{-1, K::Label, "QARNMED", 0, 0},
                                {1183, K::Label, "", 1, 0},
                                {1234, K::Label, "", 2, 0},
                                {1, K::DefButton, "OK", 3, 0}}};
    return t;
}

const DlgTemplate& briefingTemplate() {
    static const DlgTemplate t{"EDITBRIEFING",
                               "Briefing",
                               {{1229, K::Label, "Briefing", 0, 0, 0, 2},
                                {1001, K::MultiEdit, "", 1, 0, 0, 2},
                                {1, K::DefButton, "OK", 2, 0},
                                {2, K::Button, "Cancel", 2, 1}}};
    return t;
}

const DlgTemplate& rotateTemplate() {
    static const DlgTemplate t{"GROUPROTATE",
                               "Group Rotate",
                               {{1236, K::Label, "Rotation:", 0, 0, 0, 4},
                                {1235, K::Button, "<<", 1, 0},
                                {1013, K::Button, "<", 1, 1},
                                {1001, K::Edit, "", 1, 2},
                                {1028, K::Button, ">", 1, 3},
                                {1031, K::Button, ">>", 1, 4},
                                {1, K::DefButton, "OK", 2, 1},
                                {2, K::Button, "Cancel", 2, 2},
                                {3, K::Button, "Apply", 2, 3}}};
    return t;
}

const DlgTemplate& blinkTemplate() {
    static const DlgTemplate t{"SELECTBLINKGROUP",
                               "Select Blink Group",
                               {{1236, K::Label, "Blink Group", 0, 0},
                                {1247, K::Edit, "", 0, 1},
                                {1, K::DefButton, "OK", 1, 0},
                                {2, K::Button, "Cancel", 1, 1}}};
    return t;
}

const DlgTemplate& windTemplate() {
    static const DlgTemplate t{"WIND",
                               "Wind Gusts",
                               {{1024, K::List, "", 0, 0, 0, 4},
                                {-1, K::Label, "Name", 1, 0},
                                {1001, K::Edit, "", 1, 1, 0, 3},
                                {-2, K::Label, "Start", 2, 0},
                                {1000, K::Edit, "", 2, 1},
                                {-3, K::Label, "Stop", 2, 2},
                                {1003, K::Edit, "", 2, 3},
                                {-4, K::Label, "Heading", 3, 0},
                                {1002, K::Edit, "", 3, 1},
                                {-5, K::Label, "Speed", 3, 2},
                                {1004, K::Edit, "", 3, 3},
                                {1013, K::Button, "Add", 4, 0},
                                {1028, K::Button, "Remove", 4, 1},
                                {1031, K::Button, "Remove All", 4, 2},
                                {1, K::DefButton, "OK", 4, 3},
                                // The gusts change only on OK: Cancel (Escape) keeps them.
                                {2, K::Button, "Cancel", 4, 4}}};
    return t;
}

// C's remainder: the sign of the dividend.
int rem360(int value) { return value % 360; }

}  // namespace

// ---- Get Center ----

int ui_GetCenterDlg(DlgEnv& env) {
    static constexpr DlgTextKey kTexts[] = {
        {0, "GET_CENTER"}, {1203, "X_COORD"}, {1202, "Y_COORD"}, {2, "CANCEL"}, {1, "OK"}};
    SimpleDialog dialog(
        getCenterTemplate(),
        [&](DlgHost& host) {
            dlg_SetTexts(host, env.engine(), kTexts);
            dlg_SetInt(host, 2900, env.view.centerX >> 8);
            dlg_SetInt(host, 2901, env.view.centerY >> 8);
        },
        [&](DlgHost& host, int id, DlgEvent) {
            if (id == 1) {
                env.view.centerX = dlg_Join256(dlg_GetInt(host, 2900, 17), 0);
                env.view.centerY = dlg_Join256(dlg_GetInt(host, 2901, 17), 0);
                host.endDialog(1);
            } else if (id == 2) {
                host.endDialog(0);
            }
        });
    return env.runner.runModal(dialog);
}

// ---- Integrity Check ----

int ui_IntegrityCheckDlg(DlgEnv& env, MissionPage& page) {
    std::vector<int> unknown;
    for (int i = 0; i < page.itemCount; ++i) {
        if (itemdef_FindById(env.mission.items, page.items[i].type_id) == nullptr)
            unknown.push_back(i);
    }
    SimpleDialog dialog(
        integrityTemplate(),
        [&](DlgHost& host) {
            for (int i : unknown) host.addItem(4501, std::to_string(i), i);
            host.setText(4500, dlg_TextFmt(env.engine(), "Dialog Message", "UNKNOWN_ITEMS",
                                           {static_cast<long long>(unknown.size())}));
            host.setEnabled(103, false);
        },
        [&](DlgHost& host, int id, DlgEvent) {
            if (id == 4502) {
                sel_Clear(page);
                for (int i : unknown) sel_Add(page, i);
                host.endDialog(1);
            } else if (id == 1 || id == 2) {
                host.endDialog(id == 1 ? 1 : 0);
            }
        });
    return env.runner.runModal(dialog);
}

// ---- About ----

int ui_AboutDlg(DlgEnv& env) {
    SimpleDialog dialog(
        aboutTemplate(),
        [&](DlgHost& host) {
            host.setCaption(dlg_Text(env.engine(), "Dialog Message", "ABOUT_KVMED"));
            host.setText(1183, dlg_TextFmt(env.engine(), "Dialog Message", "ABOUT_VERSION",
                                           {std::string_view("2001")}));
            host.setText(1234, dlg_Text(env.engine(), "Dialog Message", "ABOUT_HELP_KV"));
        },
        [](DlgHost& host, int id, DlgEvent) {
            if (id == 1) host.endDialog(1);
        });
    return env.runner.runModal(dialog);
}

// ---- Briefing ----

namespace {

std::string withoutCr(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out.push_back(c);
    return out;
}

}  // namespace

int ui_BriefingDlg(DlgEnv& env, MissionPage& page) {
    static constexpr DlgTextKey kTexts[] = {
        {0, "BRIEFING"}, {1229, "BRIEFING"}, {2, "CANCEL"}, {1, "OK"}};
    constexpr size_t kMaxBriefing = sizeof page.briefing - 1;
    SimpleDialog dialog(
        briefingTemplate(),
        [&](DlgHost& host) {
            dlg_SetTexts(host, env.engine(), kTexts);
            host.setTextLimit(1001, int(kMaxBriefing));
            host.setText(1001, withoutCr(dlg_PageText(page.briefing)));
        },
        [&](DlgHost& host, int id, DlgEvent) {
            if (id == 1) {
                // A break is one line feed, as the metafile reads it back and the export
                // writes it: the edit's limit and the field's then count alike.
                dlg_StorePageText(page.briefing, withoutCr(host.text(1001)), kMaxBriefing);
                host.endDialog(1);
            } else if (id == 2) {
                host.endDialog(1);
            }
        });
    return env.runner.runModal(dialog);
}

// ---- Group Rotate ----

int ui_GroupRotateDlg(DlgEnv& env, MissionPage& page) {
    static constexpr DlgTextKey kTexts[] = {{0, "GROUP_ROTATE", "Menu Text"},
                                            {1236, "ROTATION_AMOUNT"},
                                            {1, "OK"},
                                            {2, "CANCEL"},
                                            {3, "APPLY"}};
    // Without a selection there is no centre to turn about.
    if (page.selCount <= 0) return 0;
    const RotateSnapshot snapshot = mission_SnapshotSelection(page);
    int rotation = 0;
    auto place = [&](DlgHost& host, int degrees, bool show) {
        rotation = degrees;
        if (show) dlg_SetInt(host, 1001, rotation);
        mission_RotateSelection(snapshot, page, rotation);
        redraw(env);
    };
    SimpleDialog dialog(
        rotateTemplate(),
        [&](DlgHost& host) {
            dlg_SetTexts(host, env.engine(), kTexts);
            dlg_SetInt(host, 1001, 0);
        },
        [&](DlgHost& host, int id, DlgEvent) {
            switch (id) {
                case 1013:
                    return place(host, rem360(rotation - 1), true);
                case 1028:
                    return place(host, rem360(rotation + 1), true);
                case 1031:
                    return place(host, rem360(rotation + 30), true);
                case 1235:
                    return place(host, rem360(rotation - 30), true);
                case 3:
                    return place(host, int(dlg_GetInt(host, 1001) % 360), false);
                case 1:
                    return host.endDialog(1);
                case 2:
                    place(host, 0, false);
                    return host.endDialog(1);
                default:
                    return;
            }
        });
    return env.runner.runModal(dialog);
}

// ---- Select Blink Group ----

int ui_SelectBlinkGroupDlg(DlgEnv& env, MissionPage& page, const std::function<bool(int)>& shown) {
    (void)env;
    SimpleDialog dialog(
        blinkTemplate(), [](DlgHost&) {},
        [&](DlgHost& host, int id, DlgEvent) {
            if (id == 1) {
                int64_t group = dlg_GetUnsigned(host, 1247);
                for (int i = 0; group != 0 && i < page.itemCount; ++i) {
                    const MissionItem& it = page.items[i];
                    if ((it.blink_group_a == group || it.blink_group_b == group) && shown(i))
                        sel_Add(page, i);
                }
                host.endDialog(1);
            } else if (id == 2) {
                host.endDialog(1);
            }
        });
    return env.runner.runModal(dialog);
}

// ---- Wind ----

int16_t wind_StoredHeading(int32_t degrees) {
    return int16_t(uint16_t(uint32_t(util_Truncate(degrees * 0.711111 + 0.5))));
}

int32_t wind_ShownHeading(int16_t stored) {
    return util_Truncate(stored * 1.4062502197265967 + 0.5);
}

namespace {

class WindDialog final : public DlgController {
public:
    WindDialog(DlgEnv& env, std::vector<WindEntry> initial)
        : gusts(std::move(initial)), env_(env) {}
    const DlgTemplate& dlgTemplate() const override { return windTemplate(); }

    void onInit(DlgHost& host) override {
        for (const WindEntry& g : gusts)
            host.addItem(1024, line(g, wind_ShownHeading(g.heading)), 0);
        clearEntry(host);
        dlg_SetInt(host, 1000, 0);
        dlg_SetInt(host, 1002, 0);
        dlg_SetInt(host, 1004, 0);
        if (host.count(1024) > 0) host.setCurrentIndex(1024, 0);
        host.setEnabled(1028, host.count(1024) > 0);
    }

    void onCommand(DlgHost& host, int id, DlgEvent event) override {
        if (event != DlgEvent::Clicked) return;
        switch (id) {
            case 1013:
                return add(host);
            case 1028:
                return remove(host);
            case 1031:
                gusts.clear();
                host.clearItems(1024);
                host.setEnabled(1028, false);
                return;
            case 1:
                return host.endDialog(1);
            case 2:
                return host.endDialog(0);
            default:
                return;
        }
    }

    std::vector<WindEntry> gusts;

private:
    std::string text(const char* key) { return dlg_Text(env_.engine(), "Wind", key); }

    std::string line(const WindEntry& g, int32_t heading) {
        return text("DLG_MSG_4") + ": " + dlg_PageText(g.name) + "  " + text("DLG_MSG_5") + ": " +
               std::to_string(uint32_t(g.start)) + "  " + text("DLG_MSG_6") + ": " +
               std::to_string(uint32_t(g.stop)) + "  " + text("DLG_MSG_7") + ": " +
               std::to_string(heading) + "  " + text("DLG_MSG_8") + ": " + std::to_string(g.speed);
    }

    void clearEntry(DlgHost& host) {
        host.setText(1001, text("DLG_MSG_9"));
        dlg_SetInt(host, 1003, 0);
    }

    void refuse(const char* key, bool ownCaption = false) {
        env_.beep();
        std::string message = text(key);
        env_.prompts().message(message, platform::Buttons::Ok, platform::Icon::Exclamation,
                               ownCaption ? message : text("ERROR_MSG"));
    }

    void add(DlgHost& host) {
        if (gusts.size() >= size_t(kMaxWindGusts)) return refuse("DLG_MSG_10");
        WindEntry g{};
        dlg_StorePageText(g.name, host.text(1001), 21);
        g.start = dlg_GetInt(host, 1000, 9);
        g.stop = dlg_GetInt(host, 1003, 9);
        if (g.start > g.stop) return refuse("DLG_MSG_12");
        int32_t heading = dlg_GetInt(host, 1002);
        int32_t speed = dlg_GetInt(host, 1004);
        // The speed is checked as typed, so a number that wraps to 16 bits cannot slip past.
        if (speed > 128) return refuse("DLG_MSG_13");
        if (g.start < 0 || g.stop < 0 || heading < 0 || speed < 0)
            return refuse("DLG_MSG_14", true);
        g.heading = wind_StoredHeading(heading);
        g.speed = int16_t(speed);
        gusts.push_back(g);
        int pos = host.addItem(1024, line(g, heading), 0);
        host.setCurrentIndex(1024, pos);
        host.setText(1000, std::to_string(uint32_t(g.stop)));
        clearEntry(host);
        host.setEnabled(1028, true);
    }

    void remove(DlgHost& host) {
        int pos = host.currentIndex(1024);
        if (pos < 0 || size_t(pos) >= gusts.size()) return;
        gusts.erase(gusts.begin() + pos);
        host.clearItems(1024);
        for (const WindEntry& g : gusts)
            host.addItem(1024, line(g, wind_ShownHeading(g.heading)), 0);
        if (gusts.empty()) {
            host.setEnabled(1028, false);
            return;
        }
        host.setCurrentIndex(1024, pos > 0 ? pos - 1 : 0);
    }

    DlgEnv& env_;
};

}  // namespace

int ui_WindDlg(DlgEnv& env, MissionPage& page) {
    WindDialog dialog(env, page.windGusts);
    int result = env.runner.runModal(dialog);
    if (result == 1) page.windGusts = std::move(dialog.gusts);
    return result;
}

}  // namespace qarnedit::dlg

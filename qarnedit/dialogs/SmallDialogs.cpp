/*
 * Builds the editor's small dialogs (Get Center, Integrity Check, About, Briefing, Group Rotate,
 * Select Blink Group, Wind) from static templates and runs each modally through env.runner. Most
 * wrap two lambdas in SimpleDialog: an init that fills controls through the host, and a command
 * handler that edits the view or the mission page and ends the dialog. Wind has its own controller
 * class, which keeps an edited copy of the gusts. Texts come from the engine's tables by key.
 * Rotate and Select Blink Group change the page while they run, Get Center and Briefing only on
 * OK, and Wind only when the run returns 1.
 */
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

// The controls of each dialog. Id 1 is OK (also Enter), id 2 Cancel (also Escape and the close
// box), whether or not the dialog shows a button for it.
enum class GetCenterCtrl { Ok = 1, Cancel = 2, YLabel = 1202, XLabel = 1203, X = 2900, Y = 2901 };
enum class IntegrityCtrl {
    Ok = 1,
    Cancel = 2,
    Print = 103,
    CountLabel = 4500,
    Items = 4501,
    SelectAll = 4502
};
// The negative ids here and in WindCtrl are labels the code never addresses.
enum class AboutCtrl { Ok = 1, Title = -1, Version = 1183, Help = 1234 };
enum class BriefingCtrl { Ok = 1, Cancel = 2, Briefing = 1001, BriefingLabel = 1229 };
enum class RotateCtrl {
    Ok = 1,
    Cancel = 2,
    Apply = 3,
    Rotation = 1001,
    Back1 = 1013,
    Forward1 = 1028,
    Forward30 = 1031,
    Back30 = 1235,
    RotationLabel = 1236
};
enum class BlinkCtrl { Ok = 1, Cancel = 2, GroupLabel = 1236, Group = 1247 };
enum class WindCtrl {
    Ok = 1,
    Cancel = 2,
    Start = 1000,
    Name = 1001,
    Heading = 1002,
    Stop = 1003,
    Speed = 1004,
    Add = 1013,
    Gusts = 1024,
    Remove = 1028,
    RemoveAll = 1031,
    NameLabel = -1,
    StartLabel = -2,
    StopLabel = -3,
    HeadingLabel = -4,
    SpeedLabel = -5
};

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
    // Held by reference; every template below is a function-local static, so it outlives the
    // dialog.
    const DlgTemplate& template_;
    Init init_;
    Command command_;
};

void redraw(const DlgEnv& env) {
    // The page is redrawn only when a redrawPage port is set.
    if (env.ports.redrawPage) env.ports.redrawPage();
}

const DlgTemplate& getCenterTemplate() {
    using C = GetCenterCtrl;
    // Ids 1 and 2 are OK and Cancel, which QtDlgDialog moves out of the grid into its bottom
    // button row.
    static const DlgTemplate t{"GETCENTER",
                               "Get Center",
                               {{C::XLabel, K::Label, "X", 0, 0},
                                {C::X, K::Edit, "", 0, 1},
                                {C::YLabel, K::Label, "Y", 1, 0},
                                {C::Y, K::Edit, "", 1, 1},
                                {C::Ok, K::DefButton, "OK", 2, 0},
                                {C::Cancel, K::Button, "Cancel", 2, 1}}};
    return t;
}

const DlgTemplate& integrityTemplate() {
    using C = IntegrityCtrl;
    // The list is kSorted, so each unknown item's line is placed by dlg_SortedPosition among the
    // existing texts rather than appended.
    static const DlgTemplate t{"INTEGRITYCHECK",
                               "Integrity Check",
                               {{C::CountLabel, K::Label, "", 0, 0, {}, 2},
                                {C::Items, K::List, "", 1, 0, {}, 2, kSorted},
                                {C::SelectAll, K::Button, "Select All", 2, 0},
                                {C::Print, K::Button, "Print", 2, 1},
                                {C::Ok, K::DefButton, "OK", 3, 1}}};
    return t;
}

const DlgTemplate& aboutTemplate() {
    using C = AboutCtrl;
    static const DlgTemplate t{"ABOUT_KVMED",
                               "About QARNMED",
                               {{C::Title, K::Label, "QARNMED", 0, 0},
                                {C::Version, K::Label, "", 1, 0},
                                {C::Help, K::Label, "", 2, 0},
                                {C::Ok, K::DefButton, "OK", 3, 0}}};
    return t;
}

const DlgTemplate& briefingTemplate() {
    using C = BriefingCtrl;
    static const DlgTemplate t{"EDITBRIEFING",
                               "Briefing",
                               {{C::BriefingLabel, K::Label, "Briefing", 0, 0, {}, 2},
                                {C::Briefing, K::MultiEdit, "", 1, 0, {}, 2},
                                {C::Ok, K::DefButton, "OK", 2, 0},
                                {C::Cancel, K::Button, "Cancel", 2, 1}}};
    return t;
}

const DlgTemplate& rotateTemplate() {
    using C = RotateCtrl;
    static const DlgTemplate t{"GROUPROTATE",
                               "Group Rotate",
                               {{C::RotationLabel, K::Label, "Rotation:", 0, 0, {}, 4},
                                {C::Back30, K::Button, "<<", 1, 0},
                                {C::Back1, K::Button, "<", 1, 1},
                                {C::Rotation, K::Edit, "", 1, 2},
                                {C::Forward1, K::Button, ">", 1, 3},
                                {C::Forward30, K::Button, ">>", 1, 4},
                                {C::Ok, K::DefButton, "OK", 2, 1},
                                {C::Cancel, K::Button, "Cancel", 2, 2},
                                {C::Apply, K::Button, "Apply", 2, 3}}};
    return t;
}

const DlgTemplate& blinkTemplate() {
    using C = BlinkCtrl;
    static const DlgTemplate t{"SELECTBLINKGROUP",
                               "Select Blink Group",
                               {{C::GroupLabel, K::Label, "Blink Group", 0, 0},
                                {C::Group, K::Edit, "", 0, 1},
                                {C::Ok, K::DefButton, "OK", 1, 0},
                                {C::Cancel, K::Button, "Cancel", 1, 1}}};
    return t;
}

const DlgTemplate& windTemplate() {
    using C = WindCtrl;
    static const DlgTemplate t{"WIND",
                               "Wind Gusts",
                               {{C::Gusts, K::List, "", 0, 0, {}, 4},
                                {C::NameLabel, K::Label, "Name", 1, 0},
                                {C::Name, K::Edit, "", 1, 1, {}, 3},
                                {C::StartLabel, K::Label, "Start", 2, 0},
                                {C::Start, K::Edit, "", 2, 1},
                                {C::StopLabel, K::Label, "Stop", 2, 2},
                                {C::Stop, K::Edit, "", 2, 3},
                                {C::HeadingLabel, K::Label, "Heading", 3, 0},
                                {C::Heading, K::Edit, "", 3, 1},
                                {C::SpeedLabel, K::Label, "Speed", 3, 2},
                                {C::Speed, K::Edit, "", 3, 3},
                                {C::Add, K::Button, "Add", 4, 0},
                                {C::Remove, K::Button, "Remove", 4, 1},
                                {C::RemoveAll, K::Button, "Remove All", 4, 2},
                                {C::Ok, K::DefButton, "OK", 4, 3},
                                // The gusts change only on OK: Cancel (Escape) keeps them.
                                {C::Cancel, K::Button, "Cancel", 4, 4}}};
    return t;
}

// C's remainder: the sign of the dividend.
int rem360(int value) { return value % 360; }

}  // namespace

// ---- Get Center ----

int ui_GetCenterDlg(DlgEnv& env) {
    using C = GetCenterCtrl;
    static constexpr DlgTextKey<C> kTexts[] = {{{}, "GET_CENTER"},
                                               {C::XLabel, "X_COORD"},
                                               {C::YLabel, "Y_COORD"},
                                               {C::Cancel, "CANCEL"},
                                               {C::Ok, "OK"}};
    SimpleDialog dialog(
        getCenterTemplate(),
        [&](DlgView<C> host) {
            dlg_SetTexts(host, env.engine(), kTexts);
            // The edits show centerX and centerY shifted right by 8; for example, 4736 shows as
            // 18.
            dlg_SetInt(host, C::X, env.view.centerX >> 8);
            dlg_SetInt(host, C::Y, env.view.centerY >> 8);
        },
        [&](DlgView<C> host, int id, DlgEvent) {
            if (C(id) == C::Ok) {
                // Both coordinates are written only on OK, before the dialog ends; Cancel leaves
                // the view untouched.
                env.view.centerX = dlg_Join256(dlg_GetInt(host, C::X, 17), 0);
                env.view.centerY = dlg_Join256(dlg_GetInt(host, C::Y, 17), 0);
                host.endDialog(1);
            } else if (C(id) == C::Cancel) {
                host.endDialog(0);
            }
        });
    return env.runner.runModal(dialog);
}

// ---- Integrity Check ----

int ui_IntegrityCheckDlg(DlgEnv& env, MissionPage& page) {
    // Indexes of the page items whose type_id has no definition among the mission's items,
    // collected once before the dialog opens.
    std::vector<int> unknown;
    for (int i = 0; i < page.itemCount; ++i) {
        if (itemdef_FindById(env.mission.items, page.items[i].type_id) == nullptr)
            unknown.push_back(i);
    }
    using C = IntegrityCtrl;
    SimpleDialog dialog(
        integrityTemplate(),
        [&](DlgView<C> host) {
            // Each line is the item's index as text, with the same index as its data.
            for (int i : unknown) host.addItem(C::Items, std::to_string(i), i);
            host.setText(C::CountLabel, dlg_TextFmt(env.engine(), "Dialog Message", "UNKNOWN_ITEMS",
                                                    {static_cast<long long>(unknown.size())}));
            // Print stays disabled for the whole run.
            host.setEnabled(C::Print, false);
        },
        [&](DlgView<C> host, int id, DlgEvent) {
            if (C(id) == C::SelectAll) {
                // Select All replaces the page's selection with exactly the unknown items and
                // closes with 1.
                sel_Clear(page);
                for (int i : unknown) sel_Add(page, i);
                host.endDialog(1);
            } else if (C(id) == C::Ok || C(id) == C::Cancel) {
                host.endDialog(C(id) == C::Ok ? 1 : 0);
            }
        });
    return env.runner.runModal(dialog);
}

// ---- About ----

int ui_AboutDlg(DlgEnv& env) {
    using C = AboutCtrl;
    SimpleDialog dialog(
        aboutTemplate(),
        [&](DlgView<C> host) {
            // The caption comes from the engine's texts and replaces the template's.
            host.setCaption(dlg_Text(env.engine(), "Dialog Message", "ABOUT_KVMED"));
            host.setText(C::Version, dlg_TextFmt(env.engine(), "Dialog Message", "ABOUT_VERSION",
                                                 {std::string_view("2001")}));
            host.setText(C::Help, dlg_Text(env.engine(), "Dialog Message", "ABOUT_HELP_KV"));
        },
        [](DlgView<C> host, int id, DlgEvent) {
            if (C(id) == C::Ok) host.endDialog(1);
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
    using C = BriefingCtrl;
    static constexpr DlgTextKey<C> kTexts[] = {
        {{}, "BRIEFING"}, {C::BriefingLabel, "BRIEFING"}, {C::Cancel, "CANCEL"}, {C::Ok, "OK"}};
    // One byte less than the briefing array; the same limit goes to the edit and to
    // dlg_StorePageText.
    constexpr size_t kMaxBriefing = sizeof page.briefing - 1;
    SimpleDialog dialog(
        briefingTemplate(),
        [&](DlgView<C> host) {
            dlg_SetTexts(host, env.engine(), kTexts);
            host.setTextLimit(C::Briefing, int(kMaxBriefing));
            // Carriage returns are dropped before showing, so the edit holds the same line feeds
            // that will be stored.
            host.setText(C::Briefing, withoutCr(dlg_PageText(page.briefing)));
        },
        [&](DlgView<C> host, int id, DlgEvent) {
            if (C(id) == C::Ok) {
                // A break is one line feed, as the metafile reads it back and the export
                // writes it: the edit's limit and the field's then count alike.
                dlg_StorePageText(page.briefing, withoutCr(host.text(C::Briefing)), kMaxBriefing);
                host.endDialog(1);
            } else if (C(id) == C::Cancel) {
                host.endDialog(1);
            }
        });
    return env.runner.runModal(dialog);
}

// ---- Group Rotate ----

int ui_GroupRotateDlg(DlgEnv& env, MissionPage& page) {
    using C = RotateCtrl;
    static constexpr DlgTextKey<C> kTexts[] = {{{}, "GROUP_ROTATE", "Menu Text"},
                                               {C::RotationLabel, "ROTATION_AMOUNT"},
                                               {C::Ok, "OK"},
                                               {C::Cancel, "CANCEL"},
                                               {C::Apply, "APPLY"}};
    // Without a selection there is no centre to turn about.
    if (page.selCount <= 0) return 0;
    // Positions are taken once. Each step turns this snapshot by the total angle instead of
    // turning the page again, so an angle of 0 brings the selection back.
    const RotateSnapshot snapshot = mission_SnapshotSelection(page);
    int rotation = 0;
    // With show false the edit keeps what was typed; Apply and Cancel use this.
    auto place = [&](DlgView<C> host, int degrees, bool show) {
        rotation = degrees;
        if (show) dlg_SetInt(host, C::Rotation, rotation);
        mission_RotateSelection(snapshot, page, rotation);
        redraw(env);
    };
    SimpleDialog dialog(
        rotateTemplate(),
        [&](DlgView<C> host) {
            dlg_SetTexts(host, env.engine(), kTexts);
            dlg_SetInt(host, C::Rotation, 0);
        },
        [&](DlgView<C> host, int id, DlgEvent) {
            switch (C(id)) {
                case C::Back1:
                    // rem360 keeps C's sign, so from 0 "<" gives -1, and "<<" from -350 gives -380
                    // % 360 = -20.
                    return place(host, rem360(rotation - 1), true);
                case C::Forward1:
                    return place(host, rem360(rotation + 1), true);
                case C::Forward30:
                    return place(host, rem360(rotation + 30), true);
                case C::Back30:
                    return place(host, rem360(rotation - 30), true);
                case C::Apply:
                    // Apply takes the typed number modulo 360, so 400 turns by 40 while the edit
                    // still shows 400; the next arrow steps from 40.
                    return place(host, int(dlg_GetInt(host, C::Rotation) % 360), false);
                case C::Ok:
                    // OK keeps the current turn on the page.
                    return host.endDialog(1);
                case C::Cancel:
                    // Cancel turns back to the snapshot before closing.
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
    using C = BlinkCtrl;
    SimpleDialog dialog(
        blinkTemplate(), [](DlgHost&) {},
        [&](DlgView<C> host, int id, DlgEvent) {
            if (C(id) == C::Ok) {
                // Group 0 selects nothing, because the loop never runs.
                int64_t group = dlg_GetUnsigned(host, C::Group);
                for (int i = 0; group != 0 && i < page.itemCount; ++i) {
                    const MissionItem& it = page.items[i];
                    // Either of an item's two blink groups may match, and items that shown rejects
                    // are skipped. The existing selection is kept and added to.
                    if ((it.blink_group_a == group || it.blink_group_b == group) && shown(i))
                        sel_Add(page, i);
                }
                host.endDialog(1);
            } else if (C(id) == C::Cancel) {
                host.endDialog(1);
            }
        });
    return env.runner.runModal(dialog);
}

// ---- Wind ----

int16_t wind_StoredHeading(int32_t degrees) {
    // The int16 keeps the low 16 bits of util_Truncate's result, so a heading whose product falls
    // outside that range wraps.
    return int16_t(uint16_t(uint32_t(util_Truncate(degrees * 0.711111 + 0.5))));
}

int32_t wind_ShownHeading(int16_t stored) {
    // Converts a stored heading back for display; the list uses it for gusts that are already
    // stored.
    return util_Truncate(stored * 1.4062502197265967 + 0.5);
}

namespace {

class WindDialog final : public DlgController {
    using C = WindCtrl;

public:
    // Works on a copy of the page's gusts; ui_WindDlg writes it back only when the run returns 1.
    WindDialog(DlgEnv& env, std::vector<WindEntry> initial)
        : gusts(std::move(initial)), env_(env) {}
    const DlgTemplate& dlgTemplate() const override { return windTemplate(); }

    void onInit(DlgHost& raw) override {
        const DlgView<C> host(raw);
        for (const WindEntry& g : gusts)
            host.addItem(C::Gusts, line(g, wind_ShownHeading(g.heading)), 0);
        clearEntry(host);
        dlg_SetInt(host, C::Start, 0);
        dlg_SetInt(host, C::Heading, 0);
        dlg_SetInt(host, C::Speed, 0);
        // Selects the first gust if there is one, and Remove is enabled only then.
        if (host.count(C::Gusts) > 0) host.setCurrentIndex(C::Gusts, 0);
        host.setEnabled(C::Remove, host.count(C::Gusts) > 0);
    }

    void onCommand(DlgHost& raw, int id, DlgEvent event) override {
        const DlgView<C> host(raw);
        // Only clicks matter; list selection changes and typing are ignored.
        if (event != DlgEvent::Clicked) return;
        switch (C(id)) {
            case C::Add:
                return add(host);
            case C::Remove:
                return remove(host);
            case C::RemoveAll:
                // Clears only the copy, so Cancel still leaves the page's gusts as they were.
                gusts.clear();
                host.clearItems(C::Gusts);
                host.setEnabled(C::Remove, false);
                return;
            case C::Ok:
                return host.endDialog(1);
            case C::Cancel:
                return host.endDialog(0);
            default:
                return;
        }
    }

    std::vector<WindEntry> gusts;

private:
    std::string text(const char* key) { return dlg_Text(env_.engine(), "Wind", key); }

    // heading is passed in separately: Add shows the heading as typed, while onInit and remove
    // show wind_ShownHeading of the stored value.
    std::string line(const WindEntry& g, int32_t heading) {
        return text("DLG_MSG_4") + ": " + dlg_PageText(g.name) + "  " + text("DLG_MSG_5") + ": " +
               std::to_string(uint32_t(g.start)) + "  " + text("DLG_MSG_6") + ": " +
               std::to_string(uint32_t(g.stop)) + "  " + text("DLG_MSG_7") + ": " +
               std::to_string(heading) + "  " + text("DLG_MSG_8") + ": " + std::to_string(g.speed);
    }

    void clearEntry(DlgView<C> host) {
        // Resets the name to a default text and Stop to 0; Start is set by the caller.
        host.setText(C::Name, text("DLG_MSG_9"));
        dlg_SetInt(host, C::Stop, 0);
    }

    // Beeps, then shows a message box. With ownCaption the message is also the caption; otherwise
    // the ERROR_MSG text is.
    void refuse(const char* key, bool ownCaption = false) {
        env_.beep();
        std::string message = text(key);
        env_.prompts().message(message, platform::Buttons::Ok, platform::Icon::Exclamation,
                               ownCaption ? message : text("ERROR_MSG"));
    }

    void add(DlgView<C> host) {
        // Once kMaxWindGusts entries are reached, nothing more is added.
        if (gusts.size() >= size_t(kMaxWindGusts)) return refuse("DLG_MSG_10");
        WindEntry g{};
        dlg_StorePageText(g.name, host.text(C::Name), 21);
        g.start = dlg_GetInt(host, C::Start, 9);
        g.stop = dlg_GetInt(host, C::Stop, 9);
        // The checks run in this order: start after stop, speed above 128, then any negative
        // value, each refusing with its own message. For example, start 10 and stop 5 stops at the
        // first check, and speed -5 passes the second but fails the third.
        if (g.start > g.stop) return refuse("DLG_MSG_12");
        int32_t heading = dlg_GetInt(host, C::Heading);
        int32_t speed = dlg_GetInt(host, C::Speed);
        // The speed is checked as typed, so a number that wraps to 16 bits cannot slip past.
        if (speed > 128) return refuse("DLG_MSG_13");
        if (g.start < 0 || g.stop < 0 || heading < 0 || speed < 0)
            return refuse("DLG_MSG_14", true);
        g.heading = wind_StoredHeading(heading);
        g.speed = int16_t(speed);
        gusts.push_back(g);
        // The list is unsorted, so pos is the last line and matches the new gust's index in the
        // vector.
        int pos = host.addItem(C::Gusts, line(g, heading), 0);
        host.setCurrentIndex(C::Gusts, pos);
        // The next gust's Start is pre-filled with this one's stop, so gusts follow on from each
        // other.
        host.setText(C::Start, std::to_string(uint32_t(g.stop)));
        clearEntry(host);
        host.setEnabled(C::Remove, true);
    }

    void remove(DlgView<C> host) {
        int pos = host.currentIndex(C::Gusts);
        // With no selected line, or a line past the end of the vector, nothing is removed.
        if (pos < 0 || size_t(pos) >= gusts.size()) return;
        gusts.erase(gusts.begin() + pos);
        // The list is rebuilt from the vector, so lines and gusts keep the same positions.
        host.clearItems(C::Gusts);
        for (const WindEntry& g : gusts)
            host.addItem(C::Gusts, line(g, wind_ShownHeading(g.heading)), 0);
        if (gusts.empty()) {
            host.setEnabled(C::Remove, false);
            return;
        }
        // The line before the removed one is selected, or the first line when the first gust was
        // removed.
        host.setCurrentIndex(C::Gusts, pos > 0 ? pos - 1 : 0);
    }

    DlgEnv& env_;
};

}  // namespace

int ui_WindDlg(DlgEnv& env, MissionPage& page) {
    // The dialog edits a copy; only result 1 (OK) moves it into the page, so Cancel, Escape and
    // the close box keep the old gusts.
    WindDialog dialog(env, page.windGusts);
    int result = env.runner.runModal(dialog);
    if (result == 1) page.windGusts = std::move(dialog.gusts);
    return result;
}

}  // namespace qarnedit::dlg

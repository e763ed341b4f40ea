/*
 * Runs the Events dialog and the row dialogs it opens for one trigger or one action.
 * EventsController shows a page's events in a list beside the fields of the current event. It
 * writes those fields back to the page only when a dirty flag says the user changed them, before
 * any step that reads or replaces them. Trigger and action buttons share one code path, steered by
 * a RowKind that names the list and buttons, the clipboard member, the row array and count, and
 * the insert, delete and edit functions. Editing a row runs RowController, set up by a
 * RowDialogSpec, which edits a copy and writes it back on OK only; RowVariables fills and reads
 * that dialog's variable combos.
 */
#include "qarnedit/dialogs/EventDialogs.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/mission/EventVocabulary.h"
#include "qarnedit/mission/MissionContext.h"

namespace qarnedit::dlg {

namespace {

// Character limit of the event name edit.
constexpr int kNameChars = 59;
// Character limit used when reading the delay and reset edits.
constexpr int kNumberChars = 59;
// Text table category of the confirmation prompts.
constexpr const char* kMsg = "Dialog Message";

// Looks up a text in the triggers category of the editor table, such as the "new row" entries.
std::string triggersText(EngineContext& engine, const char* key) {
    return dlg_Text(engine, kTriggersCategory, key);
}

// ---- one row: the shared part of the trigger and the action dialog --------------------------

// The variable combos of a row dialog: filled from the lists the row's kind or type asks for.
template <ControlEnum E>
class RowVariables {
public:
    // Only references are kept, so env and page must outlive the dialog.
    RowVariables(DlgEnv& env, const MissionPage& page, E firstLabel, E firstCombo)
        : env_(env), page_(page), firstLabel_(firstLabel), firstCombo_(firstCombo) {}

    // `keepStored`: the row's own kind or type, whose stored values must come back unchanged
    // even when a list lacks them; after the user changed the meaning, the first entry stands
    // in for a value the new list lacks.
    void setUp(DlgView<E> host, const RowParams& params, const EventRow& row, bool keepStored) {
        // The list source is built anew on each setUp. Without a weapon table, lists taken from it
        // stay empty.
        EventListSource source{env_.engine(), page_, env_.weaponTable};
        for (int i = 0; i < kEventVariables; ++i) {
            // The i-th label and combo are reached from the first ones through dlg_Nth.
            const E combo = dlg_Nth(firstCombo_, i);
            host.setText(dlg_Nth(firstLabel_, i), dlg_FromPage(params.labels[i]));
            host.clearItems(combo);
            // A variable with no list leaves its combo empty and disabled, which store turns into
            // -1.
            const bool used = params.lists[i] != ValueList::None;
            host.setEnabled(combo, used);
            if (!used) continue;
            for (const ListEntry& e : event_ListEntries(source, params.lists[i]))
                host.addItem(combo, dlg_FromPage(e.text), e.value);
            // Variable i is kept in row slot 3 + i.
            const int32_t value = row.v[3 + i];
            if (keepStored) {
                // A value the list lacks is kept through a "(N)" placeholder entry.
                dlg_SelectData(host, combo, value);
            } else {
                // The last entry whose data equals the old value is chosen, else position 0. E.g.
                // old value 5 found at position 2 gives 2; not found gives the first entry.
                int pos = 0;
                for (int k = 0, n = host.count(combo); k < n; ++k)
                    if (host.itemData(combo, k) == value) pos = k;
                host.setCurrentIndex(combo, pos);
            }
        }
    }

    // Slots 3 to 6: the chosen values; a combo without a list gives -1.
    void store(DlgView<E> host, EventRow& row) const {
        for (int i = 0; i < kEventVariables; ++i) {
            const E combo = dlg_Nth(firstCombo_, i);
            // A combo that is disabled or empty stores -1.
            const bool used = host.enabled(combo) && host.count(combo) > 0;
            row.v[3 + i] = used ? int32_t(dlg_SelectedData(host, combo, -1)) : -1;
        }
    }

private:
    DlgEnv& env_;
    const MissionPage& page_;
    E firstLabel_, firstCombo_;
};

// ---- Event Trigger and Event Action ---------------------------------------------------------

DlgTemplate triggerTemplate() {
    using C = EventTriggerCtrl;
    // These are default English texts; onInit replaces them from the text table through
    // kTriggerTexts.
    DlgTemplate t{"EVENTTRIGGERS", "Event Trigger", {}};
    auto& c = t.controls;
    c.push_back({C::KindLabel, CtrlKind::Label, "Trigger Type", 0, 0});
    c.push_back({C::Kind, CtrlKind::Combo, "", 0, 1});
    c.push_back({C::ConditionLabel, CtrlKind::Label, "Trigger Condition", 1, 0});
    c.push_back({C::Condition, CtrlKind::Combo, "", 1, 1});
    c.push_back({C::IfGroup, CtrlKind::Group, "Trigger if:", 2, 0, {}, 2});
    c.push_back({C::True, CtrlKind::Radio, "True", 0, 0, C::IfGroup});
    c.push_back({C::False, CtrlKind::Radio, "False", 0, 1, C::IfGroup});
    c.push_back({C::VariablesGroup, CtrlKind::Group, "Trigger Variables", 3, 0, {}, 2});
    // One label and one combo per variable, placed in the variables group.
    for (int i = 0; i < kEventVariables; ++i) {
        c.push_back({dlg_Nth(C::FirstLabel, i), CtrlKind::Label, "", i, 0, C::VariablesGroup});
        c.push_back({dlg_Nth(C::FirstVariable, i), CtrlKind::Combo, "", i, 1, C::VariablesGroup});
    }
    c.push_back({C::LogicGroup, CtrlKind::Group, "Logic", 4, 0, {}, 2});
    c.push_back({C::And, CtrlKind::Radio, "And", 0, 0, C::LogicGroup});
    c.push_back({C::Or, CtrlKind::Radio, "Or", 0, 1, C::LogicGroup});
    // X-or is built here but hidden by onInit.
    c.push_back({C::Xor, CtrlKind::Radio, "X-or", 0, 2, C::LogicGroup});
    c.push_back({C::Ok, CtrlKind::DefButton, "OK", 5, 0});
    c.push_back({C::Cancel, CtrlKind::Button, "Cancel", 5, 1});
    return t;
}

// Same layout as the trigger dialog, without the True/False and Logic groups.
DlgTemplate actionTemplate() {
    using C = EventActionCtrl;
    DlgTemplate t{"EVENTACTIONS", "Event Action", {}};
    auto& c = t.controls;
    c.push_back({C::TypeLabel, CtrlKind::Label, "Action Type", 0, 0});
    c.push_back({C::Type, CtrlKind::Combo, "", 0, 1});
    c.push_back({C::SubtypeLabel, CtrlKind::Label, "Action Subtype", 1, 0});
    c.push_back({C::Subtype, CtrlKind::Combo, "", 1, 1});
    c.push_back({C::VariablesGroup, CtrlKind::Group, "Action Variables", 2, 0, {}, 2});
    for (int i = 0; i < kEventVariables; ++i) {
        c.push_back({dlg_Nth(C::FirstLabel, i), CtrlKind::Label, "", i, 0, C::VariablesGroup});
        c.push_back({dlg_Nth(C::FirstVariable, i), CtrlKind::Combo, "", i, 1, C::VariablesGroup});
    }
    c.push_back({C::Ok, CtrlKind::DefButton, "OK", 3, 0});
    c.push_back({C::Cancel, CtrlKind::Button, "Cancel", 3, 1});
    return t;
}

// What tells the two row dialogs apart. The "main" choice is slot 1 (trigger kind, action
// type), the "sub" choice slot 2 (group condition, AI attribute change).
template <ControlEnum E>
struct RowDialogSpec {
    // Called once per controller to build its template.
    DlgTemplate (*makeTemplate)();
    std::span<const DlgTextKey<E>> texts;
    E mainCombo, subCombo, firstLabel, firstVar;
    // The values of the main combo, in the order they are listed.
    std::span<const int> (*mainOrder)();
    std::string (*mainName)(EngineContext&, int);
    std::span<const int> (*subOrder)();
    // Names a sub value; the name may depend on the main value.
    std::string (*subName)(EngineContext&, int main, int sub);
    // Gives the variable labels and lists, and whether the main value has sub choices.
    RowParams (*params)(EngineContext&, int main, int sub);
};

// The entry without a control sets the caption.
constexpr DlgTextKey<EventTriggerCtrl> kTriggerTexts[] = {
    {{}, "EVENT_TRIGGER"},
    {EventTriggerCtrl::KindLabel, "TRIGGER_TYPE"},
    {EventTriggerCtrl::ConditionLabel, "TRIGGER_CONDITION"},
    {EventTriggerCtrl::IfGroup, "TRIGGER_IF"},
    {EventTriggerCtrl::True, "TRUE"},
    {EventTriggerCtrl::False, "FALSE"},
    {EventTriggerCtrl::VariablesGroup, "TRIGGER_VARIABLES"},
    {EventTriggerCtrl::LogicGroup, "LOGIC"},
    {EventTriggerCtrl::And, "AND"},
    {EventTriggerCtrl::Xor, "XOR"},
    {EventTriggerCtrl::Or, "OR"},
    {EventTriggerCtrl::Cancel, "CANCEL"},
    {EventTriggerCtrl::Ok, "OK"}};
constexpr DlgTextKey<EventActionCtrl> kActionTexts[] = {
    {{}, "EVENT_ACTION"},
    {EventActionCtrl::TypeLabel, "ACTION_TYPE"},
    {EventActionCtrl::SubtypeLabel, "ACTION_SUBTYPE"},
    {EventActionCtrl::VariablesGroup, "ACTION_VARIABLES"},
    {EventActionCtrl::Cancel, "CANCEL"},
    {EventActionCtrl::Ok, "OK"}};

// Triggers pair the trigger kind with the group condition.
const RowDialogSpec<EventTriggerCtrl> kTriggerDialog{triggerTemplate,
                                                     kTriggerTexts,
                                                     EventTriggerCtrl::Kind,
                                                     EventTriggerCtrl::Condition,
                                                     EventTriggerCtrl::FirstLabel,
                                                     EventTriggerCtrl::FirstVariable,
                                                     event_TriggerKindOrder,
                                                     event_TriggerKindName,
                                                     event_GroupConditionOrder,
                                                     event_GroupConditionName,
                                                     event_TriggerParams};
// Actions pair the action type with the AI attribute change.
const RowDialogSpec<EventActionCtrl> kActionDialog{actionTemplate,
                                                   kActionTexts,
                                                   EventActionCtrl::Type,
                                                   EventActionCtrl::Subtype,
                                                   EventActionCtrl::FirstLabel,
                                                   EventActionCtrl::FirstVariable,
                                                   event_ActionTypeOrder,
                                                   event_ActionName,
                                                   event_AiChangeOrder,
                                                   event_AiAttributeChangeName,
                                                   event_ActionParams};

// Trigger rows add True/False and the logic that joins each to the next trigger.
template <ControlEnum E>
class RowController final : public DlgController {
    using Trigger = EventTriggerCtrl;
    // Lets the trigger-only steps compile away in the action dialog.
    static constexpr bool kTrigger = std::is_same_v<E, Trigger>;

public:
    // The row is held by reference and is changed only when OK is pressed.
    RowController(const RowDialogSpec<E>& spec, DlgEnv& env, const MissionPage& page, EventRow& row)
        : spec_(spec), env_(env), row_(row), vars_(env, page, spec.firstLabel, spec.firstVar) {}
    const DlgTemplate& dlgTemplate() const override { return template_; }

    void onInit(DlgHost& raw) override {
        const DlgView<E> host(raw);
        dlg_SetTexts(host, engine(), spec_.texts);
        // main_ and sub_ track the shown choices, so a notification that repeats the current
        // choice does nothing.
        main_ = row_.v[1];
        sub_ = row_.v[2];
        host.clearItems(spec_.mainCombo);
        for (int n : spec_.mainOrder())
            host.addItem(spec_.mainCombo, dlg_FromPage(spec_.mainName(engine(), n)), n);
        // A stored main value that the order lacks appears as a placeholder.
        dlg_SelectData(host, spec_.mainCombo, main_);
        fillSubChoices(host);
        // The sub list must be filled for the stored main value before the stored sub value is
        // selected.
        dlg_SelectData(host, spec_.subCombo, sub_);
        // keepStored is true, so the row's own variable values come back unchanged.
        vars_.setUp(host, spec_.params(engine(), main_, sub_), row_, true);
        if constexpr (kTrigger) {
            // A row that already has the Xor bit keeps it: the hidden radio is still checked
            // below, and OK reads it back.
            host.setVisible(Trigger::Xor, false);
            // Slot 0 bit 1 means False, bit 2 Or and bit 4 Xor, else And. Or wins when both are
            // set, so 6 shows Or, and OK then clears bit 4.
            const bool isFalse = (row_.v[0] & 1) != 0;
            host.setChecked(Trigger::True, !isFalse);
            host.setChecked(Trigger::False, isFalse);
            const Trigger logic = (row_.v[0] & 2)   ? Trigger::Or
                                  : (row_.v[0] & 4) ? Trigger::Xor
                                                    : Trigger::And;
            for (Trigger id : {Trigger::And, Trigger::Or, Trigger::Xor})
                host.setChecked(id, id == logic);
        }
    }

    void onCommand(DlgHost& raw, int id, DlgEvent) override {
        const DlgView<E> host(raw);
        if (E(id) == spec_.mainCombo) {
            // With nothing selected the choice falls back to main_, which returns early.
            const int chosen = int(dlg_SelectedData(host, spec_.mainCombo, main_));
            if (chosen == main_) return;
            main_ = chosen;
            // A new main choice resets the sub choice to 0 and refills its list.
            sub_ = 0;
            fillSubChoices(host);
            dlg_SelectData(host, spec_.subCombo, 0);
            // keepStored is false: old variable values survive only where the new lists contain
            // them.
            vars_.setUp(host, spec_.params(engine(), main_, sub_), row_, false);
        } else if (E(id) == spec_.subCombo) {
            const int chosen = int(dlg_SelectedData(host, spec_.subCombo, sub_));
            if (chosen == sub_) return;
            sub_ = chosen;
            vars_.setUp(host, spec_.params(engine(), main_, sub_), row_, false);
        } else if (E(id) == E::Ok) {
            // Editing a copy leaves the row untouched when the dialog is cancelled.
            EventRow r = row_;  // slot 7 and the other bits of slot 0 stay
            r.v[1] = int32_t(dlg_SelectedData(host, spec_.mainCombo, main_));
            // The sub choice falls back to 0 when nothing is selected.
            r.v[2] = int32_t(dlg_SelectedData(host, spec_.subCombo, 0));
            vars_.store(host, r);
            if constexpr (kTrigger) {
                // Only bits 1, 2 and 4 of slot 0 are rewritten.
                r.v[0] = setBit(r.v[0], 1, host.checked(Trigger::False));
                r.v[0] = setBit(r.v[0], 2, host.checked(Trigger::Or));
                r.v[0] = setBit(r.v[0], 4, host.checked(Trigger::Xor));
            }
            row_ = r;
            // Result 1 makes ui_EditEventTrigger and ui_EditEventAction return true.
            host.endDialog(1);
        } else if (E(id) == E::Cancel) {
            host.endDialog(0);
        }
    }

private:
    static int32_t setBit(int32_t flags, int32_t bit, bool on) {
        // E.g. flags 5 with bit 4 off gives 1.
        return on ? flags | bit : flags & ~bit;
    }
    EngineContext& engine() const { return env_.engine(); }
    // The sub choices of the main one; a main choice without them offers only 0, disabled.
    void fillSubChoices(DlgView<E> host) {
        // The single null choice offered when the main choice has no sub choices.
        static constexpr int kNullOnly[] = {0};
        // Whether sub choices exist is asked with sub value 0.
        const bool has = spec_.params(engine(), main_, 0).hasChoice;
        host.clearItems(spec_.subCombo);
        for (int n : has ? spec_.subOrder() : std::span<const int>(kNullOnly))
            host.addItem(spec_.subCombo, dlg_FromPage(spec_.subName(engine(), main_, n)), n);
        host.setEnabled(spec_.subCombo, has);
    }

    const RowDialogSpec<E>& spec_;
    DlgEnv& env_;
    EventRow& row_;
    RowVariables<E> vars_;
    // spec_ is declared before this member, so it is already bound when the template is built;
    // that declaration order must stay.
    DlgTemplate template_ = spec_.makeTemplate();
    int main_ = 0, sub_ = 0;
};

// ---- Events ----------------------------------------------------------------------------------

DlgTemplate eventsTemplate() {
    using C = EventsCtrl;
    // Default English texts; onInit replaces most of them from the text table.
    DlgTemplate t{"EDITEVENTS", "Events", {}};
    auto& c = t.controls;
    c.push_back({C::EventsBox, CtrlKind::Group, "", 0, 0});
    c.push_back({C::EventList, CtrlKind::List, "", 0, 0, C::EventsBox, 2});
    c.push_back({C::DeleteEvent, CtrlKind::Button, "Delete Event", 1, 0, C::EventsBox});
    c.push_back({C::CopyEvent, CtrlKind::Button, "Copy Event", 1, 1, C::EventsBox});
    c.push_back({C::PasteEvent, CtrlKind::Button, "Paste Event", 2, 0, C::EventsBox});
    c.push_back({C::PrintEvent, CtrlKind::Button, "Print Event", 2, 1, C::EventsBox});
    c.push_back({C::PrintAll, CtrlKind::Button, "Print All Events", 3, 0, C::EventsBox, 2});
    c.push_back({C::EventBox, CtrlKind::Group, "", 0, 1});
    c.push_back({C::NameLabel, CtrlKind::Label, "Name", 0, 0, C::EventBox});
    c.push_back({C::Name, CtrlKind::Edit, "", 0, 1, C::EventBox, 3});
    c.push_back({C::DelayLabel, CtrlKind::Label, "Delay (seconds)", 1, 0, C::EventBox});
    c.push_back({C::Delay, CtrlKind::Edit, "", 1, 1, C::EventBox});
    c.push_back({C::ResetCheck, CtrlKind::Check, "Reset after (seconds)", 1, 2, C::EventBox});
    c.push_back({C::Reset, CtrlKind::Edit, "", 1, 3, C::EventBox});
    c.push_back({C::PreMission, CtrlKind::Check, "Pre-Mission Event", 2, 0, C::EventBox, 2});
    c.push_back({C::PostMission, CtrlKind::Check, "Post-Mission Event", 2, 2, C::EventBox, 2});
    c.push_back({C::IfTriggersLabel, CtrlKind::Label, "IF ( Triggers )", 3, 0, C::EventBox, 4});
    c.push_back({C::TriggerList, CtrlKind::List, "", 4, 0, C::EventBox, 4, kEnterOpens});
    c.push_back({C::DeleteTrigger, CtrlKind::Button, "Delete", 5, 0, C::EventBox});
    c.push_back({C::CopyTrigger, CtrlKind::Button, "Copy", 5, 1, C::EventBox});
    c.push_back({C::PasteTrigger, CtrlKind::Button, "Paste", 5, 2, C::EventBox});
    c.push_back({C::ThenActionsLabel, CtrlKind::Label, "THEN ( Actions )", 6, 0, C::EventBox, 4});
    c.push_back({C::ActionList, CtrlKind::List, "", 7, 0, C::EventBox, 4, kEnterOpens});
    c.push_back({C::DeleteAction, CtrlKind::Button, "Delete", 8, 0, C::EventBox});
    c.push_back({C::CopyAction, CtrlKind::Button, "Copy", 8, 1, C::EventBox});
    c.push_back({C::PasteAction, CtrlKind::Button, "Paste", 8, 2, C::EventBox});
    // OK and Cancel sit outside both boxes.
    c.push_back({C::Ok, CtrlKind::DefButton, "OK", 1, 1});
    // Escape ends the dialog as this button would; it has no place of its own.
    c.push_back({C::Cancel, CtrlKind::Button, "Cancel", 1, 0});
    return t;
}

// One of the two row lists of an event: triggers or actions.
struct RowKind {
    // The pointers to members below let one set of methods serve both triggers and actions.
    EventsCtrl list, deleteButton, copyButton, pasteButton;
    const char* newKey;
    const char* deleteQuestion;
    // The per-kind clipboard in the editor state, which outlives the dialog.
    std::optional<EventRow> EventEditorState::*clipboard;
    // The event's fixed row array, and below it the count of rows in use.
    EventRow (MissionEvent::*rows)[kMaxEventRows];
    int32_t MissionEvent::*count;
    int (*insert)(MissionPage&, int, int, const EventRow&);
    int (*remove)(MissionPage&, int, int);
    // Opens the row dialog and returns true on OK.
    bool (*edit)(DlgEnv&, const MissionPage&, EventRow&);
};

const RowKind kTriggerRows{EventsCtrl::TriggerList,
                           EventsCtrl::DeleteTrigger,
                           EventsCtrl::CopyTrigger,
                           EventsCtrl::PasteTrigger,
                           "NEW_TRIGGER",
                           "DELETE_TRIGGER_?",
                           &EventEditorState::triggerClipboard,
                           &MissionEvent::triggers,
                           &MissionEvent::triggerCount,
                           event_InsertTrigger,
                           event_DeleteTrigger,
                           ui_EditEventTrigger};
const RowKind kActionRows{EventsCtrl::ActionList,
                          EventsCtrl::DeleteAction,
                          EventsCtrl::CopyAction,
                          EventsCtrl::PasteAction,
                          "NEW_ACTION",
                          "DELETE_ACTION_?",
                          &EventEditorState::actionClipboard,
                          &MissionEvent::actions,
                          &MissionEvent::actionCount,
                          event_InsertAction,
                          event_DeleteAction,
                          ui_EditEventAction};

// The Events dialog's New Event (the last row of its list, and the event a page without one is
// given when the dialog opens or its last event is deleted): a zeroed event named "Event N" at
// the end of the page. Its index, or -1 when the page is full.
int ui_NewEvent(DlgEnv& env, MissionPage& page) { return mission_NewEvent(env.engine(), page); }

// Holds only references: the page is edited in place, and the state keeps the clipboards and the
// current event across openings.
class EventsController final : public DlgController {
    using C = EventsCtrl;

public:
    EventsController(DlgEnv& env, MissionPage& page, EventEditorState& state,
                     const EventPrinters& printers)
        : env_(env), page_(page), state_(state), printers_(printers) {}
    const DlgTemplate& dlgTemplate() const override { return template_; }

    void onInit(DlgHost& raw) override {
        const DlgView<C> host(raw);
        static constexpr DlgTextKey<C> texts[] = {{{}, "EVENTS"},
                                                  {C::NameLabel, "NAME"},
                                                  {C::PreMission, "PRE_MISSION_EVENT"},
                                                  {C::PostMission, "POST_MISSION_EVENT"},
                                                  {C::ResetCheck, "RESET_AFTER"},
                                                  {C::DelayLabel, "DELAY_SEC"},
                                                  {C::IfTriggersLabel, "IF_TRIGGERS"},
                                                  {C::ThenActionsLabel, "THEN_ACTIONS"},
                                                  {C::DeleteTrigger, "DELETE"},
                                                  {C::DeleteAction, "DELETE"},
                                                  {C::CopyTrigger, "COPY"},
                                                  {C::CopyAction, "COPY"},
                                                  {C::PasteTrigger, "PASTE"},
                                                  {C::PasteAction, "PASTE"},
                                                  {C::DeleteEvent, "DELETE_EVENT"},
                                                  {C::CopyEvent, "COPY_EVENT"},
                                                  {C::PasteEvent, "PASTE_EVENT"},
                                                  {C::PrintEvent, "PRINT_EVENT"},
                                                  {C::PrintAll, "PRINT_ALL"},
                                                  {C::Ok, "OK"}};
        dlg_SetTexts(host, env_.engine(), texts);
        // Cancel, Pre-Mission and Post-Mission are hidden, but the flag bits of the two checks are
        // still shown and written back.
        host.setVisible(C::Cancel, false);
        host.setVisible(C::PreMission, false);
        host.setVisible(C::PostMission, false);
        host.setTextLimit(C::Name, kNameChars);
        // A page without events gets one, so there is always a current event.
        if (page_.eventCount <= 0) ui_NewEvent(env_, page_);
        // Clipboards filled in an earlier opening enable their paste buttons at once.
        host.setEnabled(C::PasteEvent, state_.eventClipboard.has_value());
        host.setEnabled(C::PasteTrigger, state_.triggerClipboard.has_value());
        host.setEnabled(C::PasteAction, state_.actionClipboard.has_value());
        // The dialog always opens on the first event.
        state_.currentEvent = 0;
        refillEventList(host);
        showEvent(host);
    }

    void onCommand(DlgHost& raw, int id, DlgEvent event) override {
        const DlgView<C> host(raw);
        switch (C(id)) {
            case C::Ok:
                // Pending field edits are written before the dialog ends.
                takeFieldsBack(host);
                host.endDialog(1);
                break;
            case C::Cancel:
                host.endDialog(0);
                break;
            case C::EventList:
                if (event == DlgEvent::SelChanged) chooseEvent(host);
                break;
            case C::Name:
                // Each name change is written back at once and the list refilled, so the list
                // shows the new name.
                dirty_ = true;
                takeFieldsBack(host);
                if (current() != nullptr) refillEventList(host);  // at most 257 short rows
                break;
            case C::Delay:
            case C::Reset:
            case C::ResetCheck:
            case C::PreMission:
            case C::PostMission:
                // These fields are only marked; they are written at the next takeFieldsBack.
                dirty_ = true;
                break;
            case C::TriggerList:
            case C::ActionList:
                // A double click edits the row, or on the New row creates one.
                if (event == DlgEvent::DoubleClicked)
                    editRow(host, C(id) == C::TriggerList ? kTriggerRows : kActionRows);
                break;
            case C::DeleteTrigger:
            case C::DeleteAction:
                deleteRow(host, C(id) == C::DeleteTrigger ? kTriggerRows : kActionRows);
                break;
            case C::CopyTrigger:
            case C::CopyAction:
                copyRow(host, C(id) == C::CopyTrigger ? kTriggerRows : kActionRows);
                break;
            case C::PasteTrigger:
            case C::PasteAction:
                pasteRow(host, C(id) == C::PasteTrigger ? kTriggerRows : kActionRows);
                break;
            case C::DeleteEvent:
                deleteEvent(host);
                break;
            case C::CopyEvent:
                copyEvent(host);
                break;
            case C::PasteEvent:
                pasteEvent(host);
                break;
            case C::PrintEvent:
            case C::PrintAll:
                print(host, C(id) == C::PrintAll);
                break;
            default:
                break;
        }
    }

private:
    // Null when currentEvent lies outside both the count and the array.
    MissionEvent* current() {
        const int e = state_.currentEvent;
        return e >= 0 && e < std::min(page_.eventCount, kMaxEvents) ? &page_.events[e] : nullptr;
    }
    // The selected row of the event list when it names an event; -1 otherwise.
    int selectedEvent(DlgView<C> host) const {
        const int row = host.currentIndex(C::EventList);
        // The New Event row and rows beyond it give -1.
        return row >= 0 && row < std::min(page_.eventCount, kMaxEvents) ? row : -1;
    }

    void refillEventList(DlgView<C> host) {
        host.clearItems(C::EventList);
        const int count = std::min(page_.eventCount, kMaxEvents);
        for (int e = 0; e < count; ++e) host.addItem(C::EventList, eventLine(e), e);
        // The New Event row carries eventCount as its data and appears only while there is room.
        if (page_.eventCount < kMaxEvents)
            host.addItem(C::EventList, triggersText(env_.engine(), "NEW_EVENT"), page_.eventCount);
        // Restores the selection to the current event after the list is rebuilt.
        host.setCurrentIndex(C::EventList, state_.currentEvent);
    }
    std::string eventLine(int e) const {
        // E.g. event 2 named "Ambush" gives "(2) Ambush".
        return dlg_Format("(%i) %s",
                          {(long long)e, std::string_view(dlg_PageText(page_.events[e].name))});
    }

    // Shows the current event and its rows; the shown fields are then the event's own.
    void showEvent(DlgView<C> host) {
        MissionEvent* ev = current();
        if (ev == nullptr) return;
        dlg_SetInt(host, C::Delay, ev->delay);
        dlg_SetInt(host, C::Reset, ev->reset);
        // Flag bit 1 is reset-after, bit 2 pre-mission and bit 4 post-mission.
        host.setChecked(C::ResetCheck, ev->flags & 1);
        host.setChecked(C::PreMission, ev->flags & 2);
        host.setChecked(C::PostMission, ev->flags & 4);
        fillRows(host, kTriggerRows, *ev);
        fillRows(host, kActionRows, *ev);
        // The name is set last and dirty_ is cleared after it, so whatever a text change
        // notification marks, the shown event counts as untouched.
        host.setText(C::Name, dlg_PageText(ev->name));
        dirty_ = false;
    }

    void fillRows(DlgView<C> host, const RowKind& kind, const MissionEvent& ev) {
        // Keeps the selected position across the refill, clamped to the last row.
        const int selected = host.currentIndex(kind.list);
        // A count outside 0 to kMaxEventRows is clamped before it indexes the array.
        const int count = std::clamp(int(ev.*kind.count), 0, kMaxEventRows);
        host.clearItems(kind.list);
        for (int r = 0; r < count; ++r) {
            const EventRow& row = (ev.*kind.rows)[r];
            // The last trigger is described with the final flag set, as no trigger follows it.
            std::string text = kind.list == C::TriggerList
                                   ? event_DescribeTrigger(env_.engine(), row, r == count - 1)
                                   : event_DescribeAction(env_.engine(), row);
            host.addItem(
                kind.list,
                dlg_Format("(%i) %s", {(long long)r, std::string_view(dlg_FromPage(text))}), r);
        }
        // The "new" row carries the row count as its data and appears only while there is room.
        if (count < kMaxEventRows)
            host.addItem(kind.list, triggersText(env_.engine(), kind.newKey), count);
        // E.g. position 5 with only 4 entries left becomes 3.
        if (selected >= 0)
            host.setCurrentIndex(kind.list, std::min(selected, host.count(kind.list) - 1));
    }

    // ui_ReadEventFields: only what the user changed since the event was shown goes back, so
    // an event nobody touched keeps its bytes.
    void takeFieldsBack(DlgView<C> host) {
        MissionEvent* ev = current();
        if (ev == nullptr || !dirty_) return;
        // The name is stored as Windows-1252, cut to the field size less one, with the rest
        // zero-filled.
        dlg_StorePageText(ev->name, host.text(C::Name), kNameChars);
        ev->delay = dlg_GetInt(host, C::Delay, kNumberChars);
        ev->reset = dlg_GetInt(host, C::Reset, kNumberChars);
        // Flag bits above the lowest three are kept.
        int32_t flags = ev->flags & ~7;
        if (host.checked(C::ResetCheck)) flags |= 1;
        if (host.checked(C::PreMission)) flags |= 2;
        if (host.checked(C::PostMission)) flags |= 4;
        ev->flags = flags;
        dirty_ = false;
    }

    void chooseEvent(DlgView<C> host) {
        const int row = host.currentIndex(C::EventList);
        if (row < 0) return;
        // The fields of the event being left are saved first.
        takeFieldsBack(host);
        // The New Event row creates an event; on a full page nothing changes.
        if (row >= page_.eventCount) {
            const int added = ui_NewEvent(env_, page_);
            if (added < 0) return;
            state_.currentEvent = added;
            refillEventList(host);
        } else {
            state_.currentEvent = row;
        }
        showEvent(host);
    }

    void editRow(DlgView<C> host, const RowKind& kind) {
        takeFieldsBack(host);
        MissionEvent* ev = current();
        const int row = host.currentIndex(kind.list);
        if (ev == nullptr || row < 0) return;
        int32_t& count = ev->*kind.count;
        // An existing row is edited in place on the page. A fresh blank row is appended only when
        // its dialog ends with OK.
        if (row < count) {
            kind.edit(env_, page_, (ev->*kind.rows)[row]);
        } else if (row == count && count < kMaxEventRows) {
            EventRow fresh{};
            if (kind.edit(env_, page_, fresh))
                kind.insert(page_, state_.currentEvent, count, fresh);
        }
        showEvent(host);
    }

    void deleteRow(DlgView<C> host, const RowKind& kind) {
        takeFieldsBack(host);
        MissionEvent* ev = current();
        const int row = host.currentIndex(kind.list);
        if (ev == nullptr || row < 0 || row >= ev->*kind.count) return;
        // Declining the question leaves the rows as they are.
        if (!ask(kind.deleteQuestion)) return;
        kind.remove(page_, state_.currentEvent, row);
        showEvent(host);
    }

    void copyRow(DlgView<C> host, const RowKind& kind) {
        takeFieldsBack(host);
        MissionEvent* ev = current();
        const int row = host.currentIndex(kind.list);
        if (ev == nullptr || row < 0 || row >= ev->*kind.count) return;
        // The copy is kept in the editor state, so it can be pasted into any event.
        state_.*kind.clipboard = (ev->*kind.rows)[row];
        host.setEnabled(kind.pasteButton, true);
    }

    void pasteRow(DlgView<C> host, const RowKind& kind) {
        takeFieldsBack(host);
        const int row = host.currentIndex(kind.list);
        const auto& clip = state_.*kind.clipboard;
        if (current() == nullptr || row < 0 || !clip) return;
        // The clipboard row goes in at the selected position, which on the "new" row is the end.
        kind.insert(page_, state_.currentEvent, row, *clip);
        showEvent(host);
    }

    void deleteEvent(DlgView<C> host) {
        // Only a real event can be deleted; the New Event row gives -1.
        const int row = selectedEvent(host);
        if (row < 0 || !ask("DELETE_EVENT_?")) return;
        event_Delete(page_, row);
        // Deleting the last event creates a new one, so a current event always exists.
        if (page_.eventCount <= 0) ui_NewEvent(env_, page_);
        // E.g. deleting row 3 of 4 leaves 3 events and selects event 2.
        state_.currentEvent = std::min(row, page_.eventCount - 1);
        refillEventList(host);
        showEvent(host);
    }

    void copyEvent(DlgView<C> host) {
        takeFieldsBack(host);  // the copy holds what the user sees
        const int row = selectedEvent(host);
        if (row < 0) return;
        // The whole event is copied, rows included.
        state_.eventClipboard = page_.events[row];
        host.setEnabled(C::PasteEvent, true);
    }

    void pasteEvent(DlgView<C> host) {
        takeFieldsBack(host);  // typed edits of the shown event are not lost
        const int row = selectedEvent(host);
        if (row < 0 || !state_.eventClipboard) return;
        // When event_Insert fails, nothing else changes.
        if (!event_Insert(page_, *state_.eventClipboard, row)) return;
        state_.currentEvent = row;
        refillEventList(host);
        showEvent(host);
    }

    void print(DlgView<C> host, bool all) {
        const int row = selectedEvent(host);
        if (row < 0) return;
        takeFieldsBack(host);
        state_.currentEvent = row;
        if (all) {
            // A printer port left empty does nothing.
            if (printers_.printAll) printers_.printAll(page_);
        } else if (printers_.printEvent) {
            printers_.printEvent(page_, row);
        }
    }

    // Asks with the caption of the Events dialog; true means yes.
    bool ask(const char* key) {
        return env_.prompts().question(dlg_Text(env_.engine(), kMsg, key),
                                       dlg_Text(env_.engine(), kMsg, "EVENTS"),
                                       platform::Icon::Question);
    }

    DlgEnv& env_;
    MissionPage& page_;
    EventEditorState& state_;
    const EventPrinters& printers_;
    DlgTemplate template_ = eventsTemplate();
    // Cleared by showEvent and takeFieldsBack, and set by the field notifications.
    bool dirty_ = false;  // the shown fields differ from the current event
};

}  // namespace

bool ui_EditEvents(DlgEnv& env, MissionPage& page, EventEditorState& state,
                   const EventPrinters& printers) {
    EventsController controller(env, page, state, printers);
    // True only when the dialog ends through OK, which returns 1.
    return env.runner.runModal(controller) == 1;
}

// The trigger row is changed only when the dialog ends with OK.
bool ui_EditEventTrigger(DlgEnv& env, const MissionPage& page, EventRow& row) {
    RowController<EventTriggerCtrl> controller(kTriggerDialog, env, page, row);
    return env.runner.runModal(controller) == 1;
}

// The action row is changed only when the dialog ends with OK.
bool ui_EditEventAction(DlgEnv& env, const MissionPage& page, EventRow& row) {
    RowController<EventActionCtrl> controller(kActionDialog, env, page, row);
    return env.runner.runModal(controller) == 1;
}

}  // namespace qarnedit::dlg

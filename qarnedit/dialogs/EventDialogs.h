#pragma once
// The event editor: "Events" (EDITEVENTS) lists the page's events and edits one event's name,
// times, flags, triggers and actions; "Event Trigger" (EVENTTRIGGERS) and "Event Action"
// (EVENTACTIONS) edit one row.
//
// The Events dialog changes the page as the user works: deletions, insertions and pastes are
// done at once, and Cancel only skips taking back the fields still shown. The row dialogs edit a
// copy of their row and write it on OK only.

#include <functional>
#include <optional>

#include "qarnedit/dialogs/DlgKit.h"
#include "qarnedit/mission/Mission.h"

namespace qarnedit::dlg {

// What the event editor keeps for the whole run: the event it showed last and the three
// clipboards, which survive closing and reopening the dialog.
struct EventEditorState {
    int currentEvent = -1;
    std::optional<MissionEvent> eventClipboard;
    std::optional<EventRow> triggerClipboard;
    std::optional<EventRow> actionClipboard;
};

// The printouts of Print Event and Print All Events; empty ones do nothing.
struct EventPrinters {
    std::function<void(MissionPage& page, int event)> printEvent;
    std::function<void(MissionPage& page)> printAll;
};

// Opens "Events" on the page; true when the user ended it with OK.
bool ui_EditEvents(DlgEnv& env, MissionPage& page, EventEditorState& state,
                   const EventPrinters& printers = {});
// Opens "Event Trigger" or "Event Action" on a row of the page; the row is written on OK only.
bool ui_EditEventTrigger(DlgEnv& env, const MissionPage& page, EventRow& row);
bool ui_EditEventAction(DlgEnv& env, const MissionPage& page, EventRow& row);

// The dialogs' controls, for tests and the command table. Id 1 is OK, id 2 Cancel (also Escape
// and the close box).
enum class EventsCtrl {
    Ok = 1,
    Cancel = 2,
    EventsBox = -1,
    EventBox = -2,
    IfTriggersLabel = 1000,
    NameLabel = 1190,
    DelayLabel = 1191,
    ThenActionsLabel = 1192,
    EventList = 4200,
    Name = 4201,
    Delay = 4202,
    ResetCheck = 4203,
    Reset = 4204,
    TriggerList = 4205,
    ActionList = 4206,
    DeleteEvent = 4207,
    PrintEvent = 4208,
    PrintAll = 4209,
    DeleteTrigger = 4210,
    DeleteAction = 4211,
    PreMission = 4212,
    PostMission = 4213,
    CopyEvent = 4214,
    PasteEvent = 4215,
    CopyTrigger = 4216,
    PasteTrigger = 4217,
    CopyAction = 4218,
    PasteAction = 4219,
};
enum class EventTriggerCtrl {
    Ok = 1,
    Cancel = 2,
    IfGroup = 1195,
    KindLabel = 1196,
    ConditionLabel = 1197,
    VariablesGroup = 1198,
    LogicGroup = 1199,
    Kind = 4300,
    Condition = 4301,
    True = 4302,
    False = 4303,
    FirstLabel = 4304,     // one per variable, in a run
    FirstVariable = 4308,  // one per variable, in a run
    And = 4312,
    Or = 4313,
    Xor = 4314,
};
enum class EventActionCtrl {
    Ok = 1,
    Cancel = 2,
    Type = 4400,
    FirstLabel = 4401,     // one per variable, in a run
    FirstVariable = 4405,  // one per variable, in a run
    Subtype = 4409,
    TypeLabel = 4410,
    SubtypeLabel = 4411,
    VariablesGroup = 4412,
};

}  // namespace qarnedit::dlg

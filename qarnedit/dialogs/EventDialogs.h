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

// The dialogs' controls, for tests and the command table.
namespace events_ids {
inline constexpr int kEventList = 4200, kName = 4201, kDelay = 4202, kResetCheck = 4203,
                     kReset = 4204, kTriggerList = 4205, kActionList = 4206, kDeleteEvent = 4207,
                     kPrintEvent = 4208, kPrintAll = 4209, kDeleteTrigger = 4210,
                     kDeleteAction = 4211, kPreMission = 4212, kPostMission = 4213,
                     kCopyEvent = 4214, kPasteEvent = 4215, kCopyTrigger = 4216,
                     kPasteTrigger = 4217, kCopyAction = 4218, kPasteAction = 4219;
inline constexpr int kKind = 4300, kCondition = 4301, kTrue = 4302, kFalse = 4303,
                     kTriggerLabel1 = 4304, kTriggerVar1 = 4308, kAnd = 4312, kOr = 4313,
                     kXor = 4314;
inline constexpr int kType = 4400, kActionLabel1 = 4401, kActionVar1 = 4405, kSubtype = 4409;
}  // namespace events_ids

}  // namespace qarnedit::dlg

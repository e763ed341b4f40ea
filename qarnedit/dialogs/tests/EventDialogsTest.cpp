// The event editor: rows added, edited, reordered and deleted through the dialogs reach the
// page and the binary export; browsing and Cancel change nothing; stored values the lists do
// not offer survive OK; the event list keeps the shown event and the current event the same.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/fakes/FakePrompts.h"
#include "qarnedit/dialogs/EventDialogs.h"
#include "qarnedit/dialogs/QtDlg.h"
#include "qarnedit/dialogs/fakes/FakeDlgHost.h"
#include "qarnedit/dialogs/tests/DialogTestSupport.h"
#include "qarnedit/dialogs/tests/EditorDialogFixture.h"
#include "qarnedit/mission/Export.h"

namespace qarnedit {

// Found by argument lookup from the test macros.
inline bool operator==(const EventRow& a, const EventRow& b) {
    return std::equal(std::begin(a.v), std::end(a.v), std::begin(b.v));
}
inline std::ostream& operator<<(std::ostream& os, const EventRow& r) {
    for (int32_t v : r.v) os << v << ' ';
    return os;
}

namespace dlg {
namespace {

using platform::Answer;

EventRow row(std::initializer_list<int32_t> v) {
    EventRow r{};
    std::copy(v.begin(), v.end(), r.v);
    return r;
}

class EventDialogs : public test::EditorDialogTest {
protected:
    // A page with one event holding `triggers` and `actions`.
    void oneEvent(std::vector<EventRow> triggers, std::vector<EventRow> actions) {
        ASSERT_EQ(mission_NewEvent(*ctx, *page), 0);
        for (size_t r = 0; r < triggers.size(); ++r) page->events[0].triggers[r] = triggers[r];
        for (size_t r = 0; r < actions.size(); ++r) page->events[0].actions[r] = actions[r];
        page->events[0].triggerCount = int32_t(triggers.size());
        page->events[0].actionCount = int32_t(actions.size());
    }
    bool openEvents(FakeDlgRunner::Script script) {
        runner.scripts.push_front(std::move(script));
        return ui_EditEvents(*env, *page, state, printers);
    }
    // Queues what the user does in the next row dialog.
    void then(FakeDlgRunner::Script script) { runner.scripts.push_back(std::move(script)); }

    EventEditorState state;
    EventPrinters printers;
};

TEST_F(EventDialogs, RowsAddedEditedReorderedAndDeletedReachThePageAndTheExport) {
    oneEvent({}, {});
    then([](FakeDlgHost& t) {  // the new trigger: group 3 has lost 2 or more units
        chooseData(t, EventTriggerCtrl::Kind, 1);
        chooseData(t, EventTriggerCtrl::Condition, 6);
        chooseData(t, EventTriggerCtrl::FirstVariable, 3);
        chooseData(t, dlg_Nth(EventTriggerCtrl::FirstVariable, 1), 2);
        t.click(EventTriggerCtrl::Or);
        t.click(1);
    });
    then([](FakeDlgHost& a) {  // the new action: change group 5 to berserk
        chooseData(a, EventActionCtrl::Type, 3);
        chooseData(a, EventActionCtrl::Subtype, 16);
        chooseData(a, EventActionCtrl::FirstVariable, 5);
        chooseData(a, dlg_Nth(EventActionCtrl::FirstVariable, 1), 1);
        a.click(1);
    });
    then([](FakeDlgHost& t) {  // a second trigger: event 0 has been triggered
        chooseData(t, EventTriggerCtrl::Kind, 2);
        t.click(1);
    });
    then([](FakeDlgHost& t) {  // edit the first trigger: false
        EXPECT_EQ(t.currentIndex(EventTriggerCtrl::Kind), 1);
        t.click(EventTriggerCtrl::False);
        t.click(1);
    });
    then([](FakeDlgHost& a) {  // a second action, then cancelled
        chooseData(a, EventActionCtrl::Type, 8);
        a.click(2);
    });
    platform::FakePrompts& prompts = this->prompts;
    prompts.push(Answer::No);
    prompts.push(Answer::Yes);
    EXPECT_TRUE(openEvents([&](FakeDlgHost& h) {
        h.doubleClick(EventsCtrl::TriggerList, 0);
        h.doubleClick(EventsCtrl::ActionList, 0);
        h.doubleClick(EventsCtrl::TriggerList, 1);
        h.doubleClick(EventsCtrl::TriggerList, 0);
        h.doubleClick(EventsCtrl::ActionList, 1);
        EXPECT_EQ(items(h, EventsCtrl::ActionList).size(),
                  2u);  // the cancelled action was not added
        EXPECT_EQ(
            items(h, EventsCtrl::TriggerList),
            (std::vector<std::string>{"(0) Group 3 has not lost 2 or more units or",
                                      "(1) Event 0 has been triggered", "<< New Trigger >>"}));
        // Reorder: copy the second trigger, paste it before the first, delete the old one.
        h.choose(EventsCtrl::TriggerList, 1);
        h.click(EventsCtrl::CopyTrigger);
        EXPECT_TRUE(h.enabled(EventsCtrl::PasteTrigger));
        h.choose(EventsCtrl::TriggerList, 0);
        h.click(EventsCtrl::PasteTrigger);
        h.choose(EventsCtrl::TriggerList, 2);
        h.click(EventsCtrl::DeleteTrigger);  // No
        EXPECT_EQ(h.count(EventsCtrl::TriggerList), 4);
        h.click(EventsCtrl::DeleteTrigger);  // Yes
        EXPECT_EQ(items(h, EventsCtrl::TriggerList)[0], "(0) Event 0 has been triggered and");
        h.click(1);
    }));
    EXPECT_EQ(prompts.asked().size(), 2u);
    EXPECT_EQ(prompts.asked()[0].text, "Do you wish to delete this trigger?");
    EXPECT_EQ(prompts.asked()[0].title, "Events");

    const MissionEvent& ev = page->events[0];
    ASSERT_EQ(ev.triggerCount, 2);
    ASSERT_EQ(ev.actionCount, 1);
    const EventRow t0 = row({0, 2, 0, 0, -1, -1, -1, 0});
    const EventRow t1 = row({3, 1, 6, 3, 2, -1, -1, 0});
    const EventRow a0 = row({0, 3, 16, 5, 1, -1, -1, 0});
    EXPECT_EQ(ev.triggers[0], t0);
    EXPECT_EQ(ev.triggers[1], t1);
    EXPECT_EQ(ev.actions[0], a0);

    // The export ends with every trigger row and then every action row.
    ASSERT_TRUE(bms_Export(*mctx, *page, dir / "m.bms"));
    std::ifstream in(dir / "m.bms", std::ios::binary);
    std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GE(file.size(), 3 * kBmsRowBytes);
    std::vector<EventRow> tail(3);
    std::memcpy(tail.data(), file.data() + file.size() - 3 * kBmsRowBytes, 3 * kBmsRowBytes);
    EXPECT_EQ(tail[0], t0);
    EXPECT_EQ(tail[1], t1);
    EXPECT_EQ(tail[2], a0);
}

// Browsing events and rows, and every way of ending without an edit, leave the page's bytes
// as they were.
TEST_F(EventDialogs, BrowsingAndCancelLeaveThePageByteIdentical) {
    fillPage(*page);
    page->events[1].triggers[0] = row({6, 1, 7, 200, 130, 40, 9, 77});  // values no list offers
    page->events[1].actions[0] = row({5, 31, 44, 1, 2, 3, 4, 5});       // a reserved type
    const std::vector<char> before = snapshot(*page);
    for (int end : {1, 2}) {
        then([](FakeDlgHost& t) {  // the trigger dialog: change everything, then Cancel
            chooseData(t, EventTriggerCtrl::Kind, 2);
            t.click(EventTriggerCtrl::False);
            t.click(2);
        });
        then([](FakeDlgHost& a) { a.click(2); });
        then([](FakeDlgHost& a) { a.click(2); });
        EXPECT_EQ(openEvents([&](FakeDlgHost& h) {
                      h.choose(EventsCtrl::EventList, 1);
                      h.choose(EventsCtrl::EventList, 2);
                      h.choose(EventsCtrl::EventList, 1);
                      h.doubleClick(EventsCtrl::TriggerList, 0);
                      h.doubleClick(EventsCtrl::ActionList, 0);
                      h.doubleClick(EventsCtrl::ActionList, 2);  // "<< New Action >>", cancelled
                      h.choose(EventsCtrl::TriggerList, 0);
                      h.click(EventsCtrl::CopyTrigger);
                      h.click(EventsCtrl::CopyEvent);
                      h.click(end);
                  }),
                  end == 1);
        EXPECT_TRUE(snapshot(*page) == before) << "ended with " << end;
    }
}

// Stored numbers the dialog's lists lack come back unchanged through OK.
TEST_F(EventDialogs, StoredValuesOutsideTheListsSurviveOk) {
    struct Case {
        const char* name;
        bool trigger;
        EventRow stored;
        EventRow expected;
    } cases[] = {
        {"group 200, 130 units", true, row({8, 1, 6, 200, 130, -1, -1, 9}),
         row({8, 1, 6, 200, 130, -1, -1, 9})},
        {"unknown condition", true, row({0, 1, 22, 4, -1, -1, -1, 0}),
         row({0, 1, 22, -1, -1, -1, -1, 0})},
        {"unknown kind", true, row({0, 9, 0, 1, 2, 3, 4, 0}), row({0, 9, 0, -1, -1, -1, -1, 0})},
        {"reserved action", false, row({7, 25, 0, 1, 2, 3, 4, 5}),
         row({7, 25, 0, -1, -1, -1, -1, 5})},
        {"weapon 99", false, row({0, 3, 1, 2, 99, -1, -1, 0}), row({0, 3, 1, 2, 99, -1, -1, 0})},
        {"unknown AI change", false, row({0, 12, 40, 7, 1, 0, 0, 0}),
         row({0, 12, 40, 7, -1, -1, -1, 0})},
        {"win condition 9", false, row({0, 14, 0, 9, 0, 0, 0, 0}),
         row({0, 14, 0, 9, -1, -1, -1, 0})},
    };
    for (const Case& c : cases) {
        EventRow r = c.stored;
        runner.scripts.push_back([](FakeDlgHost& h) { h.click(1); });
        EXPECT_TRUE(c.trigger ? ui_EditEventTrigger(*env, *page, r)
                              : ui_EditEventAction(*env, *page, r))
            << c.name;
        EXPECT_EQ(r, c.expected) << c.name;
    }
}

TEST_F(EventDialogs, TriggerDialogFollowsKindAndCondition) {
    EventRow r = row({4, 1, 7, 2, 5, 9, 0, 0});  // X-OR logic, hidden button
    runner.scripts.push_back([](FakeDlgHost& t) {
        EXPECT_FALSE(t.visible(EventTriggerCtrl::Xor));
        EXPECT_TRUE(t.checked(EventTriggerCtrl::Xor));
        EXPECT_EQ(t.text(dlg_Nth(EventTriggerCtrl::FirstLabel, 2)), "Waypoint Number");
        EXPECT_TRUE(t.enabled(EventTriggerCtrl::Condition));
        chooseData(t, EventTriggerCtrl::Kind, 2);  // GROUP -> EVENT
        EXPECT_FALSE(t.enabled(EventTriggerCtrl::Condition));
        EXPECT_EQ(
            t.itemData(EventTriggerCtrl::Condition, t.currentIndex(EventTriggerCtrl::Condition)),
            0);
        EXPECT_EQ(t.text(EventTriggerCtrl::FirstLabel), "Event Number");
        EXPECT_EQ(t.count(EventTriggerCtrl::FirstVariable), 256);
        EXPECT_FALSE(t.enabled(dlg_Nth(EventTriggerCtrl::FirstVariable, 1)));
        chooseData(t, EventTriggerCtrl::Kind, 4);  // SECOND_TIME
        t.click(1);
    });
    EXPECT_TRUE(ui_EditEventTrigger(*env, *page, r));
    EXPECT_EQ(r, row({4, 4, 0, -1, -1, -1, -1, 0}));  // X-OR kept: the user did not pick a logic

    EventRow a = row({0, 6, 0, 12, 0, 0, 0, 0});
    runner.scripts.push_back([](FakeDlgHost& h) {
        EXPECT_FALSE(h.enabled(EventActionCtrl::Subtype));
        EXPECT_EQ(h.text(EventActionCtrl::FirstVariable), "12");
        chooseData(h, EventActionCtrl::Type, 13);
        EXPECT_TRUE(h.enabled(EventActionCtrl::Subtype));
        EXPECT_EQ(h.text(dlg_Nth(EventActionCtrl::FirstLabel, 1)), "Null");
        chooseData(h, EventActionCtrl::Subtype, 7);
        EXPECT_EQ(h.text(dlg_Nth(EventActionCtrl::FirstLabel, 1)), "fov (degrees)");
        EXPECT_EQ(h.count(dlg_Nth(EventActionCtrl::FirstVariable, 1)), 360);
        chooseData(h, dlg_Nth(EventActionCtrl::FirstVariable, 1), 270);
        h.click(1);
    });
    EXPECT_TRUE(ui_EditEventAction(*env, *page, a));
    EXPECT_EQ(a, row({0, 13, 7, 12, 270, -1, -1, 0}));
}

TEST_F(EventDialogs, EventListKeepsTheShownEventCurrent) {
    // A page without events gets "Event 0", shown and highlighted; Cancel keeps it.
    EXPECT_FALSE(openEvents([](FakeDlgHost& h) {
        EXPECT_EQ(h.currentIndex(EventsCtrl::EventList), 0);
        EXPECT_EQ(h.text(EventsCtrl::Name), "Event 0");
        EXPECT_FALSE(h.enabled(EventsCtrl::PasteEvent));
        EXPECT_FALSE(h.visible(EventsCtrl::PreMission));
    }));
    ASSERT_EQ(page->eventCount, 1);
    EXPECT_STREQ(page->events[0].name, "Event 0");

    // Names typed update their row at each key; Copy Event takes them first; the pasted copy
    // becomes current; Delete Event keeps a valid current event; "<< New Event >>" appends.
    prompts.push(Answer::Yes);
    prompts.push(Answer::Yes);
    prompts.push(Answer::Yes);
    std::vector<std::pair<std::string, int>> printed;
    printers.printEvent = [&](MissionPage& p, int e) { printed.emplace_back(p.events[e].name, e); };
    printers.printAll = [&](MissionPage& p) { printed.emplace_back("all", p.eventCount); };
    EXPECT_TRUE(openEvents([&](FakeDlgHost& h) {
        h.type(EventsCtrl::Name, "Ambush");
        EXPECT_EQ(items(h, EventsCtrl::EventList)[0], "(0) Ambush");
        EXPECT_EQ(h.currentIndex(EventsCtrl::EventList), 0);
        h.type(EventsCtrl::Delay, "15");
        h.click(EventsCtrl::CopyEvent);
        h.click(EventsCtrl::PasteEvent);  // before event 0
        EXPECT_EQ(items(h, EventsCtrl::EventList),
                  (std::vector<std::string>{"(0) Ambush", "(1) Ambush", "<< New Event >>"}));
        h.choose(EventsCtrl::EventList, 2);  // new event
        EXPECT_EQ(h.text(EventsCtrl::Name), "Event 2");
        EXPECT_EQ(h.currentIndex(EventsCtrl::EventList), 2);
        h.type(EventsCtrl::Name, "Last");
        h.click(EventsCtrl::PrintEvent);
        h.click(EventsCtrl::PrintAll);
        h.click(EventsCtrl::DeleteEvent);  // the last of three: its predecessor becomes current
        EXPECT_EQ(h.currentIndex(EventsCtrl::EventList), 1);
        EXPECT_EQ(h.text(EventsCtrl::Name), "Ambush");
        h.click(EventsCtrl::DeleteEvent);
        h.click(EventsCtrl::DeleteEvent);  // the only event: a fresh one
        EXPECT_EQ(items(h, EventsCtrl::EventList),
                  (std::vector<std::string>{"(0) Event 0", "<< New Event >>"}));
        h.click(1);
    }));
    EXPECT_EQ(printed, (std::vector<std::pair<std::string, int>>{{"Last", 2}, {"all", 3}}));
    ASSERT_EQ(page->eventCount, 1);
    EXPECT_STREQ(page->events[0].name, "Event 0");
    ASSERT_TRUE(state.eventClipboard);
    EXPECT_STREQ(state.eventClipboard->name, "Ambush");
    EXPECT_EQ(state.eventClipboard->delay, 15);
}

TEST_F(EventDialogs, FullTablesOfferNoNewRowAndRefusePastes) {
    for (int e = 0; e < kMaxEvents; ++e) mission_NewEvent(*ctx, *page);
    page->events[0].triggerCount = kMaxEventRows;
    state.eventClipboard = page->events[3];
    state.triggerClipboard = row({0, 5});
    const std::vector<char> before = snapshot(*page);
    EXPECT_TRUE(openEvents([](FakeDlgHost& h) {
        EXPECT_EQ(h.count(EventsCtrl::EventList), kMaxEvents);
        EXPECT_EQ(h.count(EventsCtrl::TriggerList), kMaxEventRows);
        EXPECT_EQ(h.count(EventsCtrl::ActionList), 1);  // only "<< New Action >>"
        EXPECT_TRUE(h.enabled(EventsCtrl::PasteEvent));
        h.click(EventsCtrl::PasteEvent);
        h.choose(EventsCtrl::TriggerList, 4);
        h.click(EventsCtrl::PasteTrigger);
        h.click(1);
    }));
    EXPECT_TRUE(snapshot(*page) == before);
}

// The real widgets: double-click "<< New Trigger >>", accept the trigger dialog, then OK.
TEST_F(EventDialogs, OffscreenDoubleClickOnNewTriggerAddsOne) {
    test::QtAppHolder app;
    oneEvent({}, {});
    QtDlgRunner qtRunner;
    DlgEnv qtEnv(*mctx, view, qtRunner, registry, random, prompts);
    bool sawTriggerDialog = false;
    auto clickButton = [](QWidget* dialog, const char* id) {
        auto* b = dialog->findChild<QPushButton*>(id);
        ASSERT_NE(b, nullptr);
        b->click();
    };
    QTimer::singleShot(0, [&] {
        QWidget* events = QApplication::activeModalWidget();
        ASSERT_NE(events, nullptr);
        EXPECT_EQ(events->objectName(), "EDITEVENTS");
        auto* list = events->findChild<QListWidget*>("4205");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), "<< New Trigger >>");
        // `list` is a local of this lambda, which may have returned when the steps below run.
        QTimer::singleShot(0, [&, list] {
            QWidget* trigger = QApplication::activeModalWidget();
            ASSERT_NE(trigger, nullptr);
            EXPECT_EQ(trigger->objectName(), "EVENTTRIGGERS");
            sawTriggerDialog = true;
            clickButton(trigger, "1");
            QTimer::singleShot(0, [&, list] {
                EXPECT_EQ(list->count(), 2);
                clickButton(QApplication::activeModalWidget(), "1");
            });
        });
        QRect rect = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    });
    EXPECT_TRUE(ui_EditEvents(qtEnv, *page, state));
    EXPECT_TRUE(sawTriggerDialog);
    EXPECT_EQ(page->events[0].triggerCount, 1);
    EXPECT_EQ(page->events[0].triggers[0], row({0, 0, 0, -1, -1, -1, -1, 0}));
}

}  // namespace
}  // namespace dlg
}  // namespace qarnedit

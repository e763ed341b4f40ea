/*
 * Checks the text listings written for a page's groups, area triggers, waypoints and events,
 * comparing whole strings under a fixed time, and checks text_ToCrLf.
 */
#include <gtest/gtest.h>

#include "qarnedit/commands/Listings.h"
#include "qarnedit/mission/EventVocabulary.h"
#include "qarnedit/mission/tests/MissionFixture.h"

using namespace qarnedit;
using namespace qarnedit::testing;

namespace {

class ListingsTest : public MissionTest {
protected:
    // One fixed time for every header, passed to the listing functions in place of a clock.
    LocalTime at{12, 15, 2026, 9, 5};
};

// The files a user reads: written here byte for byte, the dates with a fixed clock.
TEST_F(ListingsTest, ListsThePagesTablesByteForByte) {
    page->path = "C:/missions/bridge.mis";
    mission_SetText(page->groups[12].description, "Snipers");
    mission_SetText(page->groups[63].description, "Last");
    // A trigger with its number set but no text is still listed, with nothing after the dash.
    page->areaTriggers[7].number = 7;  // a marker but no description
    mission_SetText(page->areaTriggers[42].description, "Bridge\r\nzone");
    page->waypoints[4].count = 3;
    mission_SetText(page->waypoints[5].description, "Patrol");
    mission_SetText(page->waypoints[127].description, "Edge");

    // Groups 1 and 2 come from the fixture's page; only groups with a description are listed,
    // numbered in two places where area triggers and waypoints take three, and a description's own
    // line break is kept.
    EXPECT_EQ(text_ToCrLf(list_GroupsText(*ctx, *page, at)),
              "// Group List for C:/missions/bridge.mis, saved on 12/15/2026, 9: 5\r\n\r\n\r\n"
              " 1 - Blue Players\r\n 2 - Red Players\r\n12 - Snipers\r\n63 - Last\r\n");
    EXPECT_EQ(
        text_ToCrLf(list_AreaTriggersText(*ctx, *page, at)),
        "// Area Trigger List for C:/missions/bridge.mis, saved on 12/15/2026, 9: 5\r\n\r\n\r\n"
        "  7 - \r\n 42 - Bridge\r\nzone\r\n");
    // A waypoint is listed when it has a count or a description, with the count in brackets.
    EXPECT_EQ(text_ToCrLf(list_WaypointsText(*ctx, *page, at)),
              "// Waypoint List for C:/missions/bridge.mis, saved on 12/15/2026, 9: 5\r\n\r\n\r\n"
              "  4 -  (3)\r\n  5 - Patrol (0)\r\n127 - Edge (0)\r\n");
}

TEST_F(ListingsTest, AnEmptyPageListsOnlyTheHeader) {
    page->groups[1].description[0] = page->groups[2].description[0] = 0;
    // With no group described only the header and its two blank lines remain; the path part is
    // empty because the page has none.
    EXPECT_EQ(list_GroupsText(*ctx, *page, at),
              "// Group List for , saved on 12/15/2026, 9: 5\r\n\r\n\r\n");
}

TEST_F(ListingsTest, EventsListTheirFlagsAndRowsAndNoEventOutsideThePage) {
    page->path = "/m/e.mis";
    page->eventCount = 2;
    MissionEvent& start = page->events[0];
    mission_SetText(start.name, "Start");
    start.flags = 7;
    start.reset = 30;
    start.delay = 5;
    start.triggerCount = 2;
    start.triggers[0] = EventRow{{1, 0, 1, 2, 0, 0, 0, 0}};
    start.triggers[1] = EventRow{{0, 1, 0, 3, 0, 0, 0, 0}};
    start.actionCount = 1;
    start.actions[0] = EventRow{{0, 2, 0, 1, 0, 0, 0, 0}};
    mission_SetText(page->events[1].name, "Quiet");
    std::string rows = "    " + event_DescribeTrigger(*ctx, start.triggers[0], false) + "\n" +
                       "    " + event_DescribeTrigger(*ctx, start.triggers[1], true) + "\n";
    std::string action = "    " + event_DescribeAction(*ctx, start.actions[0]) + "\n";
    std::string block0 =
        "Event 0: Start\r\n  Reset after 30 seconds\r\n  Delay event 5 seconds\r\n"
        "  Pre-Mission event\r\n  Post-Mission event\r\n  Triggers:\r\n" +
        rows + "  Actions:\r\n" + action;

    // The event header writes the minute with a leading zero, where the other listings pad it with
    // a space.
    EXPECT_EQ(list_EventText(*ctx, *page, 0, at),
              "// Event 0 for /m/e.mis, saved on 12/15/2026, 9:05\r\n\r\n\r\n" + block0);
    // In the full list each event's block is followed by one more line break, and an event with no
    // settings or rows shows only its name line.
    EXPECT_EQ(list_AllEventsText(*ctx, *page, at),
              "// Event List for /m/e.mis, saved on 12/15/2026, 9:05\r\n\r\n\r\n" + block0 +
                  "\nEvent 1: Quiet\r\n\n");
    // Indexes below 0 or at or past eventCount give no text at all.
    for (int outside : {-1, 2, 5})
        EXPECT_FALSE(list_EventText(*ctx, *page, outside, at)) << outside;
}

// A lone \n becomes \r\n, an existing \r\n is not doubled, a lone \r stays, and empty text stays
// empty.
TEST(TextToCrLf, EveryBreakBecomesOneCrLf) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"a\rb", "a\rb"},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(text_ToCrLf(r.in), r.out) << r.in;
}

}  // namespace

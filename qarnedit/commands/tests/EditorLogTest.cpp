/*
 * Checks that EditorLog keeps each added line with a CRLF ending across repeated show() calls,
 * each of which runs its opener, and that clear() drops the earlier text.
 */
#include <gtest/gtest.h>

#include "qarnedit/commands/EditorLog.h"

using namespace qarnedit;

TEST(EditorLog, LinesGatherUntilAWindowClearsThem) {
    EditorLog log;
    int opened = 0;
    log.opener = [&] { ++opened; };
    log.addLine("Blink Group 1:  3");
    log.show();
    log.addLine("Blink Group 2:  1");
    log.show();
    EXPECT_EQ(log.text(), "Blink Group 1:  3\r\nBlink Group 2:  1\r\n");
    EXPECT_EQ(opened, 2);
    log.clear();
    log.addLine(std::string(300, 'x'));
    EXPECT_EQ(log.text(), std::string(300, 'x') + "\r\n");
}

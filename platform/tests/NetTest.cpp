/*
 * Tests the network helpers. They cover a base file name from a Content-Disposition header,
 * allowing only http and https addresses, building a reply head one line at a time, and hiding
 * passwords in shown addresses. ReplyHead takes lines through line(), which returns false once it
 * refuses more. complete(), status(), reason() and header() are read afterwards, and endless()
 * tells why a refusal came. Each test makes its own objects, so nothing is shared between them.
 */
#include <gtest/gtest.h>

#include "platform/Net.h"

using namespace platform;

// The rows strip folders with either slash, and ".." leaves nothing. They drop the bytes 0x01 and
// 0x1f, match the parameter name in any case, remove quotes and ignore later parameters.
TEST(Net, ServerFileNamesBecomeSafeBaseNames) {
    struct Row {
        const char* header;
        const char* name;
    } rows[] = {
        {"attachment; filename=map.zip", "map.zip"},
        {"attachment; FILENAME=\"My Map.bms\"; size=3", "My Map.bms"},
        {"attachment; filename=\"../../.bashrc\"", ".bashrc"},
        {"attachment; filename=C:\\windows\\evil.bms", "evil.bms"},
        {"attachment; filename=\"..\"", ""},
        {"attachment; filename=a\x01\x1f"
         "b.bms",
         "ab.bms"},
        {"inline", ""},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(fileNameFromContentDisposition(row.header), row.name) << row.header;
}

TEST(Net, OnlyWebAddressesAreFetched) {
    // The scheme matches in any case. file, ftp and a bare path are refused.
    EXPECT_TRUE(isFetchableUrl("http://x/a.bms"));
    EXPECT_TRUE(isFetchableUrl("HTTPS://x/a.bms"));
    EXPECT_FALSE(isFetchableUrl("file:///etc/passwd"));
    EXPECT_FALSE(isFetchableUrl("ftp://x/a"));
    EXPECT_FALSE(isFetchableUrl("/tmp/a.bms"));
}

TEST(Net, ReplyHeadsKeepTheLastHeadWhole) {
    ReplyHead head;
    // Each new status line drops the head before it, so the 100 and 302 heads leave nothing. The
    // tab-led line continues the previous value with one space. A bare LF ends a line too. Lines
    // after the final blank line are trailers.
    for (const char* line : {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 302 Found\r\n",
                             "Location: /b\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
                             "Content-Disposition: attachment;\r\n", "\t filename=\"a.bms\"\r\n",
                             "Bare: lf\n", "no colon here\r\n", "\r\n", "X-Trailer: t\r\n"})
        ASSERT_TRUE(head.line(line)) << line;
    EXPECT_TRUE(head.complete());
    EXPECT_EQ(head.status(), 200);
    EXPECT_EQ(head.reason(), "OK");
    EXPECT_EQ(head.header("location"), "") << "a redirect's head is gone";
    EXPECT_EQ(head.header("content-disposition"), "attachment; filename=\"a.bms\"");
    EXPECT_EQ(head.header("Bare"), "lf");
    EXPECT_EQ(head.header("X-Trailer"), "") << "trailers are not headers";

    ReplyHead h2;
    // An HTTP/2 status line with no reason text gives an empty reason.
    EXPECT_TRUE(h2.line("HTTP/2 404\r\n"));
    EXPECT_EQ(h2.status(), 404);
    EXPECT_EQ(h2.reason(), "");
    ReplyHead odd;
    // The line is taken, but a status with letters never makes the head complete.
    EXPECT_TRUE(odd.line("HTTP/1.1 2x0 Odd\r\n"));
    EXPECT_TRUE(odd.line("\r\n"));
    EXPECT_FALSE(odd.complete()) << "no status, no head";
}

// One answer's heads and trailers are bounded together; a refusal says whether one part was too
// large or the answer kept starting heads, and a redirect's answer is counted afresh.
TEST(Net, AReplyHeadTooLargeIsToldFromOneThatNeverEnds) {
    // Each long line is 90009 bytes. Per the rows, two of them in one answer pass and three are
    // refused, whether they follow an interim head or come as trailers.
    const std::string longLine = "X-Pad: " + std::string(90000, 'x') + "\r\n";
    const std::string end = "\r\n";
    const auto repeat = [](const std::string& line, int n) {
        std::vector<std::string> lines(static_cast<size_t>(n), line);
        return lines;
    };
    const auto joined = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const std::vector<std::string> ok = {"HTTP/1.1 200 OK\r\n"};
    const std::vector<std::string> interim = {"HTTP/1.1 100 Continue\r\n", end};
    const std::vector<std::string> moved = {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n"};
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool taken, endless;
    } rows[] = {
        {"long lines", joined({ok, repeat(longLine, 4), {end}}), false, false},
        {"many short lines", joined({ok, repeat("X-P: y\r\n", 40000), {end}}), false, false},
        {"an interim head first", joined({interim, ok, repeat(longLine, 3), {end}}), false, false},
        {"large trailers", joined({ok, {end}, repeat(longLine, 3)}), false, false},
        {"interim heads for ever", repeat("HTTP/1.1 100 Continue\r\n\r\n", 20000), false, true},
        {"a redirect's head and the next",
         joined({moved, repeat(longLine, 2), {end}, ok, repeat(longLine, 2), {end}}), true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReplyHead head;
        // Taken starts true, so a row whose lines are all accepted ends true. The loop stops at
        // the first refusal.
        bool taken = true;
        for (const std::string& line : row.lines)
            if (!(taken = head.line(line))) break;
        EXPECT_EQ(taken, row.taken);
        if (!taken) {
            EXPECT_EQ(head.endless(), row.endless);
        }
    }
}

TEST(Net, PasswordsInAddressesAreNeverShown) {
    // Only the password between "user:" and "@" is masked. An @ in a path or query, a user with no
    // password and a Windows path stay as given.
    EXPECT_EQ(urlForDisplay("http://u:pw@h/a?b=c@d"), "http://u:***@h/a?b=c@d");
    EXPECT_EQ(urlForDisplay("https://u@h/a"), "https://u@h/a");
    EXPECT_EQ(urlForDisplay("http://h/a@b:c"), "http://h/a@b:c");
    EXPECT_EQ(urlForDisplay("C:\\maps\\a@b.bms"), "C:\\maps\\a@b.bms");
}

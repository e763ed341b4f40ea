#include <gtest/gtest.h>

#include "platform/Net.h"

using namespace platform;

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
    EXPECT_TRUE(isFetchableUrl("http://x/a.bms"));
    EXPECT_TRUE(isFetchableUrl("HTTPS://x/a.bms"));
    EXPECT_FALSE(isFetchableUrl("file:///etc/passwd"));
    EXPECT_FALSE(isFetchableUrl("ftp://x/a"));
    EXPECT_FALSE(isFetchableUrl("/tmp/a.bms"));
}

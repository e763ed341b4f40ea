/*
 * Checks BuildMultipartBody byte for byte. Each parameter becomes its own part: a "--Xu02=$" line,
 * then its name, its content type and the length of the value as sent, then the value, then a
 * closing "--Xu02=$--" line. A parameter flagged for Base64 is sent encoded without padding. A
 * value line that starts with the boundary gets a blank in front of it, so it cannot end its part.
 */
#include <gtest/gtest.h>

#include "questral/exchange/Multipart.h"

using namespace questral::exchange;
using namespace std::string_literals;

// "kolvane" is 7 bytes, which Base64 writes as 12 characters. The two "=" of padding are dropped,
// leaving 10, and Content-Length states those 10. A NUL inside a value is sent as it is.
TEST(Multipart, BodiesByteForByte) {
    struct Row {
        const char* name;
        std::vector<HttpParameter> parameters;
        std::string body;
    } rows[] = {
        {"no parameters", {}, ""},
        {"one plain",
         {{"action", "enumgames", false, "file"}},
         "--Xu02=$\r\n"
         "Content-Disposition: form-data; name=\"action\"\r\n"
         "Content-type: file\r\n"
         "Content-Length: 9\r\n"
         "\r\n"
         "enumgames\r\n"
         "--Xu02=$--\r\n"},
        {"plain and Base64 (7 characters encode to 10)",
         {{"output", "2", false, "file"}, {"user", "kolvane", true, "text/plain"}},
         "--Xu02=$\r\n"
         "Content-Disposition: form-data; name=\"output\"\r\n"
         "Content-type: file\r\n"
         "Content-Length: 1\r\n"
         "\r\n"
         "2\r\n"
         "--Xu02=$--\r\n"
         "--Xu02=$\r\n"
         "Content-Disposition: form-data; name=\"user\"\r\n"
         "Content-type: text/plain\r\n"
         "Content-Length: 10\r\n"
         "\r\n"
         "a29sdmFuZQ\r\n"
         "--Xu02=$--\r\n"},
        {"binary value with a NUL",
         {{"map", std::string("B\0M", 3), false, ""}},
         "--Xu02=$\r\n"
         "Content-Disposition: form-data; name=\"map\"\r\n"
         "Content-type: \r\n"
         "Content-Length: 3\r\n"
         "\r\n"
         "B\0M\r\n"
         "--Xu02=$--\r\n"s},
    };
    // Each row's label tags its failure.
    for (const auto& row : rows)
        EXPECT_EQ(BuildMultipartBody(row.parameters), row.body) << row.name;
}

TEST(Multipart, ABoundaryLineInsideAValueCannotEndItsPart) {
    // Two boundaries stand at a line start, one after CR LF and one after a bare LF. The one after
    // "not" does not.
    const std::string value = "line one\r\n--Xu02=$--\r\nnot--Xu02=$ at a line start\n--Xu02=$";
    int escaped = 0;
    const std::string body = BuildMultipartBody({{"comments", value, false, "file"}}, &escaped);
    // The out parameter counts how many boundaries were prefixed with a blank.
    EXPECT_EQ(escaped, 2);
    const std::string expected =
        "line one\r\n --Xu02=$--\r\nnot--Xu02=$ at a line start\n --Xu02=$";
    // Content-Length counts the escaped value, two bytes longer than the value given.
    EXPECT_NE(body.find("Content-Length: " + std::to_string(expected.size()) + "\r\n\r\n" +
                        expected + "\r\n--Xu02=$--\r\n"),
              std::string::npos);
    // A value that starts with the delimiter is a line start too.
    EXPECT_NE(BuildMultipartBody({{"x", "--Xu02=$", false, ""}}).find("\r\n\r\n --Xu02=$\r\n"),
              std::string::npos);
}

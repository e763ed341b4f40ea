#include <gtest/gtest.h>

#include <QByteArray>
#include <cstring>
#include <memory>
#include <string>

#include "platform/fakes/FakeNet.h"
#include "questral/exchange/Base64.h"
#include "questral/exchange/ClsHTTP.h"

using namespace questral::exchange;

namespace {
// Qt's encoder, as an independent reference, with the padding the map center does not want.
std::string reference(const std::string& bytes) {
    return QByteArray::fromStdString(bytes)
        .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}
}  // namespace

TEST(Base64, RfcVectorsWithoutPadding) {
    const std::pair<const char*, const char*> rows[] = {
        {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"a", "YQ"},
        {"ab", "YWI"},      {"abc", "YWJj"},
    };
    for (const auto& [in, out] : rows) {
        EXPECT_EQ(EncodeBase64(in), out) << in;
        std::string inPlace = in;
        Base64EncodeBytes(inPlace);
        EXPECT_EQ(inPlace, out) << in;
    }
}

TEST(Base64, EveryByteValueAndEveryTailLength) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    for (size_t cut = 250; cut <= 256; ++cut)
        EXPECT_EQ(EncodeBase64(all.substr(0, cut)), reference(all.substr(0, cut))) << cut;
}

// The vector path takes 24-byte blocks and reads a few bytes ahead; the bytes before and after
// every block boundary go through the plain path. Inputs sit in buffers of their exact size (the
// sanitizers catch a read past them) and outputs between guard bytes.
TEST(Base64, EveryLengthAcrossTheBlockBoundariesInBothPaths) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(255 - i));
    using Encoder = void (*)(std::string_view, char*);
    const std::pair<const char*, Encoder> paths[] = {{"fastest", EncodeBase64Into},
                                                     {"portable", EncodeBase64IntoPortable}};
    for (const auto& [name, encode] : paths) {
        for (size_t n = 0; n <= 100; ++n) {
            const size_t from = n % 7;  // starts off any alignment
            const auto input = std::make_unique<char[]>(n);
            std::memcpy(input.get(), all.data() + from, n);
            std::string out(Base64Length(n) + 2, '#');
            encode({input.get(), n}, out.data() + 1);
            const std::string want = "#" + reference(all.substr(from, n)) + "#";
            EXPECT_EQ(out, want) << name << " path, " << n << " bytes";
        }
    }
    std::string appended = "head:";
    AppendBase64(appended, all);
    EXPECT_EQ(appended, "head:" + reference(all));
}

TEST(Base64, FiveMegabytesMatchTheReference) {
    std::string big(5u << 20, '\0');
    uint32_t x = 12345;
    for (char& c : big) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    const std::string encoded = EncodeBase64(big);
    EXPECT_EQ(encoded.size(), Base64Length(big.size()));
    EXPECT_EQ(encoded, reference(big));
}

TEST(Base64, TextGoesThroughTheWindowsCodePage) {
    platform::FakeNet net;
    ClsHTTP http(net);
    EXPECT_EQ(http.EncodeBase64("\xc3\xa9"), "6Q");  // é is the single byte 0xE9
    EXPECT_EQ(http.EncodeBase64(""), "");
    EXPECT_EQ(http.replacedCharacters(), 0);
    EXPECT_EQ(http.EncodeBase64("\xe2\x98\x83"), "Pw");  // a snowman has no byte: "?"
    EXPECT_EQ(http.replacedCharacters(), 1);
}

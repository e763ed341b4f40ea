#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "questral/archives/Crc32.h"
#include "questral/archives/ZipCrypto.h"

using namespace questral::archives;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    return Bytes(s.begin(), s.end());
}

uint32_t le16(const Bytes& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// The first entry of a one-entry ZIP, found through its central directory (local headers of
// streamed entries carry no sizes).
struct RawEntry {
    uint16_t flags = 0, method = 0;
    uint32_t crc = 0, uncompressed = 0;
    uint8_t checkByte = 0;
    Bytes data;  // encryption header + encrypted data
};

RawEntry firstEntry(const Bytes& zip) {
    const size_t eocd = zip.size() - 22;
    EXPECT_EQ(le32(zip, eocd), 0x06054b50u);
    const size_t cd = le32(zip, eocd + 16);
    EXPECT_EQ(le32(zip, cd), 0x02014b50u);
    RawEntry e;
    e.flags = static_cast<uint16_t>(le16(zip, cd + 8));
    e.method = static_cast<uint16_t>(le16(zip, cd + 10));
    const uint32_t time = le16(zip, cd + 12);
    e.crc = le32(zip, cd + 16);
    const uint32_t compressed = le32(zip, cd + 20);
    e.uncompressed = le32(zip, cd + 24);
    const size_t local = le32(zip, cd + 42);
    const size_t data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
    e.data.assign(zip.begin() + data, zip.begin() + data + compressed);
    e.checkByte = static_cast<uint8_t>((e.flags & 8) ? time >> 8 : e.crc >> 24);
    return e;
}

Bytes inflateRaw(const Bytes& in, size_t outSize) {
    Bytes out(outSize);
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

// Decrypts (and inflates) the entry the way the ZIP reader does; nullopt on a wrong password.
std::optional<Bytes> decryptEntry(Cls_Encrypt& enc, RawEntry e, std::string_view password) {
    EXPECT_TRUE(e.flags & 1) << "entry is not encrypted";
    enc.ZipPrepareKey(e.data, password);
    if (e.data[11] != e.checkByte) return std::nullopt;
    Bytes body(e.data.begin() + 12, e.data.end());
    enc.ZipDecryptArray(body);
    return e.method == 8 ? inflateRaw(body, e.uncompressed) : body;
}

struct Maker {
    const char* name;
    const char* command;  // %Z zip path, %F file name (in the working folder), %P password
    bool byteArguments;   // takes the password's bytes as given (7z wants valid UTF-8)
};

std::string expand(std::string s, const std::string& zip, const std::string& pass) {
    for (auto [key, value] :
         {std::pair{"%Z", zip}, {"%F", std::string("plain.txt")}, {"%P", pass}}) {
        for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, 2, value);
    }
    return s;
}

}  // namespace

// Archives made by Debian's zip and 7z, stored and deflated, with an ASCII password and one
// typed with a Windows-1252 character (given to the tool as its single byte).
TEST(ZipCrypto, DecryptsArchivesOfDebianTools) {
    platform::RunTempFolder tmp("qarn-zipcrypto");
    Bytes plain;
    for (int i = 0; i < 5000; ++i)
        plain.push_back(static_cast<uint8_t>("QARN map data "[i % 14] + i / 700));
    {
        std::ofstream(tmp.path() / "plain.txt", std::ios::binary)
            .write(reinterpret_cast<const char*>(plain.data()),
                   static_cast<std::streamsize>(plain.size()));
    }
    const Maker makers[] = {
        {"zip stored", "zip -q -0 -P %P %Z %F", true},
        {"zip deflated", "zip -q -9 -P %P %Z %F", true},
        {"7z stored", "7z a -bd -bso0 -tzip -mx=0 -mem=ZipCrypto -p%P %Z %F", false},
        {"7z deflated", "7z a -bd -bso0 -tzip -mx=9 -mem=ZipCrypto -p%P %Z %F", false},
    };
    struct Password {
        std::string shell;  // as the tool receives it
        std::string utf8;   // as the user types it
    };
    const Password passwords[] = {{"'Secret 42'", "Secret 42"},
                                  {"\"$(printf 'p\\344ss\\200')\"", "p\xC3\xA4ss\xE2\x82\xAC"}};
    Cls_Encrypt enc;  // one object for every entry: each ZipPrepareKey starts afresh
    int n = 0;
    for (const auto& m : makers) {
        for (const auto& pw : passwords) {
            if (!m.byteArguments && &pw != &passwords[0]) continue;
            const std::string zip = (tmp.path() / ("t" + std::to_string(n++) + ".zip")).string();
            const std::string cmd =
                "cd '" + tmp.path().string() + "' && " + expand(m.command, zip, pw.shell);
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            const RawEntry e = firstEntry(readFile(zip));
            const auto out = decryptEntry(enc, e, pw.utf8);
            ASSERT_TRUE(out) << m.name << ": check byte mismatch for " << pw.shell;
            EXPECT_EQ(*out, plain) << m.name;
            EXPECT_EQ(crc32(*out), e.crc) << m.name;
            Bytes wrong = e.data;
            enc.ZipPrepareKey(wrong, "wrong");
            Bytes again = e.data;
            enc.ZipPrepareKey(again, pw.utf8);
            EXPECT_EQ(again[11], e.checkByte) << m.name << ": keys restart after a wrong password";
        }
    }
}

TEST(ZipCrypto, ShortHeaderAndUnencodablePassword) {
    Cls_Encrypt enc;
    Bytes shortHeader(5, 0xAA);
    EXPECT_THROW(enc.ZipPrepareKey(shortHeader, "pw"), std::out_of_range);
    EXPECT_NE(shortHeader, Bytes(5, 0xAA)) << "bytes before the missing one are decrypted";
    Bytes header(12, 0x11);
    EXPECT_THROW(enc.ZipPrepareKey(header, "\xE4\xB8\xAD"), ZipPasswordError);  // a CJK letter
    EXPECT_EQ(header, Bytes(12, 0x11)) << "refused before any byte changes";
}

// Decrypting the data in several calls gives the same bytes as one call: the key state carries on.
TEST(ZipCrypto, DecryptArrayContinuesTheHeaderState) {
    Bytes one(40);
    for (size_t i = 0; i < one.size(); ++i) one[i] = static_cast<uint8_t>(i * 7);
    Bytes split = one;
    Cls_Encrypt a, b;
    a.ZipPrepareKey(one, "");
    a.ZipDecryptArray(std::span(one).subspan(12));
    b.ZipPrepareKey(split, "");
    b.ZipDecryptArray(std::span(split).subspan(12, 10));
    b.ZipDecryptArray(std::span(split).subspan(22));
    EXPECT_EQ(one, split);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "questral/exchange/SelfUpdate.h"
#include "questral/exchange/Sha256.h"

using namespace questral::exchange;
namespace fs = std::filesystem;

namespace {

// coreutils' sha256sum of a file, as an independent reference.
std::string sha256sum(const fs::path& file) {
    std::string out;
    if (FILE* pipe = ::popen(("sha256sum '" + file.string() + "'").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out.substr(0, out.find(' '));
}

std::string hex(const std::array<uint8_t, 32>& digest) {
    std::string s;
    for (uint8_t b : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        s += two;
    }
    return s;
}

}  // namespace

// The lengths around the padding's edges (55 is the most a block takes with the length, 56 the
// least that needs a second block, 64 a whole block) and a 1 MB file that FileSha256 reads in
// many pieces. The hash fed in one piece, in uneven pieces, and from the file must all match.
TEST(Sha256, MatchesSha256sum) {
    platform::RunTempFolder folder("sha256-test");
    std::mt19937 random(256);
    std::vector<std::pair<std::string, std::string>> inputs = {{"empty", ""}, {"abc", "abc"}};
    for (size_t length : {55, 56, 63, 64, 65, 119, 120, 1000000}) {
        std::string bytes(length, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        inputs.emplace_back(std::to_string(length) + " bytes", bytes);
    }
    for (const auto& [name, bytes] : inputs) {
        const fs::path file = folder.path() / "input";
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        const std::string expected = sha256sum(file);
        ASSERT_EQ(expected.size(), 64u) << name;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());

        Sha256 whole;
        whole.add({data, bytes.size()});
        EXPECT_EQ(hex(whole.finish()), expected) << name;

        Sha256 pieces;
        for (size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 97 + 1)
            pieces.add({data + at, std::min(step, bytes.size() - at)});
        EXPECT_EQ(hex(pieces.finish()), expected) << name;

        EXPECT_EQ(FileSha256(file), expected) << name;
    }
}

TEST(Sha256, NoHashForWhatCannotBeRead) {
    platform::RunTempFolder folder("sha256-test");
    EXPECT_EQ(FileSha256(folder.path()), "");
    EXPECT_EQ(FileSha256(folder.path() / "missing"), "");
}

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/Digest.h"
#include "platform/Paths.h"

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

}  // namespace

// Short files, the lengths around the padding of the hash's 64-byte blocks, and a 1 MB file that
// is read in many pieces.
TEST(Digest, FileSha256MatchesSha256sum) {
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
        EXPECT_EQ(platform::fileSha256(file), expected) << name;
    }
}

TEST(Digest, NoHashForWhatCannotBeRead) {
    platform::RunTempFolder folder("sha256-test");
    EXPECT_EQ(platform::fileSha256(folder.path()), "");
    EXPECT_EQ(platform::fileSha256(folder.path() / "missing"), "");
}

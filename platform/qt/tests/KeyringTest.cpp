// The password through a real keyring: gnome-keyring's Secret Service in a private D-Bus
// session (started by keyring_session.sh). Outside such a session the test is skipped.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/qt/KeychainSecretStore.h"

namespace fs = std::filesystem;

TEST(Keyring, ThePasswordRoundTripsThroughTheSecretService) {
    const char* home = std::getenv("QARN_KEYRING_HOME");
    if (!home) GTEST_SKIP() << "runs only inside keyring_session.sh";
    platform::KeychainSecretStore store("questral-test");
    ASSERT_TRUE(store.available());
    const std::string secret = "kr-s3cret-\xc3\xa4-pass";
    ASSERT_TRUE(store.store("map-center-password", secret));
    EXPECT_EQ(platform::KeychainSecretStore("questral-test").load("map-center-password"), secret);
    // The keyring keeps it encrypted: no file in the whole home folder holds it as text.
    for (const auto& f : fs::recursive_directory_iterator(home)) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(bytes.str().find("kr-s3cret"), std::string::npos) << f.path();
    }
    store.remove("map-center-password");
    EXPECT_EQ(store.load("map-center-password"), std::nullopt);
}

TEST(Keyring, WithoutAKeyringNothingIsKept) {
    if (std::getenv("QARN_KEYRING_HOME")) GTEST_SKIP() << "a keyring runs here";
    // No session bus at all: the store says so and keeps nothing, with no file fallback.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    platform::KeychainSecretStore store("questral-test");
    EXPECT_FALSE(store.available());
    EXPECT_FALSE(store.store("k", "v"));
    EXPECT_EQ(store.load("k"), std::nullopt);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

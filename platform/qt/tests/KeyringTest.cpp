// The password through a real keyring: gnome-keyring's Secret Service in a private D-Bus
// session (started by keyring_session.sh). Outside such a session the test is skipped.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/qt/KeychainSecretStore.h"

namespace fs = std::filesystem;

namespace {

// The keyring's answer to one call, waited for as the test has nothing else to do.
template <class T, class Call>
T answer(Call call) {
    std::optional<T> got;
    QEventLoop loop;
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    call([&](T value) {
        got = std::move(value);
        loop.quit();
    });
    if (!got) loop.exec();
    EXPECT_TRUE(got.has_value()) << "the store never answered";
    return got.value_or(T{});
}

using Secret = std::optional<std::string>;

}  // namespace

TEST(Keyring, ThePasswordRoundTripsThroughTheSecretService) {
    const char* home = std::getenv("QARN_KEYRING_HOME");
    if (!home) GTEST_SKIP() << "runs only inside keyring_session.sh";
    platform::KeychainSecretStore store("questral-test");
    ASSERT_TRUE(answer<bool>([&](auto done) { store.available(done); }));
    const std::string secret = "kr-s3cret-\xc3\xa4-pass";
    ASSERT_TRUE(answer<bool>([&](auto done) { store.store("map-center-password", secret, done); }));
    platform::KeychainSecretStore another("questral-test");
    EXPECT_EQ(answer<Secret>([&](auto done) { another.load("map-center-password", done); }),
              secret);
    // The keyring keeps it encrypted: no file in the whole home folder holds it as text.
    for (const auto& f : fs::recursive_directory_iterator(home)) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(bytes.str().find("kr-s3cret"), std::string::npos) << f.path();
    }
    store.remove("map-center-password");
    EXPECT_EQ(answer<Secret>([&](auto done) { store.load("map-center-password", done); }),
              std::nullopt);
    // A password given as the run ends is kept before the store goes.
    {
        platform::KeychainSecretStore last("questral-test");
        last.store("map-center-password", "at-the-end");
    }
    EXPECT_EQ(answer<Secret>([&](auto done) { store.load("map-center-password", done); }),
              "at-the-end");
    store.remove("map-center-password");
}

TEST(Keyring, WithoutAKeyringNothingIsKept) {
    if (std::getenv("QARN_KEYRING_HOME")) GTEST_SKIP() << "a keyring runs here";
    // No session bus at all: the store says so and keeps nothing, with no file fallback.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    platform::KeychainSecretStore store("questral-test");
    EXPECT_FALSE(answer<bool>([&](auto done) { store.available(done); }));
    EXPECT_FALSE(answer<bool>([&](auto done) { store.store("k", "v", done); }));
    EXPECT_EQ(answer<Secret>([&](auto done) { store.load("k", done); }), std::nullopt);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

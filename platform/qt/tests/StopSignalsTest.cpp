#include <gtest/gtest.h>

#include <QTest>
#include <csignal>
#include <memory>
#include <vector>

#include "platform/qt/StopSignals.h"

// libICE's header names Bool, Status, True and False as macros, which Qt's and gtest's headers
// use as names: it comes last, and they go.
#include <X11/ICE/ICElib.h>
#undef Bool
#undef Status
#undef True
#undef False

namespace {

class StopSignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setStopSignalEnd([this](int signal) { ended.push_back(signal); });
    }
    void TearDown() override { platform::setStopSignalEnd(nullptr); }
    std::vector<int> ended;
};

// The signal reaches the keepers on the event loop, then ends the program; a keeper whose owner
// went is not called. Each signal is taken again after a test's end, as on the first time.
TEST_F(StopSignalsTest, KeepersRunOnTheEventLoopBeforeTheSignalEndsTheProgram) {
    int kept = 0, keptByGone = 0;
    QObject owner;
    platform::keepOnStopSignals(&owner, [&] { ++kept; });
    {
        QObject gone;
        platform::keepOnStopSignals(&gone, [&] { ++keptByGone; });
    }
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        const size_t before = ended.size();
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_EQ(ended.size(), before) << "nothing done in the handler itself";
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() > before; }, 30000)) << signal;
        EXPECT_EQ(ended.back(), signal);
        EXPECT_EQ(kept, int(ended.size())) << "kept first";
    }
    EXPECT_EQ(keptByGone, 0);
}

// The session manager gone (its connection broken, which libICE's own handler answers with an
// exit): the keepers run before the program ends.
TEST_F(StopSignalsTest, ALostSessionManagerRunsTheKeepersBeforeTheProgramEnds) {
    int kept = 0;
    QObject owner;
    platform::keepOnStopSignals(&owner, [&] { ++kept; });
    const IceIOErrorHandler handler = IceSetIOErrorHandler(nullptr);
    IceSetIOErrorHandler(handler);
    ASSERT_NE(handler, nullptr);
    handler(nullptr);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(ended, std::vector<int>{0});
}

// A program started with a signal ignored (nohup, a background job) keeps ignoring it.
TEST(StopSignals, ASignalIgnoredAtTheStartStaysIgnored) {
    std::signal(SIGHUP, SIG_IGN);
    QObject owner;
    platform::keepOnStopSignals(&owner, [] {});
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    struct sigaction term {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &term), 0);
    EXPECT_NE(term.sa_handler, SIG_DFL) << "the others are taken";
    std::signal(SIGHUP, SIG_DFL);
}

}  // namespace

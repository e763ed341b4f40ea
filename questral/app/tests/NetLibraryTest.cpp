// The launcher's transport comes from its own library, loaded with the first transfer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>

#include "platform/Paths.h"
#include "questral/app/NetLibrary.h"
#include "tools/SpinUntil.h"

using questral::app::LazyNet;
namespace fs = std::filesystem;

// Without its library every transfer fails and says why, as a transfer without a network does:
// an asynchronous end after the start returned, never a crash or a silent success.
TEST(NetLibrary, WithoutItsLibraryEveryTransferFailsSayingWhy) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    platform::RunTempFolder folder("net-library-test");
    const fs::path target = folder.path() / "map.bms";
    LazyNet net("libquestral-no-such-net.so");
    const std::string why = "libquestral-no-such-net.so cannot be loaded";

    std::optional<platform::DownloadEnd> downloaded;
    auto download =
        net.startDownload("http://127.0.0.1:9/map.bms", target,
                          {{}, [&](const platform::DownloadEnd& e) { downloaded = e; }, {}});
    std::optional<platform::HttpResponse> answered;
    platform::HttpRequest list;
    list.url = "http://127.0.0.1:9/list";
    auto request = net.startRequest(list, [&](const platform::HttpResponse& r) { answered = r; });
    EXPECT_FALSE(downloaded || answered) << "an end before the start returned";
    ASSERT_TRUE(testworld::spinUntil([&] { return downloaded && answered; }));
    EXPECT_TRUE(download->finished());
    EXPECT_FALSE(downloaded->ok);
    EXPECT_NE(downloaded->status.find(why), std::string::npos) << downloaded->status;
    EXPECT_FALSE(answered->ok);
    EXPECT_NE(answered->error.find(why), std::string::npos) << answered->error;

    const auto blocking = net.download("http://127.0.0.1:9/map.bms", target);
    ASSERT_FALSE(blocking);
    EXPECT_NE(blocking.error().text.find(why), std::string::npos) << blocking.error().text;
    EXPECT_EQ(net.serverFileName("http://127.0.0.1:9/map.bms"), "");
    EXPECT_FALSE(fs::exists(target));

    // A transfer dropped before its end hears nothing.
    bool heard = false;
    net.startDownload("http://127.0.0.1:9/map.bms", target,
                      {{}, [&](const platform::DownloadEnd&) { heard = true; }, {}});
    testworld::spinUntil([] { return false; }, 50);
    EXPECT_FALSE(heard);
}

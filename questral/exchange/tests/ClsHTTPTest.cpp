// ClsHTTP against real servers on the loopback: our scripted test server, which records the
// exact bytes sent, and PHP's built-in server, which parses the multipart body as a real map
// center would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <chrono>
#include <fstream>
#include <optional>

#include "PhpServer.h"
#include "platform/Paths.h"
#include "platform/qt/CurlNet.h"
#include "questral/exchange/Base64.h"
#include "questral/exchange/ClsHTTP.h"
#include "tools/HttpTestServer.h"

using namespace questral::exchange;
using qarn::testing::HttpReply;
using qarn::testing::HttpTestServer;

namespace {

// A 200 reply with a short body and the given Content-Disposition, for the file-name rows.
HttpReply withDisposition(const std::string& value) {
    return HttpReply::ok("BMS...").with("Content-Disposition", value);
}

// ClsHTTP's calls, each one's end awaited on the event loop as a window's loop would run.
struct Awaited {
    ClsHTTP& http;
    // Starts one call, then spins the Qt event loop until its callback stores the answer; got
    // lives on this frame, so the loop must not end before the callback has run.
    std::string run(const std::function<void(ClsHTTP::Done)>& send) {
        std::optional<std::string> got;
        send([&got](const std::string& r) { got = r; });
        // The answer must come later from the event loop, never from inside the call itself.
        EXPECT_FALSE(got) << "the answer came before the call returned";
        while (!got) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return *got;
    }
    std::string DownloadURl(const std::string& url, const std::string& method) {
        return run([&](ClsHTTP::Done d) { http.DownloadURl(url, method, d); });
    }
    std::string GetURLHeader(const std::string& url, const std::string& name,
                             const std::string& method) {
        return run([&](ClsHTTP::Done d) { http.GetURLHeader(url, name, method, d); });
    }
    std::string GetURLFileName(const std::string& url, const std::string& method) {
        return run([&](ClsHTTP::Done d) { http.GetURLFileName(url, method, d); });
    }
};

}  // namespace

// Each row pairs a reply with the name GetURLFileName must give. The parameter name matches in any
// case, quotes are removed and directory parts are dropped. A name of "..", an inline disposition,
// no header or a 404 all give "".
TEST(ClsHTTP, FileNamesFromTheServerAreSafeBaseNames) {
    HttpTestServer server;
    struct Row {
        const char* path;
        HttpReply reply;
        const char* name;
    } rows[] = {
        {"/plain", withDisposition("attachment; filename=map.zip"), "map.zip"},
        {"/case", withDisposition("attachment; FileName=\"Desert Storm.bms\""), "Desert Storm.bms"},
        {"/escape", withDisposition("attachment; filename=\"../../.bashrc\""), ".bashrc"},
        {"/dots", withDisposition("attachment; filename=\"..\""), ""},
        {"/inline", withDisposition("inline"), ""},
        {"/none", HttpReply::ok("x"), ""},
        {"/missing", HttpReply::notFound(), ""},
    };
    for (const auto& row : rows) server.route("GET", row.path, row.reply);
    // Each request is given up after the stated time, so a wrong answer fails its row rather than
    // waiting on the server.
    platform::CurlNet net(platform::NetLimits::givingUpAfter(std::chrono::seconds(5)));
    ClsHTTP client(net);
    Awaited http{client};
    for (const auto& row : rows)
        EXPECT_EQ(http.GetURLFileName(server.url(row.path), "GET"), row.name) << row.path;
}

TEST(ClsHTTP, FileNameLookupStopsAfterTheHeaders) {
    HttpTestServer server;
    // The body never comes: waiting for it would run into the time-out and give "".
    HttpReply stalled = withDisposition("attachment; filename=big.zip");
    // A 1 MiB body that stalls, so only the headers ever arrive.
    stalled.body = std::string(1 << 20, 'x');
    stalled.shape = HttpReply::Shape::Stall;
    server.route("GET", "/big.zip", stalled);
    platform::CurlNet net(platform::NetLimits::givingUpAfter(std::chrono::seconds(20)));
    ClsHTTP client(net);
    Awaited http{client};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http.GetURLFileName(server.url("/big.zip"), "GET"), "big.zip");
    // Ten seconds is half the 20-second limit, so passing shows the name came from the headers and
    // not from a time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(ClsHTTP, RequestsGoOutAsThePartGivesThem) {
    HttpTestServer server;
    // "*" serves the script for any method, so GET and POST get the same reply.
    server.route("*", "/script.php", HttpReply::ok("OK\nGame one\n"));
    HttpReply chunked = HttpReply::ok(std::string(100000, 'c'));
    chunked.shape = HttpReply::Shape::Chunked;
    // The 100000-byte body comes in 777-byte chunks and must be joined back exactly.
    chunked.chunkSize = 777;
    server.route("GET", "/chunked", chunked);
    platform::CurlNet net(platform::NetLimits::givingUpAfter(std::chrono::seconds(5)));
    ClsHTTP client(net);
    Awaited http{client};

    // No parameters: an empty body and no Content-Type.
    EXPECT_EQ(http.DownloadURl(server.url("/script.php"), "GET"), "OK\nGame one\n");
    // requests() records every request received; back() is the one just sent.
    auto sent = server.requests().back();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.body, "");
    EXPECT_EQ(sent.header("Content-Type"), "");

    client.AddParameter("action", "enumgames", false, "file");
    // The third argument asks for Base64. The text is first put into the Windows code page, so the
    // expected body carries the byte 0xE9.
    client.AddParameter("user", "Ren\xc3\xa9", true, "file");  // é goes out as the byte 0xE9
    EXPECT_EQ(http.DownloadURl(server.url("/script.php"), "POST"), "OK\nGame one\n");
    sent = server.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Content-Type"), "multipart/form-data; boundary=Xu02=$");
    EXPECT_EQ(sent.body, BuildMultipartBody({{"action", "enumgames", false, "file"},
                                             {"user", "Ren\xe9", true, "file"}}));
    // The body starts with the boundary right after the blank line that ends the headers.
    EXPECT_NE(sent.raw.find("\r\n\r\n--Xu02=$\r\n"), std::string::npos);

    // Parameters stay until cleared.
    http.DownloadURl(server.url("/script.php"), "POST");
    // The same two fields go out again, byte for byte.
    EXPECT_EQ(server.requests().back().body, sent.body);
    client.ClearParameters();
    EXPECT_EQ(http.DownloadURl(server.url("/chunked"), "GET"), std::string(100000, 'c'));
    // The header name is matched in any case.
    EXPECT_EQ(http.GetURLHeader(server.url("/script.php"), "content-type", "GET"),
              "application/octet-stream");
}

TEST(ClsHTTP, FailuresGiveEmptyAnswersWithinTheTimeOut) {
    HttpTestServer server;
    HttpReply silent;
    // The server accepts the connection but never sends headers, so only the one-second limit can
    // end the call.
    silent.shape = HttpReply::Shape::StallBeforeHeaders;
    server.route("GET", "/silent", silent);
    // A loopback address whose server has stopped, so connections to it are refused.
    const std::string refused = [] {
        HttpTestServer gone;
        const std::string url = gone.url("/x");
        gone.stop();
        return url;
    }();
    platform::CurlNet net(platform::NetLimits::givingUpAfter(std::chrono::seconds(1)));
    ClsHTTP client(net);
    Awaited http{client};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http.DownloadURl(server.url("/silent"), "GET"), "");
    // A failure still fills HTTPServer().error, even though the answer itself is only "".
    EXPECT_FALSE(client.HTTPServer().error.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(http.DownloadURl(refused, "GET"), "");
    // A file address gives "".
    EXPECT_EQ(http.GetURLFileName("file:///etc/passwd", "GET"), "");
    EXPECT_EQ(http.GetURLHeader(server.url("/silent"), "Content-Type", "GET"), "");
}

// PHP's own multipart parser reads every field back as we sent it.
TEST(ClsHTTP, PhpParsesTheMultipartBody) {
    // The temporary folder is the PHP server's document root.
    platform::RunTempFolder root("qarn-php");
    // The script prints each POST field as name=Base64(value), one per line, so binary values and
    // line breaks compare exactly.
    std::ofstream(root.path() / "upload.php")
        << "<?php foreach ($_POST as $k => $v) echo $k, '=', base64_encode($v), \"\\n\";";
    testworld::PhpServer server(root.path());
    if (!server.installed())
        GTEST_SKIP() << "php-cli is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(server.ok()) << server.banner();

    std::string map;
    // 70000 bytes stepping by 7 modulo 256, which runs through every byte value.
    for (int i = 0; i < 70000; ++i) map.push_back(static_cast<char>(i * 7 % 256));
    const std::vector<HttpParameter> fields = {
        {"action", "upload", false, "file"},
        {"user", "kolvane", true, "file"},
        {"comments", "First line\r\nSecond line\r\n--Xu02=$--\r\nthird", false, "file"},
        {"designer", "Ren\xe9", false, "file"},
        {"map", map, true, "file"},
        {"empty", "", false, "file"},
    };
    platform::CurlNet net(platform::NetLimits::givingUpAfter(std::chrono::seconds(10)));
    ClsHTTP client(net);
    Awaited http{client};
    // AddBytesParameter keeps the bytes as given, so designer goes out as the single byte 0xE9
    // with no conversion.
    for (const auto& f : fields)
        client.AddBytesParameter(f.Name, f.Value, f.EncodeB64, f.ContentType);
    const std::string reply = http.DownloadURl(server.url("/upload.php"), "POST");
    server.stop();

    std::string expected;
    for (const auto& f : fields) {
        // A field sent with Base64 reaches PHP as its Base64 text, which the script then encodes
        // once more.
        std::string value = f.EncodeB64 ? EncodeBase64(f.Value) : f.Value;
        // The field's own line that starts with the boundary text arrives with a space in front,
        // so it cannot end the part.
        if (f.Name == "comments") value = "First line\r\nSecond line\r\n --Xu02=$--\r\nthird";
        std::string padded = EncodeBase64(value);
        while (padded.size() % 4) padded += '=';  // PHP pads its Base64; ours never does
        expected += f.Name + "=" + padded + "\n";
    }
    EXPECT_EQ(reply, expected);
}

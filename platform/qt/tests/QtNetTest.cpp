#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Paths.h"
#include "platform/qt/QtNet.h"
#include "tools/ServerMisbehaviours.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A loopback server answering by path: /map.bms with a body and a file name, /missing with
// 404, /cut with a body that ends before the length it announced, /stall never.
class Server {
public:
    Server() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = server_.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                const QByteArray req = s->readAll();
                if (req.startsWith("GET /map.bms ")) {
                    s->write(
                        "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n"
                        "Content-Disposition: attachment; filename=\"../x/Real Map.bms\"\r\n"
                        "Connection: close\r\n\r\nBMSdata");
                    s->disconnectFromHost();
                } else if (req.startsWith("GET /cut ")) {
                    s->write(
                        "HTTP/1.1 200 OK\r\nContent-Length: 20652\r\nConnection: "
                        "close\r\n\r\nBMSdata");
                    s->disconnectFromHost();
                } else if (req.startsWith("GET /missing ")) {
                    s->write(
                        "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\nConnection: "
                        "close\r\n\r\nno!");
                    s->disconnectFromHost();
                }
            });
        });
    }
    std::string url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }

private:
    QTcpServer server_;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The server and a folder for the files (the application is main's).
class QtNetTest : public ::testing::Test {
protected:
    Server server;
    RunTempFolder tmp{"qarn-test"};
};

}  // namespace

TEST_F(QtNetTest, DownloadsNamesAndFailures) {
    QtNet net(std::chrono::milliseconds(500));

    ASSERT_TRUE(net.download(server.url("/map.bms"), tmp.path() / "m.bms").ok);
    EXPECT_EQ(slurp(tmp.path() / "m.bms"), "BMSdata");
    EXPECT_EQ(net.serverFileName(server.url("/map.bms")), "Real Map.bms");

    std::ofstream(tmp.path() / "keep") << "old";
    EXPECT_FALSE(net.download(server.url("/missing"), tmp.path() / "keep").ok);
    EXPECT_FALSE(net.download(server.url("/stall"), tmp.path() / "keep").ok);  // time-out
    EXPECT_FALSE(net.download("file:///etc/hostname", tmp.path() / "keep").ok);
    EXPECT_EQ(slurp(tmp.path() / "keep"), "old");
    EXPECT_EQ(net.serverFileName(server.url("/missing")), "");
}

// A server that closes the connection before the body it announced is whole has sent half a
// map: every way of fetching must call that a failure and keep the old file.
TEST_F(QtNetTest, ReplyCutShortOfItsLengthIsAFailure) {
    QtNet net(std::chrono::milliseconds(2000));
    const fs::path keep = tmp.path() / "keep";
    std::ofstream(keep) << "old";

    EXPECT_FALSE(net.download(server.url("/cut"), keep).ok) << "download";

    DownloadEnd end;
    bool ended = false;
    DownloadHandlers handlers;
    handlers.finished = [&](const DownloadEnd& e) {
        end = e;
        ended = true;
    };
    auto job = net.startDownload(server.url("/cut"), keep, handlers);
    job->wait();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(end.ok) << "startDownload: " << end.status;

    HttpRequest req;
    req.url = server.url("/cut");
    const HttpResponse r = net.request(req);
    EXPECT_FALSE(r.ok && r.status == 200 && r.error.empty()) << "request: " << r.body.size();

    EXPECT_EQ(slurp(keep), "old");
}

// Every way a server lets a download down, against each way of fetching: nothing that did not
// arrive whole counts as arrived, and the file in place stays as it was.
TEST_F(QtNetTest, NoReplyThatDidNotArriveWholeCountsAsArrived) {
    qarn::testing::HttpTestServer bad;
    std::string map = "BMS";
    for (int i = 0; map.size() < 40000; ++i) map += std::to_string(i * 7919 % 10007) + ",";
    const auto rows = qarn::testing::routeMisbehaviours(bad, map, "ridge.bms");
    QtNet net(std::chrono::milliseconds(1000));
    const fs::path keep = tmp.path() / "keep";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ofstream(keep, std::ios::trunc) << "old";
        const std::string url = bad.url(row.path);

        const DownloadResult got = net.download(url, keep);
        EXPECT_EQ(got.ok, row.wholeTransfer) << "download: " << got.error;
        if (!got.ok) {
            EXPECT_EQ(slurp(keep), "old") << "download";
        }

        std::ofstream(keep, std::ios::trunc) << "old";
        DownloadEnd end;
        DownloadHandlers handlers;
        handlers.finished = [&](const DownloadEnd& e) { end = e; };
        net.startDownload(url, keep, handlers)->wait();
        EXPECT_EQ(end.ok, row.wholeTransfer) << "startDownload: " << end.status;
        if (!end.ok) {
            EXPECT_EQ(slurp(keep), "old") << "startDownload";
        }

        HttpRequest req;
        req.url = url;
        const HttpResponse r = net.request(req);
        const bool arrived = r.ok && r.status / 100 == 2;
        EXPECT_EQ(arrived, row.wholeTransfer) << "request: " << r.error << " " << r.body.size();
    }
    // Files are asked for as they are stored, so their length can be checked.
    for (const auto& request : bad.requests())
        EXPECT_EQ(request.header("Accept-Encoding"), "identity") << request.target;
}

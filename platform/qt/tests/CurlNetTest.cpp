#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QProcess>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Paths.h"
#include "platform/qt/CurlNet.h"
#include "tools/ServerMisbehaviours.h"
#include "tools/SpinUntil.h"

using namespace platform;
using qarn::testing::HttpReply;
using qarn::testing::HttpTestServer;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string sampleMap() {
    std::string map = "BMS";
    for (int i = 0; map.size() < 40000; ++i) map += std::to_string(i * 7919 % 10007) + ",";
    return map;
}

// Runs the event loop, as a window's runs, until `job` has ended.
void settle(const DownloadJob& job) {
    while (!job.finished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

HttpResponse ask(Net& net, const HttpRequest& request) {
    HttpResponse out;
    const auto job = net.startRequest(request, [&out](const HttpResponse& r) { out = r; });
    settle(*job);
    return out;
}

// Why a download failed; "" when it did not.
std::string reasonOf(const Result<void>& download) {
    return download ? std::string() : download.error().text;
}

// What each way of fetching made of one address.
struct Fetched {
    Result<void> download;
    std::string downloaded;  // the file afterwards
    DownloadEnd end;
    std::string started;  // the file after startDownload
    HttpResponse response;
};

// The test's own process environment; put back as it was at the end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class CurlNetTest : public ::testing::Test {
protected:
    HttpTestServer server;
    RunTempFolder tmp{"qarn-test"};
    CurlNet net{NetLimits::givingUpAfter(std::chrono::seconds(1))};

    // `url` by each way: a file that held "old" before each.
    Fetched fetch(const std::string& url) { return fetch(url, net); }
    Fetched fetch(const std::string& url, CurlNet& by) {
        Fetched f;
        const fs::path keep = tmp.path() / "keep";
        put(keep, "old");
        f.download = by.download(url, keep);
        f.downloaded = slurp(keep);
        put(keep, "old");
        DownloadHandlers handlers;
        handlers.finished = [&](const DownloadEnd& e) { f.end = e; };
        settle(*by.startDownload(url, keep, handlers));
        f.started = slurp(keep);
        HttpRequest req;
        req.url = url;
        f.response = ask(by, req);
        return f;
    }
};

}  // namespace

TEST_F(CurlNetTest, DownloadsNamesAndFailures) {
    server.route("GET", "/map.bms",
                 HttpReply::ok("BMSdata").with("Content-Disposition",
                                               "attachment; filename=\"../x/Real Map.bms\""));
    const Fetched got = fetch(server.url("/map.bms"));
    EXPECT_TRUE(got.download.ok()) << reasonOf(got.download);
    EXPECT_EQ(got.downloaded, "BMSdata");
    EXPECT_TRUE(got.end.ok);
    EXPECT_EQ(got.end.serverFileName, "Real Map.bms");
    EXPECT_EQ(got.response.body, "BMSdata");
    EXPECT_EQ(net.serverFileName(server.url("/map.bms")), "Real Map.bms");

    const Fetched missing = fetch(server.url("/missing"));
    EXPECT_EQ(reasonOf(missing.download), "The server answered 404 Not Found");
    EXPECT_EQ(missing.downloaded, "old");
    EXPECT_EQ(missing.end.statusCode, 404);
    EXPECT_EQ(missing.started, "old");
    EXPECT_TRUE(missing.response.ok) << "an answer of any status is an answer";
    EXPECT_EQ(missing.response.status, 404);
    EXPECT_EQ(net.serverFileName(server.url("/missing")), "");

    const Fetched local = fetch("file:///etc/hostname");
    EXPECT_EQ(reasonOf(local.download), "Only http and https addresses are fetched");
    EXPECT_EQ(local.downloaded, "old");
    EXPECT_FALSE(local.response.ok);

    // Nobody listens on port 1: said, not waited for.
    EXPECT_NE(reasonOf(net.download("http://127.0.0.1:9/x", tmp.path() / "keep"))
                  .find("No connection could be made"),
              std::string::npos);
}

// Every way a server lets a download down, against each way of fetching: nothing that did not
// arrive whole counts as arrived, the file in place stays as it was, and the reason is words.
TEST_F(CurlNetTest, NoReplyThatDidNotArriveWholeCountsAsArrived) {
    const std::string map = sampleMap();
    const auto rows = qarn::testing::routeMisbehaviours(server, map, "ridge.bms");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Fetched f = fetch(server.url(row.path));
        EXPECT_EQ(f.download.ok(), row.wholeTransfer) << "download: " << reasonOf(f.download);
        EXPECT_EQ(f.end.ok, row.wholeTransfer) << "startDownload: " << f.end.status;
        const bool arrived = f.response.ok && f.response.status / 100 == 2;
        EXPECT_EQ(arrived, row.wholeTransfer) << "request: " << f.response.error;
        if (row.wholeTransfer) continue;
        EXPECT_TRUE(f.downloaded == "old") << f.downloaded.size() << " bytes";
        EXPECT_TRUE(f.started == "old") << f.started.size() << " bytes";
        EXPECT_FALSE(reasonOf(f.download).empty());
        EXPECT_EQ(f.end.status.find("curl"), std::string::npos) << f.end.status;
    }
    // The reasons a user reads.
    const auto reason = [&](const char* name) {
        return reasonOf(
            net.download(server.url(std::string("/") + name + "/ridge.bms"), tmp.path() / "keep"));
    };
    EXPECT_EQ(reason("identity-cut"), "The connection closed before the whole file had arrived");
    EXPECT_EQ(reason("short-length"), "The connection closed before the whole file had arrived");
    EXPECT_EQ(reason("server-error"), "The server answered 500 Internal Server Error");
    EXPECT_EQ(reason("redirect-loop"), "The server sent the request round in circles");
    EXPECT_EQ(reason("stall"), "The server sent nothing for 1 seconds (or too little to go on)");
    EXPECT_EQ(reason("trickle"), "The server sent nothing for 1 seconds (or too little to go on)");
    // Only an answer that keeps starting heads never ended them; one part too large to take
    // (trailers that may go on for ever among them) is said to be too large.
    EXPECT_EQ(reason("endless-interim"), "The server's answer never ended its headers");
    for (const char* large :
         {"huge-header", "head-of-long-lines", "head-of-many-lines", "endless-trailers"})
        EXPECT_EQ(reason(large), "The server's answer has a header too large to read") << large;
    for (const char* cut :
         {"gzip-cut-unsized", "deflate-cut-inside", "br-chunked-cut-inside", "zstd-cut-unsized",
          "gzip-transfer-coding-cut", "gzip-transfer-coding-chunked-cut-inside"})
        EXPECT_EQ(reason(cut), "The connection closed before the whole file had arrived") << cut;
    EXPECT_EQ(reason("partial-content"),
              "The server answered 206 Partial Content instead of the whole file");
    EXPECT_EQ(reason("two-lengths"), "The server's answer gives two different lengths");
    EXPECT_EQ(reason("not-http"), "The server's answer is not HTTP");
    EXPECT_EQ(reason("redirect-to-file"),
              "The server sent the request on to an address that is not safe");
}

TEST_F(CurlNetTest, OddlyFramedOrCodedRepliesArriveAsTheFileItself) {
    const std::string map = sampleMap();
    for (const std::string& name : qarn::testing::routeOddButWholeReplies(server, map, "m.bms")) {
        SCOPED_TRACE(name);
        const Fetched f = fetch(server.url("/" + name + "/m.bms"));
        EXPECT_TRUE(f.download.ok()) << reasonOf(f.download);
        EXPECT_TRUE(f.downloaded == map) << f.downloaded.size();
        EXPECT_TRUE(f.end.ok) << f.end.status;
        EXPECT_TRUE(f.started == map) << f.started.size();
        EXPECT_TRUE(f.response.ok && f.response.body == map) << f.response.error;
    }
}

TEST_F(CurlNetTest, TheCapsHoldBeforeAndWhileTheBodyComes) {
    NetLimits limits = NetLimits::givingUpAfter(std::chrono::seconds(2));
    limits.maxDownloadBytes = 1000;
    limits.maxReplyBytes = 1000;
    CurlNet small(limits);
    const std::string big(5000, 'x');
    server.route("GET", "/announced", HttpReply::ok(big));
    HttpReply unsized = HttpReply::ok(big);
    unsized.shape = HttpReply::Shape::Chunked;
    server.route("GET", "/unsized", unsized);
    server.route("GET", "/packed",
                 HttpReply::ok(qarn::testing::gzipped(big)).with("Content-Encoding", "gzip"));
    for (const char* path : {"/announced", "/unsized", "/packed"}) {
        SCOPED_TRACE(path);
        put(tmp.path() / "keep", "old");
        const auto got = small.download(server.url(path), tmp.path() / "keep");
        EXPECT_EQ(reasonOf(got), "The download is larger than the launcher accepts (0 MB)");
        EXPECT_EQ(slurp(tmp.path() / "keep"), "old");
        HttpRequest req;
        req.url = server.url(path);
        EXPECT_FALSE(ask(small, req).ok);
    }
}

// What goes on the wire: the path of an address without one, the login of an address as Basic
// authentication (and never in a message), a body as it stands.
TEST_F(CurlNetTest, RequestsSayWhatTheAddressSays) {
    server.route("GET", "/", HttpReply::ok("root"));
    server.route("POST", "/script.php", HttpReply::ok("OK"));
    HttpRequest req;
    req.url = "http://127.0.0.1:" + std::to_string(server.port()) + "?x=1";
    EXPECT_EQ(ask(net, req).body, "root");
    EXPECT_EQ(server.requests().back().target, "/?x=1");

    req.url = "http://admin:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/missing";
    const HttpResponse r = ask(net, req);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Basic YWRtaW46czNjcmV0");
    EXPECT_EQ(urlForDisplay(req.url),
              "http://admin:***@127.0.0.1:" + std::to_string(server.port()) + "/missing");
    EXPECT_EQ(r.status, 404);

    req.url = server.url("/script.php");
    req.method = "POST";
    req.headers = {{"Content-Type", "multipart/form-data; boundary=Xu02=$"}};
    req.body = "--Xu02=$--\r\n";
    EXPECT_EQ(ask(net, req).body, "OK");
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.body, req.body);
    EXPECT_EQ(sent.header("Content-Type"), "multipart/form-data; boundary=Xu02=$");
    EXPECT_EQ(sent.header("Expect"), "");

    req.headers.clear();
    req.body.clear();
    ask(net, req);
    EXPECT_EQ(server.requests().back().header("Content-Type"), "")
        << "no form type the caller did not give";
}

// A download may refuse any address on its way, its first or a redirect's: nothing is asked of
// a refused address and the reason names it.
TEST_F(CurlNetTest, ADownloadMayRefuseAnAddressOnItsWay) {
    HttpTestServer other("127.0.0.2");
    other.route("GET", "/map.bms", HttpReply::ok("BMS elsewhere"));
    HttpReply away;
    away.status = 302;
    away.reason = "Found";
    away.with("Location", other.url("/map.bms"));
    server.route("GET", "/away", away);
    server.route("GET", "/map.bms", HttpReply::ok("BMS here"));
    const auto fetchOnly = [&](const std::string& url, const std::string& host) {
        std::vector<std::string> asked;
        DownloadEnd end;
        put(tmp.path() / "keep", "old");
        DownloadHandlers handlers;
        handlers.finished = [&](const DownloadEnd& e) { end = e; };
        handlers.mayRequest = [&](const std::string& hop) {
            asked.push_back(hop);
            return hop.find(host) != std::string::npos;
        };
        settle(*net.startDownload(url, tmp.path() / "keep", handlers));
        return std::pair(end, asked);
    };
    const auto [refused, asked] = fetchOnly(server.url("/away"), "//127.0.0.1:");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.statusCode, 0);
    EXPECT_EQ(refused.status, "The server sent the request on to an address that is not safe: " +
                                  other.url("/map.bms"));
    EXPECT_EQ(asked, (std::vector<std::string>{server.url("/away"), other.url("/map.bms")}));
    EXPECT_EQ(other.requestCount(), 0u);
    EXPECT_EQ(slurp(tmp.path() / "keep"), "old");

    const auto [first, _] = fetchOnly(server.url("/map.bms"), "//127.0.0.2:");
    EXPECT_EQ(first.status, "This file is not fetched from " + server.url("/map.bms"));
    EXPECT_EQ(server.requestCount(), 1u) << "only the redirect was asked for";

    const auto [allowed, hops] = fetchOnly(server.url("/away"), "//127.0.0.");
    EXPECT_TRUE(allowed.ok) << allowed.status;
    EXPECT_EQ(slurp(tmp.path() / "keep"), "BMS elsewhere");
}

// Behind a proxy every request goes through it, as the environment says.
TEST_F(CurlNetTest, AProxyFromTheEnvironmentSeesEveryRequest) {
    HttpTestServer proxy;
    const std::string url = server.url("/map.bms");
    proxy.route("GET", url, HttpReply::ok("BMS via proxy"));
    proxy.route("CONNECT", "127.0.0.1:" + std::to_string(server.port()),
                [](const qarn::testing::HttpRequestRecord&) {
                    HttpReply no;
                    no.status = 403;
                    no.reason = "Forbidden";
                    return no;
                });
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    const std::string at = "http://127.0.0.1:" + std::to_string(proxy.port());
    ScopedEnv http("http_proxy", at);
    ScopedEnv https("https_proxy", at);

    const Fetched f = fetch(url);
    EXPECT_EQ(f.downloaded, "BMS via proxy");
    EXPECT_EQ(f.started, "BMS via proxy");
    EXPECT_EQ(f.response.body, "BMS via proxy");
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(proxy.requestCount(), 3u);

    const auto refused = net.download("https://127.0.0.1:" + std::to_string(server.port()) + "/x",
                                      tmp.path() / "keep");
    EXPECT_EQ(reasonOf(refused), "The proxy refused the connection: it answered 403");
    EXPECT_EQ(server.requestCount(), 0u);

    // A proxy nobody answers at is named, by its IPv6 address too; a server the proxy is not
    // used for is not the proxy.
    for (const std::string dead : {"127.0.0.1:1", "[::1]:1"}) {
        ScopedEnv proxied("http_proxy", "http://" + dead);
        const std::string why = reasonOf(net.download(url, tmp.path() / "keep"));
        EXPECT_TRUE(why.starts_with("The proxy at " + dead + " could not be reached (")) << why;
    }
    ScopedEnv dead("http_proxy", "http://127.0.0.1:1");
    ScopedEnv except("no_proxy", "127.0.0.1");
    EXPECT_TRUE(reasonOf(net.download("http://127.0.0.1:9/x", tmp.path() / "keep"))
                    .starts_with("No connection could be made ("));
}

// https against a certificate authority made here: a certificate it signed for this address is
// trusted through CURL_CA_BUNDLE; one it did not sign, or signed for another name, is refused,
// and so is a redirect from https to plain http.
TEST_F(CurlNetTest, HttpsTrustsOnlyCertificatesForTheAddress) {
    const fs::path d = tmp.path();
    put(d / "certs.sh", R"(set -e
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $key -keyout ca.key -out ca.pem -days 2 -subj /CN=QarnTestCA
for host in good:IP:127.0.0.1 wrong:DNS:wrong.invalid; do
  name=${host%%:*}
  openssl req $key -keyout $name.key -out $name.csr -subj /CN=test
  printf "subjectAltName=${host#*:}" > $name.ext
  openssl x509 -req -in $name.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $name.pem \
    -days 2 -extfile $name.ext
done
openssl req -x509 $key -keyout self.key -out self.pem -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1
)");
    ASSERT_EQ(std::system(("cd '" + d.string() + "' && bash certs.sh >log 2>&1").c_str()), 0)
        << slurp(d / "log");
    // One https server per certificate; each serves a map and a redirect to plain http.
    put(d / "serve.py", R"(import http.server, ssl, sys, threading
plain = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/to-plain":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:" + plain + "/map.bms")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = b"BMS secure"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
ports = []
for name in ("good", "wrong", "self"):
    s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    c.load_cert_chain(name + ".pem", name + ".key")
    s.socket = c.wrap_socket(s.socket, server_side=True)
    threading.Thread(target=s.serve_forever, daemon=True).start()
    ports.append(str(s.server_address[1]))
print(" ".join(ports), flush=True)
sys.stdin.read()
)");
    server.route("GET", "/map.bms", HttpReply::ok("BMS plain"));
    QProcess https;
    https.setWorkingDirectory(QString::fromStdString(d.string()));
    // A busy machine may bring the servers up slowly, or make a start fail: started again until
    // they say their ports, within a generous bound.
    QElapsedTimer clock;
    clock.start();
    for (int tries = 0;
         tries < 5 && !https.canReadLine() && clock.elapsed() < testworld::kEventGuardMs; ++tries) {
        https.start("python3", {"serve.py", QString::number(server.port())});
        while (https.state() != QProcess::NotRunning && !https.canReadLine() &&
               clock.elapsed() < testworld::kEventGuardMs)
            https.waitForReadyRead(100);
        if (!https.canReadLine()) {
            https.kill();
            https.waitForFinished();
        }
    }
    ASSERT_TRUE(https.canReadLine()) << https.readAllStandardError().toStdString();
    const QStringList ports = QString::fromLatin1(https.readLine()).trimmed().split(' ');
    ASSERT_EQ(ports.size(), 3);
    const auto at = [&](int i, const char* path) {
        return "https://127.0.0.1:" + ports[i].toStdString() + path;
    };
    ScopedEnv bundle("CURL_CA_BUNDLE", (d / "ca.pem").string());
    // The handshakes are the Python servers' work: a busy machine may take seconds over them.
    CurlNet patient{NetLimits::givingUpAfter(std::chrono::seconds(60))};
    const auto fetch = [&](const std::string& url) { return this->fetch(url, patient); };

    const Fetched good = fetch(at(0, "/map.bms"));
    EXPECT_EQ(good.downloaded, "BMS secure") << reasonOf(good.download);
    EXPECT_EQ(good.started, "BMS secure");
    EXPECT_EQ(good.response.body, "BMS secure");
    for (int i : {1, 2}) {
        SCOPED_TRACE(i == 1 ? "wrong host" : "self-signed");
        const Fetched bad = fetch(at(i, "/map.bms"));
        EXPECT_EQ(bad.downloaded, "old");
        EXPECT_EQ(bad.started, "old");
        EXPECT_FALSE(bad.response.ok);
        EXPECT_TRUE(reasonOf(bad.download).starts_with("The server's certificate is not trusted"))
            << reasonOf(bad.download);
    }
    // Once a hop was https, a later hop to plain http is refused, however the chain began.
    HttpReply up;
    up.status = 302;
    up.reason = "Found";
    up.with("Location", at(0, "/to-plain"));
    server.route("GET", "/up", up);
    for (const std::string& start : {at(0, "/to-plain"), server.url("/up")}) {
        SCOPED_TRACE(start);
        const Fetched down = fetch(start);
        EXPECT_EQ(down.downloaded, "old");
        EXPECT_EQ(down.started, "old");
        EXPECT_EQ(reasonOf(down.download),
                  "The server sent the request on to an address that is not safe");
        EXPECT_FALSE(down.response.ok);
    }
    for (const auto& r : server.requests()) EXPECT_EQ(r.path, "/up");
    https.closeWriteChannel();
    https.waitForFinished(5000);
}

// Whether the machine is on a network, read without Qt's network module (so that asking, as the
// launcher's main window does while it is built, loads no transport): the same answer Qt gives.
TEST(CurlNetConnected, AnswersAsQtsListOfInterfaces) {
    bool qt = false;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        qt =
            qt || (flags.testFlag(QNetworkInterface::IsUp) &&
                   flags.testFlag(QNetworkInterface::IsRunning) &&
                   !flags.testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty());
    }
    EXPECT_EQ(platform::hasOutsideInterface(), qt);
    EXPECT_EQ(platform::CurlNet().isConnected(), qt);
}

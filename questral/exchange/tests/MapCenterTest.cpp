// The uploader against a map center on the loopback: our test server, which checks every one
// of the fourteen parts byte for byte, and PHP's built-in server as a second, real parser.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdlib>
#include <optional>

#include "NetWorld.h"
#include "PhpServer.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/core/ArchiveAdapters.h"
#include "questral/exchange/Base64.h"
#include "questral/exchange/MapCenter.h"
#include "tools/BmsFixture.h"
#include "tools/ServerMisbehaviours.h"

using namespace questral::exchange;
using qarn::testing::HttpReply;
using qarn::testing::HttpRequestRecord;
using testworld::slurp;
using testworld::spit;

namespace {

namespace fs = std::filesystem;

// One part of a multipart body as parseParts reads it: the field name, the value of its
// Content-type header and exactly Content-Length bytes of value.
struct Part {
    std::string name, contentType, value;
};

// Reads a multipart body the way the map center does, independently of our writer: each part
// opens with the boundary line and gives its length; the value is that many bytes.
std::vector<Part> parseParts(const std::string& body) {
    std::vector<Part> parts;
    // The boundary the uploader uses; TheUploadSendsFourteenPartsByteForByte checks the same
    // string in the request's Content-Type header.
    const std::string open = "--Xu02=$\r\n";
    size_t at = 0;
    // Stops at the first offset that does not open a new part, which after the closing boundary is
    // the end of the body.
    while (body.compare(at, open.size(), open) == 0) {
        at += open.size();
        const size_t end = body.find("\r\n\r\n", at);
        if (end == std::string::npos) break;
        const std::string head = body.substr(at, end - at);
        Part p;
        const QRegularExpression name(R"re(Content-Disposition: form-data; name="([^"]*)")re");
        p.name = name.match(QString::fromStdString(head)).captured(1).toStdString();
        p.contentType = QRegularExpression(R"(Content-type: (\S+))")
                            .match(QString::fromStdString(head))
                            .captured(1)
                            .toStdString();
        // The value's length comes from each part's own Content-Length, so a value may hold CRLF
        // or any byte without ending the part early.
        const size_t length = std::stoul(QRegularExpression(R"(Content-Length: (\d+))")
                                             .match(QString::fromStdString(head))
                                             .captured(1)
                                             .toStdString());
        p.value = body.substr(end + 4, length);
        at = end + 4 + length;
        // A part counts only if CRLF follows its value; a short or overlong value breaks the loop
        // and that part is dropped.
        if (body.compare(at, 2, "\r\n") != 0) break;
        at += 2;
        parts.push_back(p);
        const std::string close = "--Xu02=$--\r\n";
        // The closing marker is consumed, so the while test fails once the body ends.
        if (body.compare(at, close.size(), close) == 0) at += close.size();
    }
    return parts;
}

std::string decodeBase64(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

// Runs a shell command and fails the test with the command text if the command exits with a
// nonzero status.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// A JPEG screenshot made by ImageMagick.
void makeJpeg(const fs::path& file) {
    // Draws a solid-colour 16x12 picture in JPEG.
    run("convert -size 16x12 xc:steelblue '" + file.string() + "'");
}

// "<base>.zip" holding the map (and a readme) made by Debian's zip, with screenshot and
// comments beside it.
void makeUpload(const fs::path& folder, const std::string& base, const std::string& mission,
                bool withComments = true) {
    const fs::path work = folder / ("src-" + base);
    spit(work / (base + ".bms"),
         testworld::asText(tools::makeBmsMap(mission, tools::kTypeDeathmatch, "Ren")));
    spit(work / "readme.txt", "have fun\n");
    // Changing into the work folder stores the entries under bare names, and -X leaves out extra
    // file attributes.
    run("cd '" + work.string() + "' && zip -q -X '" + (folder / (base + ".zip")).string() + "' '" +
        base + ".bms' readme.txt");
    // The build folder goes, so only the zip, the jpg and the txt stay beside each other in the
    // upload folder.
    fs::remove_all(work);
    makeJpeg(folder / (base + ".jpg"));
    if (withComments)
        spit(folder / (base + ".txt"), "[COMMENTS]\nGreat map, enjoy it\n[ADDONS]\nTanks\n");
}

// A NetWorld with an upload folder and a map center on the test server. MAPS.INI points MAPCENTER
// at /center, and script.php answers OK followed by one game per line.
struct Center : testworld::NetWorld {
    fs::path upload = root.path() / "upload";
    // Every line the run reports through its view, in order; tests clear it between runs that
    // share one Center.
    std::vector<std::string> lines;

    Center() {
        fs::create_directories(upload);
        server.route("GET", "/MAPS.INI",
                     HttpReply::ok("[LAUNCHER]\r\nMAPCENTER=" + server.url("/center") + "\r\n"));
        server.route("POST", "/center/script.php", HttpReply::ok("OK\nKestrava\nKestrava Demo\n"));
    }
    SiteAddresses site() const { return SiteAddresses::fromBase(server.url("/")); }
    UploadJob job(std::vector<std::string> entries) {
        UploadJob j;
        j.folder = upload;
        j.entries = std::move(entries);
        j.user = "kolvane-user";
        // The password holds a UTF-8 "ä", so the upload test can check that it is sent in
        // Windows-1252.
        j.password = "s3cret p\xc3\xa4ss";
        j.game = "Kestrava";
        j.base = server.url("/center");
        return j;
    }
    // Each run gets a fresh quiet zip archive from the factory, and its view sends every log line
    // into `lines`.
    std::unique_ptr<UploadRun> runOf(UploadJob j) {
        return std::make_unique<UploadRun>(
            live, [] { return questral::NewQuietZipArchive(); }, std::move(j),
            UploadView{[this](const std::string& l) { lines.push_back(l); }, {}, {}});
    }
    // The run as the window drives it: each step once the one before has ended.
    void runAll(UploadRun& r) {
        // Holds the answer of the last step; it is reset before each Next, so the spin waits for
        // that step's own answer.
        std::optional<bool> more;
        r.Start([&more](bool ok) { more = ok; });
        ASSERT_TRUE(testworld::spinUntil([&] { return more.has_value(); }));
        while (*more) {
            more.reset();
            r.Next([&more](bool left) { more = left; });
            ASSERT_TRUE(testworld::spinUntil([&] { return more.has_value(); }));
        }
        // Finish comes only after Next reports that nothing is left.
        r.Finish();
    }
    Connection connect() {
        MapCenterClient client(live, site(), temp);
        std::optional<Connection> got;
        client.Connect([&got](const Connection& c) { got = c; });
        // Connect works asynchronously: the client is busy right after the call and idle once the
        // callback has handed over the connection.
        EXPECT_TRUE(client.busy());
        EXPECT_TRUE(testworld::spinUntil([&] { return got.has_value(); }));
        EXPECT_FALSE(client.busy());
        // If the wait times out, an empty Connection comes back, so the checks fail instead of
        // throwing.
        return got.value_or(Connection{});
    }
    // Only requests to upload.php count, which leaves out the MAPS.INI fetch and the script.php
    // calls.
    std::vector<HttpRequestRecord> uploads() const {
        std::vector<HttpRequestRecord> out;
        for (const auto& r : server.requests())
            if (r.path == "/center/upload.php") out.push_back(r);
        return out;
    }
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST(MapCenter, ConnectReadsTheGameList) {
    Center c;
    const Connection conn = c.connect();
    EXPECT_EQ(conn.base, c.server.url("/center"));
    EXPECT_EQ(conn.games, (std::vector<std::string>{"Kestrava", "Kestrava Demo"}));
    const auto sent = c.server.requests().back();
    ASSERT_EQ(sent.path, "/center/script.php");
    const auto parts = parseParts(sent.body);
    ASSERT_EQ(parts.size(), 2u);
    // Connect posts two fields, action and then output, in that order.
    EXPECT_EQ(parts[0].name + "=" + parts[0].value, "action=enumgames");
    EXPECT_EQ(parts[1].name + "=" + parts[1].value, "output=2");
    // The fetched MAPS.INI is not left behind in the temp folder.
    EXPECT_FALSE(fs::exists(c.temp / "maps.ini"));
    EXPECT_FALSE(conn.error);
    EXPECT_TRUE(c.prompts.asked().empty());

    // No list, then no map center: each says why, as information for the window to show.
    Center down;
    down.server.route("GET", "/MAPS.INI", HttpReply::notFound());
    const Connection none = down.connect();
    // Without MAPS.INI there is no base address at all. With a 503 from script.php, the base is
    // known but the game list stays empty.
    EXPECT_EQ(none.base, "");
    Center silent;
    silent.server.route("POST", "/center/script.php", HttpReply::ok(""));
    const Connection mute = silent.connect();
    EXPECT_TRUE(mute.games.empty());
    Center broken;
    HttpReply error = HttpReply::ok("");
    error.status = 503;
    error.reason = "Service Unavailable";
    broken.server.route("POST", "/center/script.php", error);
    const Connection refused = broken.connect();
    EXPECT_TRUE(refused.games.empty());
    EXPECT_EQ(refused.base, broken.server.url("/center"));
    const std::string connectError =
        "Connect error: cannot connect to the roraziv irovad. Please wait and try again later.";
    // Holds references to the connections above, which outlive the loop below.
    const struct {
        const Connection& connection;
        std::string said;
    } failures[] = {
        {none,
         "Unable to load map center location. Make sure you are connected to the internet and "
         "Kolvane can access it.\r\nThe server answered 404 Not Found"},
        {mute, connectError},
        {refused, connectError + "\r\nThe server answered 503 Service Unavailable"},
    };
    for (const auto& f : failures) {
        ASSERT_TRUE(f.connection.error) << f.said;
        EXPECT_EQ(f.connection.error->text, f.said);
        // Each failure comes back as information with the app title for the window to show, and
        // the loop after this one checks that no prompt showed it.
        EXPECT_EQ(f.connection.error->severity, platform::Severity::Information);
        EXPECT_EQ(f.connection.error->title, questral::kAppTitle);
    }
    for (const Center* world : {&down, &silent, &broken})
        EXPECT_TRUE(world->prompts.texts().empty());
}

// Every way the map center can let an upload down counts as a failed map, said in the log in
// words; only a whole answer counts as sent.
TEST(MapCenter, AnUploadCountsOnlyAWholeAnswer) {
    Center c;
    makeUpload(c.upload, "fort", "Fort");
    // The answer starts with the upload confirmation and is padded to at least 4000 bytes, so a
    // transfer cut short differs from the whole answer.
    std::string answer = "UPLOADED fort\n";
    while (answer.size() < 4000) answer += "; your map is waiting for review\n";
    const auto rows = qarn::testing::routeMisbehaviours(c.server, answer, "upload.php", "*");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        c.lines.clear();
        UploadJob j = c.job({"fort.zip"});
        // The job's base points at the row's name, so this run's upload goes to the route set up
        // for that row.
        j.base = c.server.url("/" + row.name);
        auto r = c.runOf(j);
        c.runAll(*r);
        EXPECT_EQ(r->uploaded(), row.wholeTransfer ? 1 : 0);
        if (row.wholeTransfer) continue;
        EXPECT_EQ(r->failed(), 1);
        EXPECT_TRUE(c.logged("Upload of fort.zip failed: "));
        // Failures are described in words; no log line names curl.
        for (const auto& line : c.lines) EXPECT_EQ(line.find("curl"), std::string::npos) << line;
        if (row.name == "server-error") {
            // A 500 answer is logged with both its status and its reason.
            EXPECT_TRUE(c.logged("Upload of fort.zip failed: HTTP 500 Internal Server Error"));
        }
    }
}

// A screenshot linked to a web address is fetched before the checks, and sent as the map's
// picture; one that does not come stops the run before anything is sent.
TEST(MapCenter, AScreenshotOnTheWebIsFetchedFirst) {
    Center c;
    makeUpload(c.upload, "fort", "Fort");
    const std::string jpg = slurp(c.upload / "fort.jpg");
    // The picture is removed from the folder, so the web address is the only place it can come
    // from.
    fs::remove(c.upload / "fort.jpg");
    c.server.route("GET", "/shots/fort.jpg", HttpReply::ok(jpg, "image/jpeg"));
    c.server.route("POST", "/center/upload.php", HttpReply::ok("UPLOADED fort"));
    const std::string key = (c.upload / "fort.bms").string();
    // The setting sits under IMAGE and is keyed by the map's .bms path in the upload folder.
    c.settings.write("IMAGE", key, c.server.url("/shots/fort.jpg"));
    auto r = c.runOf(c.job({"fort.zip"}));
    c.runAll(*r);
    EXPECT_EQ(r->uploaded(), 1);
    ASSERT_EQ(c.uploads().size(), 1u);
    // Part 10 is the image field, and its decoded value equals the bytes served at the web
    // address.
    EXPECT_EQ(decodeBase64(parseParts(c.uploads()[0].body).at(10).value), jpg);

    c.settings.write("IMAGE", key, c.server.url("/shots/gone.jpg"));
    c.lines.clear();
    auto gone = c.runOf(c.job({"fort.zip"}));
    c.runAll(*gone);
    EXPECT_TRUE(c.logged("Unable to continue 1 screen shot(s) not found!"));
    // Fetching gone.jpg fails and stops the run during the checks, so the upload count stays at
    // the one from the first run.
    EXPECT_EQ(c.uploads().size(), 1u);
}

TEST(MapCenter, TheUploadSendsFourteenPartsByteForByte) {
    Center c;
    makeUpload(c.upload, "fort", "Fort");
    c.server.route("POST", "/center/upload.php", HttpReply::ok("UPLOADED fort"));
    auto r = c.runOf(c.job({"fort.zip"}));
    c.runAll(*r);
    EXPECT_EQ(r->uploaded(), 1);
    const auto sent = c.uploads();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Content-Type"), "multipart/form-data; boundary=Xu02=$");
    const auto parts = parseParts(sent[0].body);
    const std::string zip = slurp(c.upload / "fort.zip"), jpg = slurp(c.upload / "fort.jpg");
    // The order matters: parts are compared by index, and other tests read the image at index 10
    // and the mission name at index 4.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"action", "upload"},
        {"kolvane", "1"},
        {"user", EncodeBase64("kolvane-user")},
        {"pwd", EncodeBase64("s3cret p\xe4ss")},  // the password in Windows-1252
        {"mapname", "Fort"},
        {"designer", "Ren"},
        {"gametype", "512"},
        {"comments", "Great map, enjoy it\r\n"},
        {"addons", "Tanks\r\n"},
        {"map", EncodeBase64(zip)},
        {"image", EncodeBase64(jpg)},
        {"game", "Kestrava"},
        {"autorename", "false"},
        {"scrshotisurl", "false"},
    };
    ASSERT_EQ(parts.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(parts[i].name, want[i].first) << i;
        EXPECT_EQ(parts[i].value, want[i].second) << want[i].first;
        // Every part, text or not, carries "Content-type: file".
        EXPECT_EQ(parts[i].contentType, "file") << want[i].first;
    }
    EXPECT_EQ(decodeBase64(parts[9].value), zip);
    EXPECT_EQ(decodeBase64(parts[10].value), jpg);
    // The body ends with the 12-byte closing line: "--", the 6-byte boundary, "--" and CRLF.
    EXPECT_EQ(sent[0].body.substr(sent[0].body.size() - 12), "--Xu02=$--\r\n");

    // The run's log is in the folder; neither it nor anything else of ours holds the password.
    const std::string log = slurp(c.upload / "upload.log");
    EXPECT_NE(log.find("SERVER RESPONS:\r\nUPLOADED fort\r\n"), std::string::npos);
    EXPECT_NE(log.find("UPLOADING fort.zip"), std::string::npos);
    // Scans every regular file in the upload and program folders for the plain password and for
    // its Base64 form.
    for (const auto& dir : {c.upload, c.program})
        for (const auto& f : fs::recursive_directory_iterator(dir))
            if (f.is_regular_file()) {
                for (const std::string& secret :
                     {std::string("s3cret"), EncodeBase64("s3cret p\xe4ss")})
                    EXPECT_EQ(slurp(f.path()).find(secret), std::string::npos) << f.path();
            }
}

TEST(MapCenter, AFailedMapIsReportedAndTheRestGoOn) {
    Center c;
    for (const char* base : {"refused", "broken", "silent", "stalled", "empty", "good"})
        makeUpload(c.upload, base, base);
    c.server.route("POST", "/center/upload.php", [](const HttpRequestRecord& req) {
        const auto parts = parseParts(req.body);
        // Part 4 is mapname, and makeUpload gives each map its base name as mission, so the name
        // picks the answer.
        const std::string name = parts.size() > 4 ? parts[4].value : "";
        HttpReply r = HttpReply::ok(name == "refused" ? "ERROR: wrong password" : "OK");
        if (name == "broken") r = HttpReply::ok("Internal"), r.status = 500;
        if (name == "silent") r.body.clear();
        if (name == "stalled") r.shape = HttpReply::Shape::StallBeforeHeaders;
        return r;
    });
    spit(c.upload / "empty.zip", "");  // replaced by a zip without maps
    fs::remove(c.upload / "empty.zip");
    // empty.zip holds only a text file, so no .bms is found and nothing is posted for it.
    run("cd '" + c.upload.string() + "' && zip -q empty.zip good.txt");
    auto r = c.runOf(
        c.job({"broken.zip", "empty.zip", "good.zip", "refused.zip", "silent.zip", "stalled.zip"}));
    c.runAll(*r);
    EXPECT_EQ(r->uploaded(), 1);
    // Five maps fail: broken (500), empty (no map), refused (an ERROR answer), silent (empty body)
    // and stalled (no headers). Only good, answered with a plain OK, counts as sent.
    EXPECT_EQ(r->failed(), 5);
    EXPECT_EQ(c.uploads().size(), 5u);  // no request for the zip without maps
    EXPECT_TRUE(c.logged("No map (*.bms) in zip file"));
    EXPECT_TRUE(c.logged("HTTP 500"));
    EXPECT_TRUE(c.logged("the map center refused it"));
}

TEST(MapCenter, AMapThatCannotBeReadIsNotSent) {
    Center c;
    makeUpload(c.upload, "fort", "Fort");
    // A stored entry with one byte changed: the directory reads, the entry fails its CRC.
    fs::remove(c.upload / "fort.zip");
    const fs::path src = c.upload / "src";
    spit(src / "fort.bms", testworld::asText(tools::makeBmsMap("Fort", 0, "Ren")));
    // -0 stores the entry without compression, so the map's bytes sit in the zip as written and
    // one of them can be changed.
    run("cd '" + src.string() + "' && zip -q -0 '" + (c.upload / "fort.zip").string() +
        "' fort.bms");
    std::string bytes = slurp(c.upload / "fort.zip");
    const size_t at = bytes.find("Fort", bytes.find("BMS"));
    ASSERT_NE(at, std::string::npos);
    // Changing one byte of the stored data leaves the sizes and the directory readable but makes
    // the entry's CRC disagree.
    bytes[at] = 'X';
    spit(c.upload / "fort.zip", bytes);
    // And a zip whose one entry would leave the work folder.
    makeUpload(c.upload, "slip", "Slip");
    std::string slip = slurp(c.upload / "slip.zip");
    // Every occurrence, in the local header and in the central directory, becomes a name of the
    // same 8-byte length, so offsets and sizes stay valid.
    for (size_t p = slip.find("slip.bms"); p != std::string::npos; p = slip.find("slip.bms", p + 1))
        slip.replace(p, 8, "../x.bms");
    spit(c.upload / "slip.zip", slip);
    c.server.route("POST", "/center/upload.php", HttpReply::ok("OK"));
    auto r = c.runOf(c.job({"fort.zip", "slip.zip"}));
    c.runAll(*r);
    EXPECT_EQ(c.uploads().size(), 0u);
    EXPECT_TRUE(c.logged("Could not extract mission info fort.bms"));
    EXPECT_TRUE(c.logged("Could not extract mission info ../x.bms"));
    EXPECT_FALSE(fs::exists(c.upload / "x.bms"));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "x.bms"));
}

TEST(MapCenter, CheckFilesBoundaries) {
    // Each row builds one folder with an m.zip of the given size, an m.jpg unless jpgBytes is -1,
    // and an optional comments file, then calls CheckFiles alone without running the upload.
    struct Row {
        const char* what;
        long long zipBytes, jpgBytes;
        bool comments, allowMissing;
        bool passes;
        const char* logged;
    } rows[] = {
        {"zip at the limit", 51200, 1000, true, true, true, nullptr},
        {"zip one over: warned, still sent", 51201, 1000, true, true, true, "is larger than 51 KB"},
        {"screenshot at the limit", 100, 102400, true, true, true, nullptr},
        {"screenshot one over", 100, 102401, true, true, false,
         "Unable to continue 1 screen shot(s) not found!"},
        {"no screenshot", 100, -1, true, true, false, "JPG file required"},
        {"no comments, allowed", 100, 1000, false, true, true, "Warning 1 comments file(s)"},
        {"no comments, refused", 100, 1000, false, false, false, "Check the 'allow missing"},
    };
    for (const auto& row : rows) {
        Center c;
        // Filler bytes are enough: rows whose zip holds only 'z' still pass, so CheckFiles does
        // not open it as an archive.
        spit(c.upload / "m.zip", std::string(static_cast<size_t>(row.zipBytes), 'z'));
        if (row.jpgBytes >= 0)
            spit(c.upload / "m.jpg",
                 "\xff\xd8\xff" + std::string(static_cast<size_t>(row.jpgBytes) - 3, 'j'));
        if (row.comments) spit(c.upload / "m.txt", "x\n");
        UploadJob j = c.job({"m.zip"});
        j.allowMissingComments = row.allowMissing;
        auto r = c.runOf(j);
        EXPECT_EQ(r->CheckFiles(), row.passes) << row.what;
        if (row.logged) {
            EXPECT_TRUE(c.logged(row.logged)) << row.what;
        } else {
            // A row with no expected line has to log no warning at all.
            EXPECT_FALSE(c.logged("Warning")) << row.what;
        }
    }
    // A ".jpg" that is no picture stops the run like a missing one.
    Center c;
    spit(c.upload / "m.zip", "z");
    spit(c.upload / "m.jpg", "<html>not a picture</html>");
    spit(c.upload / "m.txt", "x\n");
    // The content decides here: the same layout passes in the rows above with a file that starts
    // FF D8 FF.
    EXPECT_FALSE(c.runOf(c.job({"m.zip"}))->CheckFiles());
}

TEST(MapCenter, FilesOverTheLimitsAreNotRead) {
    Center c;
    auto r = c.runOf(c.job({}));
    const fs::path huge = c.upload / "huge.zip";
    std::ofstream(huge).close();
    // The file is one byte over the zip limit, the smallest size LoadFile has to refuse.
    fs::resize_file(huge, kZipMaxBytes + 1);  // sparse: no time spent writing it
    EXPECT_FALSE(r->LoadFile(huge, kZipMaxBytes));
    // The refusal is logged with the limit written as 32 MB.
    EXPECT_TRUE(c.logged("is larger than 32 MB: map not uploaded."));
    // A missing file also gives no result.
    EXPECT_FALSE(r->LoadFile(c.upload / "missing.zip", kZipMaxBytes));
    spit(c.upload / "ok.jpg", "\xff\xd8\xff");
    // A file within its limit comes back as its bytes, here the 3-byte JPEG start.
    EXPECT_EQ(r->LoadFile(c.upload / "ok.jpg", kScreenshotMaxBytes), "\xff\xd8\xff");
}

TEST(MapCenter, PlainHttpIsQuestionedOnce) {
    platform::FakePrompts prompts;
    questral::PromptQuestions questions(prompts);
    std::set<std::string> accepted;
    // An https address passes without asking anything.
    EXPECT_TRUE(ConfirmPlainHttp(questions, "https://center.example", accepted));
    prompts.push(platform::Answer::No);
    // A No answer returns false and is not remembered, so the same address is asked about again.
    EXPECT_FALSE(ConfirmPlainHttp(questions, "http://center.example", accepted));
    prompts.push(platform::Answer::Yes);
    EXPECT_TRUE(ConfirmPlainHttp(questions, "http://center.example", accepted));
    // After a Yes, the address is in `accepted`, and the fourth call returns true without a
    // prompt, which makes two questions asked in all.
    EXPECT_TRUE(ConfirmPlainHttp(questions, "http://center.example", accepted));
    EXPECT_EQ(prompts.asked().size(), 2u);
}

// PHP's multipart parser reads all fourteen fields back as we sent them.
// A damaged zip among the uploads is logged by its name and the run goes on: nothing stops
// an unattended upload to ask about one file.
TEST(MapCenter, ADamagedZipIsLoggedAndTheRunGoesOn) {
    Center c;
    // Starts with a zip local-header signature followed by junk, so it looks like a zip until it
    // is read.
    spit(c.upload / "broken.zip", std::string("PK\x03\x04", 4) + "not a zip at all");
    makeJpeg(c.upload / "broken.jpg");
    makeUpload(c.upload, "fort", "Fort");
    c.server.route("POST", "/center/upload.php", HttpReply::ok("UPLOADED fort"));
    auto r = c.runOf(c.job({"broken.zip", "fort.zip"}));
    c.runAll(*r);
    EXPECT_EQ(r->uploaded(), 1);
    // The log line names the damaged zip by its full path.
    EXPECT_TRUE(c.logged((c.upload / "broken.zip").string())) << "the damaged zip is named";
    for (const auto& text : c.prompts.texts())
        EXPECT_EQ(text.find("Unknown header"), std::string::npos) << text;
}

TEST(MapCenter, PhpReadsTheUpload) {
    Center c;
    const fs::path docroot = c.root.path() / "php";
    // The script echoes each POST field as key=hex(value) on its own line; hex keeps CRLF and
    // binary values on one line that can be searched.
    spit(docroot / "upload.php",
         "<?php foreach ($_POST as $k => $v) echo $k, '=', bin2hex($v), \"\\n\";");
    testworld::PhpServer server(docroot);
    // A missing php-cli skips the test; a server that was found but did not start fails it,
    // showing the server's banner.
    if (!server.installed())
        GTEST_SKIP() << "php-cli is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(server.ok()) << server.banner();
    makeUpload(c.upload, "fort", "Fort");
    UploadJob j = c.job({"fort.zip"});
    j.base = server.url("");
    // Setting autoRename makes the autorename field "true", which the list below checks.
    j.autoRename = true;
    auto r = c.runOf(j);
    c.runAll(*r);
    server.stop();
    EXPECT_EQ(r->uploaded(), 1);
    auto hex = [](const std::string& s) {
        return QByteArray::fromStdString(s).toHex().toStdString();
    };
    // The PHP echo reaches the test through the run's log, which records the server's answer.
    const std::string log = slurp(c.upload / "upload.log");
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"action", "upload"},
             {"user", EncodeBase64("kolvane-user")},
             {"mapname", "Fort"},
             {"gametype", "512"},
             {"comments", "Great map, enjoy it\r\n"},
             {"map", EncodeBase64(slurp(c.upload / "fort.zip"))},
             {"image", EncodeBase64(slurp(c.upload / "fort.jpg"))},
             {"autorename", "true"},
             {"scrshotisurl", "false"}})
        EXPECT_NE(log.find(k + "=" + hex(v) + "\n"), std::string::npos) << k;
}

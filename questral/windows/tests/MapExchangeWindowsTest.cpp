// The map exchange's windows driven headless: map information, the preview manager and the
// picture choice against a loopback server, the uploader's password and warning, the updater.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/fakes/FakePrompts.h"
#include "platform/fakes/FakeSecretStore.h"
#include "platform/fakes/HereOnlyPrompts.h"
#include "questral/exchange/tests/NetWorld.h"
#include "questral/windows/FrmCenter.h"
#include "questral/windows/FrmMapInfo.h"
#include "questral/windows/FrmMapUpd.h"
#include "questral/windows/FrmPicture.h"
#include "questral/windows/tests/HeldWork.h"
#include "questral/windows/tests/WindowWorld.h"
#include "tools/BmsFixture.h"

using namespace questral;
using namespace testworld;
using platform::Answer;
using qarn::testing::HttpReply;
using qarn::testing::Trickle;

namespace {

struct NetWindowWorld : AppHolder, NetWorld {
    QtPutInWindows windows{prompts};
    PutInContext context{live, windows, [] { return NewPffArchive(); },
                         [this] { return NewZipArchive(live); }};
};

// The site the windows reach through $QUESTRAL_SITE_URL, while it lives; its map list names
// the map center at "/center".
struct NamedSite {
    explicit NamedSite(qarn::testing::HttpTestServer& server) {
        ::setenv("QUESTRAL_SITE_URL", server.url("/").c_str(), 1);
        server.route("GET", "/MAPS.INI",
                     HttpReply::ok("[LAUNCHER]\r\nMAPCENTER=" + server.url("/center") + "\r\n"));
    }
    ~NamedSite() { ::unsetenv("QUESTRAL_SITE_URL"); }
};

// A reply whose body waits until the test lets it go.
std::shared_ptr<Trickle> heldBack(qarn::testing::HttpTestServer& server, const std::string& method,
                                  const std::string& path, const std::string& body) {
    auto held = std::make_shared<Trickle>();
    HttpReply reply = HttpReply::ok(body);
    reply.trickle = held;
    reply.chunkSize = body.size();
    server.route(method, path, reply);
    return held;
}

size_t requestsFor(const qarn::testing::HttpTestServer& server, const std::string& path) {
    size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
}

// Typing goes through the event loop, as a user's does; whether it reached the box.
bool typed(QLineEdit* box, const QString& text) {
    for (const QChar c : text)
        QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, 0, {}, QString(c)));
    return spinUntil([&] { return box->text().endsWith(text); });
}

bool asked(const platform::FakePrompts& p, const std::string& text) {
    for (const auto& t : p.texts())
        if (t.find(text) != std::string::npos) return true;
    return false;
}

void expectNoFileHolds(const fs::path& folder, const std::string& text) {
    for (const auto& f : fs::recursive_directory_iterator(folder)) {
        if (!f.is_regular_file()) continue;
        EXPECT_EQ(slurp(f.path()).find(text), std::string::npos) << f.path();
    }
}

QImage testPicture() {
    QImage image(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 10, y * 15, 99));
    return image;
}

std::string encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

}  // namespace

TEST(MapInfoWindow, ShowsTheHeaderAndRefusesWhatIsNoMap) {
    WindowWorld w;
    auto bytes = tools::makeBmsMap("Valley Raid",
                                   tools::kTypeDeathmatch | tools::kTypeCaptureTheFlag, "Ren");
    bytes[144] = 10, bytes[145] = 20, bytes[146] = 30;
    spit(w.maps / "raid.bms", asText(bytes));
    FrmMapInfo info(w.context);
    info.setMapName((w.maps / "raid.bms").string());
    EXPECT_EQ(info.windowTitle(), "Map info raid.bms");
    EXPECT_EQ(info.TxtMissionName->text(), "Valley Raid");
    EXPECT_EQ(info.TxtDesigner->text(), "Ren");
    EXPECT_EQ(info.TxtMapType->text(), "Deathmatch, Capture the flag");
    EXPECT_EQ(info.TxtFogColor->text(), "10, 20, 30");
    // Display-only boxes that show the start of their text, however long.
    for (QLineEdit* box : info.findChildren<QLineEdit*>()) {
        EXPECT_TRUE(box->isReadOnly()) << box->objectName().toStdString();
        EXPECT_EQ(box->cursorPosition(), 0) << box->objectName().toStdString();
    }
    EXPECT_EQ(info.lblfogcolor->palette().color(QPalette::Window), QColor(30, 20, 10));
    const int narrow = info.width();
    info.Command2->click();
    EXPECT_GT(info.width(), narrow);
    EXPECT_EQ(info.Command2->text(), "<= No Preview");
    info.Command2->click();
    EXPECT_EQ(info.width(), narrow);
    EXPECT_EQ(info.Command2->text(), "Preview =>");

    spit(w.maps / "zip.bms", "PK\x03\x04 not a map");
    FrmMapInfo pk(w.context);
    pk.setMapName((w.maps / "zip.bms").string());
    EXPECT_TRUE(asked(w.prompts, "This map is not a BMS file"));
    EXPECT_EQ(pk.TxtMissionName->text(), "");
    FrmMapInfo gone(w.context);
    gone.setMapName((w.maps / "gone.bms").string());
    EXPECT_TRUE(asked(w.prompts, "Can't find map on your computer!"));
    // A zip whose chooser is cancelled leaves the window as designed.
    w.prompts.push(Answer::Cancel);
    FrmMapInfo zipped(w.context);
    zipped.setMapName((w.maps / "pack.zip").string());
    EXPECT_EQ(zipped.windowTitle(), "Kolvane - Map Info");
}

TEST(PictureWindows, APastedPictureIsSavedAsABitmapAndLinked) {
    WindowWorld w;
    const fs::path pics = w.root.path() / "pics";
    fs::create_directories(pics);
    w.settings.setImagePath(pics.string());
    const std::string map = (w.maps / "fort.bms").string();
    FrmPicture manager(w.services);
    manager.setMapName(map);
    QGuiApplication::clipboard()->setImage(testPicture());
    ASSERT_TRUE(manager.PasteFromClipboard());
    EXPECT_EQ(manager.txtimage->text(), "");
    EXPECT_EQ(manager.Update(), exchange::PictureSave::Stored);
    const fs::path bmp = pics / "fort.bms.bmp";
    EXPECT_EQ(manager.txtimage->text().toStdString(), bmp.string());
    EXPECT_EQ(QImage(QString::fromStdString(bmp.string())).convertToFormat(QImage::Format_RGB32),
              testPicture());
    EXPECT_EQ(w.settings.image("fort.bms"), bmp.string());

    // Another paste over the same file: No keeps the file, the link and the pasted picture.
    const std::string before = slurp(bmp);
    QImage other = testPicture();
    other.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(other);
    manager.PasteFromClipboard();
    w.prompts.push(Answer::No);
    EXPECT_EQ(manager.Update(), exchange::PictureSave::Declined);
    EXPECT_EQ(
        w.prompts.texts().back(),
        "This screen shot already exists do you want to overwrite the file " + bmp.string() + "?");
    EXPECT_EQ(slurp(bmp), before);
    EXPECT_EQ(manager.txtimage->text(), "");
    // With the full path chosen the link is kept under the path.
    manager.OptFileName0->setChecked(true);
    w.prompts.push(Answer::Yes);
    EXPECT_EQ(manager.Update(), exchange::PictureSave::Stored);
    EXPECT_EQ(w.settings.image(map), bmp.string());
    EXPECT_EQ(QImage(QString::fromStdString(bmp.string())).pixel(0, 0), qRgb(255, 0, 0));

    // Without a map nothing is stored, and the box says why.
    manager.setMapName("");
    manager.PasteFromClipboard();
    EXPECT_EQ(manager.Update(), exchange::PictureSave::Failed);
    EXPECT_EQ(w.prompts.texts().back(), "Choose a map before saving its picture.");
}

TEST(PictureWindows, TheChoiceDownloadsFromTheMapCenter) {
    NetWindowWorld w;
    const fs::path pics = w.root.path() / "pics";
    fs::create_directories(pics);
    w.settings.setImagePath(pics.string());
    const std::string jpeg = encoded(testPicture(), "JPG");
    w.server.route("GET", "/previews/Fort%20Shot.jpg", HttpReply::ok(jpeg, "image/jpeg"));
    FrmPictureSelect choice(w.live);
    choice.RefreshList(w.server.url("/previews/Fort%20Shot.jpg?v=2") + "\r\nfile:///etc/passwd\n",
                       "fort");
    EXPECT_EQ(choice.LblMsg->text().left(38), "Kolvane found the following pictures f");
    EXPECT_TRUE(choice.LblMsg->text().contains("for fort on"));
    ASSERT_EQ(choice.LstPictures->count(), 3);
    EXPECT_EQ(choice.LstPictures->item(0)->text(), "Fort Shot.jpg");
    EXPECT_FALSE(choice.Command1->isEnabled());
    choice.LstPictures->setCurrentRow(1);  // not a web address: never fetched
    ASSERT_TRUE(spinUntil([&] { return !choice.loading(); }));
    EXPECT_TRUE(asked(w.prompts, "Unable to download picture.\r\nOnly http and https addresses"));
    // The picture comes in the background; "OK" waits for it.
    choice.LstPictures->setCurrentRow(0);
    EXPECT_TRUE(choice.loading());
    EXPECT_FALSE(choice.Command1->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return !choice.loading(); }));
    EXPECT_TRUE(choice.Command1->isEnabled());
    EXPECT_FALSE(choice.ImgPreview->pixmap().isNull());
    choice.Command1->click();
    EXPECT_EQ(choice.downloaded(), (pics / "fort.jpg").string());
    // It waits in the private folder: only the manager's Save puts it in the picture folder.
    EXPECT_EQ(slurp(choice.chosenFile()), jpeg);
    EXPECT_FALSE(fs::exists(pics / "fort.jpg"));
    EXPECT_TRUE(asked(w.prompts, "The picture has been downloaded to '"));
    EXPECT_EQ(w.settings.image("fort.bms"), "");  // the link waits for the manager's Save
}

// A found picture replaces nothing when the manager is cancelled, and a different file of that
// name only when the user says so.
TEST(PictureWindows, AFoundPictureReplacesNothingUnasked) {
    NetWindowWorld w;
    const fs::path pics = w.root.path() / "pics";
    w.settings.setImagePath(pics.string());
    const std::string own = "the uploader's own screenshot";
    spit(pics / "ridge.jpg", own);
    const std::string jpeg = encoded(testPicture(), "JPG");
    spit(w.temp / "chosen.jpg", jpeg);  // as the choice window leaves it
    const std::string target = (pics / "ridge.jpg").string();
    {
        FrmPicture manager(w.live);
        manager.setMapName("ridge.bms");
        manager.takeChosenPicture(w.temp / "chosen.jpg", target);
        manager.CmdCancel->click();
    }
    EXPECT_EQ(slurp(pics / "ridge.jpg"), own);
    FrmPicture manager(w.live);
    manager.setMapName("ridge.bms");
    manager.takeChosenPicture(w.temp / "chosen.jpg", target);
    w.prompts.push(Answer::No);
    EXPECT_EQ(manager.Update(), exchange::PictureSave::Declined);
    EXPECT_TRUE(asked(w.prompts, "The file " + target + " already exists."));
    EXPECT_EQ(slurp(pics / "ridge.jpg"), own);
    w.prompts.push(Answer::Yes);
    EXPECT_EQ(manager.Update(), exchange::PictureSave::Stored);
    EXPECT_EQ(slurp(pics / "ridge.jpg"), jpeg);
}

TEST(UploaderWindow, ThePasswordLivesOnlyInTheKeyring) {
    WindowWorld w;
    platform::FakeSecretStore keyring;
    auto open = [&] {
        return std::make_unique<FrmCenter>(
            w.services, keyring, [&] { return NewZipArchive(w.services); }, CenterHooks{});
    };
    auto center = open();
    center->TxtUsername->setText("kolvane-user");
    center->TxtPassword->setText("hunter2-secret");
    center->ChPassword->setChecked(true);
    center->close();
    EXPECT_EQ(keyring.secret(exchange::kPasswordKey), "hunter2-secret");
    expectNoFileHolds(w.root.path(), "hunter2");
    EXPECT_EQ(w.settings.getUserName(), "kolvane-user");

    center = open();
    EXPECT_EQ(center->TxtPassword->text(), "hunter2-secret");
    center->ChPassword->setChecked(false);
    center->close();
    EXPECT_EQ(keyring.secret(exchange::kPasswordKey), std::nullopt);
    center = open();
    EXPECT_EQ(center->TxtPassword->text(), "");

    // No keyring: nothing is kept anywhere.
    platform::NoSecretStore none;
    FrmCenter bare(
        w.services, none, [&] { return NewZipArchive(w.services); }, CenterHooks{});
    bare.TxtPassword->setText("hunter2-secret");
    EXPECT_FALSE(asked(w.prompts, kNoKeyring));  // a keyring was there until now
    bare.ChPassword->setChecked(true);
    EXPECT_TRUE(asked(w.prompts, kNoKeyring));  // said when the box is ticked
    bare.close();
    expectNoFileHolds(w.root.path(), "hunter2");
}

// A keyring that takes its time (one the user must unlock first) leaves the window usable: the
// password fills the box when it comes, a password typed meanwhile stays, and an answer for a
// window already gone goes nowhere.
TEST(UploaderWindow, TheKeyringsAnswerComesWhileTheWindowWorks) {
    WindowWorld w;
    platform::FakeSecretStore keyring;
    keyring.store(exchange::kPasswordKey, "kept-secret");
    w.settings.setSavePass(1);
    keyring.holdAnswers = true;
    auto open = [&] {
        return std::make_unique<FrmCenter>(
            w.services, keyring, [&] { return NewZipArchive(w.services); }, CenterHooks{});
    };
    auto center = open();
    ASSERT_TRUE(center->ChPassword->isChecked());
    EXPECT_EQ(center->TxtPassword->text(), "");
    keyring.answer();
    EXPECT_EQ(center->TxtPassword->text(), "kept-secret");

    center = open();
    center->show();
    EXPECT_TRUE(typed(center->TxtPassword, "typed"));
    keyring.answer();
    EXPECT_EQ(center->TxtPassword->text(), "typed");

    center = open();
    center.reset();
    keyring.answer();  // under the sanitizers: nothing reaches the deleted window
}

// A folder with one map to upload: the zip made by Debian's zip, its screenshot and comments.
fs::path uploadFolder(const fs::path& root, const std::string& base = "fort",
                      const std::string& mission = "Fort") {
    const fs::path folder = root / "upload";
    spit(folder / "src" / (base + ".bms"),
         asText(tools::makeBmsMap(mission, tools::kTypeDeathmatch)));
    EXPECT_EQ(std::system(("cd '" + (folder / "src").string() + "' && zip -q ../" + base + ".zip " +
                           base + ".bms")
                              .c_str()),
              0);
    spit(folder / (base + ".jpg"), encoded(testPicture(), "JPG"));
    spit(folder / (base + ".txt"), "Great map\n");
    return folder;
}

// The site names the map center at "/center", which lists one game and takes every upload.
void serveMapCenter(qarn::testing::HttpTestServer& server) {
    server.route("GET", "/MAPS.INI",
                 HttpReply::ok("[LAUNCHER]\r\nMAPCENTER=" + server.url("/center") + "\r\n"));
    server.route("POST", "/center/script.php", HttpReply::ok("OK\nKestrava\n"));
    server.route("POST", "/center/upload.php", HttpReply::ok("UPLOADED"));
}

// The uploader, reaching the world's loopback site.
std::unique_ptr<FrmCenter> openUploader(NetWindowWorld& w, platform::SecretStore& keyring) {
    return std::make_unique<FrmCenter>(
        w.live, keyring, [&w] { return NewZipArchive(w.live); }, CenterHooks{},
        exchange::SiteAddresses::fromBase(w.server.url("/")));
}

TEST(UploaderWindow, WarnsOnceBeforeCredentialsGoOverPlainHttp) {
    NetWindowWorld w;
    serveMapCenter(w.server);
    const fs::path folder = uploadFolder(w.root.path());
    platform::FakeSecretStore keyring;
    const auto center = openUploader(w, keyring);
    center->Connect();
    EXPECT_TRUE(center->connecting());
    EXPECT_FALSE(center->Command1->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return !center->connecting(); }));
    EXPECT_TRUE(center->Command1->isEnabled());
    EXPECT_EQ(center->CmbGames->currentText(), "Kestrava");
    center->TxtDir->setText(QString::fromStdString(folder.string()));
    ASSERT_EQ(center->FileMaps->count(), 1);
    center->TxtUsername->setText("kolvane-user");
    center->TxtPassword->setText("pw");
    auto uploads = [&] {
        size_t n = 0;
        for (const auto& r : w.server.requests()) n += r.path == "/center/upload.php";
        return n;
    };
    w.prompts.push(Answer::No);
    EXPECT_FALSE(center->UploadAll());
    EXPECT_EQ(uploads(), 0u);
    w.prompts.push(Answer::Yes);
    ASSERT_TRUE(center->UploadAll());
    EXPECT_FALSE(center->Command1->isEnabled());
    EXPECT_TRUE(spinUntil([&] { return !center->uploading(); }));
    EXPECT_TRUE(center->Command1->isEnabled());
    ASSERT_TRUE(center->UploadAll());
    EXPECT_TRUE(spinUntil([&] { return !center->uploading(); }));
    EXPECT_EQ(uploads(), 2u);
    size_t warnings = 0;
    for (const auto& t : w.prompts.texts())
        warnings += t.find("does not encrypt") != std::string::npos;
    EXPECT_EQ(warnings, 2u);  // the refusal, then the one accepted; never again after that
    EXPECT_TRUE(center->txtLog->toPlainText().contains("SERVER RESPONS:\nUPLOADED"));
}

// A map center out of reach is said in the window's box, once; nothing is uploaded after it.
TEST(UploaderWindow, AMapCenterOutOfReachIsSaid) {
    NetWindowWorld w;
    w.server.route("GET", "/MAPS.INI", HttpReply::notFound());
    platform::FakeSecretStore keyring;
    const auto center = openUploader(w, keyring);
    center->Connect();
    ASSERT_TRUE(spinUntil([&] { return !center->connecting(); }));
    ASSERT_EQ(w.prompts.asked().size(), 1u);
    EXPECT_EQ(w.prompts.asked()[0].text,
              "Unable to load map center location. Make sure you are connected to the internet "
              "and Kolvane can access it.\r\nThe server answered 404 Not Found");
    EXPECT_EQ(w.prompts.asked()[0].icon, platform::Icon::Information);
    EXPECT_EQ(center->CmbGames->count(), 0);
    EXPECT_FALSE(center->UploadAll());
    EXPECT_TRUE(center->txtLog->toPlainText().contains("Not connected to the map center"));
}

// A map whose own name is not in its file name goes under the name the user types in the box.
TEST(UploaderWindow, AMapIsSentUnderTheNameTyped) {
    NetWindowWorld w;
    serveMapCenter(w.server);
    const fs::path folder = uploadFolder(w.root.path(), "ridge", "Fort");
    platform::FakeSecretStore keyring;
    const auto center = openUploader(w, keyring);
    center->Connect();
    ASSERT_TRUE(spinUntil([&] { return !center->connecting(); }));
    center->TxtDir->setText(QString::fromStdString(folder.string()));
    w.prompts.push(Answer::Yes);  // plain http
    w.prompts.pushText("Ridge Run");
    ASSERT_TRUE(center->UploadAll());
    ASSERT_TRUE(spinUntil([&] { return !center->uploading(); }));
    ASSERT_EQ(requestsFor(w.server, "/center/upload.php"), 1u);
    const auto& asked = w.prompts.asked().back();
    EXPECT_EQ(asked.kind, platform::FakePrompts::Kind::Input);
    EXPECT_EQ(asked.text,
              "Map name Error:\r\nmap: ridge.bms\r\nHas not the same mission name: Fort\r\n"
              "Please enter a valid name for this map");
    EXPECT_EQ(asked.title, kAppTitle);
    for (const auto& r : w.server.requests()) {
        if (r.path != "/center/upload.php") continue;
        EXPECT_NE(r.body.find("\r\n\r\nRidge Run\r\n"), std::string::npos);
    }
}

// While the game list and a map are on their way the window takes typing and shows that it
// waits; closing it then gives the upload up, and nothing calls into the window afterwards.
TEST(UploaderWindow, StaysUsableWhileItWorksAndClosingEndsTheWork) {
    NetWindowWorld w;
    w.server.route("GET", "/MAPS.INI",
                   HttpReply::ok("[LAUNCHER]\r\nMAPCENTER=" + w.server.url("/center") + "\r\n"));
    auto games = heldBack(w.server, "POST", "/center/script.php", "OK\nKestrava\n");
    auto answer = heldBack(w.server, "POST", "/center/upload.php", "UPLOADED");
    const fs::path folder = uploadFolder(w.root.path());
    platform::FakeSecretStore keyring;
    auto* center = new FrmCenter(
        w.live, keyring, [&] { return NewZipArchive(w.live); }, CenterHooks{},
        exchange::SiteAddresses::fromBase(w.server.url("/")));
    center->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FrmCenter> alive = center;
    center->show();
    center->Connect();
    ASSERT_TRUE(spinUntil([&] { return requestsFor(w.server, "/center/script.php") == 1; }));
    EXPECT_TRUE(center->connecting());
    EXPECT_EQ(center->cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(center->Command1->isEnabled());
    EXPECT_TRUE(typed(center->TxtUsername, "ren"));
    games->release();
    ASSERT_TRUE(spinUntil([&] { return !center->connecting(); }));
    EXPECT_EQ(center->CmbGames->currentText(), "Kestrava");
    EXPECT_NE(center->cursor().shape(), Qt::BusyCursor);

    center->TxtDir->setText(QString::fromStdString(folder.string()));
    center->TxtPassword->setText("pw");
    w.prompts.push(Answer::Yes);  // plain http
    ASSERT_TRUE(center->UploadAll());
    ASSERT_TRUE(spinUntil([&] { return requestsFor(w.server, "/center/upload.php") == 1; }));
    EXPECT_TRUE(center->uploading());
    EXPECT_FALSE(center->Command1->isEnabled());
    EXPECT_TRUE(center->CmdCancel->isEnabled());
    EXPECT_TRUE(typed(center->TxtPassword, "x"));
    const size_t said = w.prompts.texts().size();
    center->close();
    ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
    answer->release();
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(w.prompts.texts().size(), said);
    const std::string log = slurp(folder / "upload.log");
    EXPECT_NE(log.find("UPLOADING fort.zip"), std::string::npos);
    EXPECT_EQ(log.find("SERVER RESPONS"), std::string::npos);
}

// The search runs while the manager stays usable; its answer brings the choice, whose picture
// the manager then holds.
TEST(PictureWindows, TheSearchGoesOnWhileTheManagerStaysUsable) {
    NetWindowWorld w;
    NamedSite site(w.server);
    const fs::path pics = w.root.path() / "pics";
    fs::create_directories(pics);
    w.settings.setImagePath(pics.string());
    const std::string jpeg = encoded(testPicture(), "JPG");
    w.server.route("GET", "/previews/fort.jpg", HttpReply::ok(jpeg, "image/jpeg"));
    auto answer =
        heldBack(w.server, "POST", "/center/script.php", w.server.url("/previews/fort.jpg"));
    FrmPicture manager(w.live);
    manager.show();
    manager.setMapName((w.maps / "fort.bms").string());
    manager.CmdDownload_Click();
    ASSERT_TRUE(spinUntil([&] { return requestsFor(w.server, "/center/script.php") == 1; }));
    EXPECT_TRUE(manager.searching());
    EXPECT_FALSE(manager.CmdDownload->isEnabled());
    EXPECT_TRUE(typed(manager.txtimage, "typed"));
    // The choice is modal: the user picks the row, waits for its picture and takes it.
    bool taken = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* choice = qobject_cast<FrmPictureSelect*>(QApplication::activeModalWidget());
        if (!choice) return;
        if (choice->LstPictures->currentRow() < 0)
            choice->LstPictures->setCurrentRow(0);
        else if (!choice->loading() && !taken)
            taken = (choice->Command1->click(), true);
    });
    user.start(5);
    answer->release();
    ASSERT_TRUE(spinUntil([&] { return taken && !QApplication::activeModalWidget(); }));
    EXPECT_FALSE(manager.searching());
    EXPECT_TRUE(manager.CmdDownload->isEnabled());
    EXPECT_EQ(manager.txtimage->text().toStdString(), (pics / "fort.jpg").string());
    EXPECT_EQ(manager.Update(), exchange::PictureSave::Stored);
    EXPECT_EQ(slurp(pics / "fort.jpg"), jpeg);

    // No map center: said, with the reason, and no choice follows.
    w.server.route("GET", "/MAPS.INI", HttpReply::notFound());
    const size_t said = w.prompts.texts().size();
    manager.CmdDownload_Click();
    ASSERT_TRUE(spinUntil([&] { return !manager.searching(); }));
    ASSERT_EQ(w.prompts.texts().size(), said + 1);
    EXPECT_EQ(w.prompts.texts().back(),
              "Unable to load map center location. Make sure you are connected to the internet "
              "and kolvane can access it.\r\nThe server answered 404 Not Found");
}

// Each picture window closed while its picture or search is on its way: the transfer ends with
// it, and nothing calls into the window afterwards (the sanitizers would see it).
TEST(PictureWindows, ClosingAWindowEndsItsTransfer) {
    NetWindowWorld w;
    NamedSite site(w.server);
    spit(w.maps / "fort.bms", asText(tools::makeBmsMap("Fort", tools::kTypeDeathmatch)));
    auto picture = heldBack(w.server, "GET", "/held/fort.jpg", encoded(testPicture(), "JPG"));
    auto search = heldBack(w.server, "POST", "/center/script.php", "no map");
    w.settings.write("IMAGE", "fort.bms", w.server.url("/held/fort.jpg"));
    const struct {
        const char* name;
        const char* path;  // the request that is held
        std::function<QWidget*()> open;
    } rows[] = {
        {"manager's picture", "/held/fort.jpg",
         [&]() -> QWidget* {
             auto* m = new FrmPicture(w.live);
             m->setMapName("fort.bms");
             return m;
         }},
        {"search", "/center/script.php",
         [&]() -> QWidget* {
             auto* m = new FrmPicture(w.live);
             m->setMapName("fort.bms");
             m->CmdDownload_Click();
             return m;
         }},
        {"choice's picture", "/held/fort.jpg",
         [&]() -> QWidget* {
             auto* c = new FrmPictureSelect(w.live);
             c->RefreshList(w.server.url("/held/fort.jpg"), "fort");
             c->LstPictures->setCurrentRow(0);
             return c;
         }},
        {"map information", "/held/fort.jpg",
         [&]() -> QWidget* {
             auto* i = new FrmMapInfo(w.context);
             i->setMapName((w.maps / "fort.bms").string());
             return i;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t asked = requestsFor(w.server, row.path);
        const size_t said = w.prompts.texts().size();
        QPointer<QWidget> window = row.open();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        ASSERT_TRUE(spinUntil([&] { return requestsFor(w.server, row.path) > asked; }));
        window->close();
        ASSERT_TRUE(spinUntil([&] { return window.isNull(); }));
        spinUntil([] { return false; }, 200);
        EXPECT_EQ(w.prompts.texts().size(), said);
    }
    picture->release();
    search->release();
    spinUntil([] { return false; }, 200);
}

TEST(UpdaterWindow, ARunGoesOnFromTheEventLoopOneAtATime) {
    WindowWorld w;
    const fs::path pc = w.root.path() / "pc", rem = w.root.path() / "rem";
    spit(rem / "a.bms", "A");
    spit(rem / "b.bms", "B");
    fs::create_directories(pc);
    w.settings.setTxtPc(pc.string());
    w.settings.setTxtRem(rem.string() + "/");
    FrmMapUpd updater(w.services, {});
    ASSERT_EQ(updater.LstmapsRem->count(), 2);
    ASSERT_TRUE(updater.UpdateMaps());
    EXPECT_FALSE(updater.Command1->isEnabled());
    EXPECT_FALSE(updater.mnu_start->isEnabled());
    EXPECT_FALSE(updater.UpdateMaps());  // no second run meanwhile
    EXPECT_TRUE(spinUntil([&] { return !updater.running(); }));
    EXPECT_TRUE(updater.Command1->isEnabled());
    EXPECT_EQ(slurp(pc / "b.bms"), "B");
    EXPECT_TRUE(asked(w.prompts, "All 2 done."));
    EXPECT_EQ(updater.lstmapsPC->count(), 2);
    EXPECT_EQ(updater.TxtRem->text().toStdString(), rem.string() + "/");  // the box is untouched

    // Rename copies under the new name and keeps the old file; it asks before it replaces one.
    updater.lstmapsPC->setCurrentRow(0);
    w.prompts.pushText("c.bms");
    updater.RenameMap(false);
    EXPECT_TRUE(spinUntil([&] { return !updater.working(); }));
    EXPECT_EQ(slurp(pc / "a.bms"), "A");
    EXPECT_EQ(slurp(pc / "c.bms"), "A");
    updater.lstmapsPC->setCurrentRow(1);  // b.bms
    w.prompts.pushText("c.bms");
    w.prompts.push(Answer::No);
    updater.RenameMap(false);
    EXPECT_FALSE(updater.working());
    EXPECT_EQ(slurp(pc / "c.bms"), "A");
    EXPECT_TRUE(fs::exists(pc / "b.bms"));
    updater.lstmapsPC->setCurrentRow(-1);
    updater.DeleteMap(false);
    EXPECT_TRUE(asked(w.prompts, "Select map!"));
    updater.close();
    EXPECT_EQ(w.settings.getTxtPc(), pc.string());
}

namespace {

// The log box shows a line break where the run wrote CR LF.
std::string shown(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Runs `then` as the window gets its close event, before the window handles it.
struct OnClose : QObject {
    std::function<void()> then;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close) then();
        return false;
    }
};

}  // namespace

// A map's file work (here a new map that comes slowly, through a pipe) leaves the updater
// usable: it paints and takes typing and takes no second run or list command. The overwrite
// question and every log line come where the user is, the log reads as it always has, and the
// maps are the remote bytes with their times. Closed mid-run, the window waits for the copy
// under way, which ends whole, and nothing of the run goes on.
TEST(UpdaterWindow, AMapsFileWorkLeavesTheWindowUsable) {
    WindowWorld w;
    platform::HereOnlyPrompts here(w.prompts);
    Services services{w.settings, here, w.runner, w.net, w.processes, w.services.paths};
    const fs::path pc = w.root.path() / "pc", rem = w.root.path() / "rem";
    const std::time_t older = 1600000000, newer = 1700000000;
    spit(rem / "a.bms", "REMOTE-A");
    ASSERT_TRUE(setModified(rem / "a.bms", newer));
    spit(pc / "a.bms", "local a");
    ASSERT_TRUE(setModified(pc / "a.bms", older));
    spit(rem / "b.bms", "");  // listed as a map, then a pipe
    const std::string bytes = asText(tools::makeBmsMap("Held", tools::kTypeDeathmatch));
    const std::string lc = std::to_string(*exchange::StreamFileCrc32(pc / "a.bms"));
    const std::string rc = std::to_string(*exchange::StreamFileCrc32(rem / "a.bms"));
    w.settings.setTxtPc(pc.string());
    w.settings.setTxtRem(rem.string());

    auto* window = new FrmMapUpd(services, {});
    QPointer<FrmMapUpd> alive = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->Option2->setChecked(true);
    window->Check1->setChecked(true);
    window->ChCRC->setChecked(true);
    QThread* const windowThread = QThread::currentThread();
    std::atomic<int> loggedElsewhere = 0;
    std::string log;  // the log box as last written
    QObject::connect(
        window->txtlog, &QPlainTextEdit::textChanged, window->txtlog,
        [&] {
            if (QThread::currentThread() != windowThread) ++loggedElsewhere;
            log = window->txtlog->toPlainText().toStdString();
        },
        Qt::DirectConnection);
    const auto at = [](std::time_t t) {
        return QLocale()
            .toString(QDateTime::fromSecsSinceEpoch(t), QLocale::ShortFormat)
            .toStdString();
    };
    const std::string local = (pc / "a.bms").string(), remote = (rem / "a.bms").string();
    const std::string question = "Do you want to overwrite the file:\r\n" + local +
                                 "\r\nEdited: " + at(older) + "\r\nFile Size: 7\r\nCRC: " + lc +
                                 "\r\n\r\nWith the file: \r\n" + remote +
                                 "\r\nEdited: " + at(newer) + "\r\nFile size: 8\r\nCRC: " + rc;
    const std::string copying =
        "\r\nCopying new map from " + (rem / "b.bms").string() + " to localmap...";
    const std::string run = "\r\nChecking file 1: a.bms\r\nOverwriting map after asking " + local +
                            " edited: " + at(older) + " Size: 7 CRC: " + lc + " with map from " +
                            remote + " edited: " + at(newer) + " Size: 8 CRC: " + rc +
                            "\r\nFile 1 done.\r\n\r\nChecking file 2: b.bms" + copying +
                            "\r\nFile 2 done.\r\n\r\n\r\nAll 2 done. ";

    w.prompts.push(Answer::Yes);  // overwrite a.bms
    ASSERT_TRUE(window->UpdateMaps());
    {
        fs::remove(rem / "b.bms");
        HeldPipe pipe(rem / "b.bms");
        ASSERT_TRUE(spinUntil([&] { return log.ends_with(shown(copying)); })) << log;
        ASSERT_TRUE(window->working());
        EXPECT_EQ(w.prompts.texts(), std::vector<std::string>{question});
        EXPECT_FALSE(window->Command1->isEnabled());
        EXPECT_FALSE(window->mnu_start->isEnabled());
        EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
        Paints paints;
        window->installEventFilter(&paints);
        window->update();
        ASSERT_TRUE(typed(window->TxtRem, "x"));
        ASSERT_TRUE(spinUntil([&] { return paints.count > 0; }));
        window->removeEventFilter(&paints);
        window->TxtRem->setText(QString::fromStdString(rem.string()));
        EXPECT_FALSE(window->UpdateMaps());
        window->lstmapsPC->setCurrentRow(0);
        window->CopyMapTo(false);
        window->RenameMap(false);
        window->DeleteMap(false);
        EXPECT_EQ(w.prompts.texts(), std::vector<std::string>{question})
            << "no second command meanwhile";
        EXPECT_FALSE(fs::exists(pc / "b.bms"));
        pipe.feed(bytes);
        ASSERT_TRUE(spinUntil([&] { return !window->running(); }));
    }
    const std::string begun = shown("Ready\r\n USE AT OWN RISK!\r\nStarting updating maps 2 at ");
    EXPECT_TRUE(log.starts_with(begun)) << log;
    EXPECT_NE(log.find(shown(run), begun.size()), std::string::npos) << log;
    EXPECT_EQ(slurp(pc / "a.bms"), "REMOTE-A");
    EXPECT_EQ(modifiedOf(pc / "a.bms"), newer);
    EXPECT_TRUE(slurp(pc / "b.bms") == bytes);
    EXPECT_EQ(w.prompts.texts(), (std::vector<std::string>{question, "All 2 done."}));
    EXPECT_TRUE(window->Command1->isEnabled());
    EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);

    // Closed mid-run: a.bms is up to date now, c.bms comes through a pipe.
    spit(rem / "c.bms", "");
    ASSERT_TRUE(window->UpdateMaps());
    fs::remove(rem / "c.bms");
    const std::string copyingC =
        shown("\r\nCopying new map from " + (rem / "c.bms").string() + " to localmap...");
    {
        HeldPipe pipe(rem / "c.bms");
        ASSERT_TRUE(spinUntil([&] { return log.ends_with(copyingC); })) << log;
        std::promise<void> closing;
        OnClose onClose;
        onClose.then = [&] { closing.set_value(); };
        window->installEventFilter(&onClose);
        // Fed only once the window is closing: the close waits for the copy under way.
        std::thread feeder([&] {
            closing.get_future().wait_for(std::chrono::seconds(20));
            pipe.feed(bytes);
        });
        window->close();
        EXPECT_TRUE(slurp(pc / "c.bms") == bytes) << "the copy under way ended whole";
        feeder.join();
    }
    ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
    spinUntil([] { return false; }, 100);
    EXPECT_TRUE(log.ends_with(copyingC)) << log;
    EXPECT_EQ(w.prompts.texts().size(), 2u) << "nothing said after the close";
    EXPECT_EQ(here.elsewhere, 0);
    EXPECT_EQ(loggedElsewhere, 0);
}

// "Copy to ..." copies on a file step: meanwhile the window takes no run and no second list
// command, and the copy is the map's bytes.
TEST(UpdaterWindow, ACopyToLeavesTheWindowUsable) {
    WindowWorld w;
    const fs::path pc = w.root.path() / "pc", rem = w.root.path() / "rem";
    fs::create_directories(pc);
    spit(rem / "d.bms", "");  // listed as a map, then a pipe
    w.settings.setTxtPc(pc.string());
    w.settings.setTxtRem(rem.string());
    const std::string bytes = asText(tools::makeBmsMap("Held", tools::kTypeDeathmatch));
    FrmMapUpd window(w.services, {});
    window.LstmapsRem->setCurrentRow(0);
    fs::remove(rem / "d.bms");
    const fs::path target = w.root.path() / "copy.bms";
    {
        HeldPipe pipe(rem / "d.bms");
        w.prompts.pushText(target.string());
        window.CopyMapTo(true);
        ASSERT_TRUE(window.working());
        const auto asked = w.prompts.texts();
        EXPECT_FALSE(window.UpdateMaps());
        EXPECT_FALSE(window.Command1->isEnabled());
        for (QAction* item : window.LstmapsRem->findChild<QMenu*>("mnu_REMMAP")->actions())
            EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
        window.RenameMap(true);
        window.CopyMapTo(true);
        EXPECT_EQ(w.prompts.texts(), asked) << "no second command meanwhile";
        pipe.feed(bytes);
        ASSERT_TRUE(spinUntil([&] { return !window.working(); }));
    }
    EXPECT_TRUE(slurp(target) == bytes);
    EXPECT_EQ(w.prompts.texts(), std::vector<std::string>{"Copy map to ..."});
    EXPECT_TRUE(window.Command1->isEnabled());
    EXPECT_TRUE(window.LstmapsRem->findChild<QMenu*>("mnu_REMMAP")->actions()[1]->isEnabled());
}

// The auto host's add-ins through its window and the add-in manager: the menu built from the
// settings, loading and unloading the sample add-ins, an add-in that reloads the add-ins, the
// members that exist for add-ins, and the manager's list and registration.
#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include "questral/hosting/MapListFile.h"
#include "questral/windows/FrmAddinMngr.h"
#include "questral/windows/FrmAutoHost.h"
#include "questral/windows/tests/AutoHostWorld.h"
#include "tools/BmsFixture.h"
#include "tools/addins/SampleAddins.h"

using namespace questral;
using namespace testworld;
using platform::Answer;
namespace fs = std::filesystem;

namespace {

const fs::path kSample = tools::sampleAddin();

struct AddinHostWorld : AutoHostWorld {
    fs::path user = root.path() / "addins";
    hosting::AddinLoader loader{
        hosting::AddinCatalog({user, tools::builtFile("tools/addins/manifests")})};
    AutoHostContext context{
        putIn(), registry,   forms,
        state,   connection, input,
        random,  clock,      [](long long, QWidget*) -> std::optional<long long> { return 2; },
        {},      &loader};

    AddinHostWorld() {
        settings.setKvVersion(2);
        settings.setGameTimer(0);
        // Manifests as registration writes them, for the classes the tests load by name.
        for (const char* cls : {"Probe", "Reloader"})
            spit(user / (std::string(cls) + ".addin"),
                 std::string("[Addin]\nProgID=QarnSample.") + cls +
                     "\nCLSID={6A1D3F2E-0C4B-4E8A-9F10-5B2C7D8E9A0" + (cls[0] == 'P' ? "2" : "3") +
                     "}\nLibrary=" + kSample.string() + "\n");
    }
    void addins(const std::vector<std::pair<std::string, std::string>>& list) {
        settings.write("AUTO HOST ADDINS", "TOT", static_cast<long long>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i].first.empty())
                settings.write("AUTO HOST ADDINS", "NAME" + std::to_string(i + 1), list[i].first);
            if (!list[i].second.empty())
                settings.write("AUTO HOST ADDINS", "CLSID" + std::to_string(i + 1), list[i].second);
        }
    }
    static void deferredDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A late-bound call on the window, as an add-in makes it: {error number, result}.
    static std::pair<int, QVariant> call(QObject* form, const char* name, QVariantList args = {}) {
        QVariant result;
        QString error;
        const int n = hosting::lateCall(form, name, args, result, error);
        return {n, result};
    }
};

std::vector<std::string> captions(const FrmAutoHost& win) {
    std::vector<std::string> out;
    for (QAction* a : win.mnu_addin) out.push_back(a->text().toStdString());
    return out;
}

TEST(AutoHostAddins, MenuLoadsAndUnloadsAddins) {
    ASSERT_TRUE(fs::exists(kSample)) << kSample << " is missing: the build makes it with the tests";
    AddinHostWorld w;
    const auto lst = w.root.path() / "rotation.lst";
    const auto map = tools::makeBmsMap("Map", 0x0200);
    spit(w.maps / "a.bms", asText(map));
    ASSERT_TRUE(
        hosting::saveMapList(lst, {(w.maps / "a.bms").string(), (w.maps / "a.bms").string()}));
    ::setenv("QARN_SAMPLE_LIST", lst.c_str(), 1);
    w.addins({{"Starter", "QarnSample.ListStarter"}, {"", ""}});
    auto* win = new FrmAutoHost(w.context);
    win->setAttribute(Qt::WA_DeleteOnClose);
    win->show();
    // A missing name reads "Unknown"; a missing id is "UNKNOWN", which no add-in has.
    EXPECT_EQ(captions(*win), (std::vector<std::string>{"Add-&In Manager", "Starter", "Unknown"}));
    EXPECT_EQ(AddinHostWorld::call(win, "GetAddin", {1}).first, 0);
    EXPECT_EQ(AddinHostWorld::call(win, "GetAddin", {3}).first, 9);
    win->mnu_addin_Click(2);
    EXPECT_NE(w.prompts.texts().back().find("Error: "), std::string::npos);
    EXPECT_FALSE(win->mnu_addin[2]->isChecked());
    // An id left empty in the settings: the refusal names that entry and file, where it can be
    // mended.
    ASSERT_TRUE(w.settings.write("AUTO HOST ADDINS", "CLSID2", std::string()));
    win->mnu_addin_Click(2);
    EXPECT_NE(w.prompts.texts().back().find("The add-in \"Unknown\" has no id: CLSID2 of [AUTO "
                                            "HOST ADDINS] in " +
                                            w.settings.file().string() + " is empty."),
              std::string::npos)
        << w.prompts.texts().back();
    EXPECT_FALSE(win->mnu_addin[2]->isChecked());
    // The list starter drives the window by name: it loads the list and starts it.
    win->mnu_addin_Click(1);
    EXPECT_TRUE(win->mnu_addin[1]->isChecked());
    EXPECT_EQ(win->playList().size(), 2u);
    EXPECT_EQ(win->engine().run(), hosting::AutoHostEngine::Run::Running);
    QPointer<QObject> addin = AddinHostWorld::call(win, "GetAddin", {1}).second.value<QObject*>();
    ASSERT_TRUE(addin);
    // Unloading deletes it; loading again makes a fresh one.
    win->mnu_addin_Click(1);
    AddinHostWorld::deferredDeletes();
    EXPECT_TRUE(addin.isNull());
    EXPECT_FALSE(win->mnu_addin[1]->isChecked());
    win->mnu_addin_Click(1);
    EXPECT_TRUE(win->mnu_addin[1]->isChecked());
    // Closing the window releases what is loaded.
    addin = AddinHostWorld::call(win, "GetAddin", {1}).second.value<QObject*>();
    win->engine().StopList();
    w.state.Edited = false;
    win->close();
    AddinHostWorld::deferredDeletes();
    EXPECT_TRUE(addin.isNull());
    ::unsetenv("QARN_SAMPLE_LIST");
}

TEST(AutoHostAddins, AnAddinThatReloadsTheAddinsReleasesItself) {
    ASSERT_TRUE(fs::exists(kSample)) << kSample << " is missing: the build makes it with the tests";
    AddinHostWorld w;
    w.addins(
        {{"Probe", "{6a1d3f2e-0c4b-4e8a-9f10-5b2c7d8e9a02}"}, {"Reloader", "QarnSample.Reloader"}});
    FrmAutoHost win(w.context);
    win.mnu_addin_Click(1);
    QPointer<QObject> probe = win.GetAddin(1);
    ASSERT_TRUE(probe);
    win.mnu_addin_Click(2);
    AddinHostWorld::deferredDeletes();
    EXPECT_TRUE(probe.isNull());
    EXPECT_EQ(win.GetAddin(1), nullptr);
    EXPECT_EQ(win.GetAddin(2), nullptr);
    EXPECT_FALSE(win.mnu_addin[1]->isChecked());
    EXPECT_FALSE(win.mnu_addin[2]->isChecked());
    // With no add-ins in the settings the slots have no elements at all.
    w.addins({});
    FrmAutoHost empty(w.context);
    EXPECT_EQ(AddinHostWorld::call(&empty, "GetAddin", {1}).first, 9);
    EXPECT_EQ(captions(empty), std::vector<std::string>{"Add-&In Manager"});
}

TEST(AutoHostAddins, WindowsByPositionAndName) {
    AddinHostWorld w;
    FrmAutoHost win(w.context);
    win.show();
    const auto [error, index] = AddinHostWorld::call(&win, "GetFormIndex", {"FRMPUTLIST"});
    ASSERT_EQ(error, 0);
    ASSERT_GE(index.toLongLong(), 0);
    EXPECT_EQ(AddinHostWorld::call(&win, "GetForm", {index}).second.value<QObject*>(), &win);
    EXPECT_EQ(AddinHostWorld::call(&win, "GetFormIndex", {"frmnothing"}).second.toLongLong(), -1);
    EXPECT_EQ(AddinHostWorld::call(&win, "GetForm", {999}).first, 9);
}

// A count of add-ins that is no number is error 13: in the window's box when it loads, and in
// the add-in that asked for the rebuild.
TEST(AutoHostAddins, ACountThatIsNoNumberIsATypeMismatch) {
    AddinHostWorld w;
    w.settings.write("AUTO HOST ADDINS", "TOT", std::string("many"));
    FrmAutoHost win(w.context);
    ASSERT_FALSE(w.prompts.asked().empty());
    EXPECT_EQ(w.prompts.texts().back(),
              "Error: 13\r\nThe number of add-ins \"many\" in the settings is no number.");
    EXPECT_EQ(AddinHostWorld::call(&win, "LoadAddins").first, 13);
}

// Each run of the launcher has its own collection: one made later holds only the windows shown
// since, whatever an earlier run (or test) showed.
TEST(AutoHostAddins, EachRunHasItsOwnWindows) {
    AddinHostWorld w;
    FrmAutoHost first(w.context);
    first.show();
    LoadedForms later;
    AutoHostContext context{w.putIn(), w.registry,   later,
                            w.state,   w.connection, w.input,
                            w.random,  w.clock,      w.context.chooseVersion,
                            {},        &w.loader};
    FrmAutoHost second(context);
    second.show();
    EXPECT_EQ(AddinHostWorld::call(&second, "GetForm", {0}).second.value<QObject*>(), &second);
    EXPECT_EQ(AddinHostWorld::call(&second, "GetForm", {1}).first, 9);
    EXPECT_EQ(AddinHostWorld::call(&first, "GetForm", {0}).second.value<QObject*>(), &first);
}

TEST(AddinManager, EditsTheListAndRegisters) {
    AddinHostWorld w;
    w.addins({{"One", "A.One"}, {"Two", "A.Two"}, {"Three", "A.Three"}});
    int reloads = 0;
    AddinManagerContext ctx{w.services, tools::registrationHelper(), w.user, 10000,
                            [&] { ++reloads; }};
    FrmAddinMngr m(ctx);
    ASSERT_EQ(m.LstAddins->count(), 3);
    // A cancelled box adds nothing.
    w.prompts.pushText("Four");
    w.prompts.push(std::optional<std::string>());
    m.Command1_Click();
    EXPECT_EQ(m.LstAddins->count(), 3);
    w.prompts.pushText("Four");
    w.prompts.pushText("{6A1D3F2E-0C4B-4E8A-9F10-5B2C7D8E9A02}");
    m.Command1_Click();
    // Removing the middle row keeps the others' ids with their names.
    m.LstAddins->setCurrentRow(1);
    w.prompts.push(Answer::Yes);
    m.Command2_Click();
    m.LstAddins->setCurrentRow(1);
    m.Command6_Click();
    EXPECT_EQ(w.prompts.texts().back(), "Name: Three\nClsID:A.Three");
    m.Command3_Click();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(w.settings.text("AUTO HOST ADDINS", "TOT", ""), "3");
    EXPECT_EQ(w.settings.text("AUTO HOST ADDINS", "NAME3", ""), "Four");
    EXPECT_EQ(w.settings.text("AUTO HOST ADDINS", "CLSID2", ""), "A.Three");

    // Registration runs in the helper: a library that hangs is stopped, the window goes on.
    ASSERT_TRUE(fs::exists(kSample)) << kSample << " is missing: the build makes it with the tests";
    for (const auto& [file, mode, timeoutMs, want] :
         {std::tuple{tools::badAddin(), "hang", 300, "Can't register"},
          std::tuple{kSample, "", 10000, "OK"}}) {
        ::setenv("QARN_BAD_ADDIN", mode, 1);
        ctx.registrationTimeoutMs = timeoutMs;
        QEventLoop loop;
        QObject::connect(&m, &FrmAddinMngr::registrationDone, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        m.registerFile(file.string());
        if (m.registering()) loop.exec();
        EXPECT_EQ(w.prompts.texts().back(), want) << file;
    }
    ::unsetenv("QARN_BAD_ADDIN");
    EXPECT_TRUE(fs::exists(w.user / "QarnSample.ListStarter.addin"));
}

}  // namespace

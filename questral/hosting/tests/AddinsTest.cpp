// Add-ins as real shared libraries: registration through the helper process, loading by
// program id and class id, late-bound calls from inside an add-in with by-reference arguments
// and the errors it sees, and every way a load or a registration can fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/Paths.h"
#include "questral/core/tests/TestWorld.h"
#include "questral/hosting/Addins.h"
#include "tools/addins/SampleAddins.h"

using namespace questral::hosting;
namespace fs = std::filesystem;

namespace {

using tools::builtFile;
const fs::path kSample = tools::sampleAddin();
const fs::path kBad = tools::badAddin();
const fs::path kHelper = tools::registrationHelper();

// A stand-in for the auto-host window: a variable, a by-reference method and members that raise.
class Form : public QObject {
    Q_OBJECT
    Q_PROPERTY(qlonglong NextMap MEMBER next)
public:
    qlonglong next = 7;
    Q_INVOKABLE QString GetPicturePath(const QString& Map) { return "/pics/" + Map; }
    Q_INVOKABLE QString GetPicturePath(const QString& Map, QString& Url) {
        Url = "http://example.org/" + Map;
        return "/pics/" + Map;
    }
    Q_INVOKABLE QObject* GetAddin(qlonglong Index) {
        throw questral::hosting::AddinError(
            9, "Subscript out of range (" + std::to_string(Index) + ")");
    }
    Q_INVOKABLE void Crash() { throw std::logic_error("inner trouble"); }
    Q_INVOKABLE qlonglong Twice(qlonglong n) { return 2 * n; }
};

struct AddinWorld : ::testing::Test {
    int argc = 1;
    char name[12] = "addins_test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    platform::RunTempFolder root{"qarn-addins"};
    fs::path user = root.path() / "addins";
    Form form;

    void SetUp() override {
        // The build makes both with the tests: missing, the build is broken.
        for (const fs::path& built : {kSample, kBad, kHelper})
            ASSERT_TRUE(fs::exists(built)) << built << " is missing";
    }
    AddinRegistrar::Outcome registerFile(const fs::path& file, int timeoutMs = 10000) {
        AddinRegistrar reg(kHelper, user, timeoutMs);
        std::optional<AddinRegistrar::Outcome> result;
        QEventLoop loop;
        reg.RegSvr32(file.string(), false, [&](const AddinRegistrar::Outcome& r) {
            result = r;
            loop.quit();
        });
        if (!result) loop.exec();
        return *result;
    }
    void manifest(const std::string& file, const std::string& progId, const fs::path& library) {
        testworld::spit(user / file, "[Addin]\nProgID=" + progId +
                                         "\nCLSID={11111111-2222-3333-4444-555555555555}\n"
                                         "Library=" +
                                         library.string() + "\n");
    }
};

TEST_F(AddinWorld, RegisteredAddinsLoadByProgIdOrClassId) {
    const auto r = registerFile(kSample);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->size(), 5u);
    AddinLoader loader(AddinCatalog({user, builtFile("tools/addins/manifests")}));
    for (const std::string id :
         {"QarnSample.Probe", "qarnsample.PROBE", "{6a1d3f2e-0c4b-4e8a-9f10-5b2c7d8e9a02}"}) {
        AddinFailure why;
        std::unique_ptr<QObject> addin(loader.load(id, &form, why));
        ASSERT_TRUE(addin) << id << ": " << why.text;
        EXPECT_EQ(addin->property("InfoCalls").toInt(), 1) << id;
        EXPECT_EQ(addin->property("AHForm").value<QObject*>(), &form) << id;
    }
}

TEST_F(AddinWorld, LateBoundCallsFromInsideAnAddin) {
    ASSERT_TRUE(registerFile(kSample));
    AddinLoader loader(AddinCatalog({user}));
    AddinFailure why;
    std::unique_ptr<QObject> probe(loader.load("QarnSample.Probe", &form, why));
    ASSERT_TRUE(probe) << why.text;
    struct Case {
        const char* what;
        const char* member;
        QVariantList args;
        QVariant result;
        QVariantList argsAfter;
        int error;
    } cases[] = {
        {"a method", "twice", {21}, 42LL, {21}, 0},
        {"text converts to a number", "Twice", {"5"}, 10LL, {"5"}, 0},
        {"by reference",
         "GetPicturePath",
         {"a.bms", ""},
         "/pics/a.bms",
         {"a.bms", "http://example.org/a.bms"},
         0},
        {"optional argument left out", "GetPicturePath", {"b.bms"}, "/pics/b.bms", {"b.bms"}, 0},
        {"the member's own error", "GetAddin", {3}, {}, {3}, 9},
        {"an unexpected exception", "Crash", {}, {}, {}, kErrAutomation},
        {"no such member", "Nothing", {}, {}, {}, kErrNoMember},
        {"Qt's own members stay out of reach", "deleteLater", {}, {}, {}, kErrNoMember},
        {"wrong number of arguments", "Twice", {1, 2}, {}, {1, 2}, kErrWrongArgs},
        {"type mismatch", "Twice", {"abc"}, {}, {"abc"}, kErrTypeMismatch},
    };
    for (const auto& c : cases) {
        QVariantList seen;
        QMetaObject::invokeMethod(probe.get(), "Try", Q_RETURN_ARG(QVariantList, seen),
                                  Q_ARG(QString, c.member), Q_ARG(QVariantList, c.args));
        ASSERT_EQ(seen.size(), 4) << c.what;
        EXPECT_EQ(seen[2].toInt(), c.error) << c.what << ": " << seen[3].toString().toStdString();
        if (c.error == 0) {
            EXPECT_EQ(seen[0], c.result) << c.what;
            EXPECT_EQ(seen[1].toList(), c.argsAfter) << c.what;
        } else {
            EXPECT_FALSE(seen[3].toString().isEmpty()) << c.what;
        }
    }
    // Variables are read and assigned by name.
    QVariantList seen;
    QMetaObject::invokeMethod(probe.get(), "TryPut", Q_RETURN_ARG(QVariantList, seen),
                              Q_ARG(QString, "nextmap"), Q_ARG(QVariant, QVariant(12)));
    EXPECT_EQ(seen[2].toInt(), 0);
    EXPECT_EQ(form.next, 12);
    QMetaObject::invokeMethod(probe.get(), "TryGet", Q_RETURN_ARG(QVariantList, seen),
                              Q_ARG(QString, "NextMap"));
    EXPECT_EQ(seen[0].toLongLong(), 12);
}

TEST_F(AddinWorld, FailedLoadsKeepNothing) {
    ASSERT_TRUE(registerFile(kSample));
    manifest("gone.addin", "Qarn.Gone", user / "missing.so");
    manifest("noentry.addin", "Qarn.NoEntry", kBad);
    const fs::path loose = root.path() / "loose";
    fs::create_directories(loose);
    fs::copy_file(kSample, loose / "lib.so");
    ::chmod((loose / "lib.so").c_str(), 0666);
    manifest("loose.addin", "Qarn.Loose", loose / "lib.so");
    manifest("twin1.addin", "Qarn.Twin", kSample);
    manifest("twin2.addin", "Qarn.Twin", kSample);
    const std::pair<const char*, int> cases[] = {
        {"UNKNOWN", kErrCannotCreate},
        {"Qarn.Gone", kErrBadLibrary},
        {"Qarn.NoEntry", kErrNoEntry},
        {"Qarn.Loose", kErrBadLibrary},  // other users could change the library
        {"Qarn.Twin", kErrCannotCreate},
        {"QarnSample.Thrower", kErrAutomation},
        {"QarnSample.NoInfo", kErrNoMember},
        {"/usr/lib/x86_64-linux-gnu/libz.so.1", kErrCannotCreate},  // ids are never paths
    };
    AddinLoader loader(AddinCatalog({user}));
    for (const auto& [id, number] : cases) {
        AddinFailure why;
        EXPECT_EQ(loader.load(id, &form, why), nullptr) << id;
        EXPECT_EQ(why.number, number) << id << ": " << why.text;
        EXPECT_FALSE(why.text.empty()) << id;
    }
    EXPECT_TRUE(form.children().isEmpty());
}

// Nothing others could change is read or loaded, nor anything that is no file; an empty id
// names no add-in.
TEST_F(AddinWorld, OnlyFilesNoOtherUserCanChangeAreReadOrLoaded) {
    const auto manifestFor = [](const fs::path& folder, const std::string& progId,
                                const fs::path& library) {
        testworld::spit(folder / (progId + ".addin"),
                        "[Addin]\nProgID=" + progId + "\nLibrary=" + library.string() + "\n");
    };
    // A library in a folder whose ancestor others may write to: loaded only when that ancestor
    // keeps them from renaming what is not theirs (the sticky bit).
    struct Row {
        const char* name;
        mode_t ancestorMode;
        bool loads;
    } rows[] = {
        {"ancestor writable by all", 0777, false},
        {"ancestor writable by the group", 0775, false},
        {"sticky ancestor writable by all", 01777, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path ancestor = root.path() / ("shared" + std::to_string(n++));
        const fs::path lib = ancestor / "deep" / "lib.so";
        fs::create_directories(lib.parent_path());
        fs::copy_file(kSample, lib);
        ASSERT_EQ(::chmod(ancestor.c_str(), row.ancestorMode), 0);
        const fs::path manifests = ancestor.string() + "-manifests";
        manifestFor(manifests, "QarnSample.Probe", lib);
        AddinLoader loader(AddinCatalog({manifests}));
        AddinFailure why;
        std::unique_ptr<QObject> addin(loader.load("QarnSample.Probe", &form, why));
        EXPECT_EQ(addin != nullptr, row.loads) << why.text;
        if (!row.loads) {
            EXPECT_EQ(why.number, kErrBadLibrary);
            EXPECT_NE(why.text.find(ancestor.string() + " can be changed by other users"),
                      std::string::npos)
                << why.text;
        }
    }

    // A manifest with a class id only, and an empty id: no library is even looked at, and the
    // refusal names no manifest (not the one beside it that names no library), since none could
    // have named it.
    testworld::spit(user / "classonly.addin",
                    "[Addin]\nCLSID={11111111-2222-3333-4444-555555555555}\nLibrary=" +
                        kSample.string() + "\n");
    testworld::spit(user / "broken.addin", "[Addin]\nProgID=Qarn.Broken\n");
    AddinFailure why;
    EXPECT_EQ(AddinLoader(AddinCatalog({user})).load("", &form, why), nullptr);
    EXPECT_EQ(why.number, kErrCannotCreate);
    EXPECT_EQ(why.text, "An add-in without an id cannot be loaded.");

    // A named pipe named like a manifest is passed over at once, also when nothing writes to
    // it. Should the catalog wait on it, only a writer frees it: one comes when the load has not
    // returned within a minute, and says so.
    ASSERT_EQ(::mkfifo((user / "pipe.addin").c_str(), 0600), 0);
    manifestFor(user, "QarnSample.Probe", kSample);
    std::atomic<bool> done{false}, freed{false};
    std::thread watchdog([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        freed = true;
        const int fd = ::open((user / "pipe.addin").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    AddinLoader loader(AddinCatalog({user}));
    std::unique_ptr<QObject> addin(loader.load("QarnSample.Probe", &form, why));
    done = true;
    watchdog.join();
    EXPECT_FALSE(freed) << "the catalog waited on the pipe";
    EXPECT_TRUE(addin) << why.text;
    EXPECT_EQ(AddinCatalog({user}).all().size(), 2u) << "the class-only manifest and the probe's";
}

TEST_F(AddinWorld, RegistrationThatCannotWorkSaysSoAndTheLauncherGoesOn) {
    testworld::spit(root.path() / "notes.txt", "not a library");
    struct Case {
        const char* what;
        fs::path file;
        const char* mode;
        int timeoutMs;
    } cases[] = {
        {"missing file", root.path() / "none.so", "", 10000},
        {"not a library", root.path() / "notes.txt", "", 10000},
        {"a program", "/bin/true", "", 10000},
        {"entry reports failure", kBad, "fail", 10000},
        {"entry describes nothing", kBad, "none", 10000},
        {"entry crashes", kBad, "crash", 10000},
        {"entry hangs", kBad, "hang", 300},
    };
    for (const auto& c : cases) {
        ::setenv("QARN_BAD_ADDIN", c.mode, 1);
        const auto r = registerFile(c.file, c.timeoutMs);
        ASSERT_FALSE(r) << c.what;
        EXPECT_FALSE(r.error().text.empty()) << c.what;
    }
    ::unsetenv("QARN_BAD_ADDIN");
    EXPECT_FALSE(fs::exists(user / "QarnBad.Failing.addin"));
    // Unregistering removes the manifests of that library and runs none of its code.
    ASSERT_TRUE(registerFile(kSample));
    AddinRegistrar reg(kHelper, user);
    bool removed = false;
    reg.RegSvr32(kSample.string(), true,
                 [&](const AddinRegistrar::Outcome& r) { removed = r && r->size() == 5; });
    EXPECT_TRUE(removed);
    EXPECT_TRUE(AddinCatalog({user}).all().empty());
}

}  // namespace

#include "AddinsTest.moc"

// Questral, the launcher. "-pack" runs without any display; everything else starts the windows.
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/Paths.h"
#include "platform/ProcessList.h"
#include "platform/ProgramInfo.h"
#include "platform/ProgramRunner.h"
#include "platform/SystemIntegration.h"
#include "platform/X11GameProcess.h"
#include "platform/qt/KeychainSecretStore.h"
#include "platform/qt/QtNet.h"
#include "platform/qt/QtPrompts.h"
#include "questral/core/ArchiveAdapters.h"
#include "questral/core/CommandLine.h"
#include "questral/core/Launch.h"
#include "questral/core/Startup.h"
#include "questral/style/ClsStyle.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/SystemColors.h"
#include "questral/windows/AutoHostDialogs.h"
#include "questral/windows/FrmAddProgram.h"
#include "questral/windows/FrmAddinMngr.h"
#include "questral/windows/FrmAutoHost.h"
#include "questral/windows/FrmCenter.h"
#include "questral/windows/FrmChat.h"
#include "questral/windows/FrmEdit.h"
#include "questral/windows/FrmHelp.h"
#include "questral/windows/FrmMain.h"
#include "questral/windows/FrmMapInfo.h"
#include "questral/windows/FrmMapUpd.h"
#include "questral/windows/FrmName.h"
#include "questral/windows/FrmOpenMap.h"
#include "questral/windows/FrmOptions.h"
#include "questral/windows/FrmPicture.h"
#include "questral/windows/FrmSplash.h"
#include "questral/windows/FrmUpdate.h"
#include "questral/windows/PutInDialogs.h"

namespace {

using namespace questral;

// The pack command never shows a window, so it answers the windows' questions with "no".
class NoWindows final : public PutInWindows {
public:
    OverwriteAnswer askOverwrite(const std::string&, const std::string&, const std::string&,
                                 bool) override {
        return {};
    }
    int32_t chooseZipEntry(const std::vector<ZipRow>&) override { return -1; }
};

std::filesystem::path runningProgram() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? platform::runningProgramFolder() / "questral" : self;
}

// Registrations the start-up makes when they are missing, through the desktop's own files.
Registration DesktopRegistration(platform::FreedesktopIntegration& sys) {
    Registration r;
    r.urlProtocol = [&sys] {
        Registration::State st;
        st.registered = sys.isUrlProtocolRegistered(st.current);
        return st;
    };
    r.registerUrlProtocol = [&sys] { sys.registerUrlProtocol(); };
    r.appPath = [&sys] {
        Registration::State st;
        st.registered = sys.isAppPathRegistered(st.current);
        return st;
    };
    r.registerAppPath = [&sys] { sys.registerAppPath(); };
    r.associateBms = [&sys] { sys.associate(platform::FileType::Bms); };
    r.bmsAssociated = [&sys] { return sys.isAssociated(platform::FileType::Bms); };
    r.takeOverFromBuildTree = [&sys] { sys.takeOverFromBuildTree(); };
    r.userValue = [&sys](const std::string& a, const std::string& s, const std::string& k) {
        return sys.userValue(a, s, k);
    };
    r.setUserValue = [&sys](const std::string& a, const std::string& s, const std::string& k,
                            const std::string& v) { sys.setUserValue(a, s, k, v); };
    return r;
}

// A file manager may hand a map over as a file: address; the launcher works on paths.
std::string localFileArgument(const std::string& arg) {
    if (arg.rfind("file://", 0) != 0) return arg;
    const QUrl url(QString::fromStdString(arg));
    return url.isLocalFile() ? url.toLocalFile().toStdString() : arg;
}

// The add-in registration helper: beside the program in a build, in libexec once installed.
std::filesystem::path registrationHelper(const std::filesystem::path& programFolder) {
    const auto beside = programFolder / "questral-regaddin";
    std::error_code ec;
    if (std::filesystem::exists(beside, ec)) return beside;
    return programFolder.parent_path() / "libexec" / "questral" / "questral-regaddin";
}

// An installed launcher's first start brings the settings over from the build tree it was built
// in (scripts/run.sh's portable mode), or from the build tree the desktop's entry names.
platform::Paths withCarriedSettings(platform::Paths paths, platform::Prompts& prompts) {
    if (paths.portable) return paths;
    platform::FreedesktopIntegration desktop(prompts, runningProgram(), {},
                                             platform::XdgFolders::fromEnvironment(), {});
    const std::filesystem::path entry = desktop.buildTreeInEntry();
    for (const std::filesystem::path& tree : {entry.empty() ? entry : entry.parent_path(),
                                              std::filesystem::path(QUESTRAL_BUILD_FOLDER)})
        if (!tree.empty() && platform::carryOverSettings(tree, paths.settingsFolder)) break;
    return paths;
}

// One run's services, in the order they depend on each other.
struct Run {
    explicit Run(platform::Prompts& prompts, PutInWindows& windows)
        : paths(withCarriedSettings(platform::detectPaths(temp), prompts)),
          integration(prompts, runningProgram(), paths.appFile("uservalues.ini"),
                      platform::XdgFolders::fromEnvironment(), platform::defaultWinePrefix()),
          settings(
              paths.appFile("stowly.ini"),
              SettingsDefaults{paths.programFolder, [this] { return FindGameFolder(services); },
                               [this] { return integration.gameAppPath(); }}),
          services{settings, prompts, runner, net, processes, paths},
          putIn{services, windows, [] { return NewPffArchive(); },
                [&prompts] { return NewZipArchive(prompts); }},
          command{putIn, registry, {}} {
        SetAppFolder(paths.settingsFolder);
        services.registeredGameFolder = [this] { return integration.gameAppPath(); };
        // The environment's runner, when given, wins over the stored one (tests, demos).
        runner.setWindowsRunner(platform::chooseWindowsRunner(settings.getWindowsRunner()));
        services.windowsRunnerChanged = [this](const std::string& setting) {
            runner.setWindowsRunner(platform::chooseWindowsRunner(setting));
        };
    }

    platform::RunTempFolder temp;
    platform::Paths paths;
    platform::FreedesktopIntegration integration;
    Settings settings;
    platform::PosixProgramRunner runner;
    platform::QtNet net;
    platform::ProcProcessList processes;
    Services services;
    PutInContext putIn;
    WindowRegistry registry;
    CommandContext command;
};

int runPack(int argc, char** argv, const CommandLine& line) {
    QCoreApplication app(argc, argv);  // downloads need an event loop, not a display
    platform::TerminalPrompts prompts;
    NoWindows windows;
    Run run(prompts, windows);
    return static_cast<int>(RunPackCommand(run.command, line));
}

bool haveDisplay() {
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* s = std::getenv(v);
        if (s && *s) return true;
    }
    return false;
}

int runWindows(int argc, char** argv, const CommandLine& line) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Questral");
    QApplication::setApplicationVersion(QUESTRAL_VERSION);
    ui::FollowPalette(QApplication::palette());
    platform::QtPrompts prompts(kAppTitle);
    QtPutInWindows windows(prompts);
    Run run(prompts, windows);
    style::SetStylePrompts(&prompts);
    run.command.loadStyleFile = [](const std::string& file) {
        style::LoadStyleFile(file);
        return style::UseStyle;
    };

    FrmSplash splash;
    QPointer<FrmMain> main;
    auto showMain = [&](bool safeMode) {
        if (!main) {
            main = new FrmMain(run.putIn, run.registry, safeMode);
            main->setAttribute(Qt::WA_DeleteOnClose);
        }
        prompts.setParent(main);
        windows.setParent(main);
        main->show();
    };
    auto modeless = [](QWidget* w) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    };
    run.registry.add("frmain", [&](const std::string&) { showMain(false); });
    run.registry.add("frmzip", [&](const std::string&) { modeless(new FrmZip(prompts)); });
    run.registry.add("frmoverwrite", [&](const std::string&) { modeless(new FrmOverWrite()); });
    run.registry.add("frmaddprogram", [&](const std::string&) {
        FrmAddProgram dialog(run.services, [&] {
            if (main) main->Load_Programs();
        });
        dialog.exec();
    });
    run.registry.add("frmoptions", [&](const std::string&) {
        FrmOptions options(run.services, run.integration, run.paths.programFolder.string(),
                           "questral", main);
        options.exec();
    });
    run.registry.add("frmhelp", [&](const std::string&) {
        StyleCredits credits;
        if (style::UseStyle && style::CurrentStyle)
            credits = {true, style::CurrentStyle->StyleDesigner, style::CurrentStyle->StyleSiteLink,
                       style::CurrentStyle->StyleVersion};
        FrmHelp about(run.services, QUESTRAL_VERSION, credits, main);
        about.exec();
    });
    // The open-map window is one for the run; a caller's map goes into its path box.
    QPointer<FrmOpenMap> openMap;
    run.registry.add("frmopenmap", [&](const std::string& argument) {
        if (!openMap) {
            openMap = new FrmOpenMap(run.putIn, run.registry);
            openMap->setAttribute(Qt::WA_DeleteOnClose);
        }
        if (!argument.empty()) openMap->TxtFile->setText(QString::fromStdString(argument));
        openMap->show();
        openMap->raise();
        openMap->activateWindow();
    });
    run.registry.add("frmsplash", [&](const std::string&) { modeless(new FrmSplash()); });

    // The auto host's variables and the game's input line outlive its window. Each tool has a
    // connection of its own, bound to the build it asked for.
    hosting::AutoHostState autoHostState;
    auto autoHostGame = std::make_shared<platform::X11GameProcess>(
        std::vector<std::string>{run.settings.getGameExe()});
    auto messengerGame = std::make_shared<platform::X11GameProcess>(
        std::vector<std::string>{run.settings.getGameExe()});
    platform::SteadyClock clock;
    platform::SeededRandom random;
    hosting::GameInput gameInput(clock);
    // The input line is paced here, not by a window: a message under way when its window
    // closes is still typed to its end.
    QTimer inputPump;
    inputPump.setInterval(10);
    QObject::connect(&inputPump, &QTimer::timeout, [&] {
        gameInput.pump();
        if (!gameInput.busy()) inputPump.stop();
    });
    gameInput.setWake([&] { inputPump.start(); });
    AutoHostContext autoHost{run.putIn,
                             run.registry,
                             autoHostState,
                             autoHostGame,
                             gameInput,
                             random,
                             clock,
                             ChooseVersionModal,
                             [&](QWidget* owner) {
                                 auto* w = qobject_cast<FrmAutoHost*>(owner);
                                 ShowGameTypesModal(
                                     w ? w->playList().texts() : std::vector<std::string>{},
                                     prompts, owner);
                             }};
    QPointer<FrmAutoHost> autoHostWindow;
    // Add-ins, found by their manifests; their libraries stay loaded until the program ends.
    hosting::AddinLoader addinLoader{
        hosting::AddinCatalog(hosting::AddinCatalog::defaultFolders())};
    autoHost.addins = &addinLoader;
    autoHost.showAddinManager = [&](QWidget*) { run.registry.show("frmaddinmngr", prompts); };
    AddinManagerContext addinManager{run.services, registrationHelper(run.paths.programFolder),
                                     addinLoader.catalog().folders().front(), 10000, [&] {
                                         if (autoHostWindow)
                                             autoHostWindow->LoadAddins();
                                         else
                                             run.registry.show("frmputlist", prompts);
                                     }};
    run.registry.add("frmaddinmngr", [&](const std::string&) {
        FrmAddinMngr manager(addinManager, autoHostWindow);
        manager.exec();
    });
    run.registry.add("frmputlist", [&](const std::string& argument) {
        if (!autoHostWindow) {
            autoHostWindow = new FrmAutoHost(autoHost);
            autoHostWindow->setAttribute(Qt::WA_DeleteOnClose);
        }
        autoHostWindow->show();
        autoHostWindow->raise();
        // A map list is loaded; any other path or address joins the play list.
        if (argument.empty()) return;
        if (!IsURL(argument) && platform::asciiLower(GetFileExtension(argument)) == "lst")
            autoHostWindow->LoadList(QString::fromStdString(argument));
        else
            autoHostWindow->addToPlayList(argument);
    });

    // The windows that fetch from the site. An installer is handed to the desktop only once
    // every window has closed normally, so nothing unsaved is lost to the update.
    std::filesystem::path installer;
    QPointer<QWidget> updateWindow, helpWindow;
    auto single = [&](QPointer<QWidget>& window, auto make) {
        if (!window) {
            window = make();
            window->setAttribute(Qt::WA_DeleteOnClose);
        }
        window->show();
        window->raise();
    };
    run.registry.add("frmupdate", [&](const std::string&) {
        single(updateWindow, [&] {
            auto* w = new FrmUpdate(run.services, [&](const std::filesystem::path& file) {
                installer = file;
                QApplication::closeAllWindows();
            });
            // After "-update" the program ends with the update window: a main window that was
            // loaded but never shown must not keep it running with nothing on the screen.
            QObject::connect(w, &QObject::destroyed, [&] {
                if (main && !main->isVisible()) main->close();
            });
            return w;
        });
    });
    run.registry.add("frmdwnlhelp", [&](const std::string&) {
        single(helpWindow, [&] { return new FrmDwnlHelp(run.services); });
    });

    // The map exchange's windows: pictures, map information, the uploader, the updater.
    auto showPicture = [&](const std::string& map, bool search) {
        auto* w = new FrmPicture(run.services, main);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setMapName(map);
        w->show();
        if (search) QTimer::singleShot(0, w, [w] { w->CmdDownload_Click(); });
    };
    run.registry.add("frmpicture", [&](const std::string& map) { showPicture(map, false); });
    run.registry.add("frmpicturesearch", [&](const std::string& map) { showPicture(map, true); });
    run.registry.add("frmLargeprev", [&](const std::string& picture) {
        const QImage image(QString::fromStdString(picture));
        if (image.isNull()) return;
        FrmLargePrev large(image, QApplication::activeWindow());
        large.exec();
    });
    run.registry.add("frmmapinfo", [&](const std::string& map) {
        FrmMapInfo info(run.putIn, QApplication::activeWindow());
        info.setMapName(map);
        info.exec();
    });
    platform::KeychainSecretStore secrets;
    QPointer<QWidget> centerWindow, updaterWindow;
    run.registry.add("frmcenter", [&](const std::string& map) {
        const bool fresh = !centerWindow;
        single(centerWindow, [&] {
            CenterHooks h;
            h.openMap = [&](const std::string& m) { run.registry.show("frmopenmap", prompts, m); };
            h.about = [&] { run.registry.show("frmhelp", prompts); };
            h.helpIndex = [&] {
                LaunchContext launch{run.services};
                OpenHelpIndex(launch);
            };
            // The upload run logs a damaged zip by its name and goes on to the next.
            return new FrmCenter(
                run.services, secrets, [] { return NewQuietZipArchive(); }, h);
        });
        auto* center = static_cast<FrmCenter*>(centerWindow.data());
        if (!map.empty()) center->SelectMap(map);
        // The window shows first; the site is asked once it is up.
        if (fresh) QTimer::singleShot(0, center, [center] { center->Connect(); });
    });
    run.registry.add("frmmapupd", [&](const std::string&) {
        single(updaterWindow, [&] {
            return new FrmMapUpd(run.services, [&] { run.registry.show("frmdwnlhelp", prompts); });
        });
    });

    // The messenger types through the same game input as the auto host.
    MessengerContext messenger{run.services, messengerGame, gameInput, random, clock};
    QPointer<QWidget> chatWindow, nameWindow;
    run.registry.add("frmchat", [&](const std::string&) {
        single(chatWindow, [&] { return new FrmChat(messenger); });
    });
    run.registry.add("frmname", [&](const std::string&) {
        single(nameWindow, [&] { return new FrmName(run.services); });
    });

    // Dialogs other windows open for a choice, opened by name only to look at them (the style
    // editor's debug panel); an answer given there changes nothing.
    run.registry.add("frmkvversion", [&](const std::string&) {
        ChooseVersionModal(0, QApplication::activeWindow());
    });
    run.registry.add("frmgametype", [&](const std::string&) {
        ShowGameTypesModal({}, prompts, QApplication::activeWindow());
    });
    run.registry.add("frmpictureselect", [&](const std::string&) {
        FrmPictureSelect select(run.services, QApplication::activeWindow());
        select.exec();
    });

    // The style editor: one for the run; "-edit" hands it a style file.
    QPointer<FrmEdit> editor;
    run.registry.add("frmedit", [&](const std::string& file) {
        if (!editor) {
            editor = new FrmEdit(run.services, run.registry);
            editor->setAttribute(Qt::WA_DeleteOnClose);
        }
        if (!file.empty()) editor->LoadStyle(file);
        editor->show();
        editor->raise();
        editor->activateWindow();
    });

    StartupHooks hooks;
    hooks.setVersionLabel = [&](const std::string& v) {
        splash.lblversion->setText(QString::fromStdString(v));
    };
    hooks.showSplash = [&] {
        splash.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    hooks.hideSplash = [&] { splash.hide(); };
    hooks.showMainWindow = showMain;
    // A launcher started from the build tree (scripts/run.sh sets this) claims no desktop
    // handler at start: the kolvane:// links and maps stay with the program the user installed.
    // Tools > Options still registers on request.
    const char* registration = std::getenv("QUESTRAL_DESKTOP_REGISTRATION");
    if (!registration || std::string_view(registration) != "off")
        hooks.registration = DesktopRegistration(run.integration);
    hooks.applyStyleToSplash = [&] { style::ApplyStyle(&splash); };
    QTimer::singleShot(0, [&] {
        RunStartup(run.command, line, hooks, QUESTRAL_VERSION);
        splash.close();
        // The program lives while a window does; after "-pack" or a refused request none is left.
        bool anyShown = false;
        for (QWidget* w : QApplication::topLevelWidgets()) anyShown = anyShown || w->isVisible();
        if (!anyShown) QCoreApplication::quit();
    });
    const int status = app.exec();
    // Windows still open when the program ends (the start-up window's "X") go with it.
    std::vector<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &splash && w->testAttribute(Qt::WA_DeleteOnClose)) left.emplace_back(w);
    for (auto& w : left) delete w.data();  // a window gone with its owner is null by now
    style::UnloadStyle();
    style::SetStylePrompts(nullptr);
    if (!installer.empty()) run.runner.open(installer.string());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const platform::ProgramInfo info{
        "questral", "Questral (Kolvane), the QARN launcher", QUESTRAL_VERSION,
        "Usage: questral [map.bms | maps.zip | list.lst | style.stl | web address]\n"
        "       questral kolvane://<map, list, style or web address>\n"
        "       questral -<switch>          for instance -open, -autohost, -options\n"
        "       questral -pack \"archive\" \"entry name\" \"file or web address\" [/z]\n\n"
        "-pack needs no display: it packs into the archive, logs the run in kolvane.log and\n"
        "exits 0 when saved, 1 when it failed and 2 when the command cannot run as typed.\n"
        "\"questral /?\" shows every switch in a window.\n"};
    if (auto status = platform::answerInfoOption(argc, argv, info)) return *status;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (auto& a : args) a = localFileArgument(a);
    const CommandLine line = ParseArguments(args);
    if (IsPackCommand(line)) return runPack(argc, argv, line);
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "Questral needs a display for its windows; only -pack runs without one.\n");
        return 1;
    }
    return runWindows(argc, argv, line);
}

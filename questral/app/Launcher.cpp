#include "questral/app/Launcher.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <vector>

#include "questral/app/WindowGroups.h"
#include "questral/core/Startup.h"
#include "questral/ui/SystemColors.h"

namespace questral::app {

void Launcher::showMain(bool safeMode) {
    if (!main) {
        main = new FrmMain(run.putIn, run.registry, safeMode);
        main->setAttribute(Qt::WA_DeleteOnClose);
    }
    prompts.setParent(main);
    windows.setParent(main);
    main->show();
    // Usable once its styling has run and the window has had a turn of the event loop.
    if (style.Starting())
        style.WhenStyled(main, [this] { QTimer::singleShot(0, main, [this] { startDone(); }); });
}

void Launcher::startDone() {
    if (!style.Starting()) return;  // told once
    style.EndStart();
    // The start got through only when the user has a main window to work in and can reach the
    // options that turn the style off; otherwise the note stays, and the next start offers to
    // start without the style.
    if (startNote && (!main || main->usable())) startNote->finish();
}

void ShowModeless(QWidget* w) {
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
}

int RunWindows(int argc, char** argv, const CommandLine& line) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Questral");
    QApplication::setApplicationVersion(QUESTRAL_VERSION);
    ui::FollowPalette(QApplication::palette());
    platform::QtPrompts prompts(kAppTitle);
    style::StyleSession styles(prompts);
    QtPutInWindows windows(prompts, &styles);
    Run run(prompts, windows);
    run.services.style = &styles;
    styles.SetTempFolder(run.paths.tempFolder);
    run.command.loadStyleFile = [&styles](const std::string& file) {
        styles.LoadStyleFile(file);
        return styles.UseStyle;
    };

    Launcher launcher(run, prompts, windows, styles);
    MainWindows mainWindows(launcher);
    GameWindows gameWindows(launcher);
    AddinWindows addinWindows(launcher, gameWindows);
    SiteWindows siteWindows(launcher);
    EditorWindows editorWindows(launcher);

    StartupHooks hooks = WindowStartupHooks(launcher);
    StyleStartNote startNote(run.paths.appFile("stylestart.txt"));
    launcher.startNote = &startNote;
    hooks.styleStartNote = &startNote;
    styles.BeginStart();
    QTimer::singleShot(0, [&] {
        if (RunStartup(run.command, line, hooks, QUESTRAL_VERSION) == StartupEnd::CommandDone)
            launcher.startDone();
        launcher.splash.close();
        // The program lives while a window does; after "-pack" or a refused request none is left.
        bool anyShown = false;
        for (QWidget* w : QApplication::topLevelWidgets()) anyShown = anyShown || w->isVisible();
        if (!anyShown) QCoreApplication::quit();
    });
    const int status = app.exec();
    launcher.startDone();  // a run that ended of itself got through its start
    // Windows still open when the program ends (the start-up window's "X") go with it.
    std::vector<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &launcher.splash && w->testAttribute(Qt::WA_DeleteOnClose)) left.emplace_back(w);
    for (auto& w : left) delete w.data();  // a window gone with its owner is null by now
    styles.UnloadStyle();
    const std::filesystem::path& installer = siteWindows.installer();
    if (!installer.empty()) run.runner.open(installer.string());
    return status;
}

}  // namespace questral::app

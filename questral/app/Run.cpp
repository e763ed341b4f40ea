#include "questral/app/Run.h"

#include <QUrl>
#include <filesystem>
#include <string>
#include <vector>

#include "questral/core/ArchiveAdapters.h"
#include "questral/core/GameFolder.h"
#include "questral/core/Ini.h"

namespace questral::app {
namespace {

std::filesystem::path runningProgram() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? platform::runningProgramFolder() / "questral" : self;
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

}  // namespace

CommandLine ProgramArguments(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (auto& a : args) {
        if (a.rfind("file://", 0) != 0) continue;
        const QUrl url(QString::fromStdString(a));
        if (url.isLocalFile()) a = url.toLocalFile().toStdString();
    }
    return ParseArguments(args);
}

Run::Run(platform::Prompts& prompts, PutInWindows& windows)
    : paths(withCarriedSettings(platform::detectPaths(temp), prompts)),
      integration(prompts, runningProgram(), paths.appFile("uservalues.ini"),
                  platform::XdgFolders::fromEnvironment(), platform::defaultWinePrefix()),
      settings(paths.appFile("stowly.ini"),
               SettingsDefaults{paths.programFolder, [this] { return FindGameFolder(services); },
                                [this] { return integration.gameAppPath(); }}),
      services{settings, prompts, runner, net, processes, paths},
      putIn{services, windows, [] { return NewPffArchive(); },
            [this] { return NewZipArchive(services); }},
      command{putIn, registry, {}} {
    // What the logic has to say on its way is shown as it arises, where the run shows messages.
    services.reports.listen([&prompts](const platform::Error& e) { platform::show(prompts, e); });
    services.registeredGameFolder = [this] { return integration.gameAppPath(); };
    // The environment's runner, when given, wins over the stored one (tests, demos).
    runner.setWindowsRunner(platform::chooseWindowsRunner(settings.getWindowsRunner()));
    services.windowsRunnerChanged = [this](const std::string& setting) {
        runner.setWindowsRunner(platform::chooseWindowsRunner(setting));
    };
}

}  // namespace questral::app

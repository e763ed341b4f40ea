/*
 * Sets up the add-in windows: a loader over the default add-in folders and a manager that
 * registers add-ins through a helper program into the loader's first folder. Once registration is
 * done, the manager reloads the open auto-host window's add-ins, or opens that window by name if
 * there is none. The auto-host settings get the loader and a way to open the manager, which is
 * also registered by name.
 */
#include <filesystem>

#include "questral/app/WindowGroups.h"

namespace questral::app {
namespace {

// The add-in registration helper: beside the program in a build, in libexec once installed.
std::filesystem::path registrationHelper(const std::filesystem::path& programFolder) {
    const auto beside = programFolder / "questral-regaddin";
    std::error_code ec;
    // If the existence check fails, it counts as not found, and the installed path is used.
    if (std::filesystem::exists(beside, ec)) return beside;
    return programFolder.parent_path() / "libexec" / "questral" / "questral-regaddin";
}

}  // namespace

AddinWindows::AddinWindows(Launcher& l, GameWindows& game)
    : loader_{hosting::AddinCatalog(hosting::AddinCatalog::defaultFolders())},
      manager_{l.run.services, registrationHelper(l.run.paths.programFolder),
               loader_.catalog().folders().front(), 10000, [&l, &game] {
                   if (!game.autoHostWindow)
                       return (void)l.run.registry.show("frmputlist", l.prompts);
                   if (const auto loaded = game.autoHostWindow->loadAddins(); !loaded)
                       ShowError(l.prompts, "", loaded.error());
               }} {
    game.autoHost.addins = &loader_;
    game.autoHost.showAddinManager = [&l](QWidget*) {
        l.run.registry.show("frmaddinmngr", l.prompts);
    };
    // Each request builds a new manager dialog and runs it modally, so nothing is kept between
    // openings.
    l.run.registry.add("frmaddinmngr", [this, &game](const std::string&) {
        FrmAddinMngr manager(manager_, game.autoHostWindow);
        manager.exec();
    });
}

}  // namespace questral::app

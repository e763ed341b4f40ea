/*
 * Registers, under form names in the run's window registry, the openers for the main window and
 * its dialogs. The zip, overwrite and splash windows are shown modeless and deleted when closed,
 * while add-program, options and help run modally on the stack. The open-map window is kept one
 * for the run through openMap_. Every opener but open-map ignores its argument.
 */
#include <QLineEdit>

#include "questral/app/WindowGroups.h"
#include "questral/style/ClsStyle.h"
#include "questral/style/ModStyle.h"
#include "questral/windows/FrmAddProgram.h"
#include "questral/windows/FrmHelp.h"
#include "questral/windows/FrmOptions.h"

namespace questral::app {

MainWindows::MainWindows(Launcher& l) {
    Run& run = l.run;
    // Never opens in safe mode; showMain reuses a main window that already exists.
    run.registry.add("frmain", [&l](const std::string&) { l.showMain(false); });
    run.registry.add("frmzip",
                     [&l](const std::string&) { ShowModeless(new FrmZip(l.prompts, &l.style)); });
    run.registry.add("frmoverwrite",
                     [&l](const std::string&) { ShowModeless(new FrmOverWrite(&l.style)); });
    run.registry.add("frmaddprogram", [&l](const std::string&) {
        FrmAddProgram dialog(l.run.services, [&l] {
            // The main window may have closed while the dialog was open; the QPointer is then null
            // and nothing reloads.
            if (l.main) l.main->Load_Programs();
        });
        dialog.exec();
    });
    run.registry.add("frmoptions", [&l](const std::string&) {
        FrmOptions options(l.run.services, l.run.integration, l.run.paths.programFolder.string(),
                           "questral", l.main);
        options.exec();
    });
    run.registry.add("frmhelp", [&l](const std::string&) {
        StyleCredits credits;
        const style::StyleSession& styles = l.style;
        // Credits are filled only when a style is both in use and loaded; otherwise they stay
        // default.
        if (styles.UseStyle && styles.CurrentStyle)
            credits = {true, styles.CurrentStyle->StyleDesigner, styles.CurrentStyle->StyleSiteLink,
                       styles.CurrentStyle->StyleVersion};
        FrmHelp about(l.run.services, QUESTRAL_VERSION, credits, l.main);
        about.exec();
    });
    // A caller's map goes into the open-map window's path box.
    run.registry.add("frmopenmap", [this, &l](const std::string& argument) {
        // The QPointer turns null once the window deletes itself on close, so the next call builds
        // a fresh one.
        if (!openMap_) {
            openMap_ = new FrmOpenMap(l.run.putIn, l.run.registry);
            openMap_->setAttribute(Qt::WA_DeleteOnClose);
        }
        // An empty argument keeps whatever path the box already holds.
        if (!argument.empty()) openMap_->TxtFile->setText(QString::fromStdString(argument));
        openMap_->show();
        openMap_->raise();
        openMap_->activateWindow();
    });
    run.registry.add("frmsplash", [](const std::string&) { ShowModeless(new FrmSplash()); });
}

}  // namespace questral::app

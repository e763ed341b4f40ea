#include <QApplication>
#include <QImage>
#include <QTimer>

#include "questral/app/WindowGroups.h"
#include "questral/core/ArchiveAdapters.h"
#include "questral/windows/FrmCenter.h"
#include "questral/windows/FrmMapInfo.h"
#include "questral/windows/FrmMapUpd.h"
#include "questral/windows/FrmPicture.h"
#include "questral/windows/FrmUpdate.h"

namespace questral::app {

SiteWindows::SiteWindows(Launcher& l) {
    Run& run = l.run;
    // An installer is handed to the desktop only once every window has closed normally, so
    // nothing unsaved is lost to the update.
    run.registry.add("frmupdate", [this, &l](const std::string&) {
        ShowSingle(updateWindow_, [this, &l] {
            auto* w = new FrmUpdate(l.run.services, [this](const std::filesystem::path& file) {
                installer_ = file;
                QApplication::closeAllWindows();
            });
            // After "-update" the program ends with the update window: a main window that was
            // loaded but never shown must not keep it running with nothing on the screen.
            QObject::connect(w, &QObject::destroyed, [&l] {
                if (l.main && !l.main->isVisible()) l.main->close();
            });
            return w;
        });
    });
    run.registry.add("frmdwnlhelp", [this, &l](const std::string&) {
        ShowSingle(helpWindow_, [&l] { return new FrmDwnlHelp(l.run.services); });
    });

    // The map exchange's windows: pictures, map information, the uploader, the updater.
    auto showPicture = [&l](const std::string& map, bool search) {
        auto* w = new FrmPicture(l.run.services, l.main);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setMapName(map);
        w->show();
        if (search) QTimer::singleShot(0, w, [w] { w->CmdDownload_Click(); });
    };
    run.registry.add("frmpicture",
                     [showPicture](const std::string& map) { showPicture(map, false); });
    run.registry.add("frmpicturesearch",
                     [showPicture](const std::string& map) { showPicture(map, true); });
    run.registry.add("frmLargeprev", [&l](const std::string& picture) {
        const QImage image(QString::fromStdString(picture));
        if (image.isNull()) return;
        FrmLargePrev large(image, l.run.services.style, QApplication::activeWindow());
        large.exec();
    });
    run.registry.add("frmmapinfo", [&l](const std::string& map) {
        FrmMapInfo info(l.run.putIn, QApplication::activeWindow());
        info.setMapName(map);
        info.exec();
    });
    run.registry.add("frmcenter", [this, &l](const std::string& map) {
        const bool fresh = !centerWindow_;
        ShowSingle(centerWindow_, [this, &l] {
            CenterHooks h;
            h.openMap = [&l](const std::string& m) {
                l.run.registry.show("frmopenmap", l.prompts, m);
            };
            h.about = [&l] { l.run.registry.show("frmhelp", l.prompts); };
            h.helpIndex = [&l] {
                LaunchContext launch{l.run.services};
                if (const auto opened = OpenHelpIndex(launch); !opened)
                    platform::show(l.prompts, opened.error());
            };
            // The upload run logs a damaged zip by its name and goes on to the next.
            return new FrmCenter(
                l.run.services, secrets_, [] { return NewQuietZipArchive(); }, h);
        });
        auto* center = static_cast<FrmCenter*>(centerWindow_.data());
        if (!map.empty()) center->SelectMap(map);
        // The window shows first; the site is asked once it is up.
        if (fresh) QTimer::singleShot(0, center, [center] { center->Connect(); });
    });
    run.registry.add("frmmapupd", [this, &l](const std::string&) {
        ShowSingle(updaterWindow_, [&l] {
            return new FrmMapUpd(l.run.services,
                                 [&l] { l.run.registry.show("frmdwnlhelp", l.prompts); });
        });
    });
}

}  // namespace questral::app

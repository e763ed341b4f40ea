// How the start-up reaches the windows and the desktop.
#include <QCoreApplication>
#include <QLabel>
#include <cstdlib>
#include <string_view>

#include "questral/app/Launcher.h"

namespace questral::app {
namespace {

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

}  // namespace

StartupHooks WindowStartupHooks(Launcher& l) {
    StartupHooks hooks;
    hooks.setVersionLabel = [&l](const std::string& v) {
        l.splash.lblversion->setText(QString::fromStdString(v));
    };
    hooks.showSplash = [&l] {
        l.splash.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    hooks.hideSplash = [&l] { l.splash.hide(); };
    hooks.showMainWindow = [&l](bool safeMode) { l.showMain(safeMode); };
    // A launcher started from the build tree (scripts/run.sh sets this) claims no desktop
    // handler at start: the kolvane:// links and maps stay with the program the user installed.
    // Tools > Options still registers on request.
    const char* registration = std::getenv("QUESTRAL_DESKTOP_REGISTRATION");
    if (!registration || std::string_view(registration) != "off")
        hooks.registration = DesktopRegistration(l.run.integration);
    hooks.applyStyleToSplash = [&l] { l.style.ApplyStyle(&l.splash); };
    return hooks;
}

}  // namespace questral::app

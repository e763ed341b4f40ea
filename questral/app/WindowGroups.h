// The launcher's windows in groups that belong together. Each group registers its windows when
// made and keeps what they share for the run; the registry's openers refer to it, so a group
// lives until every window has closed.
#pragma once

#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/X11GameProcess.h"
#include "platform/qt/KeychainSecretStore.h"
#include "questral/app/Launcher.h"
#include "questral/windows/FrmAddinMngr.h"
#include "questral/windows/FrmAutoHost.h"
#include "questral/windows/FrmChat.h"
#include "questral/windows/FrmEdit.h"
#include "questral/windows/FrmOpenMap.h"

namespace questral::app {

// The main window and the dialogs it opens.
class MainWindows {
public:
    explicit MainWindows(Launcher& l);

private:
    QPointer<FrmOpenMap> openMap_;  // one for the run
};

// The auto host and the messenger. The auto host's variables and the game's input line outlive
// their windows; each tool has a connection to the game of its own, bound to the build it asked
// for, and both type through the same input line.
class GameWindows {
public:
    explicit GameWindows(Launcher& l);

private:
    hosting::AutoHostState state_;
    std::shared_ptr<platform::X11GameProcess> autoHostGame_, messengerGame_;
    platform::SteadyClock clock_;
    platform::SeededRandom random_;
    hosting::GameInput gameInput_;
    QTimer inputPump_;  // paces the input line, so a message under way when its window closes
                        // is still typed to its end

public:
    AutoHostContext autoHost;
    QPointer<FrmAutoHost> autoHostWindow;

private:
    MessengerContext messenger_;
    QPointer<QWidget> chatWindow_, nameWindow_;
};

// Add-ins, found by their manifests, for the auto host; their libraries stay loaded until the
// program ends.
class AddinWindows {
public:
    AddinWindows(Launcher& l, GameWindows& game);

private:
    hosting::AddinLoader loader_;
    AddinManagerContext manager_;
};

// The windows that fetch from the site: the updaters, pictures, map information, the map center.
class SiteWindows {
public:
    explicit SiteWindows(Launcher& l);

    // The installer an update left to start once every window has closed normally.
    const std::filesystem::path& installer() const { return installer_; }

private:
    std::filesystem::path installer_;
    QPointer<QWidget> updateWindow_, helpWindow_;
    platform::KeychainSecretStore secrets_;
    QPointer<QWidget> centerWindow_, updaterWindow_;
};

// The style editor, one for the run, and the dialogs its debug panel opens by name.
class EditorWindows {
public:
    explicit EditorWindows(Launcher& l);

private:
    QPointer<FrmEdit> editor_;
};

}  // namespace questral::app

/*
 * Sets up the game windows: two game processes started from the configured game executable, one
 * for the auto-host and one for the messenger. Both share one game input queue, random source and
 * clock. A 10 ms timer pumps that queue; it runs only while the queue is busy, and the queue
 * restarts it when new work arrives. The auto-host, chat and name windows are registered by name,
 * and each is kept as a single window.
 */
#include "platform/CaseBlindPath.h"
#include "questral/app/WindowGroups.h"
#include "questral/core/FileNames.h"
#include "questral/windows/AutoHostDialogs.h"
#include "questral/windows/FrmName.h"

namespace questral::app {

GameWindows::GameWindows(Launcher& l)
    : autoHostGame_(std::make_shared<platform::X11GameProcess>(
          std::vector<std::string>{l.run.settings.getGameExe()})),
      messengerGame_(std::make_shared<platform::X11GameProcess>(
          std::vector<std::string>{l.run.settings.getGameExe()})),
      gameInput_(clock_),
      autoHost{l.run.putIn,
               l.run.registry,
               l.forms,
               state_,
               autoHostGame_,
               gameInput_,
               random_,
               clock_,
               [&l](long long current, QWidget* owner) {
                   return ChooseVersionModal(current, &l.style, owner);
               },
               [&l](QWidget* owner) {
                   // Game types are offered from the play list only when the owner is the
                   // auto-host window; any other owner gets an empty list.
                   auto* w = qobject_cast<FrmAutoHost*>(owner);
                   ShowGameTypesModal(w ? w->playList().texts() : std::vector<std::string>{},
                                      l.prompts, &l.style, owner);
               }},
      messenger_{l.run.services, messengerGame_, gameInput_, random_, clock_} {
    inputPump_.setInterval(10);
    QObject::connect(&inputPump_, &QTimer::timeout, [this] {
        gameInput_.pump();
        // Stopping once the queue is idle keeps the timer from firing with nothing to do; the wake
        // callback below starts it again.
        if (!gameInput_.busy()) inputPump_.stop();
    });
    gameInput_.setWake([this] { inputPump_.start(); });

    Run& run = l.run;
    run.registry.add("frmputlist", [this](const std::string& argument) {
        if (!autoHostWindow) {
            autoHostWindow = new FrmAutoHost(autoHost);
            autoHostWindow->setAttribute(Qt::WA_DeleteOnClose);
        }
        autoHostWindow->show();
        autoHostWindow->raise();
        // A map list is loaded; any other path or address joins the play list.
        if (argument.empty()) return;
        // The extension is compared in lower case, so "maps.LST" loads as a map list, while an
        // address ending in ".lst" still joins the play list.
        if (!IsURL(argument) && platform::asciiLower(GetFileExtension(argument)) == "lst")
            autoHostWindow->LoadList(QString::fromStdString(argument));
        else
            autoHostWindow->addToPlayList(argument);
    });
    run.registry.add("frmchat", [this](const std::string&) {
        ShowSingle(chatWindow_, [this] { return new FrmChat(messenger_); });
    });
    run.registry.add("frmname", [this, &l](const std::string&) {
        ShowSingle(nameWindow_, [&l] { return new FrmName(l.run.services); });
    });
}

}  // namespace questral::app

#pragma once
// The editor's start-up: where the game folder is, the engine and its tables, the main window
// and the files it reads once the window stands.
//
// The game folder is the working folder, as the launcher starts the editor there; an argument
// naming an existing folder ("qarnedit /games/qarn") takes its place. Started elsewhere (from the
// desktop's menu), the editor looks for the game (GameFolder.h). The other arguments carry the
// switches "/SHOWALL" and "/16".

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompts.h"
#include "platform/Random.h"
#include "qarnedit/ui/GameFolder.h"
#include "qarnedit/ui/Layout.h"

class QWidget;

namespace qarnedit {

struct EditorSession;
class MainWindow;

struct EditorArguments {
    std::filesystem::path gameFolder;
    bool folderGiven = false;             // an argument named it; else it is the working folder
    std::vector<std::string> switchText;  // every argument but the game folder
};
EditorArguments app_ReadArguments(const std::vector<std::string>& arguments,
                                  const std::filesystem::path& workFolder);

// The status the program ends with when start-up cannot go on.
inline constexpr int kExitStartupFailed = 1;

class EditorApp {
public:
    // `arguments` are those after the program's own path. Without a folder among them and
    // outside the game folder, the game is looked for in `places` (by default this run's).
    EditorApp(platform::Prompts& prompts, platform::Random& random,
              std::vector<std::string> arguments, std::filesystem::path workFolder,
              std::optional<GameFolderPlaces> places = std::nullopt);
    ~EditorApp();

    // Runs the start-up; 0 when the main window is up (shown maximised unless `show` is false),
    // else the status to end the program with (the user was told why).
    int start(std::optional<CharMetrics> metrics = std::nullopt, bool show = true);

    // Told once the main window exists, so messages from then on belong to it.
    std::function<void(QWidget*)> windowCreated;

    EditorSession* session() const { return session_.get(); }
    MainWindow* window() const { return window_.get(); }

private:
    platform::Prompts& prompts_;
    platform::Random& random_;
    std::vector<std::string> arguments_;
    std::filesystem::path workFolder_;
    std::optional<GameFolderPlaces> places_;
    std::unique_ptr<EditorSession> session_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace qarnedit

#include "qarnedit/ui/EditorApp.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/qt/StopSignals.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/mission/Metafile.h"
#include "qarnedit/mission/Terrain.h"
#include "qarnedit/ui/EditorSession.h"
#include "qarnedit/ui/MainCommands.h"
#include "qarnedit/ui/MainWindow.h"

namespace fs = std::filesystem;

namespace qarnedit {

namespace {

// The message log dies with the editor: while the last backups are written, what they could
// not write goes to standard error as well, which outlives it.
class StandardErrorToo final : public MessageLog {
public:
    explicit StandardErrorToo(MessageLog*& slot) : slot_(slot), log_(slot) { slot_ = this; }
    ~StandardErrorToo() override { slot_ = log_; }
    StandardErrorToo(const StandardErrorToo&) = delete;
    StandardErrorToo& operator=(const StandardErrorToo&) = delete;

    void addLine(std::string_view line) override {
        if (log_ != nullptr) log_->addLine(line);
        std::fprintf(stderr, "qarnedit: %.*s\n", int(line.size()), line.data());
    }
    void show() override {
        if (log_ != nullptr) log_->show();
    }

private:
    MessageLog*& slot_;
    MessageLog* log_;
};

}  // namespace

EditorArguments app_ReadArguments(const std::vector<std::string>& arguments,
                                  const fs::path& workFolder) {
    EditorArguments out{workFolder, false, {}};
    bool folderTaken = false;
    for (const std::string& a : arguments) {
        std::error_code ec;
        if (!folderTaken && !a.empty() && fs::is_directory(workFolder / a, ec)) {
            out.gameFolder = fs::absolute(workFolder / a, ec).lexically_normal();
            out.folderGiven = folderTaken = true;
            continue;
        }
        out.switchText.push_back(a);
    }
    return out;
}

EditorApp::EditorApp(platform::Prompts& prompts, platform::Random& random,
                     std::vector<std::string> arguments, fs::path workFolder,
                     std::optional<GameFolderPlaces> places)
    : prompts_(prompts),
      random_(random),
      arguments_(std::move(arguments)),
      workFolder_(std::move(workFolder)),
      places_(std::move(places)) {}

// The window goes before the session it shows.
EditorApp::~EditorApp() { window_.reset(); }

int EditorApp::start(std::optional<CharMetrics> metrics, bool show) {
    EditorArguments args = app_ReadArguments(arguments_, workFolder_);
    if (!args.folderGiven) {
        const auto found =
            app_FindGameFolder(prompts_, places_ ? *places_ : app_GameFolderPlaces(workFolder_));
        if (!found) return kExitStartupFailed;
        args.gameFolder = *found;
    }
    file_IgnoreSizeLimitSignal();
    // Saves of an editor that was killed midway left their temporary files behind: those of
    // the folders it writes on its own are removed now, any other at its folder's next save.
    for (const std::filesystem::path& folder : {args.gameFolder, mis_BackupPath(1).parent_path()})
        platform::removeStaleTempFiles(folder);
    session_ = std::make_unique<EditorSession>(prompts_, args.gameFolder);
    session_->switches = app_ParseCommandLine(args.switchText);
    if (!app_InitEngine(*session_)) return kExitStartupFailed;

    window_ = std::make_unique<MainWindow>(*session_, random_,
                                           metrics ? *metrics : ui_FixedFontMetrics());
    ui_RegisterMainCommands(*window_, *session_);
    // Stopped by the session, the terminal or `kill`: the pages go to the backups first.
    platform::keepOnStopSignals(window_.get(), [this] {
        const StandardErrorToo said(session_->mission.log);
        window_->writeBackups();
    });
    if (windowCreated) windowCreated(window_.get());
    if (show) {
        // Without a window manager nothing maximises: the window then still fills most of
        // the screen instead of its tiny natural size.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window_->resize(screen->availableGeometry().size() * 9 / 10);
        window_->showMaximized();
    }
    app_LoadItemDefinitions(*session_);
    sky_LoadNames(session_->engine, session_->mission.sky, session_->itemNames.get());
    window_->redraw();
    return 0;
}

}  // namespace qarnedit

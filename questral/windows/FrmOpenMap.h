#pragma once
// The open-map window: one map given by a path or a web address (a double-clicked file, a
// kolvane:// link, a typed address), its preview, the mission slot, the put-in buttons, the game
// launch and the task list. Thin over OpenMapLogic.

#include <QWidget>
#include <functional>
#include <memory>

#include "questral/core/MapPictures.h"
#include "questral/core/OpenMap.h"
#include "questral/windows/RoadRunner.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace platform {
class DownloadJob;
struct DownloadEnd;
}  // namespace platform

namespace questral {

class GameStartView;

class FrmOpenMap : public QWidget {
    Q_OBJECT
public:
    FrmOpenMap(PutInContext& context, WindowRegistry& windows, QWidget* parent = nullptr);
    ~FrmOpenMap() override;

    OpenMapLogic& logic() { return logic_; }

    // The handlers, by the names callers and tests use.
    void cmdputin_Click();
    void cmdplaying_Click();
    void Command1_Click();
    void CmdBrowse_Click();
    void ImgPreview_Click();
    void LblTask_Click(int index);
    void LblTask_MouseDown(int index);
    void PctTasks_MouseDown();
    // Shows the preview of the path box's map now (typing waits for a pause first).
    void TxtFile_Change();
    // The picture file the preview shows, "" for none.
    const std::string& previewFile() const { return previewFile_; }
    // Stops the download of a map in progress: nothing of it is kept or acted on.
    void CmdCancel_Click();
    // Whether a map is being downloaded, and whether its preview picture is.
    bool downloading() const { return fetch_ != nullptr; }
    // Whether a put-in or a task works on files (a zip's map, a copy into the map folder).
    bool working() const { return fileWork_.busy(); }
    bool fetchingPreview() const { return previewFetch_.busy(); }

    QLabel* Label1;
    QLineEdit* TxtFile;
    QPushButton* CmdBrowse;
    QGroupBox* Frame2;
    QGroupBox* Frame1;
    QRadioButton* Options[4] = {};  // 0, 1 and 3; there is no button 2
    QLineEdit* txtrename;
    QPushButton* cmdputin;
    QPushButton* cmdplaying;
    QPushButton* Command1;
    QLabel* Label2;
    QLabel* ImgPreview;
    QLabel* Lbltaks;
    QWidget* PctTasks;
    QLabel* LblTask[6] = {};
    QTimer* Timer1;  // the preview waits for typing to pause
    // Shown while a map comes from the web.
    QProgressBar* PrgDownload;
    QPushButton* CmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    OpenMapSlot slotChoice() const;
    std::string path() const;
    // Runs a put-in (path, slot choice, slot text, fetched file) once its map is at hand.
    void withSlot(const std::function<void(const std::string&, OpenMapSlot, std::string&,
                                           const FetchedMap&)>& action);
    // Shows what an action of the logic ended with; a task given no path sends the user to the
    // path box, a game that cannot be found to the options.
    void present(const platform::Result<void>& done);
    void present(const platform::Result<PutInEnd>& end);
    // Runs `action` with the map of `path` at hand: the map of a web address is first fetched
    // in the background (progress, Cancel, the window usable), and `action` gets its file.
    void withMap(const std::string& path, std::function<void(const FetchedMap& fetched)> action);
    void fetchEnded(const std::string& url, const platform::DownloadEnd& end,
                    const std::function<void(const FetchedMap&)>& action);
    void showFetching(bool on);
    // Walks `road` with the window busy (no put-in or task meanwhile), then `end`.
    void walk(Road road, std::function<void()> end);
    // A put-in road of the logic for `turn`, walked; its end is shown.
    void walkPutIn(const std::function<Road(std::shared_ptr<OpenMapLogic::PutInTurn>)>& road);
    void showPreview(const std::string& file);

    PutInContext& context_;
    WindowRegistry& windows_;
    OpenMapLogic logic_;
    std::string previewFile_;
    MapPictureFetch previewFetch_;                  // a preview picture linked to a web address
    GameStartView* gameStart_ = nullptr;            // follows a start of the game
    FetchedMap fetchTarget_;                        // where it comes, in a folder of its own
    std::unique_ptr<platform::DownloadJob> fetch_;  // the map of a web address
    int fetchId_ = 0;                               // which download a late notice belongs to
    RoadRunner fileWork_;  // last: the file step under way ends before the rest goes
};

}  // namespace questral

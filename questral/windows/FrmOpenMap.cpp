/*
 * Builds the open-map window and hands its clicks to OpenMapLogic. A path typed in TxtFile drives
 * a delayed preview. Each put-in or task first gets the map at hand through withMap: a background
 * download for a web address, nothing for a local path. It then walks the logic's Road through
 * fileWork_ with the window marked busy, and ends by showing the result through present. fetch_
 * and fileWork_ together allow one map action at a time, because withSlot, LblTask_Click and
 * withMap return early while either is active. The slot choice and rename text are read from the
 * settings in Form_Load and written back in closeEvent.
 */
#include "FrmOpenMap.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>
#include <utility>

#include "platform/Net.h"
#include "questral/core/FileNames.h"
#include "questral/core/Texts.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/PictureBounds.h"
#include "questral/windows/FormLayout.h"
#include "questral/windows/GameStartView.h"

namespace questral {
namespace {

// Captions and patterns alternate, separated by '|'; ParseFilter turns them into the file dialog's
// list in CmdBrowse_Click.
constexpr const char* kBrowseFilter =
    "All supported files (*.bms, *.zip)|*.bms;*.zip|Binary mission files (*.bms)|*.bms|Zip files "
    "(*.zip)|*.zip|All files (*.*)|*.*|";

// The preview of a typed path waits this long after the last key.
constexpr int kPreviewPauseMs = 400;

}  // namespace

// buildControls must run before Form_Load, which fills in the radio buttons and rename box that
// buildControls creates.
FrmOpenMap::FrmOpenMap(PutInContext& context, WindowRegistry& windows, QWidget* parent)
    : QWidget(parent),
      context_(context),
      windows_(windows),
      logic_(context, windows),
      previewFetch_(context.services) {
    setObjectName("frmopenmap");
    setWindowTitle("Kolvane - Open Map");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildControls();
    Form_Load();
}

// The downloads go first: none may call into controls that are gone.
FrmOpenMap::~FrmOpenMap() {
    fetch_.reset();
    // The preview fetch is cancelled as well, since its callback calls showPreview on this window.
    previewFetch_.Cancel();
}

void FrmOpenMap::buildControls() {
    setFixedSize(7440 / 15, 6240 / 15);
    Label1 = named(new QLabel("Please enter a file name or url (http://)", this), "Label1");
    Label1->setGeometry(twips(120, 120, 6300, 255));
    TxtFile = named(new QLineEdit(this), "TxtFile",
                    "Enter the file location on your computer or internet here.");
    TxtFile->setGeometry(twips(120, 400, 6300, 345));
    CmdBrowse = named(new QPushButton("...", this), "CmdBrowse", "Browse for other file.");
    CmdBrowse->setGeometry(twips(6540, 390, 780, 360));

    Frame2 = named(new QGroupBox("File options:", this), "Frame2");
    Frame2->setGeometry(twips(120, 840, 4200, 3060));
    Frame1 = named(new QGroupBox("Map options:", this), "Frame1");
    Frame1->setGeometry(twips(240, 1100, 3960, 1500));
    // The entries are listed top to bottom on screen, each with its index into Options. Only the
    // Rename button (index 3) is narrowed to 1100, so it ends at 360+1100=1460, just left of
    // txtrename at 1500.
    const struct {
        int index;
        const char* caption;
        const char* tip;
        int top;
    } options[] = {
        {1, "Capture the flag (Desert Prison)", "Insert as capture the flag.", 1380},
        {0, "Deathmatch (Death valley)", "Insert as deathmatch", 1700},
        {3, "Rename:", "Insert using other name.", 2040},
    };
    for (const auto& o : options) {
        // All three buttons are children of the window itself, not of Frame1, so Qt's
        // auto-exclusivity makes them one single-choice group.
        Options[o.index] = named(new QRadioButton(o.caption, this), "Options", o.tip);
        Options[o.index]->setProperty("Index", o.index);
        Options[o.index]->setGeometry(twips(360, o.top, o.index == 3 ? 1100 : 3700, 285));
    }
    txtrename = named(new QLineEdit(this), "txtrename");
    txtrename->setGeometry(twips(1500, 2010, 2580, 330));
    cmdputin = named(new QPushButton("Put map in QARN", this), "cmdputin", "Insert map in QARN");
    cmdputin->setGeometry(twips(240, 2760, 1900, 375));
    cmdplaying = named(new QPushButton("I'm already playing", this), "cmdplaying",
                       "Insert map in QARN while you are playing.");
    cmdplaying->setGeometry(twips(2280, 2760, 1920, 375));
    Command1 = named(new QPushButton("Launch QARN", this), "Command1", "Open QARN.");
    Command1->setGeometry(twips(240, 3240, 3960, 375));
    // The view is owned by the window as its Qt parent; Command1_Click hands it each launch to
    // follow.
    gameStart_ = new GameStartView(Command1, nullptr, context_.services.prompts, this);

    Label2 = named(new QLabel("Preview", this), "Label2");
    Label2->setGeometry(twips(4500, 840, 2820, 255));
    ImgPreview = named(new QLabel(this), "ImgPreview", "Map preview");
    ImgPreview->setGeometry(twips(4500, 1100, 2820, 2800));
    ImgPreview->setScaledContents(true);
    ImgPreview->setFrameShape(QFrame::StyledPanel);
    ImgPreview->setCursor(Qt::PointingHandCursor);

    Lbltaks = named(new QLabel("Tasks", this), "Lbltaks");
    Lbltaks->setGeometry(twips(120, 4020, 2000, 255));
    PctTasks = named(new QWidget(this), "PctTasks");
    PctTasks->setGeometry(twips(120, 4300, 7200, 1800));
    static const char* const kTasks[] = {"View map info",   "Add to auto host list",
                                         "Play this map",   "Download this map",
                                         "Upload this map", "Open Kolvane"};
    // The labels sit in two columns and three rows: i%2 picks the column and i/2 the row. For
    // example, task 5 lands at x 240+3480=3720, y 180+1080=1260.
    for (int i = 0; i < 6; ++i) {
        LblTask[i] = named(new QLabel(kTasks[i], PctTasks), "LblTask");
        LblTask[i]->setProperty("Index", i);
        LblTask[i]->setGeometry(twips(240 + 3480 * (i % 2), 180 + 540 * (i / 2), 3300, 300));
        // Drawn as links: pure blue, with the hand pointer.
        QPalette pal = LblTask[i]->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
        LblTask[i]->setPalette(pal);
        LblTask[i]->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so presses and releases on these labels are caught in
        // eventFilter.
        LblTask[i]->installEventFilter(this);
    }
    PctTasks->installEventFilter(this);
    ImgPreview->installEventFilter(this);

    // The bar and Cancel stay hidden until showFetching(true) or walk shows them.
    PrgDownload = named(new QProgressBar(this), "PrgDownload");
    PrgDownload->setGeometry(twips(2200, 3990, 4060, 285));
    PrgDownload->hide();
    CmdCancel = named(new QPushButton("Cancel", this), "CmdCancel", "Stop the download.");
    CmdCancel->setGeometry(twips(6360, 3960, 960, 330));
    CmdCancel->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setSingleShot(true);
    Timer1->setInterval(kPreviewPauseMs);
    connect(Timer1, &QTimer::timeout, this, [this] { TxtFile_Change(); });
    // Every keystroke restarts the single-shot timer, so TxtFile_Change runs once typing pauses.
    // For example, five keys 100 ms apart fire it once, 400 ms after the fifth key.
    connect(TxtFile, &QLineEdit::textChanged, Timer1, qOverload<>(&QTimer::start));
    connect(CmdBrowse, &QPushButton::clicked, this, [this] { CmdBrowse_Click(); });
    connect(cmdputin, &QPushButton::clicked, this, [this] { cmdputin_Click(); });
    connect(cmdplaying, &QPushButton::clicked, this, [this] { cmdplaying_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(CmdCancel, &QPushButton::clicked, this, [this] { CmdCancel_Click(); });
}

void FrmOpenMap::Form_Load() {
    Settings& s = context_.services.settings;
    // Set in this order: with the group's single choice a later True wins, and with all three
    // False no button is chosen.
    Options[0]->setChecked(s.getOptions0());
    Options[1]->setChecked(s.getOptions1());
    Options[3]->setChecked(s.getOptions3());
    txtrename->setText(QString::fromStdString(s.getTxtOutputText()));
    style::ApplyStyle(context_.services.style, this, 55);
}

void FrmOpenMap::closeEvent(QCloseEvent* event) {
    // A map still coming in is not put in or saved behind a closed window.
    CmdCancel_Click();
    // Each radio button is written as text from iniBoolText and the rename box as plain text, all
    // in one settings edit.
    Settings& s = context_.services.settings;
    s.edit([this](IniDocument& ini) {
        ini.set("launcher", "OPTIONS0", iniBoolText(Options[0]->isChecked()));
        ini.set("launcher", "OPTIONS1", iniBoolText(Options[1]->isChecked()));
        ini.set("launcher", "OPTIONS3", iniBoolText(Options[3]->isChecked()));
        ini.set("launcher", "txtoutputtext", txtrename->text().toStdString());
        return true;
    });
    event->accept();
}

OpenMapSlot FrmOpenMap::slotChoice() const {
    // Tested in the order 1, 0, 3.
    if (Options[1]->isChecked()) return OpenMapSlot::CaptureTheFlag;
    if (Options[0]->isChecked()) return OpenMapSlot::Deathmatch;
    if (Options[3]->isChecked()) return OpenMapSlot::Rename;
    // This is returned only when no button is checked, which Form_Load allows when all three saved
    // values are false.
    return OpenMapSlot::None;
}

std::string FrmOpenMap::path() const { return TxtFile->text().toStdString(); }

void FrmOpenMap::withSlot(const std::function<void(const std::string&, OpenMapSlot, std::string&,
                                                   const FetchedMap&)>& action) {
    // A click while a download or a file walk is under way is dropped, not queued.
    if (fetch_ || fileWork_.busy()) return;
    // The choices as they are at the click: what the user types while the map comes in stays
    // in the boxes and is not overwritten when it arrives.
    const std::string where = path();
    const OpenMapSlot choice = slotChoice();
    std::string text = txtrename->text().toStdString();
    // With an empty path slotReady is skipped. The empty path still reaches withMap, where the
    // IsURL test hands it straight to the action with an empty FetchedMap.
    const auto ready = where.empty() ? platform::Result<void>() : logic_.slotReady(choice, text);
    // slotReady takes text by reference and may rewrite it, so the box is refreshed even when the
    // check fails.
    txtrename->setText(QString::fromStdString(text));
    if (!ready) return present(ready);
    // The lambda keeps its own copies of the choices until the download ends. It is mutable so
    // that action can take text by non-const reference.
    withMap(where, [action, where, choice, text](const FetchedMap& fetched) mutable {
        action(where, choice, text, fetched);
    });
}

void FrmOpenMap::cmdputin_Click() {
    withSlot([this](const std::string& p, OpenMapSlot c, std::string& t, const FetchedMap& f) {
        walkPutIn([&](auto turn) { return logic_.putIn(turn, p, c, t, kPutIntoArchive, f); });
    });
}

void FrmOpenMap::cmdplaying_Click() {
    withSlot([this](const std::string& p, OpenMapSlot c, std::string& t, const FetchedMap& f) {
        // This differs from cmdputin_Click only in passing kPutLooseOnly instead of
        // kPutIntoArchive.
        walkPutIn([&](auto turn) { return logic_.putIn(turn, p, c, t, kPutLooseOnly, f); });
    });
}

void FrmOpenMap::walk(Road road, std::function<void()> end) {
    showFetching(true);
    CmdCancel->hide();  // the archive's save is not cut short: it ends whole or not at all
    PrgDownload->setRange(0, 0);  // busy, with no share of the work to show
    // end runs after showFetching(false), so the buttons are enabled again by the time it presents
    // a result.
    fileWork_.walk(std::move(road), [this, end = std::move(end)] {
        showFetching(false);
        end();
    });
}

void FrmOpenMap::walkPutIn(
    const std::function<Road(std::shared_ptr<OpenMapLogic::PutInTurn>)>& road) {
    // The turn is shared between the road built from it and the end lambda, so turn->end() can be
    // read after the road has finished.
    auto turn = std::make_shared<OpenMapLogic::PutInTurn>();
    walk(road(turn), [this, turn] { present(turn->end()); });
}

void FrmOpenMap::withMap(const std::string& url,
                         std::function<void(const FetchedMap& fetched)> action) {
    // Only one download runs at a time; a second request while fetch_ is set does nothing.
    if (fetch_) return;
    // A local path needs no fetch, so the action runs at once with an empty FetchedMap.
    if (!IsURL(url)) return action({});
    Services& s = context_.services;
    // In a folder of this download's own: nothing of an earlier download, or of one another
    // window runs meanwhile, may be taken for this one.
    auto target = DownloadTarget(s);
    if (!target) return ShowError(s.prompts, "", target.error());
    const std::string file = target->file;
    // This is kept until fetchEnded takes it or CmdCancel_Click empties it.
    fetchTarget_ = std::move(*target);
    platform::DownloadHandlers handlers;
    handlers.progress = [this](long long received, long long total) {
        if (total <= 0) return PrgDownload->setRange(0, 0);  // a length not told: busy
        PrgDownload->setRange(0, 1000);
        // The share is scaled to 0..1000, and received is capped at total so the bar never
        // overshoots. For example, 250 of 1000 bytes gives 250. A total of zero or less never
        // reaches the division.
        PrgDownload->setValue(static_cast<int>(std::min(received, total) * 1000 / total));
    };
    // The job calls in from inside itself: what follows (questions, a put-in) runs once that
    // call has returned, and only for the download that is still wanted.
    const int id = ++fetchId_;
    handlers.finished = [this, id, url,
                         action = std::move(action)](const platform::DownloadEnd& end) {
        // A zero-delay singleShot bound to this runs from the event loop and is dropped if the
        // window is gone. The id check drops notices of a download that was cancelled or replaced.
        QTimer::singleShot(0, this, [this, id, url, action, end] {
            if (id == fetchId_ && fetch_) fetchEnded(url, end, action);
        });
    };
    // The job is stored only after its handlers are built. Each deferred notice checks fetch_
    // again, so a job already reset has no effect.
    fetch_ = s.net.startDownload(url, file, std::move(handlers));
    showFetching(true);
}

void FrmOpenMap::fetchEnded(const std::string& url, const platform::DownloadEnd& end,
                            const std::function<void(const FetchedMap&)>& action) {
    // Cleared first, so downloading() is false and the buttons work again before the action or the
    // error message runs.
    fetch_.reset();
    showFetching(false);
    // The map's folder goes with the road that takes it, or now.
    FetchedMap fetched = std::exchange(fetchTarget_, {});
    // The server's file name is copied even on failure, but the FetchedMap reaches nothing unless
    // end.ok.
    fetched.serverName = end.serverFileName;
    if (end.ok)
        action(fetched);
    else
        platform::show(context_.services.prompts, DownloadFailed(url, platform::failureText(end)));
}

void FrmOpenMap::showFetching(bool on) {
    // The range goes back to 0..1000 both ways. This undoes the busy range set by walk or by a
    // download of unknown length.
    PrgDownload->setRange(0, 1000);
    PrgDownload->setValue(0);
    PrgDownload->setVisible(on);
    CmdCancel->setVisible(on);
    cmdputin->setEnabled(!on);
    cmdplaying->setEnabled(!on);
    // Task labels are disabled too, on top of the early return in LblTask_Click.
    PctTasks->setEnabled(!on);
    if (on)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void FrmOpenMap::CmdCancel_Click() {
    if (!fetch_) return;
    fetch_.reset();  // the half-received file goes with the transfer
    // Forgetting the target drops this download's folder, so the next download gets a folder of
    // its own.
    fetchTarget_ = {};
    showFetching(false);
}

void FrmOpenMap::Command1_Click() {
    // A click while a launch is still being followed does nothing.
    if (gameStart_->starting()) return;
    auto watch = logic_.launchGame();
    if (!watch) return present(platform::Result<void>(watch.error()));
    gameStart_->follow(std::move(*watch));
}

void FrmOpenMap::CmdBrowse_Click() {
    const auto chosen = context_.services.prompts.openFile("Select file on your PC", {},
                                                           ParseFilter(kBrowseFilter));
    // A cancelled dialog or an empty choice leaves the box as it was. A new path restarts the
    // preview timer through textChanged.
    if (chosen && !chosen->empty()) TxtFile->setText(QString::fromStdString(*chosen));
}

void FrmOpenMap::TxtFile_Change() {
    // Stopped so that a direct call is not repeated when a pending timer expires.
    Timer1->stop();
    // The old picture goes first, so nothing of the previous path shows while the new one is
    // looked up.
    showPreview({});
    // An empty path cancels any lookup still running instead of starting one.
    if (path().empty()) return previewFetch_.Cancel();
    previewFetch_.GetMapPath(
        path(), [this](const std::string& picture, const std::string&) { showPreview(picture); });
}

void FrmOpenMap::showPreview(const std::string& file) {
    previewFile_ = file;
    QPixmap picture;
    // A preview of another map never stays: no picture, or one that cannot be read, clears it.
    if (!previewFile_.empty() && (picture = QPixmap::fromImage(ui::ReadBoundedPictureFile(
                                      QString::fromStdString(previewFile_))))
                                     .isNull())
        previewFile_.clear();
    if (previewFile_.empty())
        ImgPreview->clear();
    else
        ImgPreview->setPixmap(picture);
}

// previewFile_ is "" when no picture is shown, and the logic receives it as is.
void FrmOpenMap::ImgPreview_Click() { present(logic_.previewClicked(path(), previewFile_)); }

void FrmOpenMap::present(const platform::Result<void>& done) {
    // A success shows nothing.
    if (done) return;
    platform::show(context_.services.prompts, done.error());
    if (done.error().code == kNeedPath) TxtFile->setFocus();
    // A game that is not where the settings say is set right there.
    if (done.error().code == kProgramMissing)
        windows_.show("frmoptions", context_.services.prompts);
}

void FrmOpenMap::present(const platform::Result<PutInEnd>& end) {
    if (!end) return platform::show(context_.services.prompts, end.error());
    // A cancelled put-in ends silently; every other end is shown as its text.
    if (*end != PutInEnd::Cancelled)
        platform::show(context_.services.prompts, Message(PutInEndText(*end)));
}

void FrmOpenMap::LblTask_Click(int index) {
    // The same busy guard as withSlot, so one map action runs at a time.
    if (fetch_ || fileWork_.busy()) return;
    const std::string where = path();
    switch (index) {
        case 0:
            // With an empty path nothing is fetched, and the logic gets the empty path to answer
            // itself.
            if (where.empty()) return present(logic_.showMapInfo(where));
            return withMap(where, [this, where](const FetchedMap& fetched) {
                // The map is shared between the road that fills it and the end lambda that opens
                // its info.
                auto map = std::make_shared<MapTake>();
                walk(GetLocalMapFile(context_, where, fetched, map),
                     [this, map] { present(logic_.openMapInfo(*map)); });
            });
        case 1:
            if (where.empty()) return present(logic_.addAutoHost(where));
            return withMap(where, [this, where](const FetchedMap& fetched) {
                auto add = std::make_shared<MapFolderCopy>();
                walk(AutoHostMapFile(context_, where, fetched, add),
                     [this, add] { present(logic_.openAutoHost(*add)); });
            });
        case 2:
            // Play this map goes through withSlot like the put-in buttons, so it uses the same
            // slot check and the same typed choices.
            return withSlot(
                [this](const std::string& p, OpenMapSlot c, std::string& t, const FetchedMap& f) {
                    walkPutIn([&](auto turn) { return logic_.playThisMap(turn, p, c, t, f); });
                });
        case 3: {
            // The user is asked before any download. go holds an error, false for a refusal, or
            // true to go on.
            const auto go = logic_.confirmSaveMapAs(where);
            if (!go) return present(platform::Result<void>(go.error()));
            if (!*go) return;
            return withMap(where, [this, where](const FetchedMap& fetched) {
                auto copy = std::make_shared<MapFolderCopy>();
                walk(logic_.saveMapAs(copy, where, fetched), [this, copy] {
                    // Only a failed target is reported; a copy that succeeds ends silently.
                    if (!copy->target) present(platform::Result<void>(copy->target.error()));
                });
            });
        }
        case 4:
            // Upload and opening the program need no download or walk; the logic answers at once.
            return present(logic_.uploadMap(where));
        case 5:
            return present(logic_.openKolvane());
        default:
            return;
    }
}

// The pressed label turns bold and underlined and every other label is reset; index -1 matches
// none, so all are cleared.
void FrmOpenMap::LblTask_MouseDown(int index) {
    for (int i = 0; i < 6; ++i) {
        QFont f = LblTask[i]->font();
        f.setUnderline(i == index);
        f.setBold(i == index);
        LblTask[i]->setFont(f);
    }
}

void FrmOpenMap::PctTasks_MouseDown() { LblTask_MouseDown(-1); }

bool FrmOpenMap::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 6; ++i) {
            if (watched != LblTask[i]) continue;
            // A press only highlights the label. A release clicks only if the pointer is still
            // inside the label, so pressing and then dragging off gives no click.
            if (type == QEvent::MouseButtonPress) {
                LblTask_MouseDown(i);
            } else if (LblTask[i]->rect().contains(
                           static_cast<QMouseEvent*>(event)->position().toPoint())) {
                LblTask_Click(i);
            }
            // Events on a task label stop here and do not reach the label.
            return true;
        }
        if (watched == PctTasks && type == QEvent::MouseButtonPress) PctTasks_MouseDown();
        // The preview reacts on release. Unlike task label events, these events still go on to
        // QWidget::eventFilter.
        if (watched == ImgPreview && type == QEvent::MouseButtonRelease) ImgPreview_Click();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace questral

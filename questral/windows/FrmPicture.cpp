/*
 * A preview manager that links a screenshot to a map. FrmPicture shows the picture now linked,
 * takes a new one from the clipboard, a file or an online search, and writes the link and the
 * picture only on Save. An online search hands its reply to FrmPictureSelect, which fetches the
 * preview of each row the user picks into a private temporary file. On OK it copies that file to a
 * second private file and names a target in the picture folder. FrmPicture keeps that pair in
 * chosen_ and chosenTarget_ and copies the file to the target at the start of the next Save, but
 * only while the image box still names that target. FrmLargePrev shows either window's picture at
 * full size.
 */
#include "FrmPicture.h"

#include <QBuffer>
#include <QClipboard>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/AtomicFile.h"
#include "questral/core/FileNames.h"
#include "questral/core/Files.h"
#include "questral/core/Programs.h"
#include "questral/core/Texts.h"
#include "questral/exchange/MapCenter.h"
#include "questral/exchange/MapUpdater.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/PictureBounds.h"
#include "questral/windows/ExchangeWidgets.h"

namespace questral {
using exchangeui::named;
using exchangeui::q;
namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so two
// missing files compare as equal.
std::string slurpFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty name gives a null image without touching the file system. Every other name goes to
// ReadBoundedPictureFile.
QImage loadPicture(const std::string& file) {
    return file.empty() ? QImage() : ui::ReadBoundedPictureFile(q(file));
}

// A null image clears the label instead of leaving the previous pixmap showing.
void setPicture(QLabel* label, const QImage& picture) {
    if (picture.isNull())
        label->clear();
    else
        label->setPixmap(QPixmap::fromImage(picture));
}

}  // namespace

// Returns an empty string on success, otherwise a reason the caller can show. The picture is first
// encoded as BMP in memory, so a failed encoding never reaches the file, and the bytes then go to
// the file in one atomic write.
std::string WriteBmpAtomically(const QImage& picture, const std::string& file) {
    if (picture.isNull()) return "there is no picture";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "BMP")) return "the picture cannot be written as a bitmap";
    const auto r =
        platform::writeFileAtomic(file, std::string_view(bytes.constData(), bytes.size()));
    return r ? std::string() : r.error().text;
}

FrmLargePrev::FrmLargePrev(const QImage& picture, style::StyleSession* style, QWidget* parent)
    : QDialog(parent) {
    setObjectName("frmLargeprev");
    setWindowTitle("Kolvane - Map Preview");
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    Picture1 = named(new QLabel, "Picture1");
    setPicture(Picture1, picture);
    Picture1->resize(picture.size());
    area->setWidget(Picture1);
    // The picture's size plus the margins of old (250 and 500 twips), within the screen.
    QSize size = picture.size() + QSize(8 + 17, 8 + 33);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
    // The scroll area fills the window from the 8-pixel inset, so a picture larger than the
    // bounded window can be scrolled.
    area->setGeometry(8, 8, width() - 8, height() - 8);
    style::ApplyStyle(style, this, 100);
}

// search_ is built with the built-in site addresses and the temporary folder. linkFetch_ and
// search_ both work asynchronously, and done cancels them both.
FrmPicture::FrmPicture(Services& services, QWidget* parent)
    : QDialog(parent),
      s_(services),
      linkFetch_(services),
      search_(services, exchange::SiteAddresses::builtIn(), services.paths.tempFolder, "kolvane") {
    setObjectName("frmpicture");
    setWindowTitle("Kolvane - Preview Manager");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(520, 400);
    menuBar = new QMenuBar(this);
    menuBar->setObjectName("menuBar");
    QMenu* file = menuBar->addMenu("File");
    // The chosen folder is stored with its trailing separator trimmed. A cancelled browse returns
    // an empty string and changes nothing, and a failed write is reported as a file-access error.
    file->addAction("Set default image path", this, [this] {
        const std::string f =
            BrowseForFolder(s_.questions, "Select a folder", ShellFolder::Computer, "");
        if (f.empty()) return;
        const auto w = s_.settings.setImagePath(exchange::TrimTrailingSeparator(f));
        if (!w) ShowError(s_.prompts, "", platform::kErrFileAccess, w.error().text);
    });
    file->addSeparator();
    file->addAction("Save Image as", QKeySequence("Ctrl+A"), this, [this] { SaveImageAs(); });
    file->addSeparator();
    file->addAction("Exit", QKeySequence("Ctrl+U"), this, &QDialog::reject);
    QMenu* edit = menuBar->addMenu("Edit");
    edit->addAction("Paste from clipboard", QKeySequence("Ctrl+V"), this, [this] {
        if (!PasteFromClipboard()) ShowError(s_.prompts, "", 0, "The clipboard holds no picture.");
    });
    edit->addAction("Copy to clipboard", QKeySequence("Ctrl+C"), this, [this] {
        // The clipboard is cleared first, so copying while no picture is shown leaves it empty
        // rather than holding older content.
        QGuiApplication::clipboard()->clear();
        if (!picture_.isNull()) QGuiApplication::clipboard()->setImage(picture_);
    });
    edit->addSeparator();
    edit->addAction("Copy map name", this, [this] {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(q(GetFileName(nullptr, mapName_, true)));
    });

    auto* frame =
        named(new QGroupBox("Select how you want to load a screen shot:", this), "Frame1");
    frame->setGeometry(8, 28, 504, 200);
    named(new QLabel("Current screen shot set for this map:", frame), "Label1")
        ->setGeometry(8, 20, 260, 18);
    ImgPrev = named(new QLabel(frame), "ImgPrev", "Large preview");
    ImgPrev->setGeometry(8, 40, 200, 150);
    ImgPrev->setScaledContents(true);
    ImgPrev->setFrameShape(QFrame::Box);
    ImgPrev->setCursor(Qt::PointingHandCursor);
    // The filter lets a click on the small preview open the full-size view (see eventFilter).
    ImgPrev->installEventFilter(this);
    CmdEdit = named(new QPushButton("Edit picture", frame), "CmdEdit");
    CmdEdit->setGeometry(216, 160, 110, 28);
    CmdDownload = named(new QPushButton("Search preview", frame), "CmdDownload",
                        "Search the internet for a preview");
    CmdDownload->setGeometry(360, 40, 130, 28);
    CmdBrowse =
        named(new QPushButton("Browse", frame), "CmdBrowse", "Browse for a file on your computer");
    CmdBrowse->setGeometry(360, 76, 130, 28);
    CmdPaste = named(new QPushButton("Paste", frame), "CmdPaste", "Paste a image from clipboard");
    CmdPaste->setGeometry(360, 112, 130, 28);

    auto* paths = named(new QGroupBox("Path options:", this), "Frame2");
    paths->setGeometry(8, 234, 504, 120);
    named(new QLabel("Map path:", paths), "Label2")->setGeometry(8, 22, 80, 18);
    lblmap = named(new QLabel(paths), "lblmap");
    lblmap->setGeometry(92, 22, 404, 18);
    named(new QLabel("Image path:", paths), "Label3")->setGeometry(8, 48, 80, 18);
    txtimage = named(new QLineEdit(paths), "txtimage");
    txtimage->setGeometry(92, 46, 404, 22);
    // Both radio buttons share the object name "OptFileName" and are told apart by their Index
    // property. Only OptFileName0's state is read: when it is checked, Update asks for the link to
    // use the full path.
    OptFileName0 = named(new QRadioButton("Use full path", paths), "OptFileName",
                         "If checked Kolvane will link the image to the entire file path.");
    OptFileName0->setProperty("Index", 0);
    OptFileName0->setGeometry(8, 80, 200, 22);
    OptFileName1 = named(new QRadioButton("Use filename only", paths), "OptFileName",
                         "If checked Kolvane will only use the file name to link the image (all "
                         "\"mymap.bms\" files get this image)");
    OptFileName1->setProperty("Index", 1);
    OptFileName1->setGeometry(216, 80, 200, 22);
    OptFileName1->setChecked(true);

    CmdSave = named(new QPushButton("Save", this), "CmdSave");
    CmdSave->setGeometry(312, 362, 96, 28);
    CmdSave->setDefault(true);
    CmdCancel = named(new QPushButton("Cancel", this), "CmdCancel");
    CmdCancel->setGeometry(416, 362, 96, 28);

    connect(CmdSave, &QPushButton::clicked, this, [this] {
        // A picture that could not be stored stays here, so nothing pasted is lost.
        if (Update() == exchange::PictureSave::Stored) accept();
    });
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdPaste, &QPushButton::clicked, this, [this] { PasteFromClipboard(); });
    connect(CmdBrowse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(CmdDownload, &QPushButton::clicked, this, [this] { CmdDownload_Click(); });
    // Edit first saves, so the editor opens whatever was just stored. The path then comes back
    // from GetMapPath's callback and is opened only if it is not empty. The showWaiting call after
    // the request shows the busy cursor while the lookup runs.
    connect(CmdEdit, &QPushButton::clicked, this, [this] {
        if (Update() != exchange::PictureSave::Stored) return;
        linkFetch_.GetMapPath(mapName_, [this](const std::string& picture, const std::string&) {
            showWaiting();
            if (!picture.empty()) ExecuteFile(s_.runner, "open", picture, {}, "");
        });
        showWaiting();
    });
    style::ApplyStyle(services.style, this, 50);
}

// Whatever is on its way is given up with the window: nothing calls into it once closed.
void FrmPicture::done(int result) {
    // Both cancels come before the final showWaiting, so the cursor and the search button are
    // reset only after nothing is busy any more.
    linkFetch_.Cancel();
    search_.Cancel();
    showWaiting();
    QDialog::done(result);
}

void FrmPicture::showPicture(const QImage& picture) {
    // A picture the user gave wins over the linked one still on its way.
    linkFetch_.Cancel();
    // showWaiting runs after the cancel so the busy cursor drops if the link lookup was the only
    // thing running.
    showWaiting();
    picture_ = picture;
    setPicture(ImgPrev, picture);
}

// Clearing the shown picture also cancels any lookup for the previous map, so its late result
// cannot land on this one. With no map, the box is emptied and nothing is looked up.
void FrmPicture::setMapName(const std::string& map) {
    mapName_ = map;
    lblmap->setText(q(map));
    showPicture(QImage());
    if (map.empty()) return txtimage->clear();
    const std::string raw =
        linkFetch_.GetMapPath(map, [this](const std::string& picture, const std::string&) {
            picture_ = loadPicture(picture);
            setPicture(ImgPrev, picture_);
            showWaiting();
        });
    txtimage->setText(q(raw));
    showWaiting();
}

exchange::PictureSave FrmPicture::Update() {
    std::string image = txtimage->text().toStdString();
    // A downloaded picture is placed only while the box still holds the target it was offered for.
    // After a paste, a browse or an edit of the box, it is skipped. A declined replacement or a
    // failed copy ends Save before the link is touched.
    if (!chosen_.empty() && image == chosenTarget_) {
        const auto placed = placeChosenPicture();
        if (placed != exchange::PictureSave::Stored) return placed;
    }
    // The writer lambda lets the link update write the shown picture as a BMP to whatever target
    // it picks. The box is refilled from image afterwards, so it shows the value image holds once
    // the call returns.
    const auto result = exchange::UpdatePictureLink(
        s_, mapName_, image, OptFileName0->isChecked(),
        [this](const std::string& target) { return WriteBmpAtomically(picture_, target); });
    if (!result) platform::show(s_.prompts, result.error());
    txtimage->setText(q(image));
    return result ? *result : exchange::PictureSave::Failed;
}

void FrmPicture::takeChosenPicture(const std::filesystem::path& file, const std::string& target) {
    chosen_ = file;
    chosenTarget_ = target;
    txtimage->setText(q(target));
}

// The user is asked only when a file with different content already sits at the target. An
// identical file is copied over without a question. A file-system error counts as "does not
// exist". chosen_ is cleared only after a successful copy, so a declined or failed placement can
// be tried again on the next Save.
exchange::PictureSave FrmPicture::placeChosenPicture() {
    std::error_code ec;
    const bool exists = std::filesystem::exists(chosenTarget_, ec);
    if (exists && slurpFile(chosenTarget_) != slurpFile(chosen_.string()) &&
        !s_.prompts.question(
            "The file " + chosenTarget_ + " already exists. Do you want to replace it?", kAppTitle,
            platform::Icon::Question))
        return exchange::PictureSave::Declined;
    if (const auto copied = CopyFileWhole(chosen_, chosenTarget_); !copied) {
        s_.prompts.message(
            "The picture could not be saved to " + chosenTarget_ + ": " + copied.error().text,
            platform::Buttons::Ok, platform::Icon::Exclamation, kAppTitle);
        return exchange::PictureSave::Failed;
    }
    chosen_.clear();
    return exchange::PictureSave::Stored;
}

// Clearing the box also means a pending downloaded picture no longer matches its target, so Save
// will not place it.
bool FrmPicture::PasteFromClipboard() {
    const QImage pasted = QGuiApplication::clipboard()->image();
    if (pasted.isNull()) return false;
    showPicture(pasted);
    txtimage->clear();
    return true;
}

// Cancelling, a missing file or a file that does not load as a picture all leave the current
// picture and box unchanged.
void FrmPicture::Browse() {
    const auto file = s_.prompts.openFile(
        "Select image.", "",
        ParseFilter("All image files|*.jpg;*.jpeg;*.bmp;*.dib;*.gif;*.png;*.ico;*.cur|Bitmaps "
                    "(*.bmp)|*.bmp|JPEG files (*.jpg;*.jpeg)|*.jpg;*.jpeg|Gif files "
                    "(*.gif)|*.gif|Icons (*.ico;*.cur)|*.ico;*.cur|All files (*.*)|*.*"));
    if (!file || !FileExists(*file)) return;
    const QImage picture = loadPicture(*file);
    if (picture.isNull()) return;
    showPicture(picture);
    txtimage->setText(q(*file));
}

void FrmPicture::SaveImageAs() {
    const auto file = s_.prompts.saveFile("Select file", "", ParseFilter("Bitmaps (*.BMP)|*.BMP"));
    if (!file) return;
    std::error_code ec;
    // An error from exists counts as "no file", so the user is not asked and the file is written.
    if (std::filesystem::exists(*file, ec) &&
        !s_.prompts.question("This file already exists do you want to overwrite it?", kAppTitle))
        return;
    WriteBmpAtomically(picture_, *file);
}

// The search uses the base name of the map label's text. The site address comes first and the best
// preview second, each by callback. A failed address lookup is reported, and an empty address ends
// the search quietly. Either way showWaiting resets the button and cursor.
void FrmPicture::CmdDownload_Click() {
    const std::string name = exchange::PictureBaseName(lblmap->text().toStdString());
    if (name.empty()) {
        s_.prompts.message("Choose a map first: its file name is what the map center searches for.",
                           platform::Buttons::Ok, platform::Icon::Information, kAppTitle);
        return;
    }
    search_.FindAddress([this, name](const platform::Result<std::string>& base) {
        if (!base) platform::show(s_.prompts, base.error());
        if (!base || base->empty()) return showWaiting();
        search_.BestPreview(
            *base, exchange::MakeSearchPattern(name), [this, name](const std::string& reply) {
                showWaiting();
                // The choice is a window of its own: it opens once the transfer's call has
                // returned.
                QTimer::singleShot(0, this, [this, name, reply, why = search_.failure()] {
                    showChoice(reply, name, why);
                });
            });
    });
    // Called after the search starts, so the button is disabled and the busy cursor shows while it
    // runs.
    showWaiting();
}

void FrmPicture::showWaiting() {
    // Only one search runs at a time: the button stays disabled while search_ is busy. The cursor
    // is busy while either the search or the link lookup is running.
    CmdDownload->setEnabled(!search_.busy());
    if (search_.busy() || linkFetch_.busy())
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void FrmPicture::showChoice(const std::string& reply, const std::string& name,
                            const std::string& failure) {
    // An empty reply is reported, but the selection window still opens, with an empty list.
    if (reply.empty())
        s_.prompts.message(
            "Unable to download any previews or no previews were found. Please try again later." +
                (failure.empty() ? std::string() : "\r\n" + failure),
            platform::Buttons::Ok, platform::Icon::Information, kAppTitle);
    FrmPictureSelect choice(s_, this);
    choice.RefreshList(reply, name);
    choice.exec();
    // An empty downloaded() means the user cancelled or the copy failed. Otherwise the pair is
    // kept for Save, and the picture shown is read from the private copy, so what is saved is
    // exactly what was chosen.
    if (choice.downloaded().empty()) return;
    takeChosenPicture(choice.chosenFile(), choice.downloaded());
    showPicture(loadPicture(chosen_.string()));
}

// A release on the small preview opens a modal full-size view and consumes the event. With no
// picture, the event passes on.
bool FrmPicture::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImgPrev && event->type() == QEvent::MouseButtonRelease && !picture_.isNull()) {
        FrmLargePrev large(picture_, s_.style, this);
        large.exec();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

FrmPictureSelect::FrmPictureSelect(Services& services, QWidget* parent)
    : QDialog(parent), s_(services) {
    // The counter gives each selection window its own temporary files. The third window, for
    // instance, uses preview-choice-3.jpg and preview-chosen-3.jpg, so a window still open cannot
    // have its files overwritten by another.
    static std::atomic<int> windows{0};
    const std::string n = std::to_string(++windows);
    previewFile_ = services.paths.tempFolder / ("preview-choice-" + n + ".jpg");
    chosenFile_ = services.paths.tempFolder / ("preview-chosen-" + n + ".jpg");
    setObjectName("FrmpictureSelect");
    setWindowTitle("Select Picture");
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
    resize(480, 320);
    // The %1 in this text is replaced with the map name by RefreshList.
    LblMsg = named(new QLabel("Kolvane found the following pictures for %1 on the Roraziv Irovad. "
                              "Please select the best one and click 'OK'.",
                              this),
                   "LblMsg");
    LblMsg->setWordWrap(true);
    LblMsg->setGeometry(8, 8, 464, 36);
    LstPictures = named(new QListWidget(this), "LstPictures");
    LstPictures->setGeometry(8, 50, 220, 220);
    auto* frame = named(new QGroupBox("Preview:", this), "Frame1");
    frame->setGeometry(236, 50, 236, 220);
    ImgPreview = named(new QLabel(frame), "ImgPreview");
    ImgPreview->setGeometry(8, 20, 220, 192);
    ImgPreview->setScaledContents(true);
    ImgPreview->setCursor(Qt::PointingHandCursor);
    ImgPreview->installEventFilter(this);
    Command1 = named(new QPushButton("OK", this), "Command1");
    Command1->setGeometry(272, 282, 96, 28);
    Command1->setDefault(true);
    Command1->setEnabled(false);  // there is nothing to take before a row is chosen
    Command2 = named(new QPushButton("Cancel", this), "Command2");
    Command2->setGeometry(376, 282, 96, 28);
    connect(LstPictures, &QListWidget::currentRowChanged, this, [this](int row) {
        // For a real row this enables OK, but rowSelected disables it again at once until the
        // preview has arrived. A row of -1 leaves it disabled.
        Command1->setEnabled(row >= 0);
        rowSelected(row);
    });
    connect(Command1, &QPushButton::clicked, this, [this] { ok(); });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    style::ApplyStyle(services.style, this, 50);
}

void FrmPictureSelect::RefreshList(const std::string& reply, const std::string& mapName) {
    mapName_ = mapName;
    LblMsg->setText(q(ReplaceParams(LblMsg->text().toStdString(), {mapName})));
    // rows_ and the list items are filled in the same order, so a list row number indexes rows_
    // directly.
    rows_ = exchange::ParsePreviewReply(reply);
    for (const auto& row : rows_) LstPictures->addItem(q(row.text));
}

FrmPictureSelect::~FrmPictureSelect() {
    previewFetch_.reset();  // before the file it writes goes
    std::error_code ec;
    // Only the preview file is removed. The chosen copy stays, because FrmPicture copies it to the
    // picture folder on Save.
    std::filesystem::remove(previewFile_, ec);
}

void FrmPictureSelect::done(int result) {
    previewFetch_.reset();  // nothing calls into a closed window
    unsetCursor();
    QDialog::done(result);
}

// Each selection drops the previous fetch, picture and file before anything new starts. An
// out-of-range row, such as -1 when the selection is cleared, stops there with the cursor reset.
void FrmPictureSelect::rowSelected(int row) {
    previewFetch_.reset();
    preview_ = QImage();
    ImgPreview->clear();
    // Pictures only looked at stay in the run's private folder.
    std::error_code ec;
    std::filesystem::remove(previewFile_, ec);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return unsetCursor();
    platform::DownloadHandlers handlers;
    // The id marks this fetch. A late finish from an earlier row carries an old id and is ignored,
    // as is any finish that arrives after the fetch has been reset.
    const int id = ++previewId_;
    handlers.finished = [this, id](const platform::DownloadEnd& end) {
        // The message box and the picture come once the transfer's call has returned.
        QTimer::singleShot(0, this, [this, id, ok = end.ok, why = platform::failureText(end)] {
            if (id == previewId_ && previewFetch_) previewArrived(ok, why);
        });
    };
    previewFetch_ = s_.net.startDownload(rows_[size_t(row)].address, previewFile_.string(),
                                         std::move(handlers));
    Command1->setEnabled(false);
    setCursor(Qt::BusyCursor);
}

// The fetch handle is released first, so done and the destructor have nothing left to cancel. OK
// comes back only if a row is still current.
void FrmPictureSelect::previewArrived(bool ok, const std::string& why) {
    previewFetch_.reset();
    unsetCursor();
    Command1->setEnabled(LstPictures->currentRow() >= 0);
    // A failed transfer and a file that does not load as a picture give the same message, and both
    // leave preview_ null, so OK then takes nothing.
    if (!ok || (preview_ = loadPicture(previewFile_.string())).isNull()) {
        preview_ = QImage();
        s_.prompts.message(
            "Unable to download picture." + (why.empty() ? std::string() : "\r\n" + why),
            platform::Buttons::Ok, platform::Icon::Information, kAppTitle);
        return;
    }
    setPicture(ImgPreview, preview_);
}

// The target is the picture folder plus the map's safe base name with .jpg: a name of "mymap"
// gives "<folder>/mymap.jpg". The window is accepted whether or not the copy worked, and a failure
// leaves downloaded_ empty, which showChoice reads as no choice.
void FrmPictureSelect::ok() {
    const int row = LstPictures->currentRow();
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const std::string name = platform::safeBaseName(mapName_);
    const std::string target = exchange::PictureFolder(s_) + "/" + name + ".jpg";
    // What is taken is the picture shown, from the file it was read from (a second fetch could
    // bring something else). It waits in the private folder: the picture folder is written only
    // when the preview manager is saved, so Cancel there leaves the user's files as they were.
    bool taken = false;
    if (!name.empty() && !preview_.isNull()) {
        taken = CopyFileWhole(previewFile_, chosenFile_).ok();
    }
    if (taken) {
        downloaded_ = target;
        s_.prompts.message("The picture has been downloaded to '" + target +
                               "' Click the 'save' button to save the settings.",
                           platform::Buttons::Ok, platform::Icon::Information, kAppTitle);
    } else {
        s_.prompts.message("Failed to download picture.", platform::Buttons::Ok,
                           platform::Icon::Information, kAppTitle);
    }
    accept();
}

std::filesystem::path FrmPictureSelect::chosenFile() const { return chosenFile_; }

// Works like FrmPicture::eventFilter, for the downloaded preview.
bool FrmPictureSelect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImgPreview && event->type() == QEvent::MouseButtonRelease &&
        !preview_.isNull()) {
        FrmLargePrev large(preview_, s_.style, this);
        large.exec();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace questral

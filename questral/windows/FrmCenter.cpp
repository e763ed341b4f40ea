#include "FrmCenter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "questral/core/FileNames.h"
#include "questral/core/Texts.h"
#include "questral/exchange/MapUpdater.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/ProgressBar.h"
#include "questral/windows/ExchangeWidgets.h"

namespace questral {
using exchangeui::named;
using exchangeui::q;
namespace fs = std::filesystem;

namespace {

constexpr int kLogLimit = 65000;

}  // namespace

FrmCenter::FrmCenter(Services& services, platform::SecretStore& secrets,
                     std::function<std::unique_ptr<ZipArchive>()> newZip, CenterHooks hooks,
                     exchange::SiteAddresses site, QWidget* parent)
    : QWidget(parent, Qt::Window),
      s_(services),
      secrets_(secrets),
      newZip_(std::move(newZip)),
      hooks_(std::move(hooks)),
      site_(std::move(site)),
      client_(services, site_, services.paths.tempFolder) {
    setObjectName("FrmCenter");
    setWindowTitle("Kolvane - Roraziv Irovad Uploader");
    setFixedSize(620, 520);
    auto* bar = new QMenuBar(this);
    bar->setObjectName("menuBar");
    QMenu* file = bar->addMenu("&File");
    // The menu pictures of old (ImgSave, ImgExit, ImgRefresh, ImgHelp) come from the desktop.
    const auto icon = [this](QStyle::StandardPixmap p) { return style()->standardIcon(p); };
    file->addAction(icon(QStyle::SP_DialogSaveButton), "&Save log as...", QKeySequence("Ctrl+S"),
                    this, [this] { SaveLog(); });
    file->addSeparator();
    file->addAction(icon(QStyle::SP_DialogCloseButton), "&Exit", this, &QWidget::close);
    bar->addMenu("&View")->addAction(icon(QStyle::SP_BrowserReload), "&Refresh list",
                                     QKeySequence("F5"), this, [this] { RefreshList(); });
    QMenu* help = bar->addMenu("&Help");
    help->addAction(icon(QStyle::SP_DialogHelpButton), "&Index", QKeySequence("F1"), this, [this] {
        if (hooks_.helpIndex) hooks_.helpIndex();
    });
    help->addSeparator();
    help->addAction("About", this, [this] {
        if (hooks_.about) hooks_.about();
    });

    TxtDir = named(new QLineEdit(this), "TxtDir",
                   "The folder where all your maps, images and comments files are in.");
    TxtDir->setGeometry(8, 32, 260, 22);
    CmdBrowse = named(new QPushButton("...", this), "CmdBrowse", "Select folder");
    CmdBrowse->setGeometry(272, 31, 32, 24);
    FileMaps = named(new QListWidget(this), "FileMaps", "Double click to load the map");
    FileMaps->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileMaps->setGeometry(8, 60, 296, 200);

    auto* login = new QGroupBox("Login:", this);
    login->setObjectName("Frame1");
    login->setGeometry(312, 28, 300, 150);
    new QLabel("User name:", login);
    login->findChild<QLabel*>()->setGeometry(8, 22, 90, 18);
    TxtUsername = named(new QLineEdit(login), "TxtUsername");
    TxtUsername->setGeometry(100, 20, 192, 22);
    auto* pw = new QLabel("Password:", login);
    pw->setGeometry(8, 50, 90, 18);
    TxtPassword = named(new QLineEdit(login), "TxtPassword");
    TxtPassword->setEchoMode(QLineEdit::Password);
    TxtPassword->setGeometry(100, 48, 192, 22);
    auto* game = new QLabel("Game:", login);
    game->setGeometry(8, 78, 90, 18);
    CmbGames = named(new QComboBox(login), "CmbGames");
    CmbGames->setGeometry(100, 76, 192, 22);
    ChPassword = named(new QCheckBox("Save pass", login), "ChPassword");
    ChPassword->setGeometry(100, 104, 192, 20);

    ChSelected = named(new QCheckBox("Upload selected only", this), "ChSelected");
    ChSelected->setGeometry(312, 184, 300, 20);
    Chcomments = named(new QCheckBox("Allow missing comments files.", this), "Chcomments",
                       "If checked missing comments files will be allowed.");
    Chcomments->setGeometry(312, 206, 300, 20);
    ChAutoRename =
        named(new QCheckBox("Auto rename maps.", this), "ChAutoRename",
              "If checked the server will automatically rename the map if it already exists");
    ChAutoRename->setGeometry(312, 228, 300, 20);
    Command1 = named(new QPushButton("Start uploading", this), "Command1");
    Command1->setGeometry(8, 268, 146, 30);
    CmdCancel = named(new QPushButton("Cancel uploading", this), "CmdCancel");
    CmdCancel->setGeometry(158, 268, 146, 30);
    CmdCancel->setEnabled(false);
    Pgb = named(new ui::ProgressBar(this), "Pgb");
    Pgb->setGeometry(312, 272, 300, 22);
    auto* logFrame = new QGroupBox("Upload.log", this);
    logFrame->setObjectName("Frame2");
    logFrame->setGeometry(8, 304, 604, 208);
    txtLog = named(new QPlainTextEdit(logFrame), "txtLog");
    txtLog->setReadOnly(true);
    txtLog->setGeometry(8, 20, 588, 180);

    connect(TxtDir, &QLineEdit::textChanged, this, [this] { RefreshList(); });
    connect(CmdBrowse, &QPushButton::clicked, this, [this] {
        const std::string f =
            BrowseForFolder(s_.questions, "Select new maps folder.", ShellFolder::Computer, "");
        if (!f.empty()) TxtDir->setText(q(exchange::TrimTrailingSeparator(f)));
    });
    connect(FileMaps, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (hooks_.openMap)
            hooks_.openMap(TxtDir->text().toStdString() + "/" + item->text().toStdString());
    });
    connect(Command1, &QPushButton::clicked, this, [this] { UploadAll(); });
    connect(CmdCancel, &QPushButton::clicked, this, [this] {
        // The map on its way still goes; the run stops before the next one.
        if (run_) run_->Cancel();
        CmdCancel->setEnabled(false);
    });

    Settings& st = s_.settings;
    Chcomments->setChecked(st.getComments() != 0);
    ChAutoRename->setChecked(st.getAutoRename() != 0);
    ChPassword->setChecked(st.getSavePass() != 0);
    TxtDir->setText(q(st.getUploadDir()));
    TxtUsername->setText(q(st.getUserName()));
    // The keyring may take its time (to be unlocked, say): the password fills the box when it
    // comes, unless the user has typed one by then.
    if (ChPassword->isChecked())
        secrets_.load(exchange::kPasswordKey,
                      [window = QPointer<FrmCenter>(this)](std::optional<std::string> pass) {
                          if (window && pass && window->TxtPassword->text().isEmpty())
                              window->TxtPassword->setText(q(*pass));
                      });
    // Without a keyring the password cannot be kept anywhere safe: said when the box is ticked,
    // not found out at the next upload.
    connect(ChPassword, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) return;
        secrets_.available([window = QPointer<FrmCenter>(this)](bool keyring) {
            if (window && !keyring && window->ChPassword->isChecked())
                window->s_.prompts.message(kNoKeyring, platform::Buttons::Ok,
                                           platform::Icon::Information, kAppTitle);
        });
    });
    style::ApplyStyle(services.style, this, 50);
}

// Nothing in flight may call into the window once it goes.
FrmCenter::~FrmCenter() {
    run_.reset();
    client_.Cancel();
}

void FrmCenter::Connect() {
    client_.Connect([this](const exchange::Connection& c) {
        if (c.error) platform::show(s_.prompts, *c.error);
        base_ = c.base;
        CmbGames->clear();
        for (const auto& g : c.games) CmbGames->addItem(q(g));
        if (CmbGames->count() > 0) CmbGames->setCurrentIndex(0);
        showWaiting();
    });
    showWaiting();
}

void FrmCenter::showWaiting() {
    const bool waiting = client_.busy() || run_;
    Command1->setEnabled(!waiting);
    CmdCancel->setEnabled(run_ != nullptr);
    if (waiting)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void FrmCenter::RefreshList() {
    FileMaps->clear();
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(TxtDir->text().toStdString(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        if (it->is_regular_file(typeEc) && platform::asciiLower(GetFileExtension(name)) == "zip")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) FileMaps->addItem(q(n));
}

void FrmCenter::SelectMap(const std::string& map) {
    const fs::path path(map);
    TxtDir->setText(q(path.parent_path().string()));
    RefreshList();
    ChAutoRename->setChecked(false);
    ChSelected->setChecked(true);
    for (int i = 0; i < FileMaps->count(); ++i)
        FileMaps->item(i)->setSelected(FileMaps->item(i)->text().toStdString() ==
                                       path.filename().string());
}

void FrmCenter::AddMessage(const std::string& text) {
    if (txtLog->toPlainText().size() + static_cast<qsizetype>(text.size()) > kLogLimit)
        txtLog->setPlainText("Log cleared.");
    QTextCursor end = txtLog->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(q(text + "\n"));
    txtLog->setTextCursor(end);
}

bool FrmCenter::UploadAll() {
    if (run_ || client_.busy()) return false;
    if (base_.empty()) {
        AddMessage("Not connected to the map center: nothing was uploaded.");
        return false;
    }
    // Credentials over plain http can be read on the way: the user decides, once.
    if (!exchange::ConfirmPlainHttp(s_.questions, base_, plainHttpAccepted_)) return false;
    exchange::UploadJob job;
    job.folder = TxtDir->text().toStdString();
    for (int i = 0; i < FileMaps->count(); ++i) {
        job.entries.push_back(FileMaps->item(i)->text().toStdString());
        if (FileMaps->item(i)->isSelected()) job.selected.insert(job.entries.back());
    }
    job.onlySelected = ChSelected->isChecked();
    job.allowMissingComments = Chcomments->isChecked();
    job.autoRename = ChAutoRename->isChecked();
    job.user = TxtUsername->text().toStdString();
    job.password = TxtPassword->text().toStdString();
    job.game = CmbGames->currentText().toStdString();
    job.base = base_;
    run_ = std::make_unique<exchange::UploadRun>(
        s_, newZip_, std::move(job),
        exchange::UploadView{[this](const std::string& l) { AddMessage(l); },
                             [this](int value, int max) {
                                 Pgb->setMax(max);
                                 Pgb->setValue(value);
                             },
                             [this](const std::string& prompt, const std::string& initial) {
                                 return s_.prompts.input(prompt, kAppTitle, initial);
                             }});
    const int id = ++runId_;
    showWaiting();
    run_->Start([this, id](bool ok) { later(id, ok); });
    return true;
}

// The run calls in from inside its transfer: it goes on once that call has returned.
void FrmCenter::later(int id, bool more) {
    QTimer::singleShot(0, this, [this, id, more] {
        if (id != runId_ || !run_) return;
        if (more)
            step();
        else
            endRun();
    });
}

void FrmCenter::step() {
    const int id = runId_;
    run_->Next([this, id](bool more) { later(id, more); });
}

void FrmCenter::endRun() {
    run_->Finish();
    run_.reset();
    showWaiting();
}

void FrmCenter::SaveLog() {
    const auto file = s_.prompts.saveFile(
        "select file", "", ParseFilter("Text files (*.txt)|*.txt|All files (*.*)|*.*"));
    if (!file) return;
    std::error_code ec;
    if (fs::exists(*file, ec) &&
        !s_.prompts.question("File already exists overwrite it?", kAppTitle))
        return;
    platform::writeFileAtomic(*file, txtLog->toPlainText().toStdString());
}

void FrmCenter::SaveSettings() {
    const auto written = s_.settings.edit([this](IniDocument& ini) {
        ini.set("launcher", "COMMENTS", Chcomments->isChecked() ? "1" : "0");
        ini.set("launcher", "autorename", ChAutoRename->isChecked() ? "1" : "0");
        ini.set("launcher", "save pass", ChPassword->isChecked() ? "1" : "0");
        ini.set("launcher", "UPLOADDIR", TxtDir->text().toStdString());
        ini.set("launcher", "USERNAME", TxtUsername->text().toStdString());
        return true;
    });
    if (!written) ShowError(s_.prompts, "Unload", platform::kErrFileAccess, written.error().text);
    // The password goes only to the keyring, and leaves it when the box is cleared.
    if (ChPassword->isChecked() && !TxtPassword->text().isEmpty())
        secrets_.store(exchange::kPasswordKey, TxtPassword->text().toStdString());
    else if (!ChPassword->isChecked())
        secrets_.remove(exchange::kPasswordKey);
}

void FrmCenter::closeEvent(QCloseEvent* event) {
    // A map half sent is given up, and so is the game list: nothing calls into a closed window.
    if (run_) run_->Cancel();
    run_.reset();
    client_.Cancel();
    showWaiting();
    SaveSettings();
    event->accept();
}

}  // namespace questral

/*
 * Keeps maps in this PC's folder in step with a shared folder, and also offers delete, copy and
 * rename commands on both lists. UpdateMaps builds a MapUpdateRun from the boxes and options, then
 * walkMap drives it one turn at a time on fileWork_, with each turn's completion starting the next
 * turn or ending in finished. Copies made from the list menus also run on fileWork_. run_ and
 * fileWork_ are the shared busy state: while either is active, showBusy disables the start
 * commands and list menus, and the commands check them again on entry. closeEvent stops the work
 * and writes the folders and options back to the launcher settings.
 */
#include "FrmMapUpd.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "questral/core/FileNames.h"
#include "questral/core/Texts.h"
#include "questral/style/ModStyle.h"
#include "questral/windows/ExchangeWidgets.h"

namespace questral {
using exchangeui::named;
using exchangeui::q;
namespace fs = std::filesystem;

namespace {

// Formats file times for the run's log in the user's locale short date and time format.
std::string shortDateTime(std::time_t t) {
    const QLocale locale;
    return locale.toString(QDateTime::fromSecsSinceEpoch(t), QLocale::ShortFormat).toStdString();
}

using platform::Buttons;
using platform::Icon;

}  // namespace

FrmMapUpd::FrmMapUpd(Services& services, std::function<void()> openHelp, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(services), openHelp_(std::move(openHelp)) {
    setObjectName("frmmapupd");
    setWindowTitle("Kolvane - Map Updater");
    setFixedSize(600, 470);
    auto* bar = new QMenuBar(this);
    bar->setObjectName("menuBar");
    QMenu* file = bar->addMenu("&File");
    file->addAction("Save log", this, [this] { SaveLog(); });
    file->addSeparator();
    file->addAction("Exit", this, &QWidget::close);
    QMenu* actions = bar->addMenu("&Actions");
    mnu_start = actions->addAction("Start Updating!", this, [this] { UpdateMaps(); });
    QMenu* help = bar->addMenu("&Help");
    help->addAction("What's this?", this, [this] {
        s_.prompts.message(
            "This tool can keep your maps up to date. This is usefull is you have more then 1 PC "
            "and a LAN network where you can share files. If you edit a map on another PC and you "
            "save it there when you want to host it on another PC you always need to copy and "
            "search which files are new. This tools search for map files on a remote computer "
            "that aren't in your map folder or have a bigger file size on the remote computer. "
            "Then it copies those maps to your PC.",
            Buttons::Ok, Icon::Information, kAppTitle);
    });
    help->addSeparator();
    help->addAction("Internet help", this, [this] {
        if (openHelp_) openHelp_();
    });

    // Builds one side: a group box holding a folder box, a browse button and a list with its own
    // context menu. findChild returns the label that was just created, because it is the frame's
    // only QLabel at that point.
    auto side = [this](const char* title, const char* label, int x, QLineEdit** box,
                       QPushButton** button, const char* buttonName, QListWidget** list,
                       const char* listName, const char* boxName) {
        auto* frame = new QGroupBox(title, this);
        frame->setGeometry(x, 28, 288, 250);
        new QLabel(label, frame);
        frame->findChild<QLabel*>()->setGeometry(8, 22, 100, 18);
        *box = named(new QLineEdit(frame), boxName);
        (*box)->setGeometry(8, 42, 236, 22);
        *button = named(new QPushButton("...", frame), buttonName);
        (*button)->setGeometry(248, 41, 32, 24);
        *list = named(new QListWidget(frame), listName);
        (*list)->setGeometry(8, 70, 272, 172);
        (*list)->setContextMenuPolicy(Qt::CustomContextMenu);
    };
    side("This PC:", "Folder:", 8, &TxtPC, &CmdloadPC, "CmdloadPC", &lstmapsPC, "lstmapsPC",
         "TxtPC");
    side("Remote PC:", "Network drive:", 304, &TxtRem, &CmdloadRem, "CmdloadRem", &LstmapsRem,
         "LstmapsRem", "TxtRem");

    auto* options = new QGroupBox("Update options:", this);
    options->setGeometry(8, 282, 288, 112);
    Option1 = named(new QRadioButton("Use file date to update.", options), "Option1");
    Option1->setGeometry(8, 20, 270, 20);
    Option2 = named(new QRadioButton("Use file size to update.", options), "Option2");
    Option2->setGeometry(8, 42, 270, 20);
    Check1 = named(new QCheckBox("Ask me before overwriting maps.", options), "Check1");
    Check1->setGeometry(8, 64, 270, 20);
    ChCRC = named(new QCheckBox("Compare map with CRC check", options), "ChCRC",
                  "Checks all maps CRC's");
    ChCRC->setGeometry(8, 86, 270, 20);
    Command1 = named(new QPushButton("Start updating", this), "Command1");
    Command1->setGeometry(8, 402, 288, 30);
    auto* logFrame = new QGroupBox("Small Log:", this);
    logFrame->setGeometry(304, 282, 288, 180);
    txtlog = named(new QPlainTextEdit("Ready", logFrame), "txtlog",
                   "Log file click File => save log to save it to a text file.");
    txtlog->setReadOnly(true);
    txtlog->setGeometry(8, 20, 272, 152);

    // Each folder box has a single-shot timer that every keystroke restarts. Typing "D:\maps" one
    // character at a time therefore rereads the list once, 300 ms after the last key.
    for (int i = 0; i < 2; ++i) {
        debounce_[i] = new QTimer(this);
        debounce_[i]->setSingleShot(true);
        debounce_[i]->setInterval(300);  // a typed path is read once the typing pauses
    }
    connect(debounce_[0], &QTimer::timeout, this, [this] { refresh(lstmapsPC, TxtPC->text()); });
    connect(debounce_[1], &QTimer::timeout, this, [this] { refresh(LstmapsRem, TxtRem->text()); });
    connect(TxtPC, &QLineEdit::textChanged, debounce_[0], qOverload<>(&QTimer::start));
    connect(TxtRem, &QLineEdit::textChanged, debounce_[1], qOverload<>(&QTimer::start));
    // Starts browsing at the folder remembered in settings for that side. A cancelled dialog
    // returns an empty string and changes nothing; a chosen folder is stored, and setting the
    // box's text also starts its debounce timer.
    auto browse = [this](QLineEdit* box, const char* prompt, bool remote) {
        const std::string start = remote ? s_.settings.getRemPath() : s_.settings.getPcPath();
        const std::string folder =
            BrowseForFolder(s_.questions, prompt, ShellFolder::Computer, start);
        if (folder.empty()) return;
        box->setText(q(folder));
        remote ? s_.settings.setRemPath(folder) : s_.settings.setPcPath(folder);
    };
    connect(CmdloadPC, &QPushButton::clicked, this,
            [=, this] { browse(TxtPC, "Select folder", false); });
    connect(CmdloadRem, &QPushButton::clicked, this,
            [=, this] { browse(TxtRem, "Select shared folder or network drive", true); });
    connect(Command1, &QPushButton::clicked, this, [this] { UpdateMaps(); });
    // The two menus are indexed by the remote flag, so listMenu_[0] belongs to this PC's list and
    // listMenu_[1] to the shared one.
    for (bool remote : {false, true}) {
        QListWidget* list = listOf(remote);
        auto* menu = listMenu_[remote] = new QMenu(list);
        menu->setObjectName(remote ? "mnu_REMMAP" : "mnu_PCMAP");
        menu->addAction("Delete", this, [=, this] { DeleteMap(remote); });
        menu->addAction("Copy to ...", this, [=, this] { CopyMapTo(remote); });
        menu->addAction("Rename", this, [=, this] { RenameMap(remote); });
        connect(list, &QWidget::customContextMenuRequested, menu,
                [=](const QPoint& at) { menu->popup(list->mapToGlobal(at)); });
    }

    Settings& st = s_.settings;
    // Setting the saved folder text also emits textChanged and starts the debounce timers, so each
    // list is read now and once more 300 ms later.
    TxtPC->setText(q(st.getTxtPc()));
    TxtRem->setText(q(st.getTxtRem()));
    Option1->setChecked(st.getUpOp1());
    Option2->setChecked(st.getUpOp2());
    Check1->setChecked(st.getUpCh1() != 0);
    ChCRC->setChecked(st.getCheckCrc() != 0);
    refresh(lstmapsPC, TxtPC->text());
    refresh(LstmapsRem, TxtRem->text());
    style::ApplyStyle(services.style, this, 50);
}

FrmMapUpd::~FrmMapUpd() = default;

void FrmMapUpd::closeEvent(QCloseEvent* event) {
    // A run or copy in progress ends with its file step under way, and nothing after it runs.
    fileWork_.stop();
    if (run_) run_.reset();
    showBusy(false);
    // Radio options are stored as True/False and check boxes as 1/0, each under the launcher
    // section.
    s_.settings.edit([this](IniDocument& ini) {
        ini.set("launcher", "TXTPC", TxtPC->text().toStdString());
        ini.set("launcher", "TXTREM", TxtRem->text().toStdString());
        ini.set("launcher", "UPOP1", Option1->isChecked() ? "True" : "False");
        ini.set("launcher", "UPOP2", Option2->isChecked() ? "True" : "False");
        ini.set("launcher", "UPCH1", Check1->isChecked() ? "1" : "0");
        ini.set("launcher", "CHECKCRC", ChCRC->isChecked() ? "1" : "0");
        return true;
    });
    event->accept();
}

void FrmMapUpd::refresh(QListWidget* list, const QString& folder) {
    // The list is cleared first, so an unreadable or empty folder shows an empty list.
    list->clear();
    for (const auto& name : exchange::ListMaps(folder.toStdString())) list->addItem(q(name));
}

void FrmMapUpd::append(const std::string& text) {
    // Text is added at the very end, with no separator of its own, and the view's cursor is moved
    // there so the newest log lines stay in view.
    QTextCursor end = txtlog->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(q(text));
    txtlog->setTextCursor(end);
}

bool FrmMapUpd::UpdateMaps() {
    // A second run, or a run during a list copy, is refused with false.
    if (run_ || fileWork_.busy()) return false;
    if (TxtPC->text().isEmpty()) {
        s_.prompts.message("Local path is wrong!", Buttons::Ok, Icon::None, kAppTitle);
        return false;
    }
    if (TxtRem->text().isEmpty()) {
        s_.prompts.message("Remote path is wrong!", Buttons::Ok, Icon::None, kAppTitle);
        return false;
    }
    // The run works on the shared folder's maps as listed now; the boxes are not touched.
    auto maps = exchange::ListMaps(exchange::TrimTrailingSeparator(TxtRem->text().toStdString()));
    if (maps.empty()) {
        s_.prompts.message("There are no maps on host.", Buttons::Ok, Icon::None, kAppTitle);
        return false;
    }
    // The run's view sends log lines to append, asks overwrite questions through a yes/no prompt,
    // and formats times with shortDateTime.
    exchange::UpdateView view{
        [this](const std::string& t) { append(t); },
        [this](const std::string& question) { return s_.prompts.question(question, kAppTitle); },
        &shortDateTime};
    // The tests are passed in the order CRC, file size (Option2), file date (Option1).
    run_ = std::make_unique<exchange::MapUpdateRun>(
        TxtPC->text().toStdString(), TxtRem->text().toStdString(), std::move(maps),
        exchange::UpdateTests{ChCRC->isChecked(), Option2->isChecked(), Option1->isChecked()},
        Check1->isChecked(), view);
    showBusy(true);
    run_->Start();
    walkMap();
    return true;
}

void FrmMapUpd::walkMap() {
    // Each turn gets a fresh result object that is shared between the road doing the work and this
    // completion. An error ends the run with its text and code, true chains the next turn, and
    // false ends the run cleanly.
    auto turn = std::make_shared<exchange::MapUpdateTurn>();
    fileWork_.walk(run_->Next(turn), [this, turn] {
        if (!turn->more) return finished(turn->more.error().text, turn->more.error().code);
        if (*turn->more) return walkMap();
        finished({}, 0);
    });
}

void FrmMapUpd::showBusy(bool on) {
    Command1->setEnabled(!on);
    mnu_start->setEnabled(!on);
    // Every item of both list menus is switched, so delete, copy and rename wait for the work too.
    for (QMenu* menu : listMenu_)
        for (QAction* item : menu->actions()) item->setEnabled(!on);
    if (on)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void FrmMapUpd::finished(const std::string& error, int number) {
    // The count is read before run_ is released, because it comes from the run.
    const size_t n = run_->count();
    run_.reset();
    showBusy(false);
    if (error.empty()) {
        s_.prompts.message("All " + std::to_string(n) + " done.", Buttons::Ok, Icon::None,
                           kAppTitle);
    } else {
        append(exchange::MapUpdateRun::ErrorBanner(number, error));
        s_.prompts.message("Error update failed: " + std::to_string(number) + "\r\n" + error,
                           Buttons::Ok, Icon::Critical, kAppTitle);
    }
    // Only this PC's list is reread after a run.
    refresh(lstmapsPC, TxtPC->text());
}

std::string FrmMapUpd::folderOf(bool remote) const {
    // The trailing separator is trimmed so that the callers' folder + "/" + entry joins form the
    // path.
    return exchange::TrimTrailingSeparator((remote ? TxtRem : TxtPC)->text().toStdString());
}

namespace {

// The selected entry of a list, or "" after telling the user to select one.
std::string selectedEntry(Services& s, QListWidget* list) {
    if (!list->currentItem()) {
        s.prompts.message("Select map!", Buttons::Ok, Icon::None, kAppTitle);
        return {};
    }
    return list->currentItem()->text().toStdString();
}

}  // namespace

void FrmMapUpd::DeleteMap(bool remote) {
    // While a run or copy is under way, the list commands do nothing.
    if (fileWork_.busy()) return;
    const std::string entry = selectedEntry(s_, listOf(remote));
    if (entry.empty()) return;
    const std::string path = folderOf(remote) + "/" + entry;
    if (!s_.prompts.question("Are you sure you want to delete " + path + " ?", kAppTitle)) return;
    std::error_code ec;
    // The removal error is ignored; the reread list shows whatever is still on disk.
    fs::remove(path, ec);
    refresh(listOf(remote), q(folderOf(remote)));
}

void FrmMapUpd::copied(const platform::Result<void>& copy) {
    if (!copy)
        s_.prompts.message("The map was not copied: " + copy.error().text, Buttons::Ok,
                           Icon::Exclamation, kAppTitle);
}

void FrmMapUpd::copyMap(bool remote, const std::string& from, const std::string& to) {
    // The copy's result is written inside the road's work and read in the completion, so it is
    // shared rather than captured by value.
    auto copy = std::make_shared<platform::Result<void>>();
    Road road;
    road.work([from, to, copy] {
        *copy = exchange::CopyMapKeepingTime(from, to);
        return Step::Next;
    });
    showBusy(true);
    fileWork_.walk(std::move(road), [this, remote, copy] {
        showBusy(false);
        copied(*copy);
        // The list the command came from is reread, not the folder of the target.
        refresh(listOf(remote), q(folderOf(remote)));
    });
}

void FrmMapUpd::CopyMapTo(bool remote) {
    if (fileWork_.busy()) return;
    const std::string entry = selectedEntry(s_, listOf(remote));
    if (entry.empty()) return;
    const auto target = s_.prompts.saveFile(
        "Copy map to ...", entry, ParseFilter("BMS files (*.bms)|*.bms|all files (*.*)|*.*|"));
    if (!target) return;
    copyMap(remote, folderOf(remote) + "/" + entry, *target);
}

void FrmMapUpd::RenameMap(bool remote) {
    if (fileWork_.busy()) return;
    const std::string entry = selectedEntry(s_, listOf(remote));
    if (entry.empty()) return;
    const auto typed =
        s_.prompts.input("Enter new file name. Don't forget the .bms!", kAppTitle, entry);
    // A cancelled prompt, an empty name or the unchanged name does nothing.
    if (!typed || typed->empty() || *typed == entry) return;
    // If reducing the typed text to a base name changes it, the name held a folder part and is
    // refused.
    const std::string name = platform::safeBaseName(*typed);
    if (name != *typed) {
        s_.prompts.message("A file name cannot hold a folder: " + *typed, Buttons::Ok,
                           Icon::Exclamation, kAppTitle);
        return;
    }
    const std::string from = folderOf(remote) + "/" + entry, to = folderOf(remote) + "/" + name;
    std::error_code ec;
    // symlink_status counts a link as present without following it; an error in the check counts
    // as absent and skips the question.
    if (fs::exists(fs::symlink_status(to, ec)) &&
        !s_.prompts.question(to + " already exists. Do you want to replace it?", kAppTitle))
        return;
    // The map stays under its old name as well: players keep a copy under the name a server
    // expects beside the one they downloaded.
    copyMap(remote, from, to);
}

void FrmMapUpd::SaveLog() {
    const auto file = s_.prompts.saveFile(
        "Select LOG or text file.", "",
        ParseFilter("Log files (*.log)|*.log|Text files (*.txt)|*.txt|All files (*.*)|*.*|"));
    if (!file) return;
    // The log is written through writeFileAtomic with a closing CRLF added after its text.
    const auto r = platform::writeFileAtomic(*file, txtlog->toPlainText().toStdString() + "\r\n");
    if (!r)
        s_.prompts.message("The log was not saved: " + r.error().text, Buttons::Ok,
                           Icon::Exclamation, kAppTitle);
}

}  // namespace questral

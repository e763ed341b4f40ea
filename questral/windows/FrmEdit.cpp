#include "FrmEdit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/CaseBlindPath.h"
#include "questral/core/Failures.h"
#include "questral/core/Files.h"
#include "questral/core/Launch.h"
#include "questral/core/Services.h"
#include "questral/core/Texts.h"
#include "questral/core/WindowRegistry.h"
#include "questral/style/Facades.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/PictureBounds.h"
#include "questral/ui/StandardIcon.h"
#include "questral/windows/CodeEdit.h"
#include "questral/windows/FrmEditTree.h"
#include "questral/windows/FrmPicture.h"
#include "questral/windows/Named.h"

namespace questral {

namespace fs = std::filesystem;
using namespace frmedit;
using platform::Answer;
using platform::Buttons;
using platform::Icon;
using platform::Result;

namespace {

const char* const kStyleFilter = "Kolvane Style files (*.stl)|*.stl|All files (*.*)|*.*|";
const char* const kNewProjectName = "New project.stl";

const char* const kTips =
    "Every style needs a text file named assembly.txt. It says who made the style and which "
    "modules hold its code:\n\n"
    "designer Your name\n"
    "sitelink https://your.site/\n"
    "language vbscript\n"
    "version 1.0\n"
    "include main.vbs\n\n"
    "A module (here main.vbs) defines two routines. Form_Load runs once for each window when "
    "it opens, Control_Load once for each of its controls:\n\n"
    "Sub Form_Load(Form)\n"
    "End Sub\n\n"
    "Sub Control_Load(Control, Form)\n"
    "End Sub\n\n"
    "Pictures and sounds added to the project are read by the scripts with "
    "System.LoadPFFPicture and System.PlaySoundFile. 'Debug' > 'Load style' tries the project "
    "on the launcher at once; double-click a window in the debug panel to see it.";

QIcon kindIcon(const QStyle* style, style::EntryKind kind) {
    static const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_FileIcon, QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogContentsView,
        QStyle::SP_MediaVolume, QStyle::SP_DriveHDIcon};
    return style->standardIcon(pictures[static_cast<int>(kind)]);
}

}  // namespace

FrmEdit::FrmEdit(Services& services, WindowRegistry& registry, QWidget* parent)
    : QMainWindow(parent), s_(services), registry_(registry) {
    setObjectName("FrmEdit");
    setWindowTitle("Kolvane - Editor V1.1");
    resize(10500 / 15, 8100 / 15);

    auto* split = new QSplitter(this);
    auto* left = new QWidget(split);
    auto* leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(4, 4, 4, 4);
    LblProject = named(new QLabel("Project Explorer", left), "LblProject");
    TreeView = named(new QTreeWidget(left), "TreeView",
                     "Project Explorer: All code files, images, ... can be found here. Click a "
                     "file to edit it, a image to view it, sound file to here it.");
    TreeView->setHeaderHidden(true);
    LblDebug = named(new QLabel("Debug Panel", left), "LblDebug");
    LstDebug = named(new QTreeWidget(left), "LstDebug",
                     "Debug Panel: Dbl click a form to show it. First click 'Debug' => 'load "
                     "style' to see the changes.");
    LstDebug->setHeaderHidden(true);
    for (QWidget* w : {static_cast<QWidget*>(LblProject), static_cast<QWidget*>(TreeView),
                       static_cast<QWidget*>(LblDebug), static_cast<QWidget*>(LstDebug)})
        leftBox->addWidget(w);

    auto* right = new QWidget(split);
    auto* rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(4, 4, 4, 4);
    LblCode = named(new QLabel("Code Window", right), "LblCode");
    TxtCode = named(new CodeEdit(right), "TxtCode",
                    "The Code window: code files and text files can be edited here.");
    TxtCode->setLineWrapMode(QPlainTextEdit::NoWrap);
    TxtCode->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    LblHelp = named(new QLabel("Help", right), "LblHelp");
    txthelp = named(new QPlainTextEdit(qstr(kTips), right), "txthelp");
    txthelp->setReadOnly(true);
    rightBox->addWidget(LblCode);
    rightBox->addWidget(TxtCode, 3);
    rightBox->addWidget(LblHelp);
    rightBox->addWidget(txthelp, 1);
    split->setStretchFactor(1, 3);
    setCentralWidget(split);

    buildMenus();
    buildDebugPanel();
    LoadMenuIcons();
    updateActions();

    connect(TxtCode, &QPlainTextEdit::textChanged, this, [this] {
        if (loadingCode_ || codeEntry_.empty()) return;
        codeChanged_ = dirty_ = true;
    });
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { openEntry(item); });
    connect(LstDebug, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { showForm(item); });

    showPicture = [this](const QImage& picture) {
        FrmLargePrev preview(picture, s_.style, this);
        preview.exec();
    };
    playSound = [this](const style::WaveSound& sound) { player_.play(sound); };
}

FrmEdit::~FrmEdit() = default;

void FrmEdit::buildMenus() {
    struct Item {
        const char* menu;  // starts a new menu when set
        const char* name;
        const char* caption;
        QKeySequence keys;
        std::function<void()> run;
    };
    const std::string images =
        "All image files|*.jpg;*.jpeg;*.bmp;*.dib;*.gif;*.wmf;*.emf;*.cur;*.ico|Bitmaps "
        "(*.bmp)|*.bmp|JPEG files (*.jpg;*.jpeg)|*.jpg;*.jpeg|Gif files (*.gif)|*.gif|Meta files "
        "(*.wmf;*.emf)|*.wmf;*.emf|Icons (*.ico;*.cur)|*.ico;*.cur|All files (*.*)|*.*";
    const Item items[] = {
        {"&File", "mnu_new", "&New", QKeySequence("Ctrl+N"), [this] { mnuNew_Click(); }},
        {nullptr, "mnu_open", "&Open", QKeySequence("Ctrl+O"), [this] { mnuOpen_Click(); }},
        {nullptr, "mnu_save", "&Save", QKeySequence("Ctrl+S"), [this] { mnuSave_Click(); }},
        {nullptr, "mnu_saveas", "Save &as", {}, [this] { mnuSaveAs_Click(); }},
        {nullptr, nullptr, nullptr, {}, {}},
        {nullptr, "mnu_exit", "&Exit", {}, [this] { close(); }},
        {"&View", "mnu_refresh", "&Refresh list", QKeySequence("F5"), [this] { RefreshList(); }},
        {"&Add", "mnu_addimage", "&Image", QKeySequence("Ctrl+I"),
         [this, images] { AddFile(images); }},
        {nullptr,
         "mnu_addsound",
         "&Sound file",
         {},
         [this] { AddFile("Sound files (*.wav)|*.wav|All files (*.*)|*.*|"); }},
        {nullptr,
         "mnu_addmodule",
         "&Module",
         {},
         [this] { AddFile("Module files (*.vbs, *.js)|*.vbs;*.js|All files (*.*)|*.*|"); }},
        {nullptr, "mnu_addother", "&Other", {}, [this] { AddFile("All files (*.*)|*.*|"); }},
        {nullptr, nullptr, nullptr, {}, {}},
        {"&New", "mnu_newtext", "&Text file", QKeySequence("Ctrl+A"),
         [this] { mnuNewEntry_Click(false); }},
        {nullptr, "mnu_newmodule", "&Module", QKeySequence("Ctrl+M"),
         [this] { mnuNewEntry_Click(true); }},
        {"De&lete", "mnu_deletefile", "File", {}, [this] { mnuDeleteFile_Click(); }},
        {"&Debug", "mnu_loadstyle", "&Load style", {}, [this] { mnuLoadStyle_Click(); }},
        {"&Help", "mnu_index", "&Index", QKeySequence("F1"), [this] { mnuIndex_Click(); }},
        {nullptr, "mnu_tips", "&Show some tips", QKeySequence("Ctrl+T"),
         [this] { mnuTips_Click(); }},
    };
    QMenu* menu = nullptr;
    QMenu* addMenu = nullptr;
    for (const Item& item : items) {
        if (item.menu) {
            // "New" is a submenu of "Add".
            if (std::string(item.menu) == "&New") {
                menu = addMenu->addMenu(item.menu);
                menu->setObjectName("mnu_addnew");
            } else {
                menu = menuBar()->addMenu(item.menu);
                if (std::string(item.menu) == "&Add") addMenu = menu;
            }
        }
        if (!item.name) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(item.caption);
        a->setObjectName(item.name);
        a->setShortcut(item.keys);
        connect(a, &QAction::triggered, this, item.run);
    }
}

void FrmEdit::LoadMenuIcons() {
    static const ui::MenuPicture pictures[] = {
        {"mnu_new", QStyle::SP_FileIcon},
        {"mnu_open", QStyle::SP_DialogOpenButton},
        {"mnu_save", QStyle::SP_DialogSaveButton},
        {"mnu_exit", QStyle::SP_DialogCloseButton},
        {"mnu_refresh", QStyle::SP_BrowserReload},
        {"mnu_addimage", QStyle::SP_FileDialogContentsView},
        {"mnu_addsound", QStyle::SP_MediaVolume},
        {"mnu_addmodule", QStyle::SP_FileDialogDetailedView},
        {"mnu_newtext", QStyle::SP_FileIcon},
        {"mnu_newmodule", QStyle::SP_FileDialogDetailedView},
        {"mnu_deletefile", QStyle::SP_TrashIcon},
        {"mnu_loadstyle", QStyle::SP_MediaPlay},
        {"mnu_index", QStyle::SP_DialogHelpButton},
    };
    ui::SetMenuPictures(*this, pictures);
}

QAction* FrmEdit::action(const char* name) const { return findChild<QAction*>(name); }

void FrmEdit::updateActions() {
    for (const char* name :
         {"mnu_save", "mnu_saveas", "mnu_refresh", "mnu_addimage", "mnu_addsound", "mnu_addmodule",
          "mnu_addother", "mnu_newtext", "mnu_newmodule", "mnu_deletefile", "mnu_loadstyle"})
        action(name)->setEnabled(project_ != nullptr);
}

Result<void> FrmEdit::requireProject() const {
    if (project_) return {};
    return Fail(archives::kPffErrNotLoaded, archives::PffErrorText(archives::kPffErrNotLoaded));
}

// ---- projects --------------------------------------------------------------------------------

void FrmEdit::LoadStyle(const std::string& path) {
    auto next = std::make_unique<style::StyleProject>();
    std::string error;
    const fs::path dataFolder = s_.paths.settingsFolder;
    if (path.empty()) {
        if (!next->CreateNew(dataFolder, error)) {
            s_.prompts.message(error, Buttons::Ok, Icon::Exclamation, kAppTitle);
            return;
        }
    } else {
        if (!FileExists(path)) {
            s_.prompts.message("unable to load " + path, Buttons::Ok, Icon::Exclamation, kAppTitle);
            return;
        }
        // The same style again: its working copy is this editor's own.
        if (project_ && !project_->OpenFileName.empty() && SameFile(project_->OpenFileName, path))
            closeProject();
        const auto keep = [&] {
            return s_.prompts.message(
                       "It looks like the project " + path +
                           " is already open or not closed correctly last time do you want to "
                           "try loading the last version?",
                       Buttons::YesNo, Icon::Question, kAppTitle) == Answer::Yes;
        };
        if (next->Open(path, dataFolder, keep, error) != style::StyleProject::Opened::Yes) {
            s_.prompts.message(error, Buttons::Ok, Icon::Exclamation, kAppTitle);
            return;
        }
    }
    closeProject();
    project_ = std::move(next);
    dirty_ = project_->recovered;
    rootText_ = path.empty() ? kNewProjectName : fs::path(path).filename().string();
    clearCode();
    updateActions();
    RefreshList();
}

void FrmEdit::closeProject() {
    if (project_) project_->Discard();
    project_.reset();
    dirty_ = false;
    clearCode();
    updateActions();
}

void FrmEdit::clearCode() {
    loadingCode_ = true;
    TxtCode->clear();
    loadingCode_ = false;
    codeEntry_.clear();
    codeChanged_ = false;
    LblCode->setText("Code Window");
}

std::string FrmEdit::projectName() const {
    return OpenFileName().empty() ? std::string(kNewProjectName) : OpenFileName();
}

void FrmEdit::RefreshList() {
    if (const auto filled = fillTree(); !filled)
        ShowError(s_.prompts, "Refreshlist ", filled.error());
}

Result<void> FrmEdit::fillTree() {
    QHash<QString, bool> expanded;
    if (TreeView->topLevelItemCount() > 0) {
        QTreeWidgetItem* root = TreeView->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            expanded[root->child(i)->data(0, kKeyRole).toString()] = root->child(i)->isExpanded();
    }
    TreeView->clear();
    if (!project_ && rootText_.empty()) return {};
    if (auto open = requireProject(); !open) return open;
    auto* root = new QTreeWidgetItem(TreeView, QStringList{qstr(rootText_)});
    root->setData(0, kKeyRole, "PFF");
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    const std::pair<style::EntryKind, const char*> groups[] = {
        {style::EntryKind::Text, "Text files"},
        {style::EntryKind::Module, "Modules"},
        {style::EntryKind::Image, "Images"},
        {style::EntryKind::Sound, "Sounds"},
        {style::EntryKind::Resource, "Resources"}};
    for (const auto& [kind, text] : groups)
        node(root, style::GroupKey(kind), text, style()->standardIcon(QStyle::SP_DirIcon));
    archives::ClsPFF& pff = project_->PFF;
    for (int32_t i = 0; i < pff.PFFTotalFiles(); ++i) {
        const auto deleted = pff.FileDeleted(i);
        if (!deleted) return deleted.error();
        if (*deleted) continue;
        const auto name = pff.FileName(i);
        if (!name) return name.error();
        const style::EntryKind kind = style::KindOfEntry(*name);
        QTreeWidgetItem* item =
            node(childWithKey(root, style::GroupKey(kind)),
                 style::KeyPrefix(kind) + QString::number(i), qstr(*name), kindIcon(style(), kind));
        item->setData(0, kIndexRole, i);
    }
    root->setExpanded(true);
    for (int i = 0; i < root->childCount(); ++i)
        root->child(i)->setExpanded(expanded.value(root->child(i)->data(0, kKeyRole).toString()));
    return {};
}

// ---- saving ----------------------------------------------------------------------------------

Result<void> FrmEdit::saveScript() {
    if (auto open = requireProject(); !open) return open;
    if (!codeEntry_.empty() && codeChanged_) {
        const auto bytes = style::StoredText(TxtCode->toPlainText().toStdString());
        if (!bytes)
            return Fail(platform::kErrInvalidCall, "The text of " + codeEntry_ +
                                                       " holds a character that a style file "
                                                       "cannot store.");
        if (auto packed = project_->PFF.PackFile(*bytes, codeEntry_); !packed) return packed;
        codeChanged_ = false;
    }
    return project_->SaveWorkingCopy();
}

bool FrmEdit::SaveStyleScript() {
    const auto saved = saveScript();
    if (!saved)
        ShowError(s_.prompts,
                  "Auto backup style script " + (project_ ? project_->TmpPFFFilename : ""),
                  saved.error());
    return saved.ok();
}

bool FrmEdit::SaveStyle(const std::string& target) {
    auto saved = saveScript();
    if (saved) saved = project_->SaveTo(target);
    if (!saved) {
        ShowError(s_.prompts, "Saving style file ", saved.error());
        return false;
    }
    dirty_ = false;
    s_.prompts.message("Saved", Buttons::Ok, Icon::Information, kAppTitle);
    return true;
}

bool FrmEdit::mnuSave_Click() {
    if (!project_) return false;
    std::string target = OpenFileName();
    if (target.empty()) {
        const auto file = s_.prompts.saveFile("Select file.", "", ParseFilter(kStyleFilter));
        if (!file || file->empty()) return false;
        if (FileExists(*file) &&
            !s_.prompts.question("This file already exists do you want to overwrite?", kAppTitle))
            return false;
        target = *file;
    }
    return SaveStyle(target);
}

void FrmEdit::mnuSaveAs_Click() {
    if (!project_) return;
    const std::string target = project_->OpenFileName;
    project_->OpenFileName.clear();
    // A Save as that was cancelled or failed leaves the project as it was.
    if (!mnuSave_Click() && project_) project_->OpenFileName = target;
}

bool FrmEdit::askToSave(const std::string& question, bool withCancel) {
    if (!project_ || !dirty_) return true;
    const Answer a = s_.prompts.message(
        question, withCancel ? Buttons::YesNoCancel : Buttons::YesNo, Icon::Question, kAppTitle);
    if (a == Answer::Cancel) return false;
    if (a != Answer::Yes) return true;
    return mnuSave_Click();
}

void FrmEdit::mnuNew_Click() {
    if (!askToSave("Do you want to save the changes to '" + projectName() + "'?", true)) return;
    LoadStyle("");
}

void FrmEdit::mnuOpen_Click() {
    if (!askToSave("Do you want to save the changes to '" + projectName() + "'?", false)) return;
    const auto file = s_.prompts.openFile("Select file", "", ParseFilter(kStyleFilter));
    if (!file || file->empty()) return;
    LoadStyle(*file);
}

void FrmEdit::closeEvent(QCloseEvent* event) {
    if (!askToSave("Do you want to save the changes to '" + projectName() + "'", true)) {
        event->ignore();
        return;
    }
    player_.stop();
    closeProject();
    rootText_.clear();
    TreeView->clear();
    event->accept();
}

// ---- entries ---------------------------------------------------------------------------------

std::string FrmEdit::Get16CharName(const std::string& name) {
    if (qstr(name).size() <= 16) return name;
    const std::string proposal =
        qstr(name).left(12).toStdString() + "." + archives::ClsPFF::GetFileExt(name);
    const auto answer =
        s_.prompts.input("This file name is too long please enter a new one (max 16 characters)",
                         "Enter file name", proposal);
    if (!answer) return {};
    if (answer->empty() || qstr(*answer).size() > 16) {
        s_.prompts.message("Error filename too long: canceled", Buttons::Ok, Icon::Exclamation,
                           kAppTitle);
        return {};
    }
    return *answer;
}

void FrmEdit::AddFile(const std::string& filter) {
    if (const auto added = addFile(filter); !added) ShowError(s_.prompts, "", added.error());
}

Result<void> FrmEdit::addFile(const std::string& filter) {
    if (auto open = requireProject(); !open) return open;
    const auto file = s_.prompts.openFile("Select file", "", ParseFilter(filter));
    if (!file || file->empty() || !FileExists(*file)) return {};
    const std::string name = Get16CharName(fs::path(*file).filename().string());
    if (name.empty()) return {};
    archives::PffBytes bytes;
    if (!project_->PFF.FileBuffer(*file, bytes))
        return Fail(platform::kErrFileAccess, "Cannot read " + *file);
    // The file takes the place of the entry the code window shows: that text is gone.
    if (platform::asciiLower(name) == platform::asciiLower(codeEntry_)) clearCode();
    if (auto packed = project_->PFF.PackFile(bytes, name); !packed) return packed;
    dirty_ = true;
    SaveStyleScript();
    RefreshList();
    return {};
}

void FrmEdit::mnuNewEntry_Click(bool module) {
    if (const auto made = newEntry(module); !made) ShowError(s_.prompts, "", made.error());
}

Result<void> FrmEdit::newEntry(bool module) {
    if (auto open = requireProject(); !open) return open;
    const auto answer = s_.prompts.input(module ? "Please enter a name for the module."
                                                : "Please enter a name for the textfile.");
    if (!answer) return {};
    std::string name = qstr(*answer).trimmed().toStdString();
    if (name.empty()) return {};
    if (!module && platform::asciiLower(archives::ClsPFF::GetFileExt(name)) != "txt")
        name += ".txt";
    if (module && name.find('.') == std::string::npos) name += ".vbs";
    name = Get16CharName(name);
    if (name.empty()) return {};
    int32_t index = -1;
    if (project_->PFF.PFFFileExists(name, index)) {
        s_.prompts.message("There is already a file named " + name + " in this project.",
                           Buttons::Ok, Icon::Exclamation, kAppTitle);
        return {};
    }
    const uint8_t blank = ' ';
    if (auto packed = project_->PFF.PackFile(std::span<const uint8_t>(&blank, 1), name); !packed)
        return packed;
    dirty_ = true;
    SaveStyleScript();
    RefreshList();
    return {};
}

void FrmEdit::mnuDeleteFile_Click() {
    if (!project_) return;
    FrmEditSelectFile dialog(*this);
    dialog.exec();
}

void FrmEdit::deleteEntry(int32_t index) {
    if (auto open = requireProject(); !open) return ShowError(s_.prompts, "", open.error());
    const auto name = project_->PFF.FileName(index);
    if (!name) return ShowError(s_.prompts, "", name.error());
    if (auto deleted = project_->PFF.FileDeleted(index, true); !deleted)
        return ShowError(s_.prompts, "", deleted.error());
    dirty_ = true;
    // Its text must not come back as a new entry at the next save.
    if (platform::asciiLower(*name) == platform::asciiLower(codeEntry_)) clearCode();
}

void FrmEdit::openEntry(QTreeWidgetItem* item) {
    if (!item || !project_ || !item->data(0, kIndexRole).isValid()) return;
    const int32_t index = item->data(0, kIndexRole).toInt();
    const std::string name = item->text(0).toStdString();
    if (const auto shown = showEntry(index, name); !shown) {
        loadingCode_ = false;
        ShowError(s_.prompts, "", shown.error());
    }
}

Result<void> FrmEdit::showEntry(int32_t index, const std::string& name) {
    archives::PffBytes bytes;
    const auto kind = style::KindOfEntry(name);
    // The text shown before goes into the archive first.
    if ((kind == style::EntryKind::Text || kind == style::EntryKind::Module) && !SaveStyleScript())
        return {};
    if (kind == style::EntryKind::Resource) return {};
    if (auto extracted = project_->PFF.ExtractFile(index, bytes); !extracted) return extracted;
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    switch (kind) {
        case style::EntryKind::Text:
        case style::EntryKind::Module:
            loadingCode_ = true;
            TxtCode->setPlainText(qstr(style::ShownText(bytes)));
            loadingCode_ = false;
            codeEntry_ = name;
            codeChanged_ = false;
            LblCode->setText(qstr("Code Window " + name));
            return {};
        case style::EntryKind::Image: {
            const QImage picture = ui::ReadBoundedPicture(data);
            if (picture.isNull())
                return Fail(platform::kErrInvalidCall, "The picture " + name + " cannot be shown.");
            showPicture(picture);
            return {};
        }
        case style::EntryKind::Sound: {
            const auto sound = style::ParseWave(data);
            if (!sound)
                return Fail(platform::kErrInvalidCall,
                            "The sound " + name + " is not a PCM wave sound.");
            playSound(*sound);
            return {};
        }
        case style::EntryKind::Resource:
            break;
    }
    return {};
}

// ---- debug, help, tips -----------------------------------------------------------------------

void FrmEdit::mnuLoadStyle_Click() {
    if (const auto saved = saveScript(); !saved) return ShowError(s_.prompts, "", saved.error());
    if (s_.style) s_.style->LoadStyleFile(project_->TmpPFFFilename);
}

void FrmEdit::mnuIndex_Click() {
    LaunchContext launch{s_};
    if (const auto opened = OpenHelpIndex(launch); !opened)
        platform::show(s_.prompts, opened.error());
}

void FrmEdit::mnuTips_Click() {
    const bool show = txthelp->isHidden();
    txthelp->setVisible(show);
    LblHelp->setVisible(show);
}

}  // namespace questral

/*
 * Builds the options dialog as one grid of path boxes with browse buttons, then check boxes, and
 * fills it from LoadOptionsState each time it is constructed. stored_ keeps the values as loaded,
 * and shown() reads the controls back. On Save, PlanOptionsSave compares the two; checkEditor and
 * the style check may change that plan before CarryOutOptionsPlan applies it. Failures from these
 * steps are gathered into one message before the dialog accepts. The Open With check box is the
 * exception: it acts on the system as soon as it is toggled.
 */
#include "FrmOptions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "questral/core/Failures.h"
#include "questral/core/FileNames.h"
#include "questral/core/Files.h"
#include "questral/core/GameFolder.h"
#include "questral/core/Launch.h"
#include "questral/core/Services.h"
#include "questral/core/Texts.h"
#include "questral/style/ModStyle.h"
#include "questral/windows/Named.h"

namespace questral {
namespace {

std::string text(const QLineEdit* e) { return e->text().toStdString(); }

// Wide enough for a usual path at first; the boxes grow with the window.
constexpr int kPathBoxWidth = 420;

}  // namespace

FrmOptions::FrmOptions(Services& services, platform::SystemIntegration& sys,
                       std::string programFolder, std::string programName, QWidget* parent)
    : QDialog(parent),
      s_(services),
      sys_(sys),
      programFolder_(std::move(programFolder)),
      programName_(std::move(programName)) {
    setObjectName("frmoptions");
    setWindowTitle("Kolvane - Options");
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    auto* grid = new QGridLayout(this);
    // Paths are long: their boxes take whatever width the window is given.
    grid->setColumnStretch(1, 1);
    int row = 0;
    // Each call takes the next grid row: label in column 0, box in column 1, and a browse button
    // in column 2 when a button name is given. nullptr leaves column 2 empty, as for the
    // parameters box.
    auto box = [&](QLineEdit*& field, const char* name, const char* label, const char* tip,
                   const char* button, std::function<void()> browse) {
        field = new QLineEdit(this);
        field->setObjectName(name);
        field->setMinimumWidth(kPathBoxWidth);
        field->setToolTip(tip);
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(field, row, 1);
        if (button) {
            auto* b = new QPushButton("...", this);
            b->setObjectName(button);
            connect(b, &QPushButton::clicked, this, browse);
            grid->addWidget(b, row, 2);
        }
        ++row;
    };
    // Copied into a std::string so each browse lambda can capture it by value and keep it after
    // the constructor returns.
    const std::string programs = kProgramFilter;
    box(TxtGameFolder, "TxtGameFolder",
        "Game folder:", "Enter the path to your qarn game folder here.", "CmdGameFolder", [this] {
            const auto f =
                BrowseForFolder(s_.questions, "Select your game folder", ShellFolder::Computer, "");
            if (!f.empty())
                TxtGameFolder->setText(qstr(f.size() > 1 ? f.substr(0, f.size() - 1) : f));
        });
    box(TxtGame, "TxtGame", "Game exe:", "the qarn game .exe file name", "CmdGame",
        [this] { browseGame(); });
    box(TxtWindowsRunner, "TxtWindowsRunner", "Windows runner:",
        "The program that runs Windows programs such as the game, for example wine. Leave blank "
        "to use wine when it is installed.",
        "CmdWindowsRunner", [this] {
            browseFile(TxtWindowsRunner, "Select the program that runs Windows programs",
                       "All files (*)|*");
        });
    box(TxtEditor, "TxtEditor", "Editor exe:", "The editor.exe file name", "CmdEditor",
        [this] { browseEditor(); });
    box(TxtQARNParameters, "TxtQARNParameters", "Parameters:",
        "Enter command line parameters to start the game here. Use /D /S /L /NOSKINS or leave "
        "blank.",
        nullptr, {});
    box(TxtMapFolder, "TxtMapFolder",
        "Maps folder:", "You default map folder where Kolvane will load maps from & download them",
        "CmdMapFolder", [this] {
            const auto f =
                BrowseForFolder(s_.questions, "Select a new folder", ShellFolder::Computer, "");
            if (!f.empty())
                TxtMapFolder->setText(qstr(f.size() > 1 ? f.substr(0, f.size() - 1) : f));
        });
    box(txtPack, "txtPack", "Run after packing:",
        "The name of the pack.exe file located in your game folder. NOT FULL PATH", "CmdPack",
        [this, programs] { browseFile(txtPack, "Select file.", programs); });
    box(TxtPlaying, "TxtPlaying", "Run after playing:", "", "CmdBrowsePlaying",
        [this, programs] { browseFile(TxtPlaying, "Select file.", programs); });
    box(txtcolor, "txtcolor", "Tintora:", "The full path of tintora", "Command6",
        [this, programs] { browseFile(txtcolor, "SELECT COLOR EXE", programs); });
    box(txtbms, "txtbms",
        "BMS => MIS:", "The full path of the program that converts *.bms to *.mis files", "cmdbms",
        [this, programs] { browseFile(txtbms, "SELECT BMS ==> MIS EXE", programs); });
    box(txtStyleFile, "txtStyleFile",
        "Style file:", "The location of the style (skin) file for Kolvane", "Command10", [this] {
            browseFile(txtStyleFile, "Select Style File",
                       "Style files (*.stl)|*.stl|All files (*.*)|*.*");
        });
    // Each check box spans all three columns of its own row.
    auto check = [&](QCheckBox*& field, const char* name, const char* caption) {
        field = new QCheckBox(caption, this);
        field->setObjectName(name);
        grid->addWidget(field, row++, 0, 1, 3);
    };
    check(ChPack, "ChPack", "Run program after packing a map:");
    check(ChPlaying, "ChPlaying", "Run program after 'I'm already playing' or auto host:");
    check(Check1, "Check1", "Open all *.bms files with this program.");
    check(Check2, "Check2", "Open all *.lst files with this program.");
    check(Check3, "Check3", "Open all *.stl files with this program.");
    check(ChProtocol, "ChProtocol", "Allow kolvane:// protocol in the web browser");
    check(ChDefault, "ChDefault", "This launcher is the default launcher for this computer.");
    check(chshortcut, "chshortcut", "Show Kolvane in the \"Open With\" menu of the file manager.");
    Command1 = new QPushButton("Save", this);
    Command1->setObjectName("Command1");
    Command1->setToolTip("Save all settings");
    Command2 = new QPushButton("Cancel", this);
    Command2->setObjectName("Command2");
    grid->addWidget(Command1, row, 1, Qt::AlignRight);
    grid->addWidget(Command2, row, 2);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Cancel rejects without writing settings; only chshortcut may already have acted.
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);

    // Load: everything from the settings and the desktop, afresh at every opening.
    const auto game = GetGameFolder(s_);
    // A missing game folder becomes an empty string rather than stopping the load.
    const std::string gameFolder = game ? *game : std::string();
    // stored_ is the baseline that PlanOptionsSave, checkEditor and the style check compare the
    // edited values against.
    stored_ = LoadOptionsState(s_.settings, sys_, programFolder_, programName_, gameFolder);
    const OptionsState& v = stored_;
    for (auto [box, value] : {std::pair{TxtGameFolder, v.gameFolder},
                              {TxtGame, v.game},
                              {TxtWindowsRunner, v.windowsRunner},
                              {TxtEditor, v.editor},
                              {TxtQARNParameters, v.parameters},
                              {TxtMapFolder, v.mapFolder},
                              {txtPack, v.pack},
                              {TxtPlaying, v.playing},
                              {txtcolor, v.colour},
                              {txtbms, v.convertor},
                              {txtStyleFile, v.style}})
        box->setText(qstr(value));
    // When the variable is set, the tooltip says it wins over the box; the box still shows and
    // saves its stored value.
    if (const char* env = std::getenv("QUESTRAL_WINDOWS_RUNNER"))
        TxtWindowsRunner->setToolTip(
            qstr("Windows programs run with \"" + std::string(env) +
                 "\", set by QUESTRAL_WINDOWS_RUNNER, whatever this box says."));
    ChPack->setChecked(v.runAfterPack);
    ChPlaying->setChecked(v.runAfterPlaying);
    Check1->setChecked(v.bms);
    Check2->setChecked(v.lst);
    Check3->setChecked(v.stl);
    ChProtocol->setChecked(v.protocol);
    ChDefault->setChecked(v.defaultLauncher);
    // Read from the system at each opening, not from stored_.
    chshortcut->setChecked(sys_.hasOpenWithEntry());
    // The "Open With" entry acts at once, as the old Send To shortcut did.
    connect(chshortcut, &QCheckBox::toggled, this, [this](bool on) { sys_.setOpenWithEntry(on); });
    ApplyStyle();
}

void FrmOptions::ApplyStyle() { style::ApplyStyle(s_.style, this, 20); }

OptionsState FrmOptions::shown() const {
    OptionsState s;
    s.gameFolder = text(TxtGameFolder);
    s.game = text(TxtGame);
    s.windowsRunner = text(TxtWindowsRunner);
    s.editor = text(TxtEditor);
    s.parameters = text(TxtQARNParameters);
    s.mapFolder = text(TxtMapFolder);
    s.pack = text(txtPack);
    s.playing = text(TxtPlaying);
    s.colour = text(txtcolor);
    s.convertor = text(txtbms);
    s.style = text(txtStyleFile);
    s.runAfterPack = ChPack->isChecked();
    s.runAfterPlaying = ChPlaying->isChecked();
    s.bms = Check1->isChecked();
    s.lst = Check2->isChecked();
    s.stl = Check3->isChecked();
    s.protocol = ChProtocol->isChecked();
    s.defaultLauncher = ChDefault->isChecked();
    return s;
}

void FrmOptions::Command1_Click() {
    // The plan may rewrite the game folder and style path. They are written back into the boxes so
    // the user sees what gets saved.
    OptionsPlan plan = PlanOptionsSave(stored_, shown());
    TxtGameFolder->setText(qstr(plan.values.gameFolder));
    txtStyleFile->setText(qstr(plan.values.style));
    std::vector<std::string> failures;
    // Runs before the plan is carried out, since a copy into the game folder changes
    // plan.values.editor.
    checkEditor(plan, failures);
    if (plan.styleChanged && s_.style && FileExists(plan.values.style)) {
        // A file that does not load as a style (its error said so) is not kept for the next
        // start either: the style in use stays the one in the settings.
        style::StyleSession& session = *s_.style;
        const style::ClsStyle* before = session.CurrentStyle.get();
        session.LoadStyleFile(plan.values.style);
        // Either LoadStyleFile left CurrentStyle as it was, or styles are off after it; both count
        // as a file that did not load.
        if (session.CurrentStyle.get() == before || !session.UseStyle) {
            plan.values.style = stored_.style;
            plan.styleChanged = false;
            txtStyleFile->setText(qstr(stored_.style));
        }
    }
    for (auto& f : CarryOutOptionsPlan(plan, s_.settings, sys_, programFolder_, programName_))
        failures.push_back(std::move(f));
    // Compared with the value loaded at opening, so only a real change of the runner is announced.
    if (plan.values.windowsRunner != stored_.windowsRunner)
        s_.windowsRunnerChanged(plan.values.windowsRunner);
    if (!failures.empty()) {
        std::string all;
        // Messages are joined with CRLF; for example, failures "A" and "B" give "A\r\nB".
        for (const auto& f : failures) all += (all.empty() ? "" : "\r\n") + f;
        s_.prompts.message(all, platform::Buttons::Ok, platform::Icon::Exclamation, kAppTitle);
    }
    // The dialog closes even after failures, once their message has been shown.
    accept();
}

void FrmOptions::checkEditor(OptionsPlan& plan, std::vector<std::string>& failures) {
    OptionsState& v = plan.values;
    // Checked when the user changed where the editor is looked for: an editor that is not
    // built or installed yet is said once, not at every Save of other options.
    if (v.editor == stored_.editor && v.gameFolder == stored_.gameFolder) return;
    const EditorCheck check = CheckEditorPlace(v.editor, v.gameFolder, programFolder_);
    // A missing editor is only reported. The plan keeps the typed name and the save goes on.
    if (check.missing) {
        s_.prompts.message(
            "The editor program '" + v.editor + "' was not found in " + check.where + ".",
            platform::Buttons::Ok, platform::Icon::Exclamation, kAppTitle);
        return;
    }
    // No copy is offered when copyFrom is empty, and a No answer leaves the plan as it is.
    if (check.copyFrom.empty() ||
        !s_.prompts.question("The editor " + check.copyFrom +
                                 " is not in your game folder.\r\nDo you want to copy it to the "
                                 "game folder?",
                             kAppTitle))
        return;
    const auto copied = CopyEditorToGameFolder(check.copyFrom, v.gameFolder);
    // A failed copy joins the failures shown after saving, and the editor value stays unchanged.
    if (!copied) return failures.push_back(copied.error().text);
    // On success both the plan and the box take the name returned by the copy.
    v.editor = *copied;
    TxtEditor->setText(qstr(v.editor));
}

void FrmOptions::browseEditor() {
    const auto f = s_.prompts.openFile("Select file.", "", ParseFilter(kProgramFilter));
    if (!f || f->empty()) return;
    // Our own editor starts natively from wherever it is: its full path is kept.
    if (!platform::isWindowsProgram(*f)) {
        TxtEditor->setText(qstr(*f));
        return;
    }
    const std::filesystem::path file(*f);
    std::string folder = text(TxtGameFolder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    TxtGameFolder->setText(qstr(folder));
    if (!SameFile(file.parent_path(), folder) &&
        s_.prompts.question("This file is not located in your game folder!\r\nDo you want to "
                            "copy it to your game folder?",
                            kAppTitle)) {
        // A failed copy is shown at once here, whereas checkEditor collects failures for later.
        if (const auto copied = CopyEditorToGameFolder(*f, folder); !copied)
            ShowError(s_.prompts, "", copied.error());
    }
    // Whatever the answer or the copy's outcome, only the file name goes into the box.
    TxtEditor->setText(qstr(file.filename().string()));
}

void FrmOptions::browseFile(QLineEdit* box, const char* title, const std::string& filter) {
    const auto f = s_.prompts.openFile(title, "", ParseFilter(filter));
    // A cancelled dialog or an empty choice leaves the box untouched.
    if (f && !f->empty()) box->setText(qstr(*f));
}

void FrmOptions::browseGame() {
    const auto f = s_.prompts.openFile("Select file.", "", ParseFilter(kProgramFilter));
    if (!f || f->empty()) return;
    const std::filesystem::path file(*f);
    std::string folder = text(TxtGameFolder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    TxtGameFolder->setText(qstr(folder));
    // This compares plain strings, not SameFile as browseEditor does, so the trimmed folder text
    // must match the parent path exactly.
    if (file.parent_path().string() != folder &&
        s_.prompts.question("This file is not located in your game folder!\r\nDo you want to "
                            "change your game folder to this file? CLICK YES",
                            kAppTitle))
        TxtGameFolder->setText(qstr(file.parent_path().string()));
    // The game box always gets just the file name, whether or not the folder changed.
    TxtGame->setText(qstr(file.filename().string()));
}

}  // namespace questral

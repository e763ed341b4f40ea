/*
 * Edits the five player names kept in the game folder's player save file, offering for each slot
 * the names remembered from earlier saves. The constructor builds the controls and menu, then
 * loads from the folder kept in settings, or the program folder when none is kept. LoadNames fills
 * each combo from the remembered list and selects the name the save file holds. SaveNames writes
 * the typed names to the save file and then updates the remembered lists. NameEditorFolder follows
 * the folder box as it is typed and is stored in settings on save and on close.
 */
#include "FrmName.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "CharMap.h"
#include "Named.h"
#include "questral/core/Failures.h"
#include "questral/core/FileNames.h"
#include "questral/core/Services.h"
#include "questral/hosting/PlayerNames.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/StandardIcon.h"

namespace questral {

namespace hn = hosting;
using platform::Buttons;
using platform::Icon;

FrmName::FrmName(Services& services, QWidget* parent) : QWidget(parent), s_(services) {
    setObjectName("frmname");
    setWindowTitle("Kolvane - Name Editor");
    // Controls and menu are built before LoadNames fills the combos and LoadMenuIcons looks up the
    // actions by their object names.
    buildControls();
    buildMenu();
    NameEditorFolder = s_.settings.getNameEditorPath();
    // With no folder kept in settings, the program's own folder is tried.
    if (NameEditorFolder.empty()) NameEditorFolder = s_.paths.programFolder.string();
    LoadNames();
    LoadMenuIcons();
    Text1->setText(qstr(NameEditorFolder));
    style::ApplyStyle(services.style, this, 50);
}

void FrmName::buildControls() {
    auto* root = new QVBoxLayout(this);
    menuBar = named(new QMenuBar(this), "menuBar");
    root->setMenuBar(menuBar);
    auto* folderRow = new QHBoxLayout;
    Label5 = named(new QLabel("Game Folder:", this), "Label5");
    Text1 = named(new QLineEdit(this), "Text1");
    Text1->setToolTip("Your QARN demo or full version game folder.");
    Command2 = named(new QPushButton("...", this), "Command2");
    Command2->setToolTip("Browse for folder.");
    folderRow->addWidget(Label5);
    folderRow->addWidget(Text1, 1);
    folderRow->addWidget(Command2);
    root->addLayout(folderRow);

    Frame1 = named(new QGroupBox("Players:", this), "Frame1");
    auto* grid = new QGridLayout(Frame1);
    const char* labelNames[5] = {"lblPlayer", "Label1", "Label2", "Label3", "Label4"};
    // Five slots are laid out in grid rows. Every combo shares the object name "CmbName" and every
    // hidden box the name "txtPlayer", each told apart by its "Index" property.
    for (int s = 0; s < 5; ++s) {
        lblPlayer[s] = named(new QLabel("Player " + QString::number(s + 1), this), labelNames[s]);
        CmbName[s] = named(new QComboBox(this), "CmbName");
        CmbName[s]->setProperty("Index", s);
        CmbName[s]->setEditable(true);
        // NoInsert keeps a typed name out of the list until SaveNames puts it there.
        CmbName[s]->setInsertPolicy(QComboBox::NoInsert);
        CmbName[s]->setFont(QFont("Arial"));
        // The save file's name of the slot; never shown, kept for styles that reach it.
        txtPlayer[s] = named(new QLineEdit(this), "txtPlayer");
        txtPlayer[s]->setProperty("Index", s);
        txtPlayer[s]->setToolTip("Right click to paste your name here.");
        txtPlayer[s]->hide();
        grid->addWidget(lblPlayer[s], s, 0);
        grid->addWidget(CmbName[s], s, 1);
        connect(CmbName[s], &QComboBox::editTextChanged, this, [this, s] { limitName(s); });
    }
    root->addWidget(Frame1);

    auto* buttons = new QHBoxLayout;
    cmdSave = named(new QPushButton("Save", this), "cmdSave");
    cmdSave->setToolTip("Save everything.");
    Command1 = named(new QPushButton("Cancel", this), "Command1");
    Command1->setToolTip("Cancel this.");
    Command1->setShortcut(QKeySequence(Qt::Key_Escape));
    cmdCharMap = named(new QPushButton("Run Char Map", this), "cmdCharMap");
    cmdCharMap->setToolTip("Run a special character map.");
    for (auto* b : {cmdSave, Command1, cmdCharMap}) buttons->addWidget(b);
    root->addLayout(buttons);

    // Typing only updates the folder; the names are reread when Return is pressed.
    connect(Text1, &QLineEdit::textChanged, this,
            [this](const QString& t) { NameEditorFolder = t.toStdString(); });
    connect(Text1, &QLineEdit::returnPressed, this, [this] { LoadNames(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { close(); });
    connect(cmdCharMap, &QPushButton::clicked, this, [this] { RunCharMap(s_.runner, s_.prompts); });
}

void FrmName::buildMenu() {
    QMenu* file = named(menuBar->addMenu("File"), "mnu_file");
    auto item = [&](const char* name, const char* text, QKeySequence key, auto slot) {
        QAction* a = file->addAction(text);
        a->setObjectName(name);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
    };
    item("mnu_loadnames", "Load names", QKeySequence("Ctrl+O"), [this] { LoadNames(); });
    item("mnu_savenames", "Save names", QKeySequence("Ctrl+S"), [this] { SaveNames(); });
    file->addSeparator();
    item("mnu_exit", "Exit", QKeySequence(), [this] { close(); });
}

void FrmName::LoadMenuIcons() {
    static const ui::MenuPicture icons[] = {{"mnu_loadnames", QStyle::SP_DialogOpenButton},
                                            {"mnu_savenames", QStyle::SP_DialogSaveButton},
                                            {"mnu_exit", QStyle::SP_DialogCloseButton}};
    ui::SetMenuPictures(*this, icons);
}

void FrmName::limitName(int s) {
    QLineEdit* edit = CmbName[s]->lineEdit();
    const QString text = CmbName[s]->currentText();
    // Nothing happens while the text fits within kPlayerNameMax characters; a longer text is cut
    // back to its first kPlayerNameMax characters and a beep is sounded.
    if (!edit || text.size() <= int(hn::kPlayerNameMax)) return;
    // Signals are blocked so that setText here does not run limitName again.
    QSignalBlocker block(CmbName[s]);
    edit->setText(text.left(int(hn::kPlayerNameMax)));
    edit->setCursorPosition(int(hn::kPlayerNameMax));
    QApplication::beep();
}

void FrmName::LoadNames() {
    for (auto* c : CmbName) {
        // Clearing with signals blocked keeps limitName from running on every combo while it is
        // emptied.
        QSignalBlocker block(c);
        c->clear();
        c->setEditText({});
    }
    const auto file = hn::playerSaveFile(NameEditorFolder);
    const auto read = hn::readPlayerNames(file);
    // A missing save file gets a prompt to choose the game folder; any other read error is shown
    // as it is.
    if (!read && read.error().code == hn::kPlayerSaveMissing) {
        s_.prompts.message("Couldn't find the qarnplyr.sav file!\nPlease select your game folder!",
                           Buttons::Ok, Icon::None, kAppTitle);
        return;
    }
    if (!read) return ShowError(s_.prompts, "", read.error());
    const auto remembered = hn::readRememberedNames(s_.paths.appFile("names.index"));
    // A slot's remembered names are listed in order and the first one equal to the saved name is
    // selected. When none matches, the saved name is put on top and selected; for example, with
    // remembered names ["Ann", "Bo"] and a saved name "Cy", the list becomes Cy, Ann, Bo with Cy
    // selected.
    for (int s = 0; s < 5; ++s) {
        QSignalBlocker block(CmbName[s]);
        txtPlayer[s]->setText(qstr((*read)[s]));
        int selected = -1;
        for (const auto& name : remembered[s]) {
            CmbName[s]->addItem(qstr(name));
            if (selected < 0 && name == (*read)[s]) selected = CmbName[s]->count() - 1;
        }
        if (selected < 0) {
            CmbName[s]->insertItem(0, qstr((*read)[s]));
            selected = 0;
        }
        CmbName[s]->setCurrentIndex(selected);
    }
}

bool FrmName::SaveNames() {
    hn::PlayerNames names;
    for (int s = 0; s < 5; ++s) {
        // Each name is cut to its first kPlayerNameMax characters, and the hidden box takes the
        // cut value.
        names[s] = hn::firstChars(CmbName[s]->currentText().toStdString(), hn::kPlayerNameMax);
        txtPlayer[s]->setText(qstr(names[s]));
    }
    const auto file = hn::playerSaveFile(NameEditorFolder);
    if (file.empty()) {
        s_.prompts.message("Couldn't find the qarnplyr.sav file!\nPlease select your game folder!",
                           Buttons::Ok, Icon::None, kAppTitle);
        return false;
    }
    if (auto r = hn::writePlayerNames(file, names); !r) {
        ShowError(s_.prompts, "", platform::kErrFileAccess, r.error().text);
        return false;
    }
    // The folder is kept in settings only once the save file has been written.
    s_.settings.setNameEditorPath(NameEditorFolder);
    // Every slot's list, with a name typed in but not picked from the list put on top.
    std::array<std::vector<std::string>, hn::kPlayerSlots> lists;
    for (int s = 0; s < 5; ++s) {
        for (int k = 0; k < CmbName[s]->count(); ++k)
            lists[s].push_back(CmbName[s]->itemText(k).toStdString());
        // A typed name that is not in the list goes on top of both the stored list and the combo.
        if (!names[s].empty() &&
            std::find(lists[s].begin(), lists[s].end(), names[s]) == lists[s].end()) {
            lists[s].insert(lists[s].begin(), names[s]);
            QSignalBlocker block(CmbName[s]);
            CmbName[s]->insertItem(0, qstr(names[s]));
            CmbName[s]->setCurrentIndex(0);
        }
    }
    // A failure to remember the names is reported, but the save still counts and the form still
    // says "Saved!".
    if (auto r = hn::writeRememberedNames(s_.paths.appFile("names.index"), lists); !r)
        ShowError(s_.prompts, "", platform::kErrFileAccess,
                  "The names were saved, but not remembered: " + r.error().text);
    s_.prompts.message("Saved!", Buttons::Ok, Icon::None, kAppTitle);
    return true;
}

void FrmName::cmdSave_Click() {
    // The window closes only after a successful save.
    if (SaveNames()) close();
}

void FrmName::Command2_Click() {
    // A cancelled dialog keeps the folder the user had.
    const std::string chosen =
        BrowseForFolder(s_.questions, "Please select the QARN folder:", ShellFolder::Computer, {});
    if (chosen.empty()) return;
    NameEditorFolder = chosen;
    LoadNames();
    // Text1 already reflects the new folder, so its textChanged signal is blocked while it is set.
    QSignalBlocker block(Text1);
    Text1->setText(qstr(NameEditorFolder));
}

void FrmName::closeEvent(QCloseEvent* event) {
    // The folder is kept even when the names were never saved.
    s_.settings.setNameEditorPath(NameEditorFolder);
    event->accept();
}

}  // namespace questral

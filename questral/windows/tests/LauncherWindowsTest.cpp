// The main window's menus, the Program Manager and the about window, driven headless.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <functional>

#include "questral/core/MapCommands.h"
#include "questral/core/MenuTable.h"
#include "questral/ui/McListBox.h"
#include "questral/windows/FrmAddProgram.h"
#include "questral/windows/FrmHelp.h"
#include "questral/windows/FrmMain.h"
#include "questral/windows/FrmOptions.h"
#include "questral/windows/tests/WindowWorld.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

// Collects a menu's entries in order, writing each separator as "-", so that comparisons check
// where the separators fall as well as the captions.
QStringList captions(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? "-" : a->text());
    return out;
}

// Looks at every row and clicks each one whose text matches the name exactly, case included: it
// sets the list index and then emits MouseClick, as a user's click would. If no row matches, the
// selection is left as it was.
void select(FrmMain& w, const std::string& name) {
    for (int i = 0; i < w.ListBox->ListCount(); ++i) {
        if (w.ListBox->List(i).toStdString() != name) continue;
        w.ListBox->setListIndex(i);
        emit w.ListBox->MouseClick();
    }
}

}  // namespace

// The bar must hold the five top menus in this order, and each named entry in the menu table must
// exist in the built window.
TEST(MainMenus, BuiltFromTheTableInOrderWithEveryItemNamed) {
    WindowWorld w;
    FrmMain window(w.context, w.registry, false);
    QStringList bar;
    for (QAction* a : window.menuBar->actions()) bar << a->text();
    EXPECT_EQ(bar, (QStringList{"&File", "&View", "&Actions", "&Tools", "&Help"}));
    EXPECT_EQ(captions(window.menu("mnu_loadmapfrom")),
              (QStringList{"&URL", "&File on hard disk"}));
    // Separators and entries without a parent are skipped. Every other entry must resolve by name
    // to either an action or a submenu, and any name that does not is reported in the failure
    // message.
    for (const auto& e : MainMenuTable()) {
        if (e.name == "-" || e.parent.empty()) continue;
        const std::string name(e.name);
        EXPECT_TRUE(window.menuAction(name) || window.menu(name)) << name;
    }
    // The controls sit below the bar, not under it.
    EXPECT_GE(window.Text1->y(), window.menuBar->height());
}

// The start counts as good only while the main window is one the user can work in and reach
// Tools > Options from: each of these leaves it visible but not so.
TEST(MainMenus, TheWindowIsUsableOnlyWithOptionsWithinReach) {
    // Each case is a label plus a change made to a shown window. Only "nothing" leaves the window
    // usable.
    const struct {
        const char* what;
        std::function<void(FrmMain&)> spoil;
    } spoilt[] = {
        {"nothing", [](FrmMain&) {}},
        {"window disabled", [](FrmMain& w) { w.setEnabled(false); }},
        {"window hidden", [](FrmMain& w) { w.hide(); }},
        {"window off the screen", [](FrmMain& w) { w.move(-100000, -100000); }},
        {"window nearly see-through", [](FrmMain& w) { w.setWindowOpacity(0.1); }},
        {"menu bar hidden", [](FrmMain& w) { w.menuBar->hide(); }},
        {"menu bar disabled", [](FrmMain& w) { w.menuBar->setEnabled(false); }},
        {"menu bar moved away", [](FrmMain& w) { w.menuBar->move(0, 10000); }},
        {"menu bar cut away", [](FrmMain& w) { w.setMask(QRegion(0, 100, 50, 50)); }},
        {"menu bar covered",
         [](FrmMain& w) {
             // The button is given the window's whole rectangle and raised, so it sits on top of
             // the menu bar while the bar itself stays visible and enabled.
             w.Command1->setGeometry(w.rect());
             w.Command1->raise();
         }},
        {"Tools hidden", [](FrmMain& w) { w.menu("mnu_tools")->menuAction()->setVisible(false); }},
        {"Options disabled", [](FrmMain& w) { w.menuAction("mnu_options")->setEnabled(false); }},
    };
    // Each case gets a fresh world and window, so one case's damage cannot carry into the next.
    // SCOPED_TRACE tags any failure with the case's label.
    for (const auto& s : spoilt) {
        SCOPED_TRACE(s.what);
        WindowWorld w;
        FrmMain window(w.context, w.registry, false);
        window.show();
        s.spoil(window);
        EXPECT_EQ(window.usable(), std::string(s.what) == "nothing");
    }
}

TEST(MainMenus, MapCommandsActOnTheSelectedMapAndRefreshTheList) {
    WindowWorld w;
    FrmMain window(w.context, w.registry, false);
    // With no map selected, the command stops at the "Select map!" box.
    window.runMenu("mnu_deletemap");
    EXPECT_EQ(w.prompts.texts().back(), "Select map!");

    select(window, "ridge.BMS");
    window.runMenu("mnu_mapname");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "ridge.BMS");

    // The scripted text answers the rename prompt. The file must exist under its new name, and row
    // 0 must show that name without a reload.
    w.prompts.pushText("hill.bms");
    window.runMenu("mnu_renamemap");
    EXPECT_TRUE(fs::exists(w.maps / "hill.bms"));
    EXPECT_EQ(window.ListBox->List(0).toStdString(), "hill.bms");  // the list follows at once

    // A cancelled dialog is the end of the command: no box follows it.
    select(window, "hill.bms");
    // The prompt count is taken before the command. An empty optional answers the save dialog as
    // cancelled, so exactly one more prompt, the save-file dialog, may follow.
    const size_t asked = w.prompts.asked().size();
    w.prompts.push(std::optional<std::string>());
    window.runMenu("mnu_copymapto");
    ASSERT_EQ(w.prompts.asked().size(), asked + 1);
    EXPECT_EQ(w.prompts.asked().back().kind, platform::FakePrompts::Kind::SaveFile);
    EXPECT_EQ(w.prompts.asked().back().text, kCopyMapToPrompt);

    // A window this registry lacks is named plainly.
    select(window, "hill.bms");
    // Showing map info needs a window that this test registry does not hold, so the box names the
    // missing window.
    window.runMenu("mnu_showmapinfo");
    EXPECT_EQ(w.prompts.texts().back(), MissingWindowText("frmmapinfo"));
}

TEST(MainMenus, UserProgramsAreRebuiltInPlaceWhenTheProgramManagerSaves) {
    WindowWorld w;
    // The total is 2, but the programs are stored in slots 0 and 2. Both must still appear, right
    // after "Add &your program" and before a separator.
    w.settings.setProgramsTotal(2);
    w.settings.setProgram(0, "Zero", "/p/zero");
    w.settings.setProgram(2, "Two", (w.program / "two").string());
    FrmMain window(w.context, w.registry, false);
    QStringList actions = captions(window.menu("mnu_actions"));
    // This position is reused after the rebuild, so the new entries must take the same spot in the
    // Actions menu.
    const int at = static_cast<int>(actions.indexOf("Add &your program"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(actions.mid(at, 4), (QStringList{"Add &your program", "Zero", "Two", "-"}));

    // The fake runner records a start only for the slot-2 program, which is made an executable
    // script here. Triggering the action must start exactly that path.
    spit(w.program / "two", "#!/bin/sh\n");
    fs::permissions(w.program / "two", fs::perms::owner_all);
    window.menuAction("mnu_launchprogram(2)")->trigger();
    ASSERT_EQ(w.runner.started.size(), 1u);
    EXPECT_EQ(w.runner.started[0].program, w.program / "two");

    // The callback reloads the main window's program entries. It is the only link by which the
    // manager's save reaches the menu.
    FrmAddProgram manager(w.services, [&] { window.Load_Programs(); });
    ASSERT_EQ(manager.Lstprograms->count(), 2);
    // Zero is selected and removed, then Three is added from two scripted answers, name first and
    // then path. The count therefore stays at 2.
    manager.Lstprograms->setCurrentRow(0);
    manager.Command2->click();
    w.prompts.pushText("Three");
    w.prompts.pushText("/p/three");
    manager.Command1->click();
    EXPECT_EQ(manager.Lstprograms->count(), 2);
    // Accepting the manager saves the list and runs the callback, so the menu now shows Two and
    // Three in the old place, and the settings hold two programs.
    manager.Command3->click();
    EXPECT_EQ(manager.result(), QDialog::Accepted);
    actions = captions(window.menu("mnu_actions"));
    EXPECT_EQ(actions.mid(at, 4), (QStringList{"Add &your program", "Two", "Three", "-"}));
    EXPECT_EQ(LoadUserPrograms(w.settings).size(), 2u);
}

TEST(AboutWindow, ShowsTheVersionAndKeepsTheSiteLinkToTheWeb) {
    WindowWorld w;
    FrmHelp about(w.services, "5.0.12");
    EXPECT_EQ(about.objectName(), "frmhelp");
    EXPECT_TRUE(about.Label4->text().endsWith("Your version is: 5.0.12"));
    // With no style, the style-credits label is hidden and the site link is shown.
    EXPECT_FALSE(about.Label5->isVisibleTo(&about));  // no style in use
    EXPECT_TRUE(about.Label3->isVisibleTo(&about));
    // Clicking the site link opens the home page through the runner.
    about.Label3_Click();
    EXPECT_EQ(w.runner.opened, (std::vector<std::string>{w.settings.getHomePage()}));

    // The style carries a name, a link to a local program and a version string. Clicking the link
    // must open nothing, so the runner's count stays at 1.
    FrmHelp styled(w.services, "5.0.12", {true, "Ann", "file:///usr/bin/xterm", "5012"});
    EXPECT_TRUE(styled.Label6->isVisibleTo(&styled));
    styled.Label6_Click();  // a style's link to a local program is never opened
    EXPECT_EQ(w.runner.opened.size(), 1u);
    // The credits box lists the author, the website and the versions, separated by CR-LF pairs.
    styled.Label5_Click();
    EXPECT_EQ(w.prompts.texts().back(),
              "Style file made by:     Ann\r\n\r\nWebsite: file:///usr/bin/xterm\r\nMade for "
              "Kolvane versions: 5012");
}

// The editor a user names is checked at Save; a Windows editor elsewhere is offered a copy
// into the game folder, and Save then stores its bare name.
TEST(OptionsWindow, SaveChecksTheEditorAndOffersToCopyIt) {
    WindowWorld w;
    const fs::path home = w.root.path() / "home";
    // The desktop integration is built inside a temporary home, so the test touches no real user
    // files.
    platform::FreedesktopIntegration sys(w.prompts, w.program / "questral", home / "user.ini",
                                         {home / "data", home / "config", {}, {}}, home / "wine");
    const fs::path editor = w.root.path() / "downloads/QARNMEDFC2.EXE";
    spit(editor, "MZ editor");
    {
        FrmOptions options(w.services, sys, w.program.string(), "questral");
        options.TxtEditor->setText(QString::fromStdString(editor.string()));
        // Yes answers the copy offer. The editor is then copied into the game folder, and only its
        // bare file name is stored.
        w.prompts.push(Answer::Yes);
        options.Command1->click();
    }
    // Exactly one box may appear during that save: the copy offer.
    EXPECT_EQ(w.prompts.texts(),
              std::vector<std::string>{"The editor " + editor.string() +
                                       " is not in your game folder.\r\nDo you want to copy it "
                                       "to the game folder?"});
    EXPECT_EQ(slurp(w.game / "QARNMEDFC2.EXE"), "MZ editor");
    EXPECT_EQ(w.settings.getEditorExe(), "QARNMEDFC2.EXE");
    {
        FrmOptions options(w.services, sys, w.program.string(), "questral");
        // A bare name that is not in the game folder is reported but still stored as typed.
        options.TxtEditor->setText("MISSING.EXE");
        options.Command1->click();
    }
    EXPECT_EQ(w.prompts.texts().back(),
              "The editor program 'MISSING.EXE' was not found in " + w.game.string() + ".");
    EXPECT_EQ(w.settings.getEditorExe(), "MISSING.EXE");  // said, and stored as typed
    // The prompt count is taken before a save that changes only the parameters. No new box may
    // appear.
    const size_t said = w.prompts.texts().size();
    {
        FrmOptions options(w.services, sys, w.program.string(), "questral");
        options.TxtQARNParameters->setText("/D");
        options.Command1->click();
    }
    EXPECT_EQ(w.prompts.texts().size(), said) << "an unchanged editor is not asked about again";
}

// The path boxes take the width the window is given; the program that runs Windows programs has
// a box of its own, loaded from the setting and saved to it, and used at once.
TEST(OptionsWindow, PathBoxesGrowAndTheWindowsRunnerIsKept) {
    WindowWorld w;
    const fs::path home = w.root.path() / "home";
    platform::FreedesktopIntegration sys(w.prompts, w.program / "questral", home / "user.ini",
                                         {home / "data", home / "config", {}, {}}, home / "wine");
    std::vector<std::string> used;
    // Records each runner path that a save applies, so the test can count how often the runner is
    // set.
    w.services.windowsRunnerChanged = [&](const std::string& r) { used.push_back(r); };
    w.settings.setWindowsRunner("/opt/wine-9/bin/wine");
    {
        FrmOptions options(w.services, sys, w.program.string(), "questral");
        EXPECT_EQ(options.TxtWindowsRunner->text(), "/opt/wine-9/bin/wine");
        options.show();
        QApplication::processEvents();
        QLineEdit* const boxes[] = {options.TxtGameFolder, options.TxtMapFolder,
                                    options.txtStyleFile, options.TxtWindowsRunner};
        // A usual path shows whole from the start.
        const QString path = "/home/player/.wine/drive_c/Games/QARN Demo/missions";
        // Each box must be wider than this sample path's pixel width, so the path shows whole. The
        // starting widths are kept for the resize check.
        std::vector<int> before;
        for (QLineEdit* b : boxes) {
            EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(path))
                << b->objectName().toStdString();
            before.push_back(b->width());
        }
        // After widening the window by 300 pixels, every box must have grown by at least the full
        // 300.
        options.resize(options.width() + 300, options.height());
        QApplication::processEvents();
        for (size_t i = 0; i < std::size(boxes); ++i)
            EXPECT_GE(boxes[i]->width(), before[i] + 300) << boxes[i]->objectName().toStdString();

        // The scripted answer goes to the browse button's file dialog. The chosen path fills the
        // box, and Save stores it and applies it once.
        w.prompts.push(std::optional<std::string>("/usr/local/bin/wine64"));
        options.findChild<QPushButton*>("CmdWindowsRunner")->click();
        EXPECT_EQ(options.TxtWindowsRunner->text(), "/usr/local/bin/wine64");
        options.Command1->click();
    }
    EXPECT_EQ(w.settings.getWindowsRunner(), "/usr/local/bin/wine64");
    EXPECT_EQ(used, std::vector<std::string>{"/usr/local/bin/wine64"});
    {
        // Saving again with only the parameters changed must not call the runner callback again.
        FrmOptions options(w.services, sys, w.program.string(), "questral");
        options.TxtQARNParameters->setText("/D");
        options.Command1->click();
    }
    EXPECT_EQ(used.size(), 1u) << "an unchanged runner is not set again";
}

TEST(OptionsWindow, SaveStoresTheBoxesAndTurnsTheProtocolOn) {
    WindowWorld w;
    const fs::path program = w.program / "questral";
    spit(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
    const fs::path home = w.root.path() / "home";
    platform::FreedesktopIntegration sys(w.prompts, program, home / "user.ini",
                                         {home / "data", home / "config", {}, {}}, home / "wine");
    FrmOptions options(w.services, sys, w.program.string(), "questral");
    // The box starts from the stored game folder, and the protocol box starts unchecked.
    EXPECT_EQ(options.TxtGameFolder->text().toStdString(), w.game.string());
    EXPECT_FALSE(options.ChProtocol->isChecked());
    // The trailing slash typed here must be gone from the stored folder.
    options.TxtGameFolder->setText(QString::fromStdString(w.game.string() + "/"));
    options.TxtQARNParameters->setText("/D /S");
    options.ChProtocol->setChecked(true);
    options.ChDefault->setChecked(true);
    options.Command1->click();
    EXPECT_EQ(w.settings.getGameFolderSetting(), w.game.string());
    EXPECT_EQ(w.settings.getGameParameters(), "/D /S");
    std::string current;
    // After a save with the protocol box checked, the integration must report the URL protocol as
    // registered.
    EXPECT_TRUE(sys.isUrlProtocolRegistered(current));
    // The default box writes the program folder as the Kolvane DEFAULT APP user value.
    EXPECT_EQ(sys.userValue("Kolvane", "DEFAULT", "APP"), w.program.string());
    EXPECT_TRUE(w.prompts.asked().empty());  // nothing failed, nothing to say

    // A new window reads both checkboxes back from the saved system state.
    FrmOptions again(w.services, sys, w.program.string(), "questral");
    EXPECT_TRUE(again.ChProtocol->isChecked());
    EXPECT_TRUE(again.ChDefault->isChecked());
}

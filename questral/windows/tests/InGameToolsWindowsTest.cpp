// The messenger and the name editor, driven headless through their widgets with scripted
// answers: what they ask, what they write, and what they refuse.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "AppHolder.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeGameProcess.h"
#include "platform/fakes/FakeRandom.h"
#include "questral/core/tests/TestWorld.h"
#include "questral/hosting/PlayerNames.h"
#include "questral/windows/FrmChat.h"
#include "questral/windows/FrmName.h"

using namespace questral;
using namespace testworld;
using platform::Answer;
namespace fs = std::filesystem;

namespace {

struct ToolsWorld : AppHolder, World {
    std::shared_ptr<platform::FakeGameProcess> connection =
        std::make_shared<platform::FakeGameProcess>();
    platform::FakeGameProcess& gameProcess = *connection;
    platform::FakeClock clock;
    platform::FakeRandom random;
    hosting::GameInput input{clock};
    MessengerContext messenger{services, connection, input, random, clock};
};

std::string saveFileWith(const std::array<std::string, 5>& names) {
    std::string b(hosting::kPlayerSlots * hosting::kPlayerRecordSize, '\x5A');
    for (size_t s = 0; s < 5; ++s) {
        b.replace(s * hosting::kPlayerRecordSize + 12, names[s].size(), names[s]);
        b[s * hosting::kPlayerRecordSize + 12 + names[s].size()] = 0;
    }
    return b;
}

TEST(NameEditorWindow, ShowsSavesAndRemembersNames) {
    ToolsWorld w;
    const fs::path sav = w.game / "qarnplyr.sav";
    spit(sav, saveFileWith({"Ann", "Bob", "Cy", "Di", "Ed"}));
    spit(w.program / "names.index", "[NAME0]\n0=Zed\n1=Ann\n");
    w.settings.setNameEditorPath(w.game.string());
    auto* f = new FrmName(w.services);
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->show();
    // The save file's name is the selected one among those used before, or put on top.
    EXPECT_EQ(f->CmbName[0]->count(), 2);
    EXPECT_EQ(f->CmbName[0]->currentText(), "Ann");
    EXPECT_EQ(f->CmbName[1]->itemText(0), "Bob");
    // A 16th character is cut off as it is typed.
    f->CmbName[1]->lineEdit()->selectAll();
    f->CmbName[1]->lineEdit()->insert("ABCDEFGHIJKLMNOP");
    EXPECT_EQ(f->CmbName[1]->currentText(), "ABCDEFGHIJKLMNO");
    f->CmbName[0]->setEditText("Neo");
    QPointer<FrmName> alive(f);
    f->cmdSave->click();
    EXPECT_EQ(w.prompts.texts().back(), "Saved!");
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    const auto back = hosting::readPlayerNames(sav);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (hosting::PlayerNames{"Neo", "ABCDEFGHIJKLMNO", "Cy", "Di", "Ed"}));
    // The typed name is remembered on top of the slot's list.
    EXPECT_EQ(hosting::readRememberedNames(w.program / "names.index")[0],
              (std::vector<std::string>{"Neo", "Zed", "Ann"}));
    EXPECT_EQ(w.settings.getNameEditorPath(), w.game.string());
}

TEST(NameEditorWindow, RefusesBadFilesAndNamesWithoutWriting) {
    ToolsWorld w;
    w.settings.setNameEditorPath(w.game.string());
    // No save file: the editor says so, and saving does not create one.
    {
        FrmName f(w.services);
        EXPECT_NE(w.prompts.texts().back().find("Couldn't find the qarnplyr.sav file!"),
                  std::string::npos);
        f.CmbName[0]->setEditText("Neo");
        EXPECT_FALSE(f.SaveNames());
        EXPECT_FALSE(fs::exists(w.game / "qarnplyr.sav"));
    }
    // A file too short to be a save file is refused when loading and when saving.
    const fs::path sav = w.game / "QARNPLYR.SAV";
    spit(sav, std::string(3000, 'x'));
    {
        FrmName f(w.services);
        EXPECT_EQ(w.prompts.texts().back().rfind("Error: 75\r\nThis is not a player save file", 0),
                  0u)
            << w.prompts.texts().back();
        EXPECT_FALSE(f.SaveNames());
        EXPECT_EQ(slurp(sav), std::string(3000, 'x'));
    }
    // A name the game's code page lacks: an error, no byte written, the window stays open.
    const std::string good = saveFileWith({"A", "B", "C", "D", "E"});
    spit(sav, good);
    FrmName f(w.services);
    f.show();
    f.CmbName[2]->setEditText(QString::fromUtf8("\xE5\x90\x8D"));
    f.cmdSave->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_NE(w.prompts.texts().back().find("Player 3"), std::string::npos);
    EXPECT_EQ(slurp(sav), good);
}

TEST(MessengerWindow, EditsSavesAndAsksBeforeLosingChanges) {
    ToolsWorld w;
    auto* f = new FrmChat(w.messenger);
    f->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FrmChat> alive(f);
    f->show();
    // A message added through the dialog; "+" then OK unchanged adds the dialog's own text.
    {
        FrmAddMessage add(f->messenger(), w.services, -1, f);
        add.Command1_Click();
    }
    {
        FrmAddMessage add(f->messenger(), w.services, -1, f);
        add.Text1->setText("gl hf");
        add.Combo1->setCurrentIndex(4);
        add.Command1_Click();
    }
    ASSERT_EQ(f->messenger().messages.size(), 2u);
    EXPECT_EQ(f->messenger().messages[0].text, "Enter your message here");
    EXPECT_EQ(f->messenger().messages[1].code, 1);
    // An interval that is no whole number of at least one second is refused.
    f->Text1->insert("x");
    EXPECT_EQ(w.prompts.texts().back(), "Please enter a number!");
    EXPECT_EQ(f->Text1->text(), "60");
    f->Text1->clear();
    f->Text1->insert("90");
    // Enable with no game asks; No leaves the messenger off.
    w.prompts.push(Answer::No);
    f->Command3->click();
    EXPECT_EQ(w.prompts.asked().back().text, "Kestrava isn't open. Continue?");
    EXPECT_TRUE(f->Command3->isEnabled());
    // Closing with changes asks; Cancel keeps the window, Yes saves and closes.
    w.prompts.push(Answer::Cancel);
    f->close();
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(f->isVisible());
    w.prompts.push(Answer::Yes);
    f->close();
    EXPECT_EQ(w.prompts.texts().back(), "Saved!");
    EXPECT_EQ(w.settings.text("Chat", "TOTMSG", ""), "2");
    EXPECT_EQ(w.settings.text("Chat", "MSGKEY2", ""), "1");
    EXPECT_EQ(w.settings.text("Chat", "TIME", ""), "90");
}

// Disable stops the typing too: what the messenger queued and has not begun is never typed.
TEST(MessengerWindow, DisableDropsWhatWaitsToBeTyped) {
    ToolsWorld w;
    w.gameProcess.title = hosting::kChatBuilds[6].title;
    w.gameProcess.memory[hosting::kChatBuilds[6].inGameAddress] = 1;
    FrmChat f(w.messenger);
    f.CmbVersion->setCurrentIndex(6);
    emit f.CmbVersion->activated(6);
    f.messenger().messages = {{"gl hf", hosting::kPublicChat}};
    f.Text1->setText("1");
    f.Command3->click();
    ASSERT_FALSE(f.Command3->isEnabled());
    // The auto host's command is typed first; the messenger's message waits its turn.
    hosting::GameInput::Client autoHost(w.input, w.connection);
    autoHost.type({192, "resetgames", 0x5C2D5C, 79, 900, 500});
    f.messenger().tick();
    f.messenger().tick();
    ASSERT_EQ(w.input.pending(), 2u);
    f.Command4->click();
    EXPECT_TRUE(f.Command3->isEnabled());
    EXPECT_EQ(w.input.pending(), 1u);
    for (int i = 0; i < 500 && w.input.busy(); ++i) {
        w.clock.advance(10);
        w.input.pump();
    }
    EXPECT_EQ(w.gameProcess.events,
              (std::vector<std::string>{"key 192", "write 0x5c2d5c resetgames", "key 13"}));
}

TEST(MessengerWindow, EnableWithAnEmptyListStaysOff) {
    ToolsWorld w;
    FrmChat f(w.messenger);
    w.prompts.push(Answer::Yes);  // go on without the game
    f.Command3->click();
    EXPECT_NE(w.prompts.texts().back().find("Error: "), std::string::npos);
    EXPECT_TRUE(f.Command3->isEnabled());
    EXPECT_FALSE(f.Timer->isActive());
}

}  // namespace

// The open-map window driven headless through its widgets, against the fixture game.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "questral/ui/McListBox.h"
#include "questral/windows/FrmOpenMap.h"
#include "questral/windows/tests/WindowWorld.h"

using namespace questral;
using namespace testworld;

namespace {

// Builds a left-button mouse event at the widget's local point (2, 2), with the matching screen
// position, and delivers it synchronously, so the checks that follow see its effect without
// spinning the event loop. On a release no button is still held, so the held-buttons state is
// NoButton.
void press(QWidget* w, QEvent::Type type) {
    QMouseEvent e(type, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Returns one flag per task label, in LblTask order. A label counts as marked only when its font
// is both bold and underlined, so the expected vectors have one entry per label.
std::vector<bool> marked(const FrmOpenMap& w) {
    std::vector<bool> out;
    for (QLabel* l : w.LblTask) out.push_back(l->font().bold() && l->font().underline());
    return out;
}

}  // namespace

// Settings are seeded before the window is built, because the window reads them when it is
// constructed, as the first checks show. The checks after the inner block run once the window has
// closed and been destroyed, so they see what it left in the settings.
TEST(OpenMapWindow, PutsTheGivenMapInAndKeepsItsChoices) {
    WindowWorld w;
    w.settings.setWarnOverwrite(false);
    w.settings.setOptions1(false);
    w.settings.setOptions0(true);
    w.settings.setTxtOutputText("OLD.BMS");
    std::vector<std::string> opened;
    // Each registry entry records which window was asked for and its argument. The options entry
    // also copies the newest prompt at the moment it opens, which shows the message came before
    // the window.
    w.registry.add("frmain", [&](const std::string& a) { opened.push_back("frmain|" + a); });
    w.registry.add("frmoptions", [&](const std::string&) {
        opened.push_back("frmoptions|after " + w.prompts.texts().back());
    });
    const std::string map = (w.maps / "Sand Fort.bms").string();
    {
        FrmOpenMap window(w.context, w.registry);
        EXPECT_EQ(window.objectName(), "frmopenmap");
        EXPECT_EQ(window.windowTitle(), "Kolvane - Open Map");
        EXPECT_TRUE(window.Options[0]->isChecked());
        EXPECT_FALSE(window.Options[1]->isChecked());
        EXPECT_EQ(window.txtrename->text(), "OLD.BMS");

        window.TxtFile->setText(QString::fromStdString(map));
        window.cmdputin->click();
        // Putting the map in runs while the window stays live. This waits for working() to clear,
        // and ASSERT stops the test rather than checking a half-finished window.
        ASSERT_TRUE(spinUntil([&] { return !window.working(); }));
        EXPECT_EQ(w.prompts.texts().back(), "Successfully packed map");
        // The map's bytes end up in the game under the entry name D08M04.BMS, and the rename box
        // takes that same name.
        EXPECT_EQ(w.entry("D08M04.BMS"), slurp(map));
        EXPECT_EQ(window.txtrename->text(), "D08M04.BMS");

        // Pressing one task marks it; another moves the mark; the empty panel clears it.
        press(window.LblTask[1], QEvent::MouseButtonPress);
        EXPECT_EQ(marked(window), (std::vector<bool>{false, true, false, false, false, false}));
        press(window.LblTask[5], QEvent::MouseButtonPress);
        EXPECT_EQ(marked(window), (std::vector<bool>{false, false, false, false, false, true}));
        // The presses before this opened nothing. A release on task 5 asks the registry for the
        // main window with an empty argument.
        press(window.LblTask[5], QEvent::MouseButtonRelease);
        EXPECT_EQ(opened, std::vector<std::string>{"frmain|"});
        // Pressing the panel behind the labels clears the mark from all six.
        press(window.PctTasks, QEvent::MouseButtonPress);
        EXPECT_EQ(marked(window), std::vector<bool>(6, false));

        // An empty path: the task says so and the path box takes the focus.
        window.show();
        window.activateWindow();
        window.TxtFile->clear();
        // Focus is put on the button first, so that a later move of focus to the path box can be
        // seen.
        window.cmdputin->setFocus();
        window.LblTask_Click(3);
        EXPECT_EQ(w.prompts.texts().back(), "Enter path!");
        // The check also passes when no widget has focus at all, which happens if the window never
        // becomes the active one.
        EXPECT_TRUE(window.TxtFile->hasFocus() || !QApplication::focusWidget());

        // A game that is not there is said, and the options follow to set its folder.
        fs::remove(w.game / "QARNDEM.EXE");
        window.Command1->click();
        EXPECT_EQ(opened.back(),
                  "frmoptions|after Game file 'qarndem.exe' not found! Please select your game "
                  "folder in the options window!");
        window.close();
    }
    EXPECT_TRUE(w.settings.getOptions0());
    EXPECT_FALSE(w.settings.getOptions1());
    EXPECT_FALSE(w.settings.getOptions3());
    EXPECT_EQ(w.settings.getTxtOutputText(), "D08M04.BMS");
}

TEST(OpenMapWindow, PreviewFollowsThePathAndNeverShowsAnotherMaps) {
    WindowWorld w;
    const std::string map = (w.maps / "Sand Fort.bms").string();
    const std::string picture = (w.maps / "fort.png").string();
    // An 8 x 6 red picture is saved next to the map. The IMAGE entry in the settings ties the
    // map's path to it, and the preview is looked up there.
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(picture)));
    w.settings.write("IMAGE", map, picture);
    FrmOpenMap window(w.context, w.registry);

    window.TxtFile->setText(QString::fromStdString(map));
    EXPECT_TRUE(window.Timer1->isActive()) << "typing waits for a pause";
    // Calling the change handler directly does the timer's work now, so the preview is checked
    // without waiting for the pause.
    window.TxtFile_Change();
    EXPECT_EQ(window.previewFile(), picture);
    EXPECT_EQ(window.ImgPreview->pixmap().size(), QSize(8, 6));

    // This path has no picture entry. The timer is left to fire by itself, and afterwards the
    // earlier map's picture must not be kept.
    window.TxtFile->setText(QString::fromStdString((w.maps / "ridge.BMS").string()));
    ASSERT_TRUE(spinUntil([&] { return !window.Timer1->isActive(); }));
    EXPECT_EQ(window.previewFile(), "");
    EXPECT_TRUE(window.ImgPreview->pixmap().isNull());
}

// A damaged zip is said in one box that names it and says why in words.
TEST(OpenMapWindow, ADamagedZipIsOneBoxNamingIt) {
    WindowWorld w;
    const fs::path zip = w.maps / "Valley.zip";
    std::string bytes = slurp(zip);
    // XOR with a nonzero value always changes the byte.
    bytes[200] = static_cast<char>(bytes[200] ^ 0x5A);  // inside the stored map: a CRC error
    spit(zip, bytes);
    // The archive is read beforehand so the end of the test can show nothing was packed into it.
    const std::string archiveBefore = slurp(w.game / "qarn.pff");
    FrmOpenMap window(w.context, w.registry);
    window.TxtFile->setText(QString::fromStdString(zip.string()));
    w.prompts.push(platform::Answer::Yes);  // look inside the zip
    // A zero-delay timer runs once an event loop spins, which here is the chooser's own modal loop
    // started by the click below. It picks the only row and double-clicks it. A failed ASSERT
    // inside it returns only from this lambda.
    QTimer::singleShot(0, [] {
        auto* chooser = QApplication::activeModalWidget();
        ASSERT_NE(chooser, nullptr);
        auto* list = chooser->findChild<ui::McListBox*>("LstZip");
        ASSERT_EQ(list->ListCount(), 1);
        list->setListIndex(0);
        emit list->DbClick();
    });
    window.cmdputin->click();
    ASSERT_TRUE(spinUntil([&] { return !window.working(); }));
    // Exactly two prompts: the queued Yes question, then the error box.
    ASSERT_EQ(w.prompts.asked().size(), 2u) << "the question, then one box";
    const std::string said = w.prompts.texts().back();
    EXPECT_EQ(
        said.rfind("The zip file " + zip.string() + " could not be extracted: it is damaged", 0),
        0u)
        << said;
    EXPECT_EQ(said.find("Error:"), std::string::npos) << said;
    EXPECT_EQ(w.prompts.asked().back().icon, platform::Icon::Exclamation);
    EXPECT_EQ(slurp(w.game / "qarn.pff"), archiveBefore);
}

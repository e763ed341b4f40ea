// The main window's quick links and tutorial, driven headless through the real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "questral/ui/McListBox.h"
#include "questral/ui/QuickLink.h"
#include "questral/windows/FrmMain.h"
#include "questral/windows/tests/WindowWorld.h"
#include "tools/SpinUntil.h"

using namespace questral;
using namespace testworld;

namespace {

// Counts how often a widget was shown.
struct ShowCounter : QObject {
    int shows = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shows;
        return false;
    }
};

}  // namespace

TEST(QuickLinks, UnrollUntilTallEnoughAndRunTheirTasks) {
    WindowWorld w;
    std::vector<std::string> opened;
    for (const char* name : {"frmputlist", "frmcenter"})
        w.registry.add(name, [&, name](const std::string&) { opened.push_back(name); });
    FrmMain window(w.context, w.registry, false);
    window.show();
    ui::QuickLink& links = *window.QuickLinks;
    EXPECT_TRUE(links.isVisible());
    EXPECT_EQ(links.LinkCount(), 6);
    EXPECT_LT(links.height(), 10) << "it starts rolled up";
    ASSERT_TRUE(spinUntil([&] { return !window.TmrQuickLinks->isActive(); }));
    EXPECT_TRUE(links.MaxHeight());
    EXPECT_LE(links.height() * 15, 2355 + 40 + 15) << "it stops at the first step tall enough";
    // The map list stays in sight below the panel, every row of it reachable.
    const QRect belowLinks = window.ListBox->geometry();
    EXPECT_EQ(belowLinks.top(), links.geometry().bottom() + 1);
    EXPECT_FALSE(belowLinks.intersects(links.geometry()));

    emit links.LinkClick("autohost", 2);
    emit links.LinkClick("upload", 5);
    emit links.LinkClick("nosuchkey", 0);
    EXPECT_EQ(w.prompts.texts(), std::vector<std::string>{"This will open the auto host window"});
    EXPECT_EQ(opened, (std::vector<std::string>{"frmputlist", "frmcenter"}));

    // "Show at startup" means what it says: shown at start, it is ticked; cleared, the panel
    // stays hidden at the next start; Tips brings it back, and ticking it shows it again.
    EXPECT_TRUE(links.ChShow->isChecked());
    links.ChShow->click();
    EXPECT_FALSE(links.ChShow->isChecked());
    EXPECT_EQ(w.settings.getHideQuickLinks(), 1);
    emit links.LblCloseClick();
    EXPECT_FALSE(links.isVisible());
    FrmMain next(w.context, w.registry, false);
    next.show();
    EXPECT_FALSE(next.QuickLinks->isVisible());
    // Its place in a window without the panel: the list had its foot there and gets it all back.
    const QRect place = next.ListBox->geometry();
    EXPECT_LT(place.top(), links.geometry().top() + 2);
    EXPECT_EQ(belowLinks.bottom(), place.bottom());
    EXPECT_EQ(window.ListBox->geometry(), place) << "the list takes its whole place back";
    next.runMenu("mnu_showtips");
    EXPECT_TRUE(next.QuickLinks->isVisible());
    EXPECT_EQ(next.QuickLinks->LinkCount(), 6);
    EXPECT_FALSE(next.QuickLinks->ChShow->isChecked());
    next.QuickLinks->ChShow->click();
    EXPECT_EQ(w.settings.getHideQuickLinks(), 0);
    FrmMain third(w.context, w.registry, false);
    third.show();
    EXPECT_TRUE(third.QuickLinks->isVisible());
}

TEST(QuickLinks, TutorialFlashesTheArrowOverEachControlAndEndsHidden) {
    WindowWorld w;
    w.settings.setHideQuickLinks(1);
    FrmMain window(w.context, w.registry, false);
    window.show();
    window.arrowStepMs = 5;
    // Where the arrow was seen, one entry per place, and how often it came up.
    std::vector<QWidget*> over;
    ShowCounter flashes;
    window.PctArrow->installEventFilter(&flashes);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const bool visible = window.PctArrow->isVisible();
        for (QWidget* target :
             std::initializer_list<QWidget*>{window.ListBox, window.Command2, window.Command7}) {
            const QRect a = window.PctArrow->geometry();
            if (visible && a.bottom() + 1 == target->y() &&
                a.center().x() / 2 == (target->x() + target->width() / 2) / 2 &&
                (over.empty() || over.back() != target))
                over.push_back(target);
        }
    });
    watch.start(0);

    window.PlayPack1();
    ASSERT_TRUE(spinUntil([&] { return w.prompts.texts().size() == 2; }));
    ASSERT_TRUE(spinUntil([&] { return !window.PctArrow->isVisible() && flashes.shows == 12; }));
    QElapsedTimer more;  // time for any flash too many
    more.start();
    while (more.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(flashes.shows, 12) << "six times over each control";
    EXPECT_EQ(over.size(), 2u);
    window.PlayPack2();
    ASSERT_TRUE(spinUntil([&] { return w.prompts.texts().size() == 4; }));
    // The arrow hides between flashes too: only the last of the second tutorial's flashes ends it.
    ASSERT_TRUE(spinUntil([&] { return flashes.shows == 24 && !window.PctArrow->isVisible(); }));
    QApplication::processEvents();
    EXPECT_EQ(over, (std::vector<QWidget*>{window.ListBox, window.Command2, window.ListBox,
                                           window.Command7}));
    EXPECT_EQ(w.prompts.texts(),
              (std::vector<std::string>{
                  "First select a map from the list.",
                  "Then click the 'Put Map in QARN' button and select 'YES' in the message.",
                  "To change the map when game is open first click a new map in the listbox.",
                  "Then click the 'I'm already playing' button."}));
    EXPECT_FALSE(window.PctArrow->isVisible());

    // A tutorial started while the arrow flashes takes it over; the arrow ends hidden.
    window.arrowStepMs = 50;
    window.PlayPack1();
    window.PlayPack2();
    ASSERT_TRUE(spinUntil([&] { return w.prompts.texts().size() == 7; }));
    EXPECT_EQ(w.prompts.texts()[6], "Then click the 'I'm already playing' button.");
    ASSERT_TRUE(
        spinUntil([&] { return !window.PctArrow->isVisible() && over.back() == window.Command7; }));
}

// The quick-links panel: where links stand, when it is tall enough, what the pointer marks and
// what a click reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "questral/ui/QuickLink.h"

using questral::ui::QuickLink;

namespace {

// Sends a MouseMove with no buttons at (3, 3) straight to `w`, so hover handling runs without a
// real pointer.
void moveOver(QWidget* w) {
    QMouseEvent e(QEvent::MouseMove, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(QuickLink, LinksStackDownAndTheBoxFollows) {
    QuickLink panel;
    panel.show();
    // A new panel already holds one label reading "Link 1" while LinkCount is 0. Six AddLink calls
    // leave six labels, so the first call reuses that label.
    EXPECT_EQ(panel.LblLink[0]->text(), "Link 1");
    EXPECT_EQ(panel.LinkCount(), 0);
    const char* names[] = {"pack1", "pack2", "autohost", "download", "editor", "upload"};
    for (int i = 0; i < 6; ++i) panel.AddLink(names[i], QString("Link text %1").arg(i));
    ASSERT_EQ(panel.LblLink.size(), 6u);
    // Positions are kept in twips and drawn at 15 twips per pixel. Link i stands at (360 + 265 *
    // i) / 15, e.g. 625 / 15 = 41 for link 1. The check box sits at 360 + 6 * 265 = 1950 twips.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(panel.LblLink[size_t(i)]->y(), (360 + i * 265) / 15) << i;
        EXPECT_EQ(panel.LblLink[size_t(i)]->text(), QString("Link text %1").arg(i));
    }
    EXPECT_EQ(panel.checkTop(), 1950);
    EXPECT_EQ(panel.ChShow->y(), 1950 / 15);
    // Tall enough once the inner height reaches 1950 + 255 + 150 = 2355 twips (157 pixels).
    const struct {
        int height;
        bool max;
    } rows[] = {{0, false}, {156, false}, {157, true}, {300, true}};
    for (const auto& r : rows) {
        panel.resize(200, r.height);
        EXPECT_EQ(panel.MaxHeight(), r.max) << r.height;
    }
    panel.resize(10, 100);  // narrower than a link's left: no negative widths
    for (QLabel* l : panel.LblLink) EXPECT_EQ(l->width(), 0);
}

TEST(QuickLink, PointerMarksOneLinkAndClicksReportItsName) {
    QuickLink panel;
    panel.resize(250, 200);
    panel.AddLink("pack1", "Play a new map");
    panel.AddLink("autohost", "Auto change the maps");
    panel.show();
    QSignalSpy clicks(&panel, &QuickLink::LinkClick);
    QSignalSpy closes(&panel, &QuickLink::LblCloseClick);
    QSignalSpy startup(&panel, &QuickLink::ChStartupClick);
    auto marked = [&] {
        std::vector<bool> out;
        for (QLabel* l : panel.LblLink) out.push_back(l->font().bold() && l->font().underline());
        return out;
    };
    // Hovering marks exactly one link bold and underlined.
    moveOver(panel.LblLink[1]);
    EXPECT_EQ(marked(), (std::vector<bool>{false, true}));
    moveOver(panel.LblLink[0]);
    EXPECT_EQ(marked(), (std::vector<bool>{true, false}));
    moveOver(&panel);  // the bare panel clears the marking
    EXPECT_EQ(marked(), (std::vector<bool>{false, false}));

    // LinkClick carries the link's name and its index.
    QTest::mouseClick(panel.LblLink[1], Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].toString(), "autohost");
    EXPECT_EQ(clicks[0][1].toInt(), 1);
    QTest::mouseClick(panel.LblClose, Qt::LeftButton);
    EXPECT_EQ(closes.count(), 1);
    panel.ChShow->click();
    EXPECT_EQ(startup.count(), 1);
    EXPECT_TRUE(panel.ChShow->isChecked());

    bool helped = false;
    panel.setHelpOpener([&] { helped = true; });
    // Clicking Image1 calls the function that setHelpOpener installed.
    QTest::mouseClick(panel.Image1, Qt::LeftButton);
    EXPECT_TRUE(helped);
}

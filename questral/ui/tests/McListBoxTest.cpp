// Drives the real list widget headless, as the main window will: fill it, click, Ctrl-click,
// Shift-click, type, wheel and drag, and check what the host is told and in which order.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "questral/ui/McListBox.h"
#include "questral/ui/tests/TestApp.h"

using namespace questral::ui;

namespace {

// Each test gets a fresh widget sized to four whole 20-pixel rows and filled with six names. Each
// name's item data is its length, so "bravo" carries 5 and "foxtrot" 7. Rows 4 and 5 start below
// the view, so the vertical bar runs from 0 to 2. Host signals are appended to `log` as text in
// arrival order, so a test can compare the exact sequence.
class McListBoxTest : public ::testing::Test {
protected:
    // The signals are connected only after filling, refreshing and showing, so nothing those steps
    // emit reaches the log. Every test starts from an empty log, with row 0 current and nothing
    // selected.
    void SetUp() override {
        testApp();
        list.setListFont(testFont());
        list.setRowHeight(20);
        list.setFrameStyle(QFrame::NoFrame);
        list.resize(220, 80);  // four whole rows
        for (const char* name : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"})
            list.AddItem(QString::fromLatin1(name), -1, -1, false,
                         QString::fromLatin1(name).size());
        list.Refresh();
        list.show();
        list.activateWindow();
        list.setFocus();
        QCoreApplication::processEvents();
        QObject::connect(&list, &McListBox::SelChange, [this] { log << "SelChange"; });
        QObject::connect(&list, &McListBox::MouseClick, [this] { log << "MouseClick"; });
        QObject::connect(&list, &McListBox::DbClick, [this] { log << "DbClick"; });
        QObject::connect(&list, &McListBox::MouseEnter, [this] { log << "MouseEnter"; });
        QObject::connect(&list, &McListBox::MouseLeave, [this] { log << "MouseLeave"; });
        // Logs button, shift value and position. A plain click on row 1 logs "MouseDown 1 0 30
        // 30"; the Shift-click in the first test logs 1 in the second place.
        QObject::connect(&list, &McListBox::MouseDown, [this](int b, int s, float x, float y) {
            log << QStringLiteral("MouseDown %1 %2 %3 %4").arg(b).arg(s).arg(x).arg(y);
        });
        QObject::connect(&list, &McListBox::MouseUp, [this](int b, int s, float, float) {
            log << QStringLiteral("MouseUp %1 %2").arg(b).arg(s);
        });
    }

    // Clicks at x 30 in the vertical middle of a row: row 1 is pressed at y 30 and row 3 at y 70,
    // which is still inside the 80-pixel viewport.
    void click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, mods, QPoint(30, row * 20 + 10));
    }
    std::vector<int> selected() const {
        std::vector<int> out;
        for (int i = 0; i < list.SelCount(); ++i) out.push_back(list.SelItem(i));
        return out;
    }
    // Returns everything logged since the last call and leaves the log empty, so each expectation
    // sees only the events of the step before it.
    QStringList take() { return std::exchange(log, {}); }

    // Members are built in declaration order, so this runs before `list` is constructed. testApp
    // returns the running QApplication when main has already made one.
    QApplication& app = testApp();  // before any widget
    McListBox list;
    QStringList log;
};

}  // namespace

TEST_F(McListBoxTest, ClicksCtrlClicksShiftClicksAndTyping) {
    EXPECT_EQ(list.ListIndex(), 0);
    EXPECT_EQ(list.SelCount(), 0);

    // The selection change is reported before the press itself, and MouseClick comes last, after
    // MouseUp.
    click(1);
    EXPECT_EQ(take(),
              (QStringList{"SelChange", "MouseDown 1 0 30 30", "MouseUp 1 0", "MouseClick"}));
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_EQ(list.Text(), QStringLiteral("bravo"));
    EXPECT_EQ(list.ItemData(1).toInt(), 5);
    EXPECT_EQ(selected(), (std::vector<int>{1}));

    list.setProperty("MultiSelect", true);
    click(0);
    click(2, Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::vector<int>{0, 2}));
    take();
    // The Ctrl-click made row 2 the anchor, so Shift-click on row 3 selects 2..3 and drops row 0.
    // A second SelChange arrives between MouseDown and MouseUp.
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(take(), (QStringList{"SelChange", "MouseDown 1 1 30 70", "SelChange", "MouseUp 1 1",
                                   "MouseClick"}));
    EXPECT_EQ(selected(), (std::vector<int>{2, 3}));
    EXPECT_EQ(list.SelCount(), 2);

    // Typing selects the first row that starts with the letter, "echo" at row 4, and replaces the
    // selection. With four visible rows, showing row 4 moves the first visible row to 1. The
    // keyboard path logs MouseDown and MouseClick but no MouseUp.
    QTest::keyClick(&list, 'e');
    EXPECT_EQ(take(), (QStringList{"SelChange", "MouseDown 999 0 4 0", "MouseClick"}));
    EXPECT_EQ(list.Text(), QStringLiteral("echo"));
    EXPECT_EQ(selected(), (std::vector<int>{4}));
    EXPECT_EQ(list.verticalScrollBar()->value(), 1) << "the typed row is brought into view";

    // F1 types nothing, so the Shift+Up that follows still extends from row 4 to row 3.
    QTest::keyClick(&list, Qt::Key_F1);
    QTest::keyClick(&list, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<int>{3, 4}));
    take();
    // Return raises only DbClick and leaves the two selected rows as they were.
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(take(), (QStringList{"DbClick"}));
    EXPECT_EQ(selected(), (std::vector<int>{3, 4}));
}

TEST_F(McListBoxTest, HostMembersAndNotices) {
    QStringList notices;
    QObject::connect(&list, &McListBox::PropertyChanged, [&](const QString& n) { notices << n; });
    // Setting ListIndex through the property system raises SelChange and a PropertyChanged notice
    // every time, even when the value does not change.
    list.setProperty("ListIndex", 2);
    EXPECT_EQ(take(), (QStringList{"SelChange"}));
    list.setProperty("ListIndex", 2);
    EXPECT_EQ(take(), (QStringList{"SelChange"})) << "also when the value is the same";
    // SortOrder 1 sorts descending. "foxtrot" moves to row 0 with its data 7, and "charlie" stays
    // the current row.
    list.setProperty("SortOrder", 1);
    EXPECT_EQ(list.List(0), QStringLiteral("foxtrot"));
    EXPECT_EQ(list.Text(), QStringLiteral("charlie")) << "the current row moved with the sort";
    EXPECT_EQ(list.ItemData(0).toInt(), 7);
    EXPECT_EQ(notices, (QStringList{"ListIndex", "ListIndex", "SortOrder"}));
    list.setProperty("StrechIcon", true);
    EXPECT_EQ(list.property("StrechIcon").toBool(), true);
    EXPECT_EQ(list.property("ForeColor").toUInt(), 0x80000012u);
    EXPECT_EQ(list.property("GridColor").toUInt(), 0x8000000Fu);
    EXPECT_EQ(list.property("SelColor").toUInt(), 0xFF8C1Au);
    // With six rows the valid indexes are 0 to 5, so ItemData(6) throws instead of returning an
    // empty value.
    EXPECT_THROW(list.ItemData(6), std::out_of_range);

    // The image list holds one 8 by 8 image, so icon index 0 is the only valid one.
    McImageList icons;
    icons.AddNewImage(QImage(8, 8, QImage::Format_RGB32));
    list.setImageList(&icons);
    list.setShowIcon(true);
    list.setListIcon(0, 0);
    EXPECT_EQ(list.ListIcon(0), 0);

    // After Clear there is no current row: ListIndex is -1 and Text is empty. A click or a Down
    // key then raises no signal at all.
    list.Clear();
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.Text(), QString());
    take();
    click(0);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(take(), QStringList{}) << "an empty list ignores input";
}

TEST_F(McListBoxTest, ClickBelowTheLastRowDoesNothing) {
    // Removing row 0 three times leaves "delta", "echo" and "foxtrot" on rows 0 to 2. They cover y
    // 0 to 59 of the 80-pixel view.
    list.Remove(0);
    list.Remove(0);
    list.Remove(0);  // three rows left in four row places
    // This click makes "echo" current before the log is emptied. The clicks at y 70 and y 60 and
    // the double-click at y 70 all fall below the last row and must log nothing.
    click(1);
    take();
    click(3);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(30, 60));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(30, 70));
    EXPECT_EQ(take(), QStringList{});
    // A double-click on row 2 at y 50 reports DbClick, yet the current row stays "echo" from the
    // earlier click.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(30, 50));
    const QStringList dbl = take();
    EXPECT_TRUE(dbl.contains(QStringLiteral("DbClick"))) << dbl.join(",").toStdString();
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_EQ(list.Text(), QStringLiteral("echo"));
    // Three rows fit in four row places, so the bar is greyed out rather than moved.
    EXPECT_FALSE(list.verticalScrollBar()->isEnabled());
}

TEST_F(McListBoxTest, WheelScrollsOneRowPerNotch) {
    // Builds a wheel event with a vertical angle delta at y 30 and sends it straight to the
    // viewport; 120 is one standard notch.
    const auto wheel = [this](int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWheelEvent e(QPointF(30, 30), list.viewport()->mapToGlobal(QPointF(30, 30)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &e);
    };
    const QImage before = list.surface();
    // Half a notch does not scroll yet. The second -60 completes a notch and moves the first
    // visible row from 0 to 1, so partial deltas add up.
    wheel(-60);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    wheel(-60);
    EXPECT_EQ(list.verticalScrollBar()->value(), 1);
    EXPECT_NE(list.surface(), before) << "repainted";
    wheel(-240, Qt::ShiftModifier);
    EXPECT_EQ(list.verticalScrollBar()->value(), 1) << "shift turns the horizontal bar";
    // Two notches down would reach row 3, but six rows in four places allow at most 2.
    wheel(-240);
    EXPECT_EQ(list.verticalScrollBar()->value(), 2) << "only two rows below";
    // Three notches up from 2 stop at 0.
    wheel(360);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
}

TEST_F(McListBoxTest, DragAboveTheListScrollsOnATimer) {
    // Making row 5 current scrolls it to the last of the four visible rows, which puts the first
    // visible row at 2.
    list.setListIndex(5);
    ASSERT_EQ(list.verticalScrollBar()->value(), 2);
    // y 5 is the top visible row, list row 2, "charlie".
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, QPoint(30, 5));
    ASSERT_EQ(list.Text(), QStringLiteral("charlie"));
    take();
    // A move above the viewport with the left button held. Sent once, it steps up one row at once,
    // and a timer keeps stepping until row 0, scrolling the view back to the top. That gives two
    // SelChange entries.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, -5),
                     list.viewport()->mapToGlobal(QPointF(30, -5)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    EXPECT_EQ(list.ListIndex(), 1) << "the first step at once";
    QTRY_COMPARE_WITH_TIMEOUT(list.ListIndex(), 0, 2000);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_EQ(log.count(QStringLiteral("SelChange")), 2);
    // Releasing the button ends the drag with row 0 as the only selected row.
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, QPoint(30, 5));
    EXPECT_EQ(selected(), (std::vector<int>{0}));
}

TEST_F(McListBoxTest, EnterLeaveAndTheHoverTip) {
    // The new row 6 is too long for the list width, so it gets a hover tip while the short names
    // do not.
    list.AddItem(QStringLiteral("a very long map name that cannot fit in the list at all"));
    list.Refresh();
    // Two moves inside the viewport raise MouseEnter only once.
    QTest::mouseMove(list.viewport(), QPoint(30, 10));
    QTest::mouseMove(list.viewport(), QPoint(31, 11));
    EXPECT_EQ(log.count(QStringLiteral("MouseEnter")), 1);
    EXPECT_EQ(list.TipRow(), -100) << "alpha fits";
    EXPECT_FALSE(list.tipBox()->isVisible());
    // Making row 6 current scrolls it to the last of the four visible rows, so y 70 lies over the
    // long name.
    list.setListIndex(6);
    QTest::mouseMove(list.viewport(), QPoint(30, 70));
    EXPECT_EQ(list.TipRow(), 4);
    EXPECT_TRUE(list.tipBox()->isVisible());
    EXPECT_EQ(list.tipBox()->objectName(), QStringLiteral("PicComplete"));
    // The tip lies under the pointer over the text: it must let the mouse through to the list.
    EXPECT_TRUE(list.tipBox()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(list.tipBox()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The Leave event goes to the list widget itself. It hides the tip, resets TipRow to -100 and
    // raises MouseLeave once.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&list, &leave);
    EXPECT_EQ(list.TipRow(), -100);
    EXPECT_FALSE(list.tipBox()->isVisible());
    EXPECT_EQ(log.count(QStringLiteral("MouseLeave")), 1);
}

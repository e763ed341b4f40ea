// The editor's dialogs on a real X desktop with a window manager, as a map maker at 150 % has
// them: the loading window stands over the editor's maximised window every time it opens, never
// in the screen's corner on the menu bar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <cstdlib>

#include "qarnedit/dialogs/QtDlg.h"
#include "tools/XDesk.h"
#include "tools/XvfbServer.h"

namespace qarnedit::dlg {
namespace {

class Loading final : public DlgController {
public:
    const DlgTemplate& dlgTemplate() const override { return t; }
    void onInit(DlgHost&) override {}
    void onCommand(DlgHost&, int, DlgEvent) override {}
    DlgTemplate t{
        "LOADING", "Status", {{CtrlId(3700), CtrlKind::Label, "Loading valley.trn. . ."}}};
};

TEST(DialogPlacement, TheLoadingWindowStandsOverItsOwnerUnderAWindowManager) {
    ASSERT_EQ(::access("/usr/bin/openbox", X_OK), 0) << "openbox is not installed";
    tools::XvfbServer x;
    ASSERT_TRUE(x.ok());
    tools::XDesk desk(x.display());
    ASSERT_TRUE(desk.ok());
    tools::ChildProcess wm("/usr/bin/openbox", {"--sm-disable"}, x.display());
    ASSERT_TRUE(desk.waitForWindowManager());
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_SCALE_FACTOR", "1.5", 1);
    int argc = 1;
    char name[] = "dialog_placement";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
    QMainWindow owner;
    // A window mapped while openbox still starts up (it announces itself first) is lost: shown
    // again, it is managed.
    owner.showMaximized();
    bool exposed = QTest::qWaitForWindowExposed(&owner, 2000);
    for (int attempt = 0; attempt < 4 && !exposed; ++attempt) {
        owner.hide();
        owner.showMaximized();
        exposed = QTest::qWaitForWindowExposed(&owner, 2000);
    }
    ASSERT_TRUE(exposed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.isMaximized() && owner.y() >= 0; }));
    QTest::qWait(200);  // the window manager's last move of the maximised window
    QtDlgRunner runner(&owner);
    // The window manager's own placement wins now and then only: each opening counts.
    for (int opening = 0; opening < 5; ++opening) {
        SCOPED_TRACE(opening);
        Loading loading;
        auto window = runner.openModeless(loading);
        QWidget* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "LOADING" && top->isVisible()) dialog = top;
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QTest::qWait(200);
        const QPoint off = dialog->frameGeometry().center() - owner.frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 40)
            << "at " << dialog->x() << "," << dialog->y() << ", the owner's middle is "
            << owner.frameGeometry().center().x() << "," << owner.frameGeometry().center().y();
    }
}

}  // namespace
}  // namespace qarnedit::dlg

/*
 * Checks the message log window against an EditorLog. Each call of ui_ShowMessageLog opens a new
 * window, and the window shows the log's lines with plain line feeds. The close box leaves the log
 * as it was, stored with CR LF breaks. Either button empties the log and lets the window delete
 * itself later.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "qarnedit/commands/EditorLog.h"
#include "qarnedit/dialogs/MessageLogWindow.h"
#include "qarnedit/dialogs/tests/DialogTestSupport.h"

namespace qarnedit {
namespace {

TEST(MessageLogWindow, OkAndCloseEmptyTheLogAndTheCloseBoxKeepsIt) {
    dlg::test::QtAppHolder app;
    EditorLog log;
    log.addLine("Blink Group 1:  3");
    log.addLine("Blink Group 2:  1");

    QPointer<MessageLogWindow> first = ui_ShowMessageLog(log, nullptr);
    QPointer<MessageLogWindow> second = ui_ShowMessageLog(log, nullptr);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->findChild<QPlainTextEdit*>("1162")->toPlainText(),
              "Blink Group 1:  3\nBlink Group 2:  1\n");
    first->close();  // the close box
    QApplication::processEvents();
    EXPECT_EQ(log.text(), "Blink Group 1:  3\r\nBlink Group 2:  1\r\n");

    for (const char* button : {"1", "2"}) {
        log.addLine("line");
        QPointer<MessageLogWindow> w = ui_ShowMessageLog(log, nullptr);
        w->findChild<QPushButton*>(button)->click();
        EXPECT_EQ(log.text(), "") << button;
        // The window goes through a deferred delete, so posted delete events must run before the
        // QPointer reads null.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull()) << button;
    }
    delete second;
}

}  // namespace
}  // namespace qarnedit

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "platform/qt/QtPrompts.h"

using namespace platform;

namespace {

// Answers the next modal dialog once it is shown.
template <typename Fn>
void whenModal(Fn fn) {
    QTimer::singleShot(0, [fn] {
        QWidget* w = QApplication::activeModalWidget();
        if (w) fn(w);
    });
}

}  // namespace

TEST(QtPrompts, MessageShowsPlainTextAndMapsButtons) {
    QtPrompts p("QARN Kolvane");
    QString seenTitle, seenText;
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        seenText = box->text();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(p.message("<b>map</b> & more", Buttons::YesNo, Icon::Question, ""), Answer::No);
    EXPECT_EQ(seenTitle, "QARN Kolvane");
    EXPECT_EQ(seenText, "<b>map</b> & more");
}

TEST(QtPrompts, PasswordFieldIsMasked) {
    QtPrompts p("QARN Kolvane");
    whenModal([](QWidget* w) {
        auto* dlg = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->textEchoMode(), QLineEdit::Password);
        dlg->setTextValue("secret");
        dlg->accept();
    });
    EXPECT_EQ(p.password("Password for map.zip", ""), "secret");
}

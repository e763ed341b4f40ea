/*
 * Checks QtPrompts' message box, password field and folder chooser by answering each dialog from
 * inside it. Each test arms whenModal before the blocking prompt call; the zero-delay timer fires
 * only once the dialog's own event loop is running, so the callback finds the dialog, inspects it,
 * and its click or accept ends the call whose return value is then checked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "platform/qt/QtPrompts.h"

using namespace platform;

namespace {

// Answers the next modal dialog once it is shown.
template <typename Fn>
void whenModal(Fn fn) {
    // A zero timer runs on the next pass of the event loop, which is the modal dialog's loop
    // because the prompt blocks; if no modal widget is up then, nothing answers the dialog.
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
    // The text holds markup and an ampersand, so plain text format must show it as typed; the No
    // button clicked in the callback has to come back as Answer::No.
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

// The folder chooser says its question in the dialog, above the folders: a window title shows
// only where a window manager draws one.
TEST(QtPrompts, FolderChooserSaysItsQuestionInTheDialog) {
    QtPrompts p("QARN Kolvane");
    QTemporaryDir folder;
    const QString question = "QARNEDIT did not find the QARN game folder: choose it";
    bool said = false;
    whenModal([&](QWidget* w) {
        const auto labels = w->findChildren<QLabel*>();
        const auto label = std::find_if(labels.begin(), labels.end(),
                                        [&](QLabel* l) { return l->text() == question; });
        said = label != labels.end() && (*label)->isVisible();
        // Every other visible direct child of the dialog must start at or below the label's bottom
        // edge, so the question sits above the folders; the check runs only when the label was
        // found.
        for (QWidget* other : w->findChildren<QWidget*>()) {
            if (!said || other == *label || !other->isVisible() || other->parentWidget() != w)
                continue;
            EXPECT_GE(other->y(), (*label)->geometry().bottom())
                << other->metaObject()->className();
        }
        // Accepting without picking a folder keeps the one the chooser opened in, which the call
        // must return.
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->accept();  // the folder it opened in
    });
    EXPECT_EQ(p.chooseFolder(question.toStdString(), folder.path().toStdString()),
              folder.path().toStdString());
    EXPECT_TRUE(said) << "the question is not in the dialog";
}

/*
 * Makes a plain-text editor insert four spaces for Tab instead of moving focus.
 */
#include "questral/windows/CodeEdit.h"

#include <QKeyEvent>

namespace questral {

void CodeEdit::keyPressEvent(QKeyEvent* e) {
    // Only an unmodified Tab is replaced; Shift+Tab and other keys keep the base behaviour.
    if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::NoModifier) {
        insertPlainText(QStringLiteral("    "));
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

}  // namespace questral

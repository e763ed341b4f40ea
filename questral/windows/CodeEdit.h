#pragma once
// The style editor's code window: Tab puts four blanks at the caret.

#include <QPlainTextEdit>

namespace questral {

class CodeEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace questral

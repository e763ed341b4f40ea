#pragma once
// The message log's window ("MESSAGELOG"): a modeless tool window with the whole log in a
// read-only text. OK and Close empty the log, so the next line starts a new one; the window's
// close box only closes it and keeps the text.

#include <QDialog>

class QPlainTextEdit;

namespace qarnedit {

class EditorLog;

class MessageLogWindow final : public QDialog {
public:
    MessageLogWindow(EditorLog& log, QWidget* owner);

private:
    void finish();
    EditorLog& log_;
};

// log_Show's window: a new one at every call, deleted when closed.
MessageLogWindow* ui_ShowMessageLog(EditorLog& log, QWidget* owner);

}  // namespace qarnedit

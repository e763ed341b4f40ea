/*
 * Shows the editor log in a modeless tool window whose deletes itself on close. The constructor
 * copies the log into a read-only, unwrapped text once, so lines logged later appear only in a
 * window opened afterwards. OK and Close both call finish, which empties the log before closing.
 */
#include "qarnedit/dialogs/MessageLogWindow.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Cp1252.h"
#include "qarnedit/commands/EditorLog.h"

namespace qarnedit {

namespace {

// Lines come from the program (UTF-8) and from mission texts (Windows-1252).
QString shownText(const std::string& text) {
    // Carriage returns are dropped, so a CRLF break shows as a single line feed.
    std::string lines;
    for (char c : text)
        if (c != '\r') lines.push_back(c);
    // Validity is judged on the whole text: one byte that is not valid UTF-8 makes the entire log
    // be read as Windows-1252.
    if (!platform::isValidUtf8(lines)) lines = platform::cp1252ToUtf8(lines);
    return QString::fromStdString(lines);
}

}  // namespace

MessageLogWindow::MessageLogWindow(EditorLog& log, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      log_(log) {
    setObjectName("MESSAGELOG");
    setWindowTitle("Log");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new QPlainTextEdit(this);
    text->setObjectName("1162");
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(shownText(log.text()));
    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* close = new QPushButton("&Close", this);
    close->setObjectName("2");
    connect(ok, &QPushButton::clicked, this, &MessageLogWindow::finish);
    connect(close, &QPushButton::clicked, this, &MessageLogWindow::finish);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
    resize(579, 362);
}

void MessageLogWindow::finish() {
    log_.clear();
    close();
}

MessageLogWindow* ui_ShowMessageLog(EditorLog& log, QWidget* owner) {
    // A new window each call; the returned pointer is valid only until that window closes, since
    // it then deletes itself.
    auto* window = new MessageLogWindow(log, owner);
    window->show();
    return window;
}

}  // namespace qarnedit

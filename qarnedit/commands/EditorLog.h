#pragma once
// The editor's message log: a growing text that commands add lines to and that a log window
// shows. The window itself lives with the dialogs; it is opened through `opener`.

#include <functional>
#include <string>
#include <string_view>

#include "qarnedit/mission/MissionContext.h"

namespace qarnedit {

class EditorLog final : public MessageLog {
public:
    // log_AddLine: the text and a CR LF.
    void addLine(std::string_view line) override;
    // log_Show: a new log window each time.
    void show() override;

    const std::string& text() const { return text_; }
    // OK and Close of a log window: the next line starts a new log.
    void clear() { text_.clear(); }

    std::function<void()> opener;

private:
    std::string text_;
};

}  // namespace qarnedit

#pragma once
// The style engine's entry points: the current style, whether windows are styled, and the one
// hook through which every launcher window hands itself to the style when it loads.

#include <QObject>
#include <memory>
#include <string>

class QWidget;

namespace platform {
class Prompts;
}

namespace questral::style {

class ClsStyle;

// The style of one run of the launcher: the current style, whether it is in use, and where the
// engine's boxes go. The launcher owns one and hands it to its windows; each test has its own.
class StyleSession {
public:
    explicit StyleSession(platform::Prompts& prompts);
    ~StyleSession();
    StyleSession(const StyleSession&) = delete;
    StyleSession& operator=(const StyleSession&) = delete;

    // A style is loaded and windows are to be styled.
    bool UseStyle = false;
    // The style of the last successful LoadStyleFile (a failed load keeps the one before).
    std::unique_ptr<ClsStyle> CurrentStyle;

    platform::Prompts& StylePrompts() const { return prompts_; }

    void LoadStyleFile(const std::string& path);
    // Styles one window now. Callers call it only while UseStyle is true.
    void ApplyFormStyle(QWidget* form);

    // The hook each launcher window calls at the end of its load: when a style is in use, styles
    // the window now (delayMs 0) or once after delayMs, reporting errors in the error box under
    // the window's name.
    void ApplyStyle(QWidget* window, int delayMs = 0);

    // Drops the current style (start-up in safe mode, tests).
    void UnloadStyle();

private:
    platform::Prompts& prompts_;
    // A delayed ApplyStyle whose window outlives the session finds it gone through this.
    QObject alive_;
};

// ApplyStyle through the session a window was given; a window given none (a run or test without
// styles) is left as it is.
void ApplyStyle(StyleSession* session, QWidget* window, int delayMs = 0);

}  // namespace questral::style

#pragma once
// The style engine's entry points: the current style, whether windows are styled, and the one
// hook through which every launcher window hands itself to the style when it loads.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "questral/script/ScriptHost.h"

namespace platform {
class Prompts;
}

namespace questral::style {

class ClsStyle;
class ScriptFacades;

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
    // The facades and window handles this session's scripts are handed; they outlive its styles.
    ScriptFacades& Facades() { return *facades_; }
    // Where a style's private copy goes: the run's own temporary folder, which goes even when
    // the launcher is stopped from outside ("": the system's).
    void SetTempFolder(const std::filesystem::path& folder) { tempFolder_ = folder; }
    const std::filesystem::path& TempFolder() const { return tempFolder_; }

    void LoadStyleFile(const std::string& path);
    // Styles one window now. Callers call it only while UseStyle is true.
    void ApplyFormStyle(QWidget* form);

    // The hook each launcher window calls at the end of its load: when a style is in use, styles
    // the window now (delayMs 0) or once after delayMs, reporting errors in the error box under
    // the window's name.
    void ApplyStyle(QWidget* window, int delayMs = 0);

    // Drops the current style (start-up in safe mode, tests).
    void UnloadStyle();

    // The launcher's start, from before its style loads until its main window is usable. A
    // failing style shows one script-error box in it (for its first error), and once a call has
    // run out of time or memory no further window of the start is styled: a style cannot hold
    // the start window after window. All the style's calls in the start share StartTime of
    // script time, the user's reading of boxes left out.
    void BeginStart();
    void EndStart();
    bool Starting() const { return starting_; }
    std::chrono::milliseconds StartTime{30000};
    script::SharedTime& StartScriptTime() { return startTime_; }
    // Whether a script-error box may be shown now; a box shown in the start is noted.
    bool TakeScriptErrorBox();
    // A call of the style ran out of time or memory.
    void NoteSpentCall();
    // Runs `then` once the window's styling has run (at once when none is waiting for its timer).
    void WhenStyled(QWidget* window, std::function<void()> then);

private:
    platform::Prompts& prompts_;
    std::unique_ptr<ScriptFacades> facades_;
    std::filesystem::path tempFolder_;
    bool starting_ = false;
    script::SharedTime startTime_;
    bool startBoxShown_ = false;
    bool startSpent_ = false;
    struct Waiting {
        QPointer<QWidget> window;
        std::vector<std::function<void()>> then;
    };
    std::vector<Waiting> waiting_;  // windows whose styling waits for a timer
    void styled(QWidget* window);
    // A delayed ApplyStyle whose window outlives the session finds it gone through this.
    QObject alive_;
};

// ApplyStyle through the session a window was given; a window given none (a run or test without
// styles) is left as it is.
void ApplyStyle(StyleSession* session, QWidget* window, int delayMs = 0);

}  // namespace questral::style

#pragma once
// The style engine's entry points: the current style, whether windows are styled, and the one
// hook through which every launcher window hands itself to the style when it loads.

#include <memory>
#include <string>

class QWidget;

namespace platform {
class Prompts;
}

namespace questral::style {

class ClsStyle;

// A style is loaded and windows are to be styled.
extern bool UseStyle;
// The style of the last successful LoadStyleFile (a failed load keeps the one before).
extern std::unique_ptr<ClsStyle> CurrentStyle;

// Where the engine's boxes go; the launcher sets its own before loading a style.
void SetStylePrompts(platform::Prompts* prompts);
platform::Prompts& StylePrompts();

void LoadStyleFile(const std::string& path);
// Styles one window now. Callers call it only while UseStyle is true.
void ApplyFormStyle(QWidget* form);

// The hook each launcher window calls at the end of its load: when a style is in use, styles
// the window now (delayMs 0) or once after delayMs, reporting errors in the error box under
// the window's name.
void ApplyStyle(QWidget* window, int delayMs = 0);

// Drops the current style (start-up in safe mode, tests).
void UnloadStyle();

}  // namespace questral::style

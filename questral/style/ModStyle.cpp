#include "questral/style/ModStyle.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/Prompts.h"
#include "questral/core/Functions.h"
#include "questral/style/ClsStyle.h"

namespace questral::style {

bool UseStyle = false;
std::unique_ptr<ClsStyle> CurrentStyle;

namespace {
platform::Prompts* prompts = nullptr;
}

void SetStylePrompts(platform::Prompts* p) { prompts = p; }

platform::Prompts& StylePrompts() {
    static platform::TerminalPrompts fallback;
    return prompts ? *prompts : fallback;
}

void LoadStyleFile(const std::string& path) {
    if (!FileExists(path)) {
        StylePrompts().message("unable to load " + path);
        return;
    }
    auto style = std::make_unique<ClsStyle>(StylePrompts());
    switch (style->InitStyle(path)) {
        case ClsStyle::Outcome::Loaded:
            CurrentStyle = std::move(style);
            UseStyle = true;
            break;
        case ClsStyle::Outcome::Cancelled:
            UseStyle = false;
            break;
        case ClsStyle::Outcome::Failed:
            break;  // the style in use, if any, stays
    }
}

void ApplyFormStyle(QWidget* form) {
    if (CurrentStyle && form) CurrentStyle->FormLoad(form);
}

void ApplyStyle(QWidget* window, int delayMs) {
    if (!UseStyle || !window) return;
    auto apply = [w = QPointer<QWidget>(window)] {
        if (!UseStyle || !w) return;
        try {
            ApplyFormStyle(w);
        } catch (const std::exception& e) {
            ShowError(StylePrompts(), w->objectName().toStdString(), e);
        }
    };
    if (delayMs <= 0)
        apply();
    else
        QTimer::singleShot(delayMs, window, apply);
}

void UnloadStyle() {
    UseStyle = false;
    CurrentStyle.reset();
}

}  // namespace questral::style

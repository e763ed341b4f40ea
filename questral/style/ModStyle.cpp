#include "questral/style/ModStyle.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/Prompts.h"
#include "questral/core/Functions.h"
#include "questral/style/ClsStyle.h"

namespace questral::style {

StyleSession::StyleSession(platform::Prompts& prompts) : prompts_(prompts) {}

StyleSession::~StyleSession() = default;

void StyleSession::LoadStyleFile(const std::string& path) {
    if (!FileExists(path)) {
        StylePrompts().message("unable to load " + path);
        return;
    }
    auto style = std::make_unique<ClsStyle>(*this);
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

void StyleSession::ApplyFormStyle(QWidget* form) {
    if (CurrentStyle && form) CurrentStyle->FormLoad(form);
}

void StyleSession::ApplyStyle(QWidget* window, int delayMs) {
    if (!UseStyle || !window) return;
    auto apply = [this, alive = QPointer<QObject>(&alive_), w = QPointer<QWidget>(window)] {
        if (!alive || !UseStyle || !w) return;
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

void StyleSession::UnloadStyle() {
    UseStyle = false;
    CurrentStyle.reset();
}

void ApplyStyle(StyleSession* session, QWidget* window, int delayMs) {
    if (session) session->ApplyStyle(window, delayMs);
}

}  // namespace questral::style

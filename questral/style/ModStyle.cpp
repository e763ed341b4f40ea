/*
 * Loads a style file into CurrentStyle and styles each window that hands itself in, either at once
 * or after a timer. A delayed window is queued in waiting_ until its timer fires; WhenStyled parks
 * callbacks on that entry, and styled() releases them. BeginStart and EndStart bracket the
 * launcher's start. During the start, a call that ran out of time or memory stops further styling,
 * and only the first script-error box is allowed.
 */
#include "questral/style/ModStyle.h"

#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/Prompts.h"
#include "questral/core/Failures.h"
#include "questral/core/Files.h"
#include "questral/style/ClsStyle.h"
#include "questral/style/Facades.h"

namespace questral::style {

StyleSession::StyleSession(platform::Prompts& prompts)
    : prompts_(prompts), facades_(std::make_unique<ScriptFacades>()) {}

// The scripts go before the facades they were handed.
StyleSession::~StyleSession() { CurrentStyle.reset(); }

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
        // Cancelling turns styling off but leaves CurrentStyle as it was.
        case ClsStyle::Outcome::Cancelled:
            UseStyle = false;
            break;
        case ClsStyle::Outcome::Failed:
            break;  // the style in use, if any, stays
    }
}

void StyleSession::ApplyFormStyle(QWidget* form) {
    if (!CurrentStyle || !form) return;
    // Nothing the style placed covers the window's menu bar, whatever became of its calls.
    struct MenuBarOnTop {
        QWidget* form;
        ~MenuBarOnTop() {
            for (QMenuBar* bar :
                 form->findChildren<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
                bar->raise();
        }
    } onTop{form};
    CurrentStyle->FormLoad(form);
}

void StyleSession::ApplyStyle(QWidget* window, int delayMs) {
    if (!UseStyle || !window || (starting_ && startSpent_)) return;
    // alive_ dies with the session, so this pointer turns null and the timer callback returns
    // without touching a destroyed session.
    auto apply = [this, alive = QPointer<QObject>(&alive_), w = QPointer<QWidget>(window)] {
        if (!alive) return;
        if (UseStyle && w && !(starting_ && startSpent_)) {
            try {
                ApplyFormStyle(w);
            } catch (const std::exception& e) {
                ShowError(StylePrompts(), w->objectName().toStdString(), e);
            }
        }
        // Runs whether styling was done, skipped or threw, so callbacks parked by WhenStyled are
        // still released.
        styled(w);
    };
    if (delayMs <= 0) {
        apply();
        return;
    }
    // Queued before the timer starts, so a WhenStyled call made meanwhile waits for this entry
    // instead of running at once.
    waiting_.push_back({window, {}});
    QTimer::singleShot(delayMs, window, apply);
}

void StyleSession::UnloadStyle() {
    UseStyle = false;
    CurrentStyle.reset();
}

void StyleSession::BeginStart() {
    starting_ = true;
    startTime_.begin(StartTime);
    startBoxShown_ = false;
    startSpent_ = false;
}

void StyleSession::EndStart() {
    starting_ = false;
    startTime_.end();
}

bool StyleSession::TakeScriptErrorBox() {
    if (!starting_) return true;
    // The first call in the start gets true and marks a box as shown; later calls get false until
    // BeginStart clears the mark.
    return !std::exchange(startBoxShown_, true);
}

void StyleSession::NoteSpentCall() {
    if (starting_) startSpent_ = true;
}

void StyleSession::WhenStyled(QWidget* window, std::function<void()> then) {
    for (Waiting& w : waiting_) {
        if (w.window == window) {
            w.then.push_back(std::move(then));
            return;
        }
    }
    then();
}

void StyleSession::styled(QWidget* window) {
    std::vector<std::function<void()>> then;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        // A window closed before its timer ran is waited for no longer either.
        if (!it->window || it->window == window) {
            then.insert(then.end(), it->then.begin(), it->then.end());
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    // Callbacks run only after the loop, so one that calls ApplyStyle or WhenStyled cannot
    // invalidate the iterator over waiting_.
    for (auto& f : then) f();
}

void ApplyStyle(StyleSession* session, QWidget* window, int delayMs) {
    if (session) session->ApplyStyle(window, delayMs);
}

}  // namespace questral::style

/*
 * Shows a watched game start on a launch button and an optional status line. follow saves their
 * texts and disables the button, and a timer polls the watch every kStepMs. Once the watch leaves
 * Starting, finish restores what was saved, and a failure is reported in one message box.
 */
#include "GameStartView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace questral {

GameStartView::GameStartView(QPushButton* button, QLineEdit* status, platform::Prompts& prompts,
                             QObject* parent)
    : QObject(parent),
      button_(button),
      status_(status),
      prompts_(prompts),
      timer_(new QTimer(this)) {
    timer_->setInterval(kStepMs);
    connect(timer_, &QTimer::timeout, this, &GameStartView::step);
}

void GameStartView::follow(std::shared_ptr<GameStartWatch> watch) {
    // A second follow while a start is being watched is ignored, so the saved texts stay the
    // original ones.
    if (!watch || watch_) return;
    watch_ = std::move(watch);
    buttonText_ = button_->text();
    buttonTip_ = button_->toolTip();
    button_->setText(kStartingText);
    button_->setToolTip(
        "The game is starting. The first start through Wine can take a minute while Wine sets "
        "itself up.");
    button_->setEnabled(false);
    if (status_) {
        statusText_ = status_->text();
        status_->setText("Starting the game...");
    }
    timer_->start();
}

void GameStartView::step() {
    if (!watch_ || watch_->step() == GameStartWatch::State::Starting) return;
    // The watch is moved out before finish resets watch_, so its state and failure text can still
    // be read afterwards.
    const auto watch = std::move(watch_);
    finish();
    if (watch->state() == GameStartWatch::State::Failed)
        prompts_.message(watch->failureText(), platform::Buttons::Ok, platform::Icon::Critical,
                         kAppTitle);
}

void GameStartView::finish() {
    watch_.reset();
    timer_->stop();
    button_->setText(buttonText_);
    button_->setToolTip(buttonTip_);
    button_->setEnabled(true);
    if (status_) status_->setText(statusText_);
}

}  // namespace questral

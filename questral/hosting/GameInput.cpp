#include "GameInput.h"

#include <algorithm>
#include <utility>

namespace questral::hosting {

void GameInput::enqueue(Message m) {
    const bool wasIdle = queue_.empty();
    queue_.push_back(std::move(m));
    if (wasIdle) {
        step_ = Step::OpenKey;
        // A pause asked for after the last message still holds.
        dueMs_ = std::max(dueMs_, clock_.nowMs());
        ok_ = true;
    }
}

void GameInput::pump() {
    while (!queue_.empty() && clock_.nowMs() >= dueMs_) {
        Message& m = queue_.front();
        switch (step_) {
            case Step::OpenKey:
                ok_ = game_.pressKey(m.openKey);
                step_ = Step::Text;
                dueMs_ = clock_.nowMs() + m.settleMs;
                break;
            case Step::Text:
                if (!game_.writeText(m.address, m.text, m.cap)) {
                    // An empty line, so the Enter below cannot send what stood there before.
                    game_.writeText(m.address, {}, m.cap);
                    ok_ = false;
                }
                step_ = Step::Enter;
                dueMs_ = clock_.nowMs() + m.enterDelayMs;
                break;
            case Step::Enter:
                // Enter goes out even after a failed write: it closes the line we opened.
                ok_ = game_.pressKey(platform::kVkReturn) && ok_;
                finish(ok_);
                break;
        }
    }
}

void GameInput::finish(bool ok) {
    auto done = std::move(queue_.front().done);
    const int64_t after = queue_.front().afterMs;
    queue_.pop_front();
    step_ = Step::OpenKey;
    dueMs_ = clock_.nowMs() + after;
    ok_ = true;
    // Last, so a callback that enqueues again finds the queue in order.
    if (done) done(ok);
}

void GameInput::cancelOwned(const void* owner) {
    std::deque<Message> kept, dropped;
    const bool started = step_ != Step::OpenKey;
    for (size_t i = 0; i < queue_.size(); ++i) {
        const bool underWay = i == 0 && started;
        (queue_[i].owner == owner && !underWay ? dropped : kept).push_back(std::move(queue_[i]));
    }
    queue_ = std::move(kept);
    if (queue_.empty() || !started) step_ = Step::OpenKey;
    for (auto& m : dropped)
        if (m.done) m.done(false);
}

void GameInput::cancelAll() {
    auto waiting = std::move(queue_);
    queue_.clear();
    step_ = Step::OpenKey;
    for (auto& m : waiting)
        if (m.done) m.done(false);
}

}  // namespace questral::hosting

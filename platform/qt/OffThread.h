#pragma once
// Work that cannot be cut into steps, on a thread of its own while the window stays usable: the
// work runs there, then its continuation here, on this object's thread, through the event loop.
// Whoever owns the object owns the work: its end waits for the work under way to finish, and a
// continuation that has not run by then never does, so nothing calls into a window that is gone.
// Header only, for the launcher's and the editor's windows alike.

#include <QMetaObject>
#include <QObject>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

namespace platform {

class OffThread : public QObject {
public:
    OffThread() = default;
    ~OffThread() override { wait(); }
    OffThread(const OffThread&) = delete;
    OffThread& operator=(const OffThread&) = delete;

    // From start until its continuation runs.
    bool busy() const { return thread_.joinable(); }

    // Runs `work` on a thread of its own, then `then` here. The work touches only what it owns
    // or what nothing else touches until `then`.
    void start(std::function<void()> work, std::function<void()> then) {
        wait();
        const uint64_t id = ++started_;
        thread_ = std::thread([this, id, work = std::move(work), then = std::move(then)]() mutable {
            work();
            QMetaObject::invokeMethod(
                this,
                [this, id, then = std::move(then)] {
                    if (id != started_) return;  // given up by wait()
                    thread_.join();
                    then();
                },
                Qt::QueuedConnection);
        });
    }

    // Waits for the work under way to finish; its continuation will not run.
    void wait() {
        if (!thread_.joinable()) return;
        thread_.join();
        ++started_;
    }

private:
    std::thread thread_;
    uint64_t started_ = 0;  // the work under way, whose continuation may run
};

}  // namespace platform

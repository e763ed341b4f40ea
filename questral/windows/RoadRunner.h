#pragma once
// Walks a road from a window: its asking steps here, on the window's thread, and each file step
// on a thread of its own while the window keeps painting and taking input; then the road's end.
// One road at a time. A window that goes away mid-road waits for the file step under way (a
// save of the game archive finishes whole, a wait for another program's save gives up at once);
// nothing of the road runs after it.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/qt/OffThread.h"
#include "questral/core/Road.h"

namespace questral {

class RoadRunner {
public:
    RoadRunner() = default;
    ~RoadRunner() { stop(); }
    RoadRunner(const RoadRunner&) = delete;
    RoadRunner& operator=(const RoadRunner&) = delete;

    // From walk until `end` is called.
    bool busy() const { return road_ != nullptr; }
    void walk(Road road, std::function<void()> end);
    // Gives the road up, as a window that goes away does: waits for the file step under way
    // (which waits no longer for another program's lock); nothing of the road runs after it,
    // not even its end.
    void stop();

private:
    void from(size_t leg);
    void finish();

    std::shared_ptr<const Road> road_;
    std::function<void()> end_;
    // Set when the road is given up; each road has its own, so a new one starts afresh.
    std::shared_ptr<std::atomic<bool>> givenUp_ = std::make_shared<std::atomic<bool>>(false);
    platform::OffThread thread_;  // last: it goes first, waiting for the step under way
};

}  // namespace questral

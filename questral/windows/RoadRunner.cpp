/*
 * Runs a road's legs in order. Asking legs are called inline, while a work leg goes to the off
 * thread and, when done, resumes from the next leg on the window's thread. finish clears the road
 * before calling the end, so the end can start a new walk. stop sets the give-up flag, waits for
 * the thread, and drops both the road and its end.
 */
#include "RoadRunner.h"

#include "platform/RandomAccessFile.h"

namespace questral {

void RoadRunner::walk(Road road, std::function<void()> end) {
    road_ = std::make_shared<const Road>(std::move(road));
    givenUp_ = std::make_shared<std::atomic<bool>>(false);
    end_ = std::move(end);
    from(0);
}

void RoadRunner::from(size_t leg) {
    // Held here: an asking step may stop the road (its window closed meanwhile).
    const std::shared_ptr<const Road> road = road_;
    const auto& legs = road->legs();
    for (; leg < legs.size(); ++leg) {
        // A leg whose wanted test says no is skipped, not treated as the end of the road.
        if (legs[leg].wanted && !legs[leg].wanted()) continue;
        if (legs[leg].work) {
            auto said = std::make_shared<Step>(Step::End);
            thread_.start(
                [step = legs[leg].step, said, givenUp = givenUp_] {
                    const platform::LockWaitGiveUp giveUp(*givenUp);
                    *said = step();
                },
                [this, leg, said] { *said == Step::Next ? from(leg + 1) : finish(); });
            return;
        }
        const Step said = legs[leg].step();
        // A stop or a new walk inside the step replaces road_; comparing with the held copy keeps
        // this loop from going on with the old legs.
        if (road_ != road) return;  // stopped meanwhile
        if (said == Step::End) break;
    }
    finish();
}

void RoadRunner::stop() {
    givenUp_->store(true);
    thread_.wait();
    road_.reset();
    end_ = nullptr;
}

void RoadRunner::finish() {
    road_.reset();
    // The end may walk another road at once.
    const auto end = std::move(end_);
    end_ = nullptr;
    end();
}

}  // namespace questral

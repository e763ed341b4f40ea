#include "RoadRunner.h"

namespace questral {

void RoadRunner::walk(Road road, std::function<void()> end) {
    road_ = std::make_unique<const Road>(std::move(road));
    end_ = std::move(end);
    from(0);
}

void RoadRunner::from(size_t leg) {
    const auto& legs = road_->legs();
    for (; leg < legs.size(); ++leg) {
        if (legs[leg].wanted && !legs[leg].wanted()) continue;
        if (legs[leg].work) {
            auto goOn = std::make_shared<bool>(false);
            thread_.start([step = legs[leg].step, goOn] { *goOn = step(); },
                          [this, leg, goOn] { *goOn ? from(leg + 1) : finish(); });
            return;
        }
        if (!legs[leg].step()) break;
    }
    finish();
}

void RoadRunner::finish() {
    road_.reset();
    // The end may walk another road at once.
    const auto end = std::move(end_);
    end_ = nullptr;
    end();
}

}  // namespace questral

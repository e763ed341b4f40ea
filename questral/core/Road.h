#pragma once
// Work that asks the user and then reads and writes big files, cut where it may leave the
// window's thread: a row of steps, each one that asks (it runs where the user is) or one that
// only works on files and on what the steps before it found (it may run on any thread). A file
// step never reaches Services, the prompts or a window, and what it uses it owns (through the
// shared state of its road). The command line and the tests walk the row where they are; a window
// hands each file step to a thread of its own and stays usable meanwhile.

#include <functional>
#include <utility>
#include <vector>

namespace questral {

// What a step says of its road: go on to the next step, or end here. Either way what the step
// found or how the road ended is in the road's state, where the caller looks once it is walked.
enum class Step { Next, End };

class Road {
public:
    using Action = std::function<Step()>;
    struct Leg {
        bool work = false;  // a file step
        Action step;
        // Asked where the user is, just before: whether the file step has anything to do (none:
        // it always has). A road whose work turned out needless ends without leaving the thread.
        std::function<bool()> wanted;
    };

    Road& ask(Action step) {
        legs_.push_back({false, std::move(step), {}});
        return *this;
    }
    Road& work(Action step, std::function<bool()> wanted = {}) {
        legs_.push_back({true, std::move(step), std::move(wanted)});
        return *this;
    }
    Road& then(Road next) {
        for (Leg& leg : next.legs_) legs_.push_back(std::move(leg));
        return *this;
    }

    const std::vector<Leg>& legs() const { return legs_; }
    // Every step in turn, on this thread, until one ends the road.
    void walk() const {
        for (const Leg& leg : legs_)
            if ((!leg.wanted || leg.wanted()) && leg.step() == Step::End) return;
    }

private:
    std::vector<Leg> legs_;
};

}  // namespace questral

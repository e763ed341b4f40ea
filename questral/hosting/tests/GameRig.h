#pragma once
// What the tests that run the launcher's game tools against the simulated game share: waiting
// while a tool's timers run, the tools' connection to the game found by its program name on an
// X display with the input queue every tool types through, and the auto host and the messenger
// set up as the tests drive them. The clock is the test's: the steady clock, or one whose time
// can be skipped.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/X11GameProcess.h"
#include "questral/core/Failures.h"
#include "questral/core/PutIn.h"
#include "questral/core/tests/PutInFakes.h"
#include "questral/hosting/AutoHostEngine.h"
#include "questral/hosting/Messenger.h"

namespace testworld {

// Runs `step` (when there is one) until `done` holds or 30 s have passed; whether it held.
inline bool waitFor(const std::function<bool()>& done, const std::function<void()>& step = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        if (step) step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A step that pumps `tool` (the auto host or the messenger) and ticks it once a `period`, as
// its window's two timers do.
template <class Tool>
std::function<void()> ticking(Tool& tool, std::chrono::milliseconds period) {
    auto next =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    return [&tool, next, period] {
        tool.pump();
        if (std::chrono::steady_clock::now() >= *next) {
            tool.tick();
            *next += period;
        }
    };
}

struct GameRig {
    GameRig(const std::string& display, const platform::Clock& clock)
        : connection(std::make_shared<platform::X11GameProcess>(
              std::vector<std::string>{"QARNDEM.EXE"}, display)),
          input(clock) {}

    std::shared_ptr<platform::X11GameProcess> connection;
    platform::X11GameProcess& process = *connection;
    platform::SeededRandom random{1};
    questral::hosting::GameInput input;
};

// The messenger on the row of the auto host's build 2, sending one message a tick.
struct MessengerRig : GameRig {
    MessengerRig(const std::string& display, const platform::Clock& clock,
                 std::vector<questral::hosting::ChatMessage> messages)
        : GameRig(display, clock), messenger(connection, input, random, clock) {
        messenger.version = 6;
        messenger.interval = "1";
        messenger.messages = std::move(messages);
    }

    questral::hosting::Messenger messenger;
};

// The auto host for build 2 over `list`: it puts maps loose into the world's game folder with
// the launcher's own put-in, every download fails, and its messages go to `messages`.
inline questral::hosting::AutoHostEngine makeAutoHost(questral::hosting::AutoHostState& state,
                                                      questral::hosting::PlayList& list,
                                                      GameRig& rig, const platform::Clock& clock,
                                                      PutInWorld& world,
                                                      std::vector<std::string>& messages) {
    state.KvVersion = 2;
    return questral::hosting::AutoHostEngine(
        state, list, rig.connection, rig.input, rig.random, clock,
        questral::hosting::AutoHostPorts{
            [&world](const std::string& file, const std::string& slot,
                     questral::hosting::AutoHostPorts::Done done) {
                std::string s = slot;
                const auto end =
                    testworld::putMapIn(world.context, file, s, questral::kPutLooseOnly, false);
                if (!end) return done(end.error());
                done(*end == questral::PutInEnd::Done
                         ? platform::Result<void>()
                         : platform::Result<void>(questral::Message("not put in")));
            },
            [](const std::string&, const std::string&,
               questral::hosting::AutoHostPorts::Done done) {
                done(questral::Message("The server answered 404 Not Found"));
            },
            [&messages](const std::string& text) { messages.push_back(text); },
            {},
            {}},
        world.temp.string());
}

}  // namespace testworld

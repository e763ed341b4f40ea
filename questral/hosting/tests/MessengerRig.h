#pragma once
// The messenger as the game tests drive it: its own connection to the game (found by the
// simulated game's program name on an X display), the shared input queue, and the row of the
// auto host's build 2, sending one message a tick. The clock is the test's: the steady clock, or
// one whose time can be skipped.
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/X11GameProcess.h"
#include "questral/hosting/Messenger.h"

namespace testworld {

struct MessengerRig {
    MessengerRig(const std::string& display, const platform::Clock& clock,
                 std::vector<questral::hosting::ChatMessage> messages)
        : connection(std::make_shared<platform::X11GameProcess>(
              std::vector<std::string>{"QARNDEM.EXE"}, display)),
          input(clock),
          messenger(connection, input, random, clock) {
        messenger.version = 6;
        messenger.interval = "1";
        messenger.messages = std::move(messages);
    }

    std::shared_ptr<platform::X11GameProcess> connection;
    platform::SeededRandom random{1};
    questral::hosting::GameInput input;
    questral::hosting::Messenger messenger;
};

}  // namespace testworld

#pragma once
// What a test of the auto-host window stands on: the put-in world and the application object,
// the auto host's variables, a fake game with the input line typed into it, and a clock and
// random source the test controls. Each test adds the window's context with its own version
// question and add-in loader.

#include <memory>

#include "AppHolder.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeGameProcess.h"
#include "platform/fakes/FakeRandom.h"
#include "questral/core/WindowRegistry.h"
#include "questral/core/tests/PutInFakes.h"
#include "questral/hosting/AutoHostEngine.h"
#include "questral/hosting/GameInput.h"
#include "questral/windows/LoadedForms.h"

namespace testworld {

struct AutoHostWorld : PutInWorld {
    AppHolder app;
    questral::LoadedForms forms;
    questral::hosting::AutoHostState state;
    std::shared_ptr<platform::FakeGameProcess> connection =
        std::make_shared<platform::FakeGameProcess>();
    platform::FakeGameProcess& gameProcess = *connection;
    questral::WindowRegistry registry;
    platform::FakeClock clock;
    platform::FakeRandom random;
    questral::hosting::GameInput input{clock};

    questral::PutInContext& putIn() { return PutInWorld::context; }
};

}  // namespace testworld

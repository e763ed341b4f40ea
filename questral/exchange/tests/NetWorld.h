#pragma once
// A launcher world whose network is real and reaches only a loopback test server.
#include <chrono>

#include "platform/qt/CurlNet.h"
#include "questral/core/tests/TestWorld.h"
#include "tools/HttpTestServer.h"
#include "tools/SpinUntil.h"

namespace testworld {

struct NetWorld : World {
    qarn::testing::HttpTestServer server;
    platform::CurlNet qtnet{platform::NetLimits::givingUpAfter(std::chrono::seconds(2))};
    questral::Services live{settings, prompts,   runner,
                            qtnet,    processes, platform::Paths{program, program, temp, true}};
    NetWorld() {
        live.reports.listen([this](const platform::Error& e) { platform::show(prompts, e); });
    }
};

}  // namespace testworld

#pragma once
// A launcher world whose network is real and reaches only a loopback test server.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>

#include "platform/qt/CurlNet.h"
#include "questral/core/tests/TestWorld.h"
#include "tools/HttpTestServer.h"

namespace testworld {

// Runs the event loop until `done` holds or `ms` pass; whether it held.
inline bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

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

#pragma once
// Waiting in a test for what the event loop brings: a download's end, a file step's return.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace testworld {

// How long a test waits for what the event loop is to bring before it calls it lost. Far beyond
// what the slowest, busiest machine needs: a passing wait ends with its event, so the bound only
// ends a test that hangs, and never decides a verdict by the machine's speed.
inline constexpr int kEventGuardMs = 60000;

// Runs the event loop until `done` holds or `ms` pass; whether it held.
inline bool spinUntil(const std::function<bool()>& done, int ms = kEventGuardMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace testworld

#pragma once
// Waiting in a test for what the event loop brings: a download's end, a file step's return.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace testworld {

// Runs the event loop until `done` holds or `ms` pass; whether it held.
inline bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace testworld

#pragma once
// The application object of a widget test; it lives exactly as long as one test's world.

#include <QApplication>

#include "tools/SpinUntil.h"

struct AppHolder {
    int argc = 1;
    char name[13] = "windows_test";
    char* argv[1] = {name};
    QApplication app{argc, argv};
    // What was handed to deleteLater and is still waiting goes with the test, as the program's
    // own event loop sends it when it ends; nothing of one test is left to the next.
    ~AppHolder() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

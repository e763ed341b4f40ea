#pragma once
// The application object of a widget test; it lives exactly as long as one test's world.

#include <QApplication>

#include "tools/SpinUntil.h"

struct AppHolder {
    int argc = 1;
    char name[13] = "windows_test";
    char* argv[1] = {name};
    QApplication app{argc, argv};
};

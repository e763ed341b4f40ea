#pragma once
// A headless application and a launcher world whose network reaches only a loopback site,
// named to the windows through $QUESTRAL_SITE_URL.
#include <QApplication>
#include <cstdlib>
#include <string>

#include "questral/exchange/tests/NetWorld.h"

namespace testworld {

struct AppHolder {
    int argc = 1;
    char name[10] = "site_test";
    char* argv[1] = {name};
    QApplication app{argc, argv};
};

struct SiteAppWorld : AppHolder, NetWorld {
    explicit SiteAppWorld(const std::string& sitePath = "/") {
        ::setenv("QUESTRAL_SITE_URL", server.url(sitePath).c_str(), 1);
    }
    ~SiteAppWorld() { ::unsetenv("QUESTRAL_SITE_URL"); }
};

}  // namespace testworld

#pragma once
// A headless application and a launcher world whose network reaches only a loopback site,
// named to the windows through $QUESTRAL_SITE_URL.
#include <cstdlib>
#include <string>

#include "questral/exchange/tests/NetWorld.h"
#include "questral/windows/tests/AppHolder.h"

namespace testworld {

using ::AppHolder;

struct SiteAppWorld : AppHolder, NetWorld {
    explicit SiteAppWorld(const std::string& sitePath = "/") {
        ::setenv("QUESTRAL_SITE_URL", server.url(sitePath).c_str(), 1);
    }
    ~SiteAppWorld() { ::unsetenv("QUESTRAL_SITE_URL"); }
};

}  // namespace testworld

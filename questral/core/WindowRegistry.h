#pragma once
// Every window the command line can open, by its form name. A window that this build does not
// have yet is said to be missing, plainly, rather than faked.

#include <functional>
#include <map>
#include <string>

#include "platform/Prompts.h"
#include "platform/Result.h"

namespace questral {

class WindowRegistry {
public:
    // Shows the window modeless; `argument` is what the caller hands it (a map for the open-map
    // window, a list for the auto host, a file for the map information window), often "".
    using Opener = std::function<void(const std::string& argument)>;

    // `name` is the form name, any case ("frmain", "frmOptions").
    void add(const std::string& name, Opener opener);
    bool has(const std::string& name) const;
    // Shows the window; when this build has none of that name, the failure says so.
    platform::Result<void> open(const std::string& name, const std::string& argument = {}) const;
    // The same for a window, which shows that failure itself; false then.
    bool show(const std::string& name, platform::Prompts& prompts,
              const std::string& argument = {}) const;

private:
    std::map<std::string, Opener> openers_;
};

// The text shown for a window this build does not have.
std::string MissingWindowText(const std::string& name);

}  // namespace questral

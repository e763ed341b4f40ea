#include "WindowRegistry.h"

#include "questral/core/Functions.h"

namespace questral {

void WindowRegistry::add(const std::string& name, Opener opener) {
    openers_[platform::asciiLower(name)] = std::move(opener);
}

bool WindowRegistry::has(const std::string& name) const {
    return openers_.count(platform::asciiLower(name)) != 0;
}

bool WindowRegistry::show(const std::string& name, platform::Prompts& prompts,
                          const std::string& argument) const {
    auto it = openers_.find(platform::asciiLower(name));
    if (it == openers_.end()) {
        prompts.message(MissingWindowText(name), platform::Buttons::Ok, platform::Icon::Information,
                        kAppTitle);
        return false;
    }
    it->second(argument);
    return true;
}

std::string MissingWindowText(const std::string& name) {
    return "The window \"" + name + "\" is not part of this version of Kolvane yet.";
}

}  // namespace questral

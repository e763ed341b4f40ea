/*
 * Maps form names to the functions that show those windows, with case folded both when a name is
 * added and when it is looked up. Only open calls an opener; show passes open's failure to the
 * prompts.
 */
#include "WindowRegistry.h"

#include "platform/CaseBlindPath.h"
#include "questral/core/Failures.h"

namespace questral {

void WindowRegistry::add(const std::string& name, Opener opener) {
    // Adding a name again replaces its earlier opener.
    openers_[platform::asciiLower(name)] = std::move(opener);
}

bool WindowRegistry::has(const std::string& name) const {
    return openers_.count(platform::asciiLower(name)) != 0;
}

platform::Result<void> WindowRegistry::open(const std::string& name,
                                            const std::string& argument) const {
    auto it = openers_.find(platform::asciiLower(name));
    // A name with no opener is an information message, not an error.
    if (it == openers_.end())
        return Message(MissingWindowText(name), platform::Severity::Information);
    it->second(argument);
    return {};
}

bool WindowRegistry::show(const std::string& name, platform::Prompts& prompts,
                          const std::string& argument) const {
    const auto opened = open(name, argument);
    if (!opened) platform::show(prompts, opened.error());
    return opened.ok();
}

std::string MissingWindowText(const std::string& name) {
    return "The window \"" + name + "\" is not part of this version of Kolvane yet.";
}

}  // namespace questral

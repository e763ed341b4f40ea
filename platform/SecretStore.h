#pragma once
// Where the map-center password is kept between runs. Never the settings file: a secret stored
// there would be readable by anyone who can read the program folder.
//
// A keyring answers over the desktop's bus and may take its time (it may first ask the user to
// unlock it), so every answer goes to a handler instead of being waited for: the window that
// asked stays usable. A handler is called once, on the thread that asked, at once or later from
// the event loop; a store that is dropped calls no handler any more.

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // `done` (when given) hears whether the secret was kept: false with no keyring.
    virtual void store(const std::string& key, const std::string& secret,
                       std::function<void(bool kept)> done = {}) = 0;
    // `done` gets the secret, or nullopt when none is kept or there is no keyring.
    virtual void load(const std::string& key,
                      std::function<void(std::optional<std::string>)> done) = 0;
    virtual void remove(const std::string& key) = 0;
    // `done` hears whether a keyring answers at all.
    virtual void available(std::function<void(bool)> done) = 0;
};

// The machine has no keyring: nothing is kept, so the user types the password each run.
class NoSecretStore final : public SecretStore {
public:
    void store(const std::string&, const std::string&,
               std::function<void(bool)> done = {}) override {
        if (done) done(false);
    }
    void load(const std::string&, std::function<void(std::optional<std::string>)> done) override {
        done(std::nullopt);
    }
    void remove(const std::string&) override {}
    void available(std::function<void(bool)> done) override { done(false); }
};

}  // namespace platform

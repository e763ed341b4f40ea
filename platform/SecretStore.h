#pragma once
// Where the map-center password is kept between runs. Never the settings file: a secret stored
// there would be readable by anyone who can read the program folder.

#include <map>
#include <optional>
#include <string>

namespace platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // False when the secret could not be kept (no keyring).
    virtual bool store(const std::string& key, const std::string& secret) = 0;
    virtual std::optional<std::string> load(const std::string& key) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual bool available() const = 0;
};

// The machine has no keyring: nothing is kept, so the user types the password each run.
class NoSecretStore final : public SecretStore {
public:
    bool store(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> load(const std::string&) override { return std::nullopt; }
    void remove(const std::string&) override {}
    bool available() const override { return false; }
};

}  // namespace platform

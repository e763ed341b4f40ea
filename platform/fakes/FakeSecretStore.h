#pragma once
// The test double of SecretStore.h, kept out of the interface's library: only tests, benchmarks,
// fuzzers and the test tools link it.

#include "platform/SecretStore.h"

namespace platform {

// Test double that keeps secrets in memory.
class FakeSecretStore final : public SecretStore {
public:
    bool store(const std::string& key, const std::string& secret) override {
        secrets_[key] = secret;
        return true;
    }
    std::optional<std::string> load(const std::string& key) override {
        auto it = secrets_.find(key);
        if (it == secrets_.end()) return std::nullopt;
        return it->second;
    }
    void remove(const std::string& key) override { secrets_.erase(key); }
    bool available() const override { return true; }

private:
    std::map<std::string, std::string> secrets_;
};

}  // namespace platform

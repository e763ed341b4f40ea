#pragma once
// The test double of SecretStore.h, kept out of the interface's library: only tests, benchmarks,
// fuzzers and the test tools link it.

#include <deque>

#include "platform/SecretStore.h"

namespace platform {

// Test double that keeps secrets in memory. It answers at once, or, while `holdAnswers` is set,
// when the test calls answer(): as a keyring that takes its time.
class FakeSecretStore final : public SecretStore {
public:
    void store(const std::string& key, const std::string& secret,
               std::function<void(bool)> done = {}) override {
        secrets_[key] = secret;
        reply([done = std::move(done)] {
            if (done) done(true);
        });
    }
    void load(const std::string& key,
              std::function<void(std::optional<std::string>)> done) override {
        reply([secret = secret(key), done = std::move(done)] { done(secret); });
    }
    void remove(const std::string& key) override { secrets_.erase(key); }
    void available(std::function<void(bool)> done) override {
        reply([done = std::move(done)] { done(true); });
    }

    // What is kept now, for the test to check.
    std::optional<std::string> secret(const std::string& key) const {
        auto it = secrets_.find(key);
        if (it == secrets_.end()) return std::nullopt;
        return it->second;
    }
    // Gives the answers held so far, in the order they were asked for.
    void answer() {
        while (!held_.empty()) {
            auto next = std::move(held_.front());
            held_.pop_front();
            next();
        }
    }

    bool holdAnswers = false;

private:
    void reply(std::function<void()> f) {
        if (holdAnswers)
            held_.push_back(std::move(f));
        else
            f();
    }
    std::map<std::string, std::string> secrets_;
    std::deque<std::function<void()>> held_;
};

}  // namespace platform

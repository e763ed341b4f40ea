#pragma once
// The desktop's keyring (the Secret Service, or KWallet) through QtKeychain. Secrets never fall
// back to a file: with no keyring, nothing is kept.

#include <optional>
#include <string>

#include "platform/SecretStore.h"

namespace platform {

class KeychainSecretStore final : public SecretStore {
public:
    // `service` names this program's entries in the keyring.
    explicit KeychainSecretStore(std::string service = "questral");

    bool store(const std::string& key, const std::string& secret) override;
    std::optional<std::string> load(const std::string& key) override;
    void remove(const std::string& key) override;
    // Asks the keyring once; later calls give the same answer.
    bool available() const override;

private:
    std::string service_;
    mutable std::optional<bool> available_;
};

}  // namespace platform

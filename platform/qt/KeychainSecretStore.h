#pragma once
// The desktop's keyring (the Secret Service, or KWallet) through QtKeychain. Secrets never fall
// back to a file: with no keyring, nothing is kept. The keyring's answers come from the event
// loop; one that has not come within its time limit is taken as no keyring.

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/SecretStore.h"

class QEventLoop;
namespace QKeychain {
class Job;
}

namespace platform {

class KeychainSecretStore final : public SecretStore {
public:
    // `service` names this program's entries in the keyring.
    explicit KeychainSecretStore(std::string service = "questral");
    // A password kept or forgotten as the last window closed is still on its way: the store
    // waits for the keyring to take it (within the time limit) before it goes. By then the run
    // has no window left to keep usable.
    ~KeychainSecretStore() override;

    void store(const std::string& key, const std::string& secret,
               std::function<void(bool)> done = {}) override;
    void load(const std::string& key,
              std::function<void(std::optional<std::string>)> done) override;
    void remove(const std::string& key) override;
    // Asks the keyring once; later calls get the same answer.
    void available(std::function<void(bool)> done) override;

private:
    // Starts `job`; `done` gets it once it has ended, or null when the keyring did not answer in
    // time.
    void run(QKeychain::Job* job, std::function<void(const QKeychain::Job*)> done);
    void written();

    std::string service_;
    std::optional<bool> available_;
    std::vector<std::function<void(bool)>> probeWaiting_;
    int writing_ = 0;                  // stores and removals the keyring has not answered yet
    QEventLoop* lastWrite_ = nullptr;  // the loop the destructor waits in, while it does
    QObject jobs_;                     // owns the jobs; no handler is called once it is gone
};

}  // namespace platform

#include "platform/qt/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace platform {
namespace {

constexpr int kKeyringWaitMs = 15000;

// Runs a job to its end; the keyring answers over D-Bus, so the wait needs an event loop. It
// takes no user input, like every other wait of the program.
QKeychain::Error run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
    job.start();
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done ? job.error() : QKeychain::OtherError;
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(std::string service) : service_(std::move(service)) {}

bool KeychainSecretStore::store(const std::string& key, const std::string& secret) {
    if (!available()) return false;
    QKeychain::WritePasswordJob job(QString::fromStdString(service_));
    job.setKey(QString::fromStdString(key));
    job.setTextData(QString::fromStdString(secret));
    return run(job) == QKeychain::NoError;
}

std::optional<std::string> KeychainSecretStore::load(const std::string& key) {
    if (!available()) return std::nullopt;
    QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
    job.setKey(QString::fromStdString(key));
    if (run(job) != QKeychain::NoError) return std::nullopt;
    return job.textData().toStdString();
}

void KeychainSecretStore::remove(const std::string& key) {
    if (!available()) return;
    QKeychain::DeletePasswordJob job(QString::fromStdString(service_));
    job.setKey(QString::fromStdString(key));
    run(job);
}

bool KeychainSecretStore::available() const {
    if (!available_) {
        // A read of an entry that is not there tells whether a keyring answers at all.
        QKeychain::ReadPasswordJob probe(QString::fromStdString(service_));
        probe.setKey("keyring-probe");
        const QKeychain::Error e = run(probe);
        available_ = e == QKeychain::NoError || e == QKeychain::EntryNotFound;
    }
    return *available_;
}

}  // namespace platform

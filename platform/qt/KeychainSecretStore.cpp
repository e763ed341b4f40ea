/*
 * Keeps, reads and forgets secrets in the desktop keyring through QtKeychain jobs answered on the
 * event loop. Every job goes through run, which hands its caller whichever comes first, the job's
 * end or the time limit, and parents the job to jobs_. Stores and removals are counted in
 * writing_; written takes each answer off, and the destructor spins a local loop until that count
 * reaches zero. The availability probe is sent once, its answer cached, and callers who ask
 * meanwhile are queued.
 */
#include "platform/qt/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <utility>

namespace platform {
namespace {

// How long a keyring job may take before it counts as no answer: 15 seconds.
constexpr int kKeyringWaitMs = 15000;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

KeychainSecretStore::KeychainSecretStore(std::string service) : service_(std::move(service)) {}

KeychainSecretStore::~KeychainSecretStore() {
    // With no pending write, or no application whose loop could bring the answers, there is
    // nothing to wait for.
    if (writing_ == 0 || !QCoreApplication::instance()) return;
    QEventLoop loop;
    lastWrite_ = &loop;
    // written quits this loop when the last pending write answers; a silent keyring still ends it,
    // since the time limit's handler also calls written.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    lastWrite_ = nullptr;
}

void KeychainSecretStore::run(QKeychain::Job* job,
                              std::function<void(const QKeychain::Job*)> done) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    // Shared between the finished and timeout handlers, so only the first of them calls done.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, &jobs_, [job, answered, done] {
        if (!std::exchange(*answered, true)) done(job);
        // A job that ends after its time limit is still deleted here, though its answer is
        // dropped.
        job->deleteLater();
    });
    // A job the keyring never ends stays with the store until it goes.
    QTimer::singleShot(kKeyringWaitMs, &jobs_, [answered, done] {
        if (!std::exchange(*answered, true)) done(nullptr);
    });
    job->start();
}

void KeychainSecretStore::written() {
    if (--writing_ == 0 && lastWrite_) lastWrite_->quit();
}

void KeychainSecretStore::store(const std::string& key, const std::string& secret,
                                std::function<void(bool)> done) {
    auto* job = new QKeychain::WritePasswordJob(q(service_), &jobs_);
    job->setKey(q(key));
    job->setTextData(q(secret));
    ++writing_;
    run(job, [this, done = std::move(done)](const QKeychain::Job* ended) {
        // A null job means the time limit passed, so the secret counts as not kept.
        const bool kept = ended && ended->error() == QKeychain::NoError;
        written();
        if (done) done(kept);
    });
}

void KeychainSecretStore::load(const std::string& key,
                               std::function<void(std::optional<std::string>)> done) {
    auto* job = new QKeychain::ReadPasswordJob(q(service_), &jobs_);
    job->setKey(q(key));
    run(job, [done = std::move(done)](const QKeychain::Job* ended) {
        if (!ended || ended->error() != QKeychain::NoError) return done(std::nullopt);
        // The cast holds because load only ever runs a ReadPasswordJob.
        done(static_cast<const QKeychain::ReadPasswordJob*>(ended)->textData().toStdString());
    });
}

void KeychainSecretStore::remove(const std::string& key) {
    auto* job = new QKeychain::DeletePasswordJob(q(service_), &jobs_);
    job->setKey(q(key));
    ++writing_;
    run(job, [this](const QKeychain::Job*) { written(); });
}

void KeychainSecretStore::available(std::function<void(bool)> done) {
    if (available_) return done(*available_);
    probeWaiting_.push_back(std::move(done));
    if (probeWaiting_.size() > 1) return;  // the probe is on its way
    // A read of an entry that is not there tells whether a keyring answers at all.
    auto* probe = new QKeychain::ReadPasswordJob(q(service_), &jobs_);
    probe->setKey("keyring-probe");
    run(probe, [this](const QKeychain::Job* ended) {
        const QKeychain::Error e = ended ? ended->error() : QKeychain::OtherError;
        // EntryNotFound still shows that a keyring answered; a timeout becomes OtherError and so
        // false.
        available_ = e == QKeychain::NoError || e == QKeychain::EntryNotFound;
        // The queue is emptied before the callbacks run, and available_ is already set for any of
        // them that ask again.
        for (auto& waiting : std::exchange(probeWaiting_, {})) waiting(*available_);
    });
}

}  // namespace platform

// Registering an add-in library: its own registration code runs in a helper process, and the
// add-ins it describes get manifests.

#include <dlfcn.h>

#include <cstdio>
#include <sstream>

#include "platform/AtomicFile.h"
#include "questral/core/Failures.h"
#include "questral/hosting/Addins.h"

namespace questral::hosting {

namespace fs = std::filesystem;

// ----- registration -----

AddinRegistrar::AddinRegistrar(fs::path helper, fs::path manifestFolder, int timeoutMs,
                               QObject* parent)
    : QObject(parent),
      helper_(std::move(helper)),
      folder_(std::move(manifestFolder)),
      timeoutMs_(timeoutMs) {
    // The timer fires only once per start, and its timeout ends the run as timed out.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { finished(true); });
}

AddinRegistrar::~AddinRegistrar() {
    // Disconnecting first stops the killed process's signals from reaching `finished` while this
    // object is being destroyed. The pending `done_` is never called.
    if (process_) {
        process_->disconnect();
        process_->kill();
        process_->waitForFinished(1000);
        delete process_;
    }
}

bool AddinRegistrar::RegSvr32(const std::string& file, bool unregister, Done done) {
    // False only while a helper runs. A missing file is still reported through `done`,
    // synchronously, and returns true.
    if (process_) return false;
    std::error_code ec;
    // The canonical path is what manifests record as Library and what unregistering compares with
    // `fs::equivalent`.
    file_ = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(file_, ec)) {
        done(Fail(0, "There is no file " + file + "."));
        return true;
    }
    // Unregistering runs no code of the library. It deletes each readable manifest in `folder_`
    // whose library is the same file, skips unreadable ones, and reports the removed ids at once
    // (possibly none).
    if (unregister) {
        std::vector<std::string> removed;
        for (const auto& m : manifestsIn(folder_)) {
            std::string error;
            auto read = readManifest(m, error);
            if (read && fs::equivalent(read->library, file_, ec)) {
                fs::remove(m, ec);
                removed.push_back(read->progId);
            }
        }
        done(removed);
        return true;
    }
    done_ = std::move(done);
    process_ = new QProcess;
    process_->setProgram(QString::fromStdString(helper_.string()));
    process_->setArguments({QString::fromStdString(file_.string())});
    // With standard input on the null device, a helper that reads input gets end of file instead
    // of waiting.
    process_->setStandardInputFile(QProcess::nullDevice());
    connect(process_, &QProcess::finished, this, [this] { finished(false); });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // Only a failed start is handled here, because QProcess emits no `finished` for a process
        // that never started. Crashes arrive through `finished`.
        if (e == QProcess::FailedToStart) finished(false);
    });
    // The timer starts before the process, so the time-out also covers starting.
    timer_.start(timeoutMs_);
    process_->start();
    return true;
}

void AddinRegistrar::finished(bool timedOut) {
    // Clearing `process_` and disconnecting before anything else makes a late signal or time-out
    // return at this guard, so `done` runs once per registration.
    if (!process_) return;
    timer_.stop();
    QProcess* p = process_;
    process_ = nullptr;
    p->disconnect();
    // Checks run in this order: time-out, failed start, crash, non-zero exit (using the helper's
    // stderr as the message), and only then does stdout become manifests.
    const Outcome r = [&]() -> Outcome {
        if (timedOut) {
            p->kill();
            p->waitForFinished(1000);
            return Fail(0, "The registration did not end within " + std::to_string(timeoutMs_) +
                               " ms and was stopped.");
        }
        if (p->error() == QProcess::FailedToStart)
            return Fail(0, "The registration helper " + helper_.string() + " cannot be started.");
        if (p->exitStatus() != QProcess::NormalExit)
            return Fail(0, "The library crashed while registering.");
        if (p->exitCode() != 0) {
            std::string why = p->readAllStandardError().trimmed().toStdString();
            return Fail(0, why.empty() ? "The registration failed." : std::move(why));
        }
        return writeManifests(p->readAllStandardOutput().toStdString());
    }();
    // Deleted later because this may run inside one of the process's own signals.
    p->deleteLater();
    // `done_` is moved out before the call, so the callback may start the next registration.
    Done done = std::move(done_);
    if (done) done(r);
}

// Only tab-separated lines tagged "addin" count. A single malformed id rejects the whole output
// before any manifest is written. A line "addin<TAB>My.Addin<TAB>{...}" becomes My.Addin.addin in
// `folder_`, with Library set to the canonical file.
AddinRegistrar::Outcome AddinRegistrar::writeManifests(const std::string& output) {
    std::vector<std::pair<std::string, std::string>> ids;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string tag, progId, clsid;
        std::getline(fields, tag, '\t');
        std::getline(fields, progId, '\t');
        std::getline(fields, clsid, '\t');
        if (tag != "addin") continue;
        if (!isProgId(progId) || !isClassId(clsid))
            return Fail(0, "The library describes an add-in with a malformed id (\"" + progId +
                               "\", \"" + clsid + "\").");
        ids.emplace_back(progId, clsid);
    }
    if (ids.empty()) return Fail(0, "The library describes no add-in.");
    std::error_code ec;
    fs::create_directories(folder_, ec);
    std::vector<std::string> registered;
    for (const auto& [progId, clsid] : ids) {
        const std::string text =
            "[Addin]\nProgID=" + progId + "\nCLSID=" + clsid + "\nLibrary=" + file_.string() + "\n";
        // Each manifest is written atomically. The first failed write returns its error, and
        // manifests written before it remain.
        if (auto w = platform::writeFileAtomic(folder_ / (progId + ".addin"), text); !w)
            return w.error();
        registered.push_back(progId);
    }
    return registered;
}

namespace {
void describeToStdout(const char* progId, const char* clsid, void*) {
    // A null id prints as empty, which `writeManifests` then rejects as malformed.
    std::printf("addin\t%s\t%s\n", progId ? progId : "", clsid ? clsid : "");
}
}  // namespace

// Runs inside the helper process. Exit codes 10 to 13 tell the failures apart, and each message
// goes to stderr, which `finished` reports as the failure text.
int AddinRegistrar::runHelper(const std::string& library) {
    std::error_code ec;
    const fs::path file = fs::absolute(library, ec);
    if (ec || !fs::is_regular_file(file, ec)) {
        std::fprintf(stderr, "There is no file %s.\n", library.c_str());
        return 10;
    }
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = ::dlerror();
        std::fprintf(stderr, "%s is not a library that can be loaded: %s\n", library.c_str(),
                     e ? e : "");
        return 11;
    }
    auto reg = reinterpret_cast<QuestralAddinRegister>(::dlsym(handle, QUESTRAL_ADDIN_REGISTER));
    if (!reg) {
        std::fprintf(stderr, "%s has no entry %s.\n", library.c_str(), QUESTRAL_ADDIN_REGISTER);
        return 12;
    }
    const int result = reg(&describeToStdout, nullptr);
    // Flushed so every described line reaches the launcher before the helper exits.
    std::fflush(stdout);
    if (result != 0) {
        std::fprintf(stderr, "The library's registration reported failure %d.\n", result);
        return 13;
    }
    return 0;
}

}  // namespace questral::hosting

#include "platform/qt/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>
#include <vector>

// libICE's header names Bool, Status, True and False as macros, which Qt's and gtest's headers
// use as names: it comes last, and they go.
#include <X11/ICE/ICElib.h>
#undef Bool
#undef Status
#undef True
#undef False

namespace platform {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

int pipeRead = -1, pipeWrite = -1;  // made once, kept for the process's life

struct Keeper {
    QPointer<QObject> owner;
    std::function<void()> keep;
};
std::vector<Keeper>& keepers() {
    static std::vector<Keeper> all;
    return all;
}
std::function<void(int)>& testEnd() {
    static std::function<void(int)> end;
    return end;
}
QPointer<QSocketNotifier>& notifier() {
    static QPointer<QSocketNotifier> n;
    return n;
}

// Only what is safe in a signal handler: one write, errno left as it was.
void onSignal(int signal) {
    const int saved = errno;
    const char number = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(pipeWrite, &number, 1);
    errno = saved;
}

void install(int signal) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Back to the default at once: a second signal while the work is kept ends the program.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

void runKeepers() {
    std::vector<Keeper> now = keepers();  // a keeper may register or go
    for (const Keeper& k : now)
        if (k.owner) k.keep();
}

IceIOErrorHandler& iceEnd() {
    static IceIOErrorHandler previous = nullptr;
    return previous;
}

// The session manager's connection broke (it died, or its socket did): libICE's own handler
// ends the program at once. Qt reads the connection on the event loop, so the keepers run here
// as they do for a signal, then the program ends as it would have.
void onIceIOError(IceConn connection) {
    runKeepers();
    if (testEnd()) {
        testEnd()(0);
        return;
    }
    if (iceEnd() != nullptr) iceEnd()(connection);
    std::exit(1);
}

void keepAndEnd() {
    char number = 0;
    while (::read(pipeRead, &number, 1) == 1) {
        const int signal = number;
        runKeepers();
        if (testEnd()) {
            testEnd()(signal);
            install(signal);
            continue;
        }
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
}

bool setUp() {
    if (pipeRead < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        pipeRead = fds[0];
        pipeWrite = fds[1];
    }
    for (int signal : kStopSignals) {
        // A program that ignores the signal, or handles it itself, keeps doing so.
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        install(signal);
    }
    // Installed once: the handler before ours (libICE's, which exits) ends the program after it.
    static const bool iceTaken = [] {
        iceEnd() = IceSetIOErrorHandler(onIceIOError);
        return true;
    }();
    (void)iceTaken;
    // The notifier goes with the application; a later one gets its own.
    if (!notifier() && QCoreApplication::instance() != nullptr) {
        notifier() =
            new QSocketNotifier(pipeRead, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier(), &QSocketNotifier::activated, [] { keepAndEnd(); });
    }
    return true;
}

}  // namespace

void keepOnStopSignals(QObject* owner, std::function<void()> keep) {
    if (!setUp()) return;
    std::erase_if(keepers(), [](const Keeper& k) { return !k.owner; });
    keepers().push_back({owner, std::move(keep)});
}

void setStopSignalEnd(std::function<void(int signal)> end) { testEnd() = std::move(end); }

}  // namespace platform

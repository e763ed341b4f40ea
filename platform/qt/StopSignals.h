#pragma once
// SIGTERM, SIGHUP, SIGINT and SIGQUIT (the session, the terminal's Ctrl-C and Ctrl-\, `kill`)
// still end the program, but only after what it holds was kept: the signal handler does nothing but
// write the signal's number to a pipe, which a socket notifier reads on the main thread's event
// loop, also under a modal dialog. There every keeper registered runs, then the signal is raised
// again with its default action, so the program ends as the signal says. A second signal before
// that ends it at once; a signal the program was started ignoring (nohup, a background job), or
// handles itself, stays so. A session manager that goes away (its connection broken) ends the
// program the same way: the keepers run, then the program exits as libICE's own handler would have
// made it.

#include <QObject>
#include <functional>

namespace platform {

// Registers `keep` for as long as `owner` lives, and takes each stop signal still at its default
// action. On the main thread, with the application made.
void keepOnStopSignals(QObject* owner, std::function<void()> keep);

// For tests: what ends the program after the keepers ran, instead of the signal's default
// action (the handler is then installed again) or the exit of a lost session manager (signal
// 0); null for the default.
void setStopSignalEnd(std::function<void(int signal)> end);

}  // namespace platform

#include "signals.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

// SIGUSR2 is the private wake-up for CancelTerminationWait. SIGHUP (the
// terminal of a server started from a shell went away) ends the program in
// order too, rather than killing it before it has saved.
sigset_t WaitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR2);
    return set;
}

}  // namespace

void BlockTerminationSignals() {
    const sigset_t set = WaitedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A client that disconnects mid-write must give an error, not kill us.
    std::signal(SIGPIPE, SIG_IGN);
}

int WaitForTerminationSignal() {
    const sigset_t set = WaitedSignals();
    int sig = 0;
    if (sigwait(&set, &sig) != 0) return 0;
    return sig == SIGUSR2 ? 0 : sig;
}

void CancelTerminationWait() { kill(getpid(), SIGUSR2); }

void IgnoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace corvane::platform

#pragma once
// Orderly ending on SIGTERM, SIGINT and SIGHUP.
//
// BlockTerminationSignals must run on the main thread before any other thread
// starts, so that every thread inherits the blocked mask and the signals are
// only ever taken by WaitForTerminationSignal.

namespace corvane::platform {

void BlockTerminationSignals();

// Waits (on a thread of the caller's choosing) until SIGTERM, SIGINT or
// SIGHUP arrives, or until CancelTerminationWait is called; returns the signal
// number, or 0 when cancelled.
int WaitForTerminationSignal();

// Wakes a WaitForTerminationSignal that is still waiting (used when the
// program ends for another reason).
void CancelTerminationWait();

// Writes to a connection the peer has closed fail with EPIPE instead of
// ending the process with SIGPIPE, for code that writes to sockets without
// MSG_NOSIGNAL (the TLS library). Process-wide; any thread.
void IgnoreBrokenPipes();

}  // namespace corvane::platform

#pragma once
// The program's life cycle without windows: start-up, the single instance
// per data folder with its handoff, the folder switches, the server run and
// the orderly shutdown.
//
// Start-up, in this order: the data folder; the single instance; the
// anonymous account; the settings (a missing access-log folder falls back to
// the default log); the published values; the languages; the switch walk;
// the anonymous account saved. A second start then hands over to the first
// (reload the anonymous account; show the options when no switch did work)
// and ends. A first start loads the block list, the other accounts and the
// last connections, shows the start-up balloon once, sets the greeting,
// starts the server and runs the event loop until SIGTERM or SIGINT. Then
// the service is destroyed (every session ends) and every account, the block
// list and the settings are saved.
//
// Threads: main thread only, which must own the QCoreApplication (or
// QApplication) that exists for the whole call. A thread of the runner's own
// waits for the termination signals; they are blocked at the start of the
// call, before it starts any thread.

#include <functional>
#include <memory>
#include <ostream>

#include "app/command_line.h"
#include "session/ftp_service.h"

namespace corvane::app {

using FtpServiceFactory = std::function<std::unique_ptr<session::FtpService>(session::UiBridge&)>;

// Exit codes of RunProgram.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStartFailed = 1;

// Runs the program for a parsed command line of action kRun. `out` takes the
// line announcing the port and the balloons; `err` the notices and errors.
// Returns the exit code: 0 after a signal, a second start or switches that
// end the program; 1 when the server could not start.
int RunProgram(const CommandLine& commandLine, const FtpServiceFactory& createService, std::ostream& out,
               std::ostream& err);

// The line printed once the server listens; tests and scripts wait for it.
std::string ListeningLine(int port, const std::string& dataFolder);

}  // namespace corvane::app

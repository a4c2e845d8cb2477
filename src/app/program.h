#pragma once
// The program's command-line flow for a server run: the data folder, the
// single instance per data folder with its handoff, the folder switches,
// and then the run of the chosen front end through the shared start-up and
// shutdown sequences (session/lifecycle.h).
//
// In this order: the data folder; the single instance; the start-up state
// (anonymous account, settings, published values, languages); the switch
// walk; the anonymous account saved. A second start then hands over to the
// first (reload the anonymous account; show the options when no switch did
// work) and ends; switches that end the program end it here. A first start
// loads the server state, creates its front end and serves until the front
// end's run ends, then saves in order.
//
// Threads: main thread only, which must own the Qt application object of
// the front end (CreateApplication) for the whole call. The termination
// signals are blocked at the start of the call, before it starts any thread.

#include <ostream>

#include "app/command_line.h"
#include "app/front_end_choice.h"
#include "session/lifecycle.h"

namespace corvane::app {

using session::FtpServiceFactory;

// Exit codes of RunProgram.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStartFailed = 1;
inline constexpr int kExitSaveFailed = 3;     // a stored file could not be written (it was kept whole)
inline constexpr int kExitHandOffFailed = 4;  // a second start whose requests no instance took

// Runs the program for a parsed command line of action kRun with a front
// end of the given kind. `out` and `err` are given to the front end; `err`
// also takes the refusals of the switches and a failed handoff. Returns the
// exit code: 0 after the run, a second start or switches that end the
// program; kExitStartFailed when the server could not start; kExitSaveFailed
// when a file could not be saved (each is named on `err` or through the
// front end): by the shutdown of a run, or by a start that ends after its
// switches; kExitHandOffFailed when a second start could not hand over to
// the running instance (said on `err`).
int RunProgram(const CommandLine& commandLine, FrontEndKind frontEndKind, const FtpServiceFactory& createService,
               std::ostream& out, std::ostream& err);

// The --reload command: asks the server running on the data folder of
// `commandLine` to reload the anonymous account from its file, the request a
// second start sends, and nothing else (no options window, no switches).
// This is how a service manager makes a running server take an account file
// changed behind its back. Says what happened on `out` or `err`; returns 0
// when the running server has reloaded, kExitHandOffFailed when none answered.
// Main thread, with a Qt application object.
int ReloadRunningInstance(const CommandLine& commandLine, std::ostream& out, std::ostream& err);

}  // namespace corvane::app

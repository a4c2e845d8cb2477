#pragma once
// The front end of a program without windows: balloons become lines on
// standard output, redraws are dropped, the start of the server is announced
// with one line that scripts wait for, and the program runs until SIGTERM,
// SIGINT or SIGHUP.
//
// Threads: the UiBridge members and PrintLine may be called from any thread;
// one mutex keeps the lines of concurrent callers whole. The FrontEnd
// members are called on the main thread, which owns the QCoreApplication.

#include <mutex>
#include <ostream>
#include <string>

#include "session/front_end.h"

namespace corvane::app {

class HeadlessFrontEnd final : public session::FrontEnd {
public:
    // `out` takes the balloons and the listening line, `err` the reason of a
    // failed start and the files that could not be saved.
    HeadlessFrontEnd(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    void RequestConnectionPagesRefresh() override {}
    void ScheduleConnectionPagesRefresh() override {}
    void RequestBlockPageRefresh() override {}
    // The balloon's text as one line (line breaks become spaces, other
    // control characters are escaped: platform::EscapeForTerminal), flushed.
    void ShowBalloon(int timeoutMs, const std::string& text) override;

    // Prints ListeningLine for the data folder.
    void ServerListening(int port) override;
    // The busy-port text of the language, then the port and the reason.
    void ServerStartFailed(int port, const std::string& reason) override;
    // Kept for the start line (TlsLine).
    void TlsOffered(const std::string& fingerprint, int implicitPort) override;
    // Names the file and the reason on the error stream.
    void TlsStartFailed(int port, const std::string& reason) override;
    // The Qt event loop, ended by SIGTERM, SIGINT or SIGHUP. The signals must have
    // been blocked (platform::BlockTerminationSignals) before any thread
    // started.
    void RunUntilExit(session::FtpService& service) override;
    // Nothing shows the account.
    void AnonymousAccountReloaded() override {}
    // Without windows there are no options to show.
    void ShowOptions() override {}
    // A line on the error stream: nobody watches the balloons of a server
    // that is shutting down.
    void SaveFailed(const std::string& text) override;

    // Writes `line` and a line break, flushed, under the same mutex.
    void PrintLine(const std::string& line);

private:
    std::mutex mutex_;  // guards out_
    std::ostream& out_;
    std::ostream& err_;  // main thread only
    std::string tls_;    // TlsLine of the running server, or empty
};

// The line printed once the server listens; tests and scripts wait for it.
std::string ListeningLine(int port, const std::string& dataFolder);
// What the start line adds when TLS is offered: ", TLS certificate SHA-256
// <fingerprint>" and, with an implicit port, ", implicit TLS on port N".
std::string TlsLine(const std::string& fingerprint, int implicitPort);

}  // namespace corvane::app

#pragma once
// What a front end (the headless runner, the desktop windows) gives the
// program: the user-interface requests of the session handlers (UiBridge),
// how the start of the server is shown, the run until the user or a signal
// ends the program, and the requests of a second start of the same data
// folder.
//
// Threads: the UiBridge members are called from session threads, several at
// once (see UiBridge). Every member declared here is called on the main
// thread, the one that owns the Qt application object.

#include <string>

#include "session/ftp_service.h"

namespace corvane::session {

class FrontEnd : public UiBridge {
public:
    // The server listens on `port` (the one the system chose for port 0).
    virtual void ServerListening(int port) = 0;
    // The server could not listen on `port`; `reason` is the system's text.
    // The program then shuts down in order without running.
    virtual void ServerStartFailed(int port, const std::string& reason) = 0;
    // The server listens with TLS offered: `fingerprint` is the SHA-256
    // fingerprint of its certificate, `implicitPort` the implicit TLS port
    // (0: none). Called just before ServerListening.
    virtual void TlsOffered(const std::string& fingerprint, int implicitPort) {
        (void)fingerprint;
        (void)implicitPort;
    }
    // TLS could not be set up (`reason` names the file and what is wrong
    // with it); nothing listens and the program shuts down in order.
    virtual void TlsStartFailed(int port, const std::string& reason) { ServerStartFailed(port, reason); }

    // Runs the event loop until the user chooses Exit or SIGTERM or SIGINT
    // arrives. `service` listens and lives for the whole call (for the
    // connection pages, Kick, and stopping and starting the server); requests
    // of a second start are delivered from inside the loop.
    virtual void RunUntilExit(FtpService& service) = 0;

    // A second start changed the anonymous account's file, and the account
    // table has reloaded it: redraw whatever shows that account.
    virtual void AnonymousAccountReloaded() = 0;
    // A second start that did no work asks to show the options on their
    // Shares page.
    virtual void ShowOptions() = 0;

    // A file could not be saved at the end of the run; `text` names it and
    // says that the old file was kept (SaveFailureText). A balloon unless
    // the front end has a better place for it.
    virtual void SaveFailed(const std::string& text) { ShowBalloon(kSaveFailedBalloonMs, text); }

    static constexpr int kSaveFailedBalloonMs = 10000;
};

}  // namespace corvane::session

#pragma once
// The front end of the program on a desktop: the DesktopShell (tray icon,
// menu, options window, balloons) tied to the FTP service.
//
// OK in the options window sets the greeting at once; a changed port,
// connection limit or network setting (listen addresses, passive ports and
// address) moves the server to the new values when it can listen there,
// and otherwise keeps it where it was and tells the user the system's
// reason. Sessions connected at that moment are never cut
// (FtpService::Reconfigure).
//
// Threads: the UiBridge members may be called from any thread (balloons are
// handed to the GUI thread, and so are the redraws of the connection pages,
// coalesced there). The FrontEnd members are
// called on the main thread, which owns the QApplication.

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "config/network.h"
#include "session/front_end.h"
#include "ui/desktop_shell.h"

namespace corvane::ui {

class DesktopFrontEnd final : public session::FrontEnd {
public:
    struct Options {
        // Prints the line that says the server listens (scripts wait for it).
        std::function<void(int port)> announceListening;
        // Runs the event loop until QCoreApplication::quit or a termination signal.
        std::function<void()> runEventLoop;
        // Where balloons go without a desktop to show them, and the reason of a failed start.
        std::ostream* out = nullptr;
        std::ostream* err = nullptr;
    };

    explicit DesktopFrontEnd(Options options);
    // With hooks of a test's own.
    DesktopFrontEnd(Options options, ShellHooks hooks);
    ~DesktopFrontEnd() override;

    // Handed to the Connections page, which coalesces them on the GUI thread.
    void RequestConnectionPagesRefresh() override;
    void ScheduleConnectionPagesRefresh() override;
    void RequestBlockPageRefresh() override;
    void ShowBalloon(int timeoutMs, const std::string& text) override;

    void ServerListening(int port) override;
    // The busy-port message with the port and the system's reason.
    void ServerStartFailed(int port, const std::string& reason) override;
    void RunUntilExit(session::FtpService& service) override;
    void AnonymousAccountReloaded() override;
    void ShowOptions() override;

    DesktopShell& Shell() { return *shell_; }

    // Applies what OK changed to `service`: the greeting, and the port,
    // connection limit and network settings when they changed.
    void ApplyToService(session::FtpService& service, const config::Settings& before);

private:
    Options options_;
    ShellHooks hooks_;
    std::unique_ptr<DesktopShell> shell_;
    session::FtpService* service_ = nullptr;  // set while RunUntilExit runs
    config::Network serviceNetwork_;          // the network settings the service runs with
};

}  // namespace corvane::ui

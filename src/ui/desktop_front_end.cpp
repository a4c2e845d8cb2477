/*
 * Ties the desktop shell to the FTP service. The service's redraw and balloon requests pass
 * straight through to the shell's Connections page and balloon queue. RunUntilExit hands the
 * service to that page for as long as the event loop runs, then takes it back. OK in the options
 * window reaches ApplyToService through the OptionsApplied signal, which resets the greeting. Only
 * when the port, connection limit or network settings differ does it reconfigure the service, and
 * a failure is shown as a warning. serviceNetwork_ holds the network settings last applied, so
 * each OK compares against what the service really runs with.
 */
#include "ui/desktop_front_end.h"

#include <QString>
#include <exception>

#include "config/current_settings.h"
#include "config/language.h"
#include "config/network.h"
#include "ui/connections_page.h"
#include "ui/icons.h"
#include "ui/shares_page.h"

namespace corvane::ui {

namespace {

const char* const kMessageTitle = "Corvane FTP Server PRO";

// A custom greeting wins only while its option is on; otherwise the language's standard greeting
// is used.
std::string GreetingLine(const config::Settings& settings) {
    if (config::On(settings.useCustomGreeting)) return config::FieldText(settings.customGreeting);
    return config::Text("msgGreetingMessage");
}

QString Text(const char* key) { return QString::fromStdString(config::Text(key)); }

// Line breaks become spaces so each balloon prints as exactly one output line; with a null stream
// the text is dropped, and each line is flushed at once.
ShellHooks HooksPrintingTo(std::ostream* out) {
    return DesktopHooks([out](const std::string& text) {
        if (!out) return;
        std::string line = text;
        for (char& c : line) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        *out << line << '\n';
        out->flush();
    });
}

}  // namespace

DesktopFrontEnd::DesktopFrontEnd(Options options) : DesktopFrontEnd(options, HooksPrintingTo(options.out)) {}

// hooks_ is initialised with a copy before the body moves `hooks` into the shell, so the front end
// keeps its own warn function.
DesktopFrontEnd::DesktopFrontEnd(Options options, ShellHooks hooks) : options_(std::move(options)), hooks_(hooks) {
    // Runs before the shell is built, because the shell's constructor takes the program icon from
    // these resources.
    RegisterUiResources();
    shell_ = std::make_unique<DesktopShell>(std::move(hooks));
    // Acts only while service_ is set, that is during RunUntilExit; an OK outside that time
    // changes nothing in a service.
    QObject::connect(shell_.get(), &DesktopShell::OptionsApplied, shell_.get(), [this](const config::Settings& before) {
        if (service_) ApplyToService(*service_, before);
    });
}

DesktopFrontEnd::~DesktopFrontEnd() = default;

void DesktopFrontEnd::ShowBalloon(int timeoutMs, const std::string& text) { shell_->PostBalloon(timeoutMs, text); }

void DesktopFrontEnd::RequestConnectionPagesRefresh() { shell_->Window().Connections().RequestRefresh(); }
void DesktopFrontEnd::ScheduleConnectionPagesRefresh() { shell_->Window().Connections().ScheduleRefresh(); }
void DesktopFrontEnd::RequestBlockPageRefresh() { shell_->Window().Connections().RequestBlockRefresh(); }

void DesktopFrontEnd::ServerListening(int port) {
    shell_->SetServerActive(true);
    shell_->Window().Shares().SetServerPort(port);
    if (options_.announceListening) options_.announceListening(port);
}

void DesktopFrontEnd::ServerStartFailed(int port, const std::string& reason) {
    if (options_.err)
        *options_.err << config::Text("msgBusyPort") << '\n'
                      << "Cannot listen on port " << port << ": " << reason << '\n';
    // No parent window, since the options window may not be showing when the start fails.
    hooks_.warn(nullptr, QString::fromLatin1(kMessageTitle),
                Text("msgBusyPort") + QStringLiteral("\n\n") + QString::fromStdString(reason));
}

void DesktopFrontEnd::RunUntilExit(session::FtpService& service) {
    service_ = &service;
    // Recorded before the loop so the first OK compares the network settings against those the
    // service started with.
    serviceNetwork_ = config::CurrentNetwork();
    shell_->Window().Connections().SetService(&service);
    shell_->Start();
    if (options_.runEventLoop) options_.runEventLoop();
    // The page lets go of the service before service_ is cleared, so nothing on the page refers to
    // it after the loop.
    shell_->Window().Connections().SetService(nullptr);
    service_ = nullptr;
    shell_->Window().hide();
}

void DesktopFrontEnd::ShowOptions() { shell_->ShowOptions(); }

void DesktopFrontEnd::AnonymousAccountReloaded() { shell_->Window().Shares().RefillUsers(); }

void DesktopFrontEnd::ApplyToService(session::FtpService& service, const config::Settings& before) {
    const config::Settings now = config::CurrentSettings();
    service.SetGreeting(GreetingLine(now));
    const config::Network network = config::CurrentNetwork();
    const bool portOrLimit = now.ftpPort != before.ftpPort || now.maxConnections != before.maxConnections;
    // Nothing but the greeting changed, so the listening socket is left alone.
    if (!portOrLimit && network == serviceNetwork_) return;
    const int oldPort = service.ListeningPort();
    // A port given on the command line stays while only other values change.
    const int newPort = now.ftpPort != before.ftpPort || oldPort == 0 ? now.ftpPort : oldPort;
    try {
        // The service listens on the new port before it lets the old one
        // go, so a port it cannot take leaves it serving where it was; the
        // sessions connected now are not touched either way.
        service.Reconfigure(newPort, now.maxConnections);
        // Updated only on success, so after a failure the next OK still sees the network as
        // changed and tries again.
        serviceNetwork_ = network;
    } catch (const std::exception& e) {
        hooks_.warn(&shell_->Window(), QString::fromLatin1(kMessageTitle), QString::fromStdString(e.what()));
    }
    // The menu follows the service whether or not the reconfiguration succeeded.
    shell_->SetServerActive(service.Active());
    if (service.Active()) shell_->Window().Shares().SetServerPort(service.ListeningPort());
}

}  // namespace corvane::ui

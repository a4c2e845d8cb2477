/*
 * Serves a run without windows by printing instead of drawing. Balloons and the listening line go
 * to `out` through PrintLine under one mutex, and failures go to `err`. The event loop runs in
 * RunUntilExit while a TerminationWatch exists.
 */
#include "app/headless_front_end.h"

#include <QCoreApplication>

#include "app/termination_watch.h"
#include "config/language.h"
#include "platform/data_folder.h"
#include "platform/terminal_text.h"

namespace corvane::app {

// Line breaks become spaces first, so each balloon stays one output line before escaping.
void HeadlessFrontEnd::ShowBalloon(int, const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    // Balloons carry names that clients chose; their control characters
    // must not act on the owner's terminal.
    PrintLine(platform::EscapeForTerminal(line));
}

// tls_ is appended here, so TlsOffered must come before ServerListening for the TLS part to
// appear.
void HeadlessFrontEnd::ServerListening(int port) { PrintLine(ListeningLine(port, platform::DataFolder()) + tls_); }

void HeadlessFrontEnd::TlsOffered(const std::string& fingerprint, int implicitPort) {
    tls_ = TlsLine(fingerprint, implicitPort);
}

void HeadlessFrontEnd::TlsStartFailed(int port, const std::string& reason) {
    err_ << "Cannot serve on port " << port << ": " << reason << '\n';
}

void HeadlessFrontEnd::ServerStartFailed(int port, const std::string& reason) {
    err_ << config::Text("msgBusyPort") << '\n' << "Cannot listen on port " << port << ": " << reason << '\n';
}

void HeadlessFrontEnd::SaveFailed(const std::string& text) {
    err_ << "corvane-ftpserver: " << platform::EscapeForTerminal(text) << '\n';
    err_.flush();
}

void HeadlessFrontEnd::RunUntilExit(session::FtpService&) {
    TerminationWatch watch;
    QCoreApplication::exec();
}

void HeadlessFrontEnd::PrintLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

std::string TlsLine(const std::string& fingerprint, int implicitPort) {
    std::string line = ", TLS certificate SHA-256 " + fingerprint;
    // For example, ("AB:CD", 990) gives ", TLS certificate SHA-256 AB:CD, implicit TLS on port
    // 990", and port 0 leaves out the second part.
    if (implicitPort > 0) line += ", implicit TLS on port " + std::to_string(implicitPort);
    return line;
}

std::string ListeningLine(int port, const std::string& dataFolder) {
    // For example, (2121, "/srv/ftp") gives "Corvane FTP Server listening on port 2121, data
    // folder /srv/ftp".
    return "Corvane FTP Server listening on port " + std::to_string(port) + ", data folder " + dataFolder;
}

}  // namespace corvane::app

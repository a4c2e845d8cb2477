// The FTP service: the engine's server with the session handlers as its
// handler, started and stopped by the application.

#include "session/ftp_service.h"

#include <mutex>

#include "config/network.h"
#include "config/protection.h"
#include "ftp/server.h"
#include "records/record_lists.h"
#include "session/bans.h"
#include "session/files.h"
#include "session/folders.h"
#include "session/login.h"
#include "session/tracking.h"

namespace corvane::session {

namespace {

// Error texts may hold line breaks; a start error is one line.
std::string OneLine(std::string text) {
    // Each CR or LF first becomes a space, then runs of spaces collapse to one, so "bind
    // failed\r\n  in use" (four spaces in a row) comes out as "bind failed in use"; a single
    // leading or trailing space can remain.
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    std::string clean;
    for (char c : text) {
        if (c != ' ' || clean.empty() || clean.back() != ' ') clean.push_back(c);
    }
    return clean;
}

// Copies the protection settings into the engine's config, turning the minute and second counts
// into chrono durations.
void ApplyProtection(ftp::Config& config, const config::Protection& protection) {
    config.banAfter = protection.banAfter;
    config.banTime = std::chrono::minutes(protection.banMinutes);
    config.maxPerAddress = protection.maxPerAddress;
    config.throttleLoopback = protection.throttleLoopback;
    config.loginTimeout = std::chrono::seconds(protection.loginTimeoutSeconds);
    config.idleTimeout = std::chrono::seconds(protection.idleTimeoutSeconds);
}

// Builds the listening endpoints from the configured address texts, each given the requested port.
void ApplyNetwork(ftp::Config& config, int port, const config::Network& network) {
    const auto wanted = static_cast<std::uint16_t>(port);
    config.bindings.clear();
    for (const std::string& text : network.listenAddresses) {
        // An address text that does not parse is skipped silently rather than failing the start.
        if (const auto address = ftp::Endpoint::Parse(text, wanted)) config.bindings.push_back(*address);
    }
    // When no address survives, including an empty list, it listens on every IPv4 and IPv6
    // address, with IPv6 marked optional.
    if (config.bindings.empty()) {
        config.bindings = {ftp::Endpoint::AnyV4(wanted), *ftp::Endpoint::Parse("::", wanted)};
        config.ipv6Optional = true;
    }
    config.passivePortFirst = network.passivePorts.first;
    config.passivePortLast = network.passivePorts.last;
    // The passive address is parsed only when one is configured; otherwise the engine's default is
    // left in place.
    if (!network.passiveAddress.empty()) config.passiveAddress = ftp::Endpoint::Parse(network.passiveAddress);
}

// A positive maxConnections is both the listen queue and the connection limit: 5 gives 5 and 5.
// Zero or a negative value gives a queue of 15 and a limit of 0.
ftp::Config ServerConfig(int port, int maxConnections) {
    ftp::Config config;
    ApplyNetwork(config, port, config::CurrentNetwork());
    config.listenQueue = maxConnections > 0 ? maxConnections : 15;
    config.maxConnections = maxConnections > 0 ? maxConnections : 0;
    config.Emulate(ftp::System::kUnix);
    // Listings are in the UNIX style, and clients pick their listing
    // parser by this answer.
    config.systemType = "UNIX Type: L8";
    ApplyProtection(config, config::CurrentProtection());
    return config;
}

// Serves the application as FtpService and the engine, privately, as its ftp::Handler. Every
// handler callback forwards to the matching session:: function along with ui_.
class FtpServiceImpl final : public FtpService, private ftp::Handler {
public:
    explicit FtpServiceImpl(UiBridge& ui) : ui_(ui) {}
    // The server goes first: its sessions still call this handler.
    ~FtpServiceImpl() override { server_.reset(); }

    void Start(int port, int maxConnections) override {
        try {
            // Any engine exception becomes an FtpStartError of the form "Port 21: <one-line
            // reason>".
            server_->Start(ServerConfig(port, maxConnections));
        } catch (const std::exception& e) {
            throw FtpStartError("Port " + std::to_string(port) + ": " + OneLine(e.what()));
        }
    }

    void Reconfigure(int port, int maxConnections) override {
        try {
            // Wraps errors the same way as Start, so callers see one error type for both.
            server_->Reconfigure(ServerConfig(port, maxConnections));
        } catch (const std::exception& e) {
            throw FtpStartError("Port " + std::to_string(port) + ": " + OneLine(e.what()));
        }
    }

    // A stop that gives up waiting leaves the server stopped all the same;
    // the last sessions end on their own.
    void Stop() override { server_->Stop(); }

    bool Active() const override { return server_->IsRunning(); }

    int ListeningPort() const override {
        // Returns 0 when stopped or bound to nothing; otherwise the port of the first bound
        // endpoint.
        if (!server_->IsRunning()) return 0;
        const auto listening = server_->Listening();
        return listening.empty() ? 0 : listening.front().Port();
    }

    void SetGreeting(const std::string& line) override {
        // Guarded by greetingLock_, because session threads read greeting_ concurrently in
        // Greeting.
        std::lock_guard lock(greetingLock_);
        greeting_ = line;
    }

    // The rows are read from the live server, sorted by folder or otherwise, in the requested
    // direction.
    std::vector<ActiveConnectionRow> ActiveConnections(bool sortByFolder, bool descending) const override {
        return ActiveRows(*server_, sortByFolder, descending);
    }

    void LiftBan(const std::string& host) override {
        // The engine's ban is lifted only when the host text parses as an address. The block list
        // is cleaned either way.
        if (const auto peer = ftp::Endpoint::Parse(host)) server_->LiftBan(*peer);
        records::blockList.WithLocked([&](records::TimedRecordList& list) {
            const int index = list.IndexOf(host);
            // Only an automatic entry is removed; a block the user added by hand stays in the
            // list.
            if (index >= 0 && list.At(static_cast<std::size_t>(index)).flag == records::kBlockAutomatic)
                list.RemoveAt(index);
        });
        // Refreshed even when nothing was removed.
        ui_.RequestBlockPageRefresh();
    }

    void Kick(const std::string& host) override {
        // The connection pages are redrawn afterwards so the kicked sessions drop out of view.
        KickAddress(*server_, host);
        ui_.RequestConnectionPagesRefresh();
    }

private:
    // --- the engine's handler (session threads) ---

    // The greeting may change while clients connect: each new one reads it
    // under the lock.
    ftp::Reply Greeting() override {
        std::lock_guard lock(greetingLock_);
        return ftp::Reply(220, greeting_);
    }
    bool Login(ftp::Session& session, const std::string& user, const std::string& password) override {
        return UserLogin(ui_, session, user, password);
    }
    ftp::Result<std::string> ChangeDirectory(ftp::Session& session, const std::string& directory) override {
        return session::ChangeDirectory(ui_, session, directory);
    }
    ftp::Outcome MakeDirectory(ftp::Session& session, const std::string& directory) override {
        return session::MakeDirectory(ui_, session, directory);
    }
    ftp::Outcome RemoveDirectory(ftp::Session& session, const std::string& directory) override {
        return session::RemoveDirectory(ui_, session, directory);
    }
    ftp::Outcome DeleteFile(ftp::Session& session, const std::string& path) override {
        return session::DeleteFile(ui_, session, path);
    }
    ftp::Outcome RenameFile(ftp::Session& session, const std::string& from, const std::string& to) override {
        return session::RenameFile(ui_, session, from, to);
    }
    ftp::Result<std::int64_t> FileSize(ftp::Session& session, const std::string& path) override {
        return session::FileSize(ui_, session, path);
    }
    ftp::Result<std::unique_ptr<ftp::Stream>> RetrieveFile(ftp::Session& session, const std::string& path) override {
        return session::RetrieveFile(ui_, session, path);
    }
    ftp::Result<ftp::Upload> StoreFile(ftp::Session& session, const std::string& path, ftp::StoreMode mode) override {
        return session::StoreFile(ui_, session, path, mode);
    }
    ftp::Result<ftp::Listing> ListDirectory(ftp::Session& session, const std::string& path) override {
        return session::ListDirectory(ui_, session, path);
    }
    ftp::Result<ftp::ListEntry> Describe(ftp::Session& session, const std::string& path) override {
        return session::Describe(ui_, session, path);
    }
    ftp::Outcome SetModified(ftp::Session& session, const std::string& path, std::chrono::sys_seconds time) override {
        return session::SetModified(ui_, session, path, time);
    }
    void Banned(ftp::Session& session, std::chrono::seconds duration) override {
        // Writes the engine's ban into the application's block list for the peer, with the
        // engine's duration, then asks for the block page to be redrawn.
        AddAutomaticBan(session.PeerAddress(), duration);
        ui_.RequestBlockPageRefresh();
    }
    // Each session's end goes through Disconnect, which gets the UI bridge.
    void Disconnected(ftp::Session& session) override { Disconnect(ui_, session); }
    // Errors on a session thread are neither shown nor recorded.

    UiBridge& ui_;
    std::mutex greetingLock_;
    // The greeting stays "Ready." until SetGreeting replaces it.
    std::string greeting_ = "Ready.";
    // Declared last, so the server is built after ui_ and the greeting fields it may call into;
    // the destructor also resets it first.
    std::unique_ptr<ftp::Server> server_ = std::make_unique<ftp::Server>(static_cast<ftp::Handler&>(*this));
};

}  // namespace

// The caller owns the service, and ui must outlive it, because every handler call reaches ui_.
std::unique_ptr<FtpService> CreateFtpService(UiBridge& ui) { return std::make_unique<FtpServiceImpl>(ui); }

}  // namespace corvane::session

#include "ftp/server.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "ftp/commands.h"
#include "ftp/control_line.h"
#include "ftp/errors.h"
#include "platform/ascii.h"
#include "platform/thread.h"

namespace corvane::ftp {

namespace {
constexpr std::string_view kDosSystemType = "Windows 9x/NT.";
constexpr std::string_view kUnixSystemType = "UNIX type: L8.";

// The address a client is counted under: an IPv4 client on a dual-stack
// socket counts as the same host as on a plain IPv4 one.
std::string HostKey(const Endpoint& peer) {
    std::string text = peer.Text();
    if (peer.IsMappedV4() && text.starts_with("::ffff:")) text.erase(0, 7);
    return text;
}
}  // namespace

void Config::Emulate(System value) {
    system = value;
    const bool stock = platform::EqualsAsciiNoCase(systemType, kDosSystemType) ||
                       platform::EqualsAsciiNoCase(systemType, kUnixSystemType);
    if (!stock) return;
    systemType = value == System::kDos ? kDosSystemType : kUnixSystemType;
}

struct Server::Listener {
    Socket socket;
    std::atomic<bool> stopping{false};
    platform::Thread thread;
};

Server::Server(Handler& handler) : handler_(handler), loginGuard_(std::make_unique<LoginGuard>()) {}

Server::~Server() {
    Stop();
    // Sessions that outlived the stop's wait are waited for here, so none
    // of them ever sees a half-destroyed server.
    std::unique_lock lock(sessionsLock_);
    sessionsEmpty_.wait(lock, [this] { return sessions_.empty(); });
}

void Server::Start(Config config) {
    if (running_) Stop();
    config_ = std::make_shared<const Config>(std::move(config));
    loginGuard_->Configure(config_->banAfter, config_->banTime);
    listeningPorts_.clear();
    try {
        for (const Endpoint& binding : config_->bindings) {
            auto listener = std::make_unique<Listener>();
            listener->socket.Open(binding);
            // On this system address reuse only lets a restarted server bind
            // past old connections in TIME_WAIT; it never lets two listeners
            // share a port.
            listener->socket.SetReuseAddress();
            listener->socket.Bind(binding);
            listeningPorts_.push_back(listener->socket.Local().Port());
            listeners_.push_back(std::move(listener));
        }
        for (auto& listener : listeners_) {
            listener->socket.Listen(config_->listenQueue);
            Listener* raw = listener.get();
            if (!raw->thread.Start([this, raw] { AcceptLoop(*raw); })) throw Error("Thread could not be started.");
        }
    } catch (...) {
        running_ = true;
        Stop();
        throw;
    }
    running_ = true;
}

bool Server::Stop() {
    if (!running_) return true;
    for (auto& listener : listeners_) {
        listener->stopping = true;
        listener->socket.Shutdown();  // wakes the blocked accept
        listener->thread.Join();
        listener->socket.Close();
    }
    listeners_.clear();
    {
        std::lock_guard lock(sessionsLock_);
        for (Session* session : sessions_) session->ShutdownSockets();
    }
    const bool ended = WaitForNoSessions(config_->stopWait);
    running_ = false;
    return ended;
}

std::vector<Endpoint> Server::Listening() const {
    std::vector<Endpoint> endpoints;
    for (const auto& listener : listeners_) endpoints.push_back(listener->socket.Local());
    return endpoints;
}

bool Server::WaitForNoSessions(std::chrono::milliseconds wait) {
    std::unique_lock lock(sessionsLock_);
    return sessionsEmpty_.wait_for(lock, std::max(wait, std::chrono::milliseconds(0)),
                                   [this] { return sessions_.empty(); });
}

void Server::AcceptLoop(Listener& listener) {
    for (;;) {
        auto session = std::make_unique<Session>(*this, config_);
        try {
            if (!listener.socket.Accept(session->connection_.RawSocket()) || listener.stopping) return;
            Admit(std::move(session));
        } catch (const std::exception&) {
            if (listener.stopping) return;
            // A persistent failure (no descriptors left) must not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

void Server::Admit(std::unique_ptr<Session> session) {
    Connection& connection = session->connection_;
    connection.MarkOpen();
    connection.RawSocket().SetNoDelay();
    session->peerAddress_ = connection.Peer().Text();
    Session* raw = session.get();
    const char* refusal = nullptr;
    {
        std::lock_guard lock(sessionsLock_);
        refusal = RefusalOf(connection.Peer());
        if (refusal == nullptr) sessions_.push_back(raw);
    }
    if (refusal != nullptr) {
        // The refused client learns why; the write cannot block the listener
        // for long, as the socket's buffer is empty.
        try {
            connection.WriteReply(Reply(421, refusal));
        } catch (...) {
        }
        connection.Disconnect();
        return;
    }
    // The greeting goes out here on the listener thread, so the client reads
    // it without waiting for the new thread; a failure is raised again on the
    // session thread.
    try {
        connection.WriteReply(handler_.Greeting());
    } catch (...) {
        raw->greetingFailure_ = std::current_exception();
    }
    // From here the session thread owns the session (`raw`) and frees it.
    static_cast<void>(session.release());
    if (!platform::StartDetachedThread([this, raw] { RunSession(raw); })) {
        RemoveSession(raw);
        delete raw;
        throw Error("Thread could not be started.");
    }
}

const char* Server::RefusalOf(const Endpoint& peer) const {
    const int limit = config_->maxConnections;
    if (limit > 0 && sessions_.size() >= static_cast<std::size_t>(limit)) return "Too many connections, try later.";
    if (!Throttles(peer)) return nullptr;
    if (IsBanned(peer)) return "Too many failed logins from your address, try later.";
    const int perAddress = config_->maxPerAddress;
    if (perAddress <= 0) return nullptr;
    const auto same = std::count_if(sessions_.begin(), sessions_.end(),
                                    [&](const Session* session) { return session->Peer().SameHost(peer); });
    return same >= perAddress ? "Too many connections from your address." : nullptr;
}

bool Server::Throttles(const Endpoint& peer) const { return config_->throttleLoopback || !peer.IsLoopback(); }

bool Server::ListensOn(std::uint16_t port) const {
    return std::find(listeningPorts_.begin(), listeningPorts_.end(), port) != listeningPorts_.end();
}

bool Server::IsBanned(const Endpoint& peer) const {
    return Throttles(peer) && loginGuard_->IsBanned(HostKey(peer), LoginGuard::Clock::now());
}

void Server::LiftBan(const Endpoint& peer) {
    if (loginGuard_) loginGuard_->Lift(HostKey(peer));
}

void Server::LoginFailed(Session& session) {
    if (!Throttles(session.Peer())) return;
    const LoginGuard::Failure failure = loginGuard_->Failed(HostKey(session.Peer()), LoginGuard::Clock::now());
    if (failure.banned) {
        try {
            handler_.Banned(session, config_->banTime);
        } catch (...) {
        }
    }
    // Only this session's thread waits: other sessions go on meanwhile.
    std::this_thread::sleep_for(failure.delay);
}

// How long the next command line may take to come: until the login or idle
// limit runs out; -1 for no limit.
int Server::ReadTimeout(const Session& session, std::chrono::steady_clock::time_point lastCommand) const {
    using std::chrono::steady_clock;
    const auto now = steady_clock::now();
    steady_clock::time_point deadline;
    if (!session.IsLoggedIn()) {
        deadline = session.connectedAt_ + config_->loginTimeout;
    } else if (config_->idleTimeout.count() > 0) {
        deadline = lastCommand + config_->idleTimeout;
    } else {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

void Server::RunSession(Session* raw) {
    std::unique_ptr<Session> owner(raw);
    Session& session = *raw;
    Connection& connection = session.connection_;
    try {
        if (session.greetingFailure_) std::rethrow_exception(session.greetingFailure_);
        if (!connection.IsConnected()) session.closing_ = true;
    } catch (const std::exception& e) {
        Report(session, e);
        session.closing_ = true;
    }
    auto lastCommand = std::chrono::steady_clock::now();
    while (!session.closing_) {
        try {
            if (!connection.IsConnected()) break;
            const int limit = ReadTimeout(session, lastCommand);
            const int wait = session.WakeTimeout(limit);
            const std::string line = connection.ReadLine(wait);
            session.ExpirePassiveListener();
            if (connection.ReadTimedOut()) {
                // Woken early to close an unused passive listener.
                if (wait != limit) continue;
                // A running transfer keeps the session from being idle.
                if (session.TransferRunning() && !connection.HasPartialLine()) {
                    lastCommand = std::chrono::steady_clock::now();
                    continue;
                }
                // A line begun but not ended within the read's bound (at most
                // a minute) closes the session too.
                if (ReadTimeout(session, lastCommand) > 0 && !connection.HasPartialLine()) continue;
                const char* reason = connection.HasPartialLine() ? "Command line not completed in time."
                                     : session.IsLoggedIn()      ? "Idle too long, closing control connection."
                                                                 : "Login timed out, closing control connection.";
                connection.WriteReply(Reply(421, reason));
                connection.Disconnect();
                break;
            }
            lastCommand = std::chrono::steady_clock::now();
            if (!line.empty()) ServeLine(session, line);
        } catch (const SocketError& e) {
            Report(session, e);
            if (e.Errno() == ECONNABORTED || e.Errno() == ECONNRESET || e.Errno() == EPIPE) connection.Disconnect();
        } catch (const ConnectionClosed& e) {
            Report(session, e);
        } catch (const std::exception& e) {
            Report(session, e);
            break;
        } catch (...) {
            break;
        }
        if (!connection.IsConnected()) break;
    }
    // A transfer still running ends first, so Disconnected is the last call
    // of the session and its stream has been freed by then.
    session.EndTransfer();
    try {
        handler_.Disconnected(session);
    } catch (...) {
    }
    connection.Disconnect();
    RemoveSession(raw);
    // From here on the server may already be gone: only the session itself
    // is touched (freed by `owner`).
}

void Server::ServeLine(Session& session, std::string_view line) {
    line = WithoutTelnetPrefix(line);
    std::string_view argument;
    const CommandSpec* entry = FindCommand(line, argument);
    if (entry == nullptr) {
        static const Reply kUnknown(500, "Syntax error, command unrecognized.");
        session.connection_.WriteReply(kUnknown);
        return;
    }
    Commands::Execute(*this, session, *entry, argument);
}

void Server::Report(Session& session, const std::exception& error) {
    try {
        handler_.Failed(session, error);
    } catch (...) {
        // A report must never end the reporting thread.
    }
}

void Server::RemoveSession(Session* session) {
    std::lock_guard lock(sessionsLock_);
    std::erase(sessions_, session);
    if (sessions_.empty()) sessionsEmpty_.notify_all();
}

std::size_t Server::SessionCount() const {
    std::lock_guard lock(sessionsLock_);
    return sessions_.size();
}

std::vector<SessionInfo> Server::Sessions() const {
    std::vector<SessionInfo> infos;
    std::lock_guard lock(sessionsLock_);
    infos.reserve(sessions_.size());
    for (const Session* session : sessions_) {
        infos.push_back({session->Peer(), session->UserName(), session->WorkingDir(), session->IsLoggedIn()});
    }
    return infos;
}

void Server::ForEachSession(const std::function<void(Session&)>& visit) const {
    std::lock_guard lock(sessionsLock_);
    for (Session* session : sessions_) visit(*session);
}

std::size_t Server::DisconnectPeer(const Endpoint& peer) {
    std::size_t count = 0;
    std::lock_guard lock(sessionsLock_);
    for (Session* session : sessions_) {
        if (session->Peer().SameHost(peer)) {
            session->ShutdownSockets();
            ++count;
        }
    }
    return count;
}

}  // namespace corvane::ftp

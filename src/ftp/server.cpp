#include "ftp/server.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "ftp/commands.h"
#include "ftp/control_line.h"
#include "ftp/errors.h"
#include "platform/ascii.h"
#include "platform/socket.h"
#include "platform/thread.h"

namespace corvane::ftp {

namespace {
constexpr std::string_view kDosSystemType = "Windows 9x/NT.";
constexpr std::string_view kUnixSystemType = "UNIX type: L8.";

// The address a client is counted under: an IPv4 client on a dual-stack
// socket counts as the same host as on a plain IPv4 one.
std::string HostKey(const Endpoint& peer) { return peer.HostText(); }

// The system has no IPv6 (switched off, or no such address here).
bool MissingIpv6(int error) { return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT; }

}  // namespace

void Config::Emulate(System value) {
    system = value;
    const bool stock = platform::EqualsAsciiNoCase(systemType, kDosSystemType) ||
                       platform::EqualsAsciiNoCase(systemType, kUnixSystemType);
    if (!stock) return;
    systemType = value == System::kDos ? kDosSystemType : kUnixSystemType;
}

struct Server::Listener {
    Endpoint requested;  // the binding as configured (port 0: left to the system)
    Socket socket;
    bool implicitTls = false;
    std::atomic<bool> stopping{false};
    platform::Thread thread;
};

// A listener serves a binding asked for by number that it was made for or
// that it has: a server started on port 0 keeps listening when asked for the
// port it got. A binding of port 0 is always bound anew.
bool Server::Serves(const Listener& listener, const Endpoint& binding, bool implicitTls) {
    return binding.Port() != 0 && listener.implicitTls == implicitTls &&
           (listener.requested == binding || listener.socket.Local() == binding);
}

bool Server::AskedFor(const Config& config, const Listener& listener) {
    const auto all = AllBindings(config);
    return std::any_of(all.begin(), all.end(),
                       [&](const auto& binding) { return Serves(listener, binding.first, binding.second); });
}

std::vector<std::pair<Endpoint, bool>> Server::AllBindings(const Config& config) {
    std::vector<std::pair<Endpoint, bool>> all;
    for (const Endpoint& binding : config.bindings) all.emplace_back(binding, false);
    if (config.OffersTls()) {
        for (const Endpoint& binding : config.implicitBindings) all.emplace_back(binding, true);
    }
    return all;
}

Server::Server(Handler& handler) : handler_(handler), loginGuard_(std::make_unique<LoginGuard>()) {}

Server::~Server() {
    Stop();
    // Sessions that outlived the stop's wait are waited for here, so none
    // of them ever sees a half-destroyed server.
    std::unique_lock lock(sessionsLock_);
    sessionsEmpty_.wait(lock, [this] { return sessions_.empty(); });
}

std::shared_ptr<const Config> Server::CurrentConfig() const {
    std::lock_guard lock(configLock_);
    return config_;
}

void Server::Start(Config config) {
    if (running_) Stop();
    auto next = std::make_shared<const Config>(std::move(config));
    std::vector<std::unique_ptr<Listener>> made = BindListeners(*next);
    {
        std::lock_guard lock(configLock_);
        config_ = next;
    }
    loginGuard_->Configure(next->banAfter, next->banTime);
    listeners_ = std::move(made);
    running_ = true;
    try {
        for (auto& listener : listeners_) listener->socket.Listen(next->listenQueue);
        StartListeners(listeners_);
    } catch (...) {
        Stop();
        throw;
    }
    NoteListeningPorts();
}

void Server::Reconfigure(Config config) {
    if (!running_) {
        Start(std::move(config));
        return;
    }
    auto next = std::make_shared<const Config>(std::move(config));
    // Everything that can fail comes first, while the old listeners still
    // serve: a failure leaves the server as it was.
    std::vector<std::unique_ptr<Listener>> made = BindListenersYielding(*next);
    const bool keepsOne = std::any_of(listeners_.begin(), listeners_.end(),
                                      [&](const auto& listener) { return AskedFor(*next, *listener); });
    if (made.empty() && !keepsOne) throw Error("No address to listen on.");
    for (auto& listener : made) listener->socket.Listen(next->listenQueue);
    std::shared_ptr<const Config> previous;
    {
        std::lock_guard lock(configLock_);
        previous = std::exchange(config_, next);
    }
    try {
        StartListeners(made);
    } catch (...) {
        StopListeners(made);
        std::lock_guard lock(configLock_);
        config_ = previous;
        throw;
    }
    loginGuard_->Configure(next->banAfter, next->banTime);
    std::vector<std::unique_ptr<Listener>> dropped;
    for (auto& listener : listeners_) {
        if (AskedFor(*next, *listener)) {
            // A listen again only sets the new queue length.
            static_cast<void>(platform::ListenSocket(listener->socket.Descriptor(), next->listenQueue));
            made.push_back(std::move(listener));
        } else {
            dropped.push_back(std::move(listener));
        }
    }
    StopListeners(dropped);
    listeners_ = std::move(made);
    NoteListeningPorts();
}

// A new address on a port that an old listener holds (every address, then
// only 127.0.0.1, on port 21) can be bound only once the old listener lets
// go of the port. Those old listeners are stopped and the binding is tried
// again; when it still fails they listen again as before.
std::vector<std::unique_ptr<Server::Listener>> Server::BindListenersYielding(const Config& config) {
    try {
        return BindListeners(config);
    } catch (const SocketError& e) {
        if (e.Errno() != EADDRINUSE) throw;
        std::vector<std::unique_ptr<Listener>> yielded;
        for (auto& listener : listeners_) {
            const std::uint16_t port = listener->socket.Local().Port();
            const auto all = AllBindings(config);
            const bool portAskedFor =
                std::any_of(all.begin(), all.end(), [&](const auto& binding) { return binding.first.Port() == port; });
            if (portAskedFor && !AskedFor(config, *listener)) yielded.push_back(std::move(listener));
        }
        std::erase(listeners_, nullptr);
        if (yielded.empty()) throw;
        std::vector<std::pair<Endpoint, bool>> held;
        for (const auto& listener : yielded) held.emplace_back(listener->socket.Local(), listener->implicitTls);
        StopListeners(yielded);
        try {
            return BindListeners(config);
        } catch (...) {
            Relisten(held);
            throw;
        }
    }
}

// Best effort: the ports were free a moment ago and the server's own.
void Server::Relisten(const std::vector<std::pair<Endpoint, bool>>& endpoints) {
    for (const auto& [endpoint, implicitTls] : endpoints) {
        auto listener = std::make_unique<Listener>();
        listener->requested = endpoint;
        listener->implicitTls = implicitTls;
        try {
            OpenAndBind(*listener, endpoint);
            listener->socket.Listen(CurrentConfig()->listenQueue);
            Listener* raw = listener.get();
            if (!raw->thread.Start([this, raw] { AcceptLoop(*raw); })) continue;
            listeners_.push_back(std::move(listener));
        } catch (const std::exception&) {
            // The port went to another program meanwhile: nothing to do.
        }
    }
}

void Server::OpenAndBind(Listener& listener, const Endpoint& wanted) {
    listener.socket.Open(wanted);
    // On this system address reuse only lets a restarted server bind past
    // old connections in TIME_WAIT; it never lets two listeners share a
    // port.
    listener.socket.SetReuseAddress();
    if (wanted.IsV6()) listener.socket.SetIpv6Only();
    listener.socket.Bind(wanted);
}

std::vector<std::unique_ptr<Server::Listener>> Server::BindListeners(const Config& config) const {
    // A port left to the system is chosen for the first such binding and
    // taken for the others too, so every address listens on one port; when
    // another address has that port in use already, all are chosen again.
    constexpr int kTries = 20;
    for (int attempt = 1;; ++attempt) {
        std::vector<std::unique_ptr<Listener>> made;
        std::uint16_t chosen = 0;
        bool again = false;
        for (const auto& [binding, implicitTls] : AllBindings(config)) {
            if (running_ && HasListener(binding, implicitTls)) continue;
            Endpoint wanted = binding;
            if (wanted.Port() == 0) wanted.SetPort(chosen);
            auto listener = std::make_unique<Listener>();
            listener->requested = binding;
            listener->implicitTls = implicitTls;
            try {
                OpenAndBind(*listener, wanted);
            } catch (const SocketError& e) {
                if (config.ipv6Optional && wanted.IsV6() && MissingIpv6(e.Errno())) continue;
                if (e.Errno() == EADDRINUSE && wanted.Port() != binding.Port() && attempt < kTries) {
                    again = true;
                    break;
                }
                throw;
            }
            if (binding.Port() == 0 && chosen == 0) chosen = listener->socket.Local().Port();
            made.push_back(std::move(listener));
        }
        if (again) continue;
        if (made.empty() && !running_) throw Error("No address to listen on.");
        return made;
    }
}

bool Server::HasListener(const Endpoint& binding, bool implicitTls) const {
    return std::any_of(listeners_.begin(), listeners_.end(),
                       [&](const auto& listener) { return Serves(*listener, binding, implicitTls); });
}

void Server::StartListeners(std::vector<std::unique_ptr<Listener>>& listeners) {
    for (auto& listener : listeners) {
        Listener* raw = listener.get();
        if (!raw->thread.Start([this, raw] { AcceptLoop(*raw); })) throw Error("Thread could not be started.");
    }
}

void Server::StopListeners(std::vector<std::unique_ptr<Listener>>& listeners) {
    for (auto& listener : listeners) {
        listener->stopping = true;
        listener->socket.Shutdown();  // wakes the blocked accept
        listener->thread.Join();
        listener->socket.Close();
    }
    listeners.clear();
}

void Server::NoteListeningPorts() {
    std::vector<std::uint16_t> ports;
    for (const auto& listener : listeners_) ports.push_back(listener->socket.Local().Port());
    std::lock_guard lock(configLock_);
    listeningPorts_ = std::move(ports);
}

bool Server::Stop() {
    if (!running_) return true;
    StopListeners(listeners_);
    {
        std::lock_guard lock(configLock_);
        listeningPorts_.clear();
    }
    {
        std::lock_guard lock(sessionsLock_);
        for (Session* session : sessions_) session->ShutdownSockets();
    }
    const bool ended = WaitForNoSessions(CurrentConfig()->stopWait);
    running_ = false;
    return ended;
}

std::vector<Endpoint> Server::Listening() const {
    std::vector<Endpoint> endpoints;
    for (const bool implicitTls : {false, true}) {
        for (const auto& listener : listeners_) {
            if (listener->implicitTls == implicitTls) endpoints.push_back(listener->socket.Local());
        }
    }
    return endpoints;
}

bool Server::WaitForNoSessions(std::chrono::milliseconds wait) {
    std::unique_lock lock(sessionsLock_);
    return sessionsEmpty_.wait_for(lock, std::max(wait, std::chrono::milliseconds(0)),
                                   [this] { return sessions_.empty(); });
}

void Server::AcceptLoop(Listener& listener) {
    for (;;) {
        auto session = std::make_unique<Session>(*this, CurrentConfig());
        try {
            if (!listener.socket.Accept(session->connection_.RawSocket()) || listener.stopping) return;
            session->implicitTls_ = listener.implicitTls;
            Admit(std::move(session));
        } catch (const std::exception&) {
            if (listener.stopping) return;
            // A persistent failure (no descriptors left) must not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

void Server::Admit(std::unique_ptr<Session> session) {
    session->connectedAt_ = std::chrono::steady_clock::now();
    Connection& connection = session->connection_;
    connection.MarkOpen();
    connection.RawSocket().SetNoDelay();
    // The values in force now: the session may have waited in the accept
    // through a change of them.
    session->config_ = CurrentConfig();
    connection.RawSocket().SetUrgentInline();
    session->peerAddress_ = HostKey(connection.Peer());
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
    // session thread. An implicit TLS client is greeted after its handshake,
    // which runs on the session thread.
    if (!raw->implicitTls_) Greet(*raw);
    // From here the session thread owns the session (`raw`) and frees it.
    static_cast<void>(session.release());
    if (!platform::StartDetachedThread([this, raw] { RunSession(raw); })) {
        RemoveSession(raw);
        delete raw;
        throw Error("Thread could not be started.");
    }
}

void Server::Greet(Session& session) {
    try {
        session.connection_.WriteReply(handler_.Greeting());
    } catch (...) {
        session.greetingFailure_ = std::current_exception();
    }
}

const char* Server::RefusalOf(const Endpoint& peer) const {
    const std::shared_ptr<const Config> config = CurrentConfig();
    const int limit = config->maxConnections;
    if (limit > 0 && sessions_.size() >= static_cast<std::size_t>(limit)) return "Too many connections, try later.";
    if (!Throttles(peer)) return nullptr;
    if (IsBanned(peer)) return "Too many failed logins from your address, try later.";
    const int perAddress = config->maxPerAddress;
    if (perAddress <= 0) return nullptr;
    const auto same = std::count_if(sessions_.begin(), sessions_.end(),
                                    [&](const Session* session) { return session->Peer().SameHost(peer); });
    return same >= perAddress ? "Too many connections from your address." : nullptr;
}

bool Server::Throttles(const Endpoint& peer) const {
    const std::shared_ptr<const Config> config = CurrentConfig();
    return (config && config->throttleLoopback) || !peer.IsLoopback();
}

bool Server::ListensOn(std::uint16_t port) const {
    std::lock_guard lock(configLock_);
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
            handler_.Banned(session, session.config_->banTime);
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
        deadline = session.connectedAt_ + session.config_->loginTimeout;
    } else if (session.config_->idleTimeout.count() > 0) {
        deadline = lastCommand + session.config_->idleTimeout;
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
    // An implicit TLS client shakes hands first and is greeted after.
    if (session.implicitTls_) {
        if (Commands::SecureControl(*this, session)) {
            Greet(session);
        } else {
            session.closing_ = true;
        }
    }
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
    connection.FinishTransport();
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
        infos.push_back({session->Peer(), session->UserName(), session->WorkingDir(), session->IsLoggedIn(),
                         session->CurrentTransfer()});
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

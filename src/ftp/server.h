#pragma once
// Server: the FTP server (RFC 959). It listens on its bindings (one listener
// thread each), gives every accepted client a Session with a thread of its
// own, greets it, reads its command lines, runs the one check of the
// command table before every command, and hands every file-system decision
// to the application's Handler. It never touches the disk and knows
// nothing of accounts.
//
// Threads and locks:
// - Start, Reconfigure, Stop, IsRunning and Listening belong to the
//   application's thread. Start and Reconfigure never block on a socket;
//   Stop only waits (bounded by the configuration's stopWait) for the
//   sessions to end.
// - The configuration in force is an immutable Config behind a shared
//   pointer, swapped whole by Reconfigure under configLock_ (which also
//   guards the listening ports). The listener threads read it under that
//   lock for every client they admit; each session takes a copy of the
//   pointer when it is admitted and keeps those values for its whole life,
//   so a session thread never reads a value that changes under it.
// - The session list has its own lock, held only for single list
//   operations and for the walks of ForEachSession, DisconnectPeer and
//   Stop; Sessions, SessionCount, ForEachSession and DisconnectPeer may be
//   called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ftp/handler.h"
#include "ftp/login_guard.h"
#include "ftp/secure_transport.h"
#include "ftp/session.h"
#include "ftp/socket.h"

namespace corvane::ftp {

struct CommandRunner;

// The system the server presents itself as: the listing style, the
// separator of CWD paths, and the answer to SITE.
enum class System { kDos, kUnix, kVax };

// When clients must protect their sessions with TLS.
enum class TlsPolicy { kOff, kAllowed, kRequiredForNamed, kRequiredForAll };

struct Config {
    // What to listen on; port 0 lets the system choose (Listening() tells).
    std::vector<Endpoint> bindings{Endpoint::AnyV4(21)};
    int listenQueue = 15;
    // Clients beyond this many are told "421" and closed; 0 = no limit.
    int maxConnections = 0;
    // Sessions from one address at once; 0 = no limit.
    int maxPerAddress = 10;
    // Failed logins from one address within a minute that ban it; 0 = never.
    int banAfter = 10;
    // How long a ban lasts; a banned address is told "421" at connect.
    std::chrono::seconds banTime{600};
    // Loopback clients are spared the per-address limit, login delays and
    // bans unless this is set (the machine's own tools must never be held).
    bool throttleLoopback = false;
    // A client not logged in by then is told "421" and closed.
    std::chrono::seconds loginTimeout{60};
    // A logged-in session without a command for this long is closed; 0 = never.
    std::chrono::seconds idleTimeout{900};
    // How long Stop waits for the sessions to end.
    std::chrono::milliseconds stopWait{5000};
    // Bound on waiting for a data connection (accept or connect).
    std::chrono::milliseconds dataConnectionTimeout{30000};
    // A PASV listener that no transfer command has used by then is closed;
    // the next transfer command answers 425.
    std::chrono::milliseconds passiveIdleTimeout{30000};
    // A transfer whose data connection moves no byte for this long is
    // aborted with 426, its thread and descriptors freed.
    std::chrono::milliseconds dataStallTimeout{300000};
    // PASV and EPSV listen on a port from the first to the last; 0 and 0
    // (or a last below the first): any free port.
    std::uint16_t passivePortFirst = 0;
    std::uint16_t passivePortLast = 0;
    // The IPv4 address PASV announces, for a server behind NAT; none: the
    // address the client reached. EPSV names no address and is not touched.
    std::optional<Endpoint> passiveAddress;
    // An IPv6 binding that this machine cannot make (IPv6 switched off) is
    // left out instead of failing the start, as long as another binding is
    // made.
    bool ipv6Optional = false;
    // After QUIT a running transfer may finish, but one that moves no byte
    // for this long is aborted. A control connection that the client closes
    // or resets without QUIT ends its transfer at once.
    std::chrono::milliseconds quitStallTimeout{10000};
    System system = System::kDos;
    // The answer to SYST.
    std::string systemType = "WIN32";
    // The lines of the answer to HELP; empty: "HELP Command".
    std::vector<std::string> help;
    // USER anonymous, ftp or guest logs in with an e-mail address as the
    // password, without asking the handler.
    bool allowAnonymous = false;

    // TLS: AUTH TLS, PBSZ, PROT and the implicit bindings; none without a
    // context or with the policy off. Under a "required" policy USER is
    // refused (530) before AUTH, and transfers before PROT P (521).
    std::shared_ptr<SecureContext> secure;
    TlsPolicy tlsPolicy = TlsPolicy::kAllowed;
    // Where clients speak TLS from the first byte (implicit FTPS); the
    // greeting follows the handshake and data connections are protected.
    std::vector<Endpoint> implicitBindings;
    // A data connection must resume the control connection's TLS session
    // (522 otherwise); off for clients that cannot.
    bool requireDataResumption = true;
    // Bound on one TLS handshake.
    std::chrono::milliseconds handshakeTimeout{15000};

    bool OffersTls() const { return secure != nullptr && tlsPolicy != TlsPolicy::kOff; }

    // Sets the system; systemType follows when it holds one of the two
    // stock texts of a system.
    void Emulate(System value);
};

// A snapshot of one live session for the connection pages.
struct SessionInfo {
    Endpoint peer;
    std::string userName;
    std::string workingDir;
    bool loggedIn = false;
    TransferInfo transfer;
};

class Server {
public:
    explicit Server(Handler& handler);
    ~Server();  // stops and waits for every session to end
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens on every binding of `config`; a failure undoes it
    // and raises SocketError (EADDRINUSE for a port in use) or Error.
    // Starting a running server stops it first. Bindings of port 0 all get
    // the one port the system chooses for the first of them.
    void Start(Config config);
    // Moves a running server to `config` without ending a session: the new
    // bindings are bound and listening first; only then do new clients get
    // the new values (connection limit, passive ports, ...), the listeners
    // of bindings no longer asked for stop and those asked for again keep
    // listening. The one exception: an old listener that holds a port the
    // new config asks for on another address (every address, then only
    // 127.0.0.1) has to let go of it first, as the system gives a port to
    // one of them only. A failure raises as Start does and leaves the
    // server listening as it was. Sessions already connected keep the
    // values they started with. A server that is not running is started.
    void Reconfigure(Config config);
    // Stops the listeners, closes every session and waits up to stopWait
    // for them. False when some sessions still run (they end on their own;
    // the server is stopped all the same).
    bool Stop();
    bool IsRunning() const { return running_; }
    // The endpoints listened on while running: the bindings, then the
    // implicit TLS bindings.
    std::vector<Endpoint> Listening() const;

    std::size_t SessionCount() const;
    std::vector<SessionInfo> Sessions() const;
    // Calls `visit` for each live session with the session list locked:
    // sessions neither start nor end meanwhile. `visit` must not block nor
    // call back into the list.
    void ForEachSession(const std::function<void(Session&)>& visit) const;
    // Closes every session from the host of `peer`; returns how many.
    std::size_t DisconnectPeer(const Endpoint& peer);
    // True while failed logins keep the host of `peer` banned (never for a
    // client the server does not throttle).
    bool IsBanned(const Endpoint& peer) const;
    // Ends an automatic ban of the host of `peer` before its time.
    void LiftBan(const Endpoint& peer);
    // True when a session from `peer` counts against the per-address limit,
    // login delays and bans (not a loopback client unless throttleLoopback).
    bool Throttles(const Endpoint& peer) const;
    // True when `port` is one the server listens on (PORT and EPRT may not
    // aim at it).
    bool ListensOn(std::uint16_t port) const;

private:
    struct Listener;
    friend struct Commands;
    friend struct CommandRunner;

    std::shared_ptr<const Config> CurrentConfig() const;
    // Bound (not yet listening) listeners for the bindings of `config` that
    // no listener of a running server serves already. Raises on failure,
    // closing what it bound.
    std::vector<std::unique_ptr<Listener>> BindListeners(const Config& config) const;
    // BindListeners for Reconfigure: old listeners that hold a port asked
    // for on another address are stopped when that is what stands in the
    // way, and listen again when the binding fails all the same.
    std::vector<std::unique_ptr<Listener>> BindListenersYielding(const Config& config);
    // Each endpoint with whether it is an implicit TLS one.
    void Relisten(const std::vector<std::pair<Endpoint, bool>>& endpoints);
    static void OpenAndBind(Listener& listener, const Endpoint& wanted);
    bool HasListener(const Endpoint& binding, bool implicitTls) const;
    static bool Serves(const Listener& listener, const Endpoint& binding, bool implicitTls);
    static bool AskedFor(const Config& config, const Listener& listener);
    // The bindings of `config`, each with whether it is an implicit TLS one.
    static std::vector<std::pair<Endpoint, bool>> AllBindings(const Config& config);
    void StartListeners(std::vector<std::unique_ptr<Listener>>& listeners);
    void StopListeners(std::vector<std::unique_ptr<Listener>>& listeners);
    void NoteListeningPorts();
    void AcceptLoop(Listener& listener);
    void Admit(std::unique_ptr<Session> session);
    // Writes the greeting; a failure is kept for the session thread.
    void Greet(Session& session);
    void RunSession(Session* session);
    void ServeLine(Session& session, std::string_view line);
    void Report(Session& session, const std::exception& error);
    void RemoveSession(Session* session);
    bool WaitForNoSessions(std::chrono::milliseconds wait);
    // The reason to refuse a new client from `peer` at once, or nothing.
    const char* RefusalOf(const Endpoint& peer) const;
    // Waits out the delay of a failed login and counts it; a ban that it
    // starts is reported to the handler.
    void LoginFailed(Session& session);
    int ReadTimeout(const Session& session, std::chrono::steady_clock::time_point lastCommand) const;

    Handler& handler_;
    mutable std::mutex configLock_;  // guards config_ and listeningPorts_
    std::shared_ptr<const Config> config_;
    std::vector<std::uint16_t> listeningPorts_;
    bool running_ = false;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::unique_ptr<LoginGuard> loginGuard_;  // kept across restarts: a ban outlives a Stop

    mutable std::mutex sessionsLock_;
    std::condition_variable sessionsEmpty_;
    std::vector<Session*> sessions_;
};

}  // namespace corvane::ftp

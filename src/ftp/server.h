#pragma once
// Server: the FTP server (RFC 959). It listens on its bindings (one listener
// thread each), gives every accepted client a Session with a thread of its
// own, greets it, reads its command lines, runs the one check of the
// command table before every command, and hands every file-system decision
// to the application's Handler. It never touches the disk and knows
// nothing of accounts.
//
// Threads and locks:
// - Start, Stop, IsRunning and Listening belong to the application's
//   thread. Start never blocks on a socket; Stop only waits (bounded by
//   the configuration's stopWait) for the sessions to end.
// - The configuration is fixed from Start to Stop; sessions keep the one
//   they started with.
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
#include <string>
#include <vector>

#include "ftp/handler.h"
#include "ftp/login_guard.h"
#include "ftp/session.h"
#include "ftp/socket.h"

namespace corvane::ftp {

struct CommandRunner;

// The system the server presents itself as: the listing style, the
// separator of CWD paths, and the answer to SITE.
enum class System { kDos, kUnix, kVax };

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
};

class Server {
public:
    explicit Server(Handler& handler);
    ~Server();  // stops and waits for every session to end
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens on every binding of `config`; a failure undoes it
    // and raises SocketError (EADDRINUSE for a port in use) or Error.
    // Starting a running server stops it first.
    void Start(Config config);
    // Stops the listeners, closes every session and waits up to stopWait
    // for them. False when some sessions still run (they end on their own;
    // the server is stopped all the same).
    bool Stop();
    bool IsRunning() const { return running_; }
    // The endpoints listened on while running.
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

    void AcceptLoop(Listener& listener);
    void Admit(std::unique_ptr<Session> session);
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
    std::shared_ptr<const Config> config_;
    bool running_ = false;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::vector<std::uint16_t> listeningPorts_;  // fixed from Start to Stop
    std::unique_ptr<LoginGuard> loginGuard_;     // kept across restarts: a ban outlives a Stop

    mutable std::mutex sessionsLock_;
    std::condition_variable sessionsEmpty_;
    std::vector<Session*> sessions_;
};

}  // namespace corvane::ftp

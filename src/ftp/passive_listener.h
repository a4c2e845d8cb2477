#pragma once
// PassiveListener: the listener of one PASV, waiting for the one data
// connection of the client that asked for it.
//
// Threads: the session thread binds it and waits on it; Abort() may be
// called from any thread and ends the wait.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "ftp/connection.h"
#include "ftp/socket.h"

namespace corvane::ftp {

// The ports a passive listener may take; {0, 0} (or a last below the
// first) leaves the port to chance.
struct PortRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    bool Any() const { return first == 0 || last < first; }
};

class PassiveListener {
public:
    // Binds a free port on `address` (its port is ignored), from `range`
    // when it gives one, and listens. Raises SocketError (EADDRINUSE when
    // every port of the range is taken).
    void Listen(const Endpoint& address, PortRange range = {});
    // What was bound.
    const Endpoint& Bound() const { return socket_.Local(); }

    // Waits up to `timeoutMs` for a connection from `client`'s host and
    // moves it into `into`; connections from any other host are closed at
    // once and the wait goes on. False when the time ran out or the wait
    // was aborted.
    bool Accept(Connection& into, const Endpoint& client, int timeoutMs);
    void Abort();
    void Close();

    // When a listener that no transfer has used yet is to be closed; none
    // until set. Session thread only.
    using TimePoint = std::chrono::steady_clock::time_point;
    void SetIdleDeadline(TimePoint deadline) { idleDeadline_ = deadline; }
    std::optional<TimePoint> IdleDeadline() const { return idleDeadline_; }

private:
    // One try at `port`; true when listening.
    bool TryPort(const Endpoint& address, std::uint16_t port);
    void ListenInRange(const Endpoint& address, PortRange range);
    void OpenReusable(const Endpoint& address);

    Socket socket_;
    std::atomic<bool> aborted_{false};
    std::optional<TimePoint> idleDeadline_;
};

}  // namespace corvane::ftp

#pragma once
// Socket: one TCP socket and its two endpoints. Used for the listeners of
// the server and of PASV, and under every connection.
//
// Owned by one thread, which alone may open, bind, connect and close it.
// Shutdown() may be called from any thread while the owner is blocked on the
// socket: it wakes the owner, and the descriptor stays valid until the owner
// closes it, so it is never reused under another thread.

#include <atomic>

#include "platform/endpoint.h"

namespace corvane::ftp {

using platform::Endpoint;

class Socket {
public:
    Socket() = default;
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool IsOpen() const { return fd_.load() >= 0; }
    int Descriptor() const { return fd_.load(); }

    // The local end: what was bound, accepted on or connected from.
    const Endpoint& Local() const { return local_; }
    // The other end of an accepted or connected socket.
    const Endpoint& Peer() const { return peer_; }

    // A new TCP socket of the family of `like`, closing any previous one.
    // Raises SocketError.
    void Open(const Endpoint& like);
    void SetReuseAddress();
    // An IPv6 socket takes IPv6 clients only (IPv4 has listeners of its own).
    void SetIpv6Only();
    // Sends small writes at once: every reply is one write, and waiting to
    // merge it with a next one would only delay the client.
    void SetNoDelay();
    // Urgent bytes stay in the byte stream: a client that sends ABOR's line
    // end as urgent data (the Telnet "synch") must still end the line.
    void SetUrgentInline();
    // A blocking send or receive that moves no byte within `timeoutMs`
    // fails (EAGAIN).
    void SetStallTimeout(int timeoutMs);
    // Binds; Local() then holds the address and port bound. Raises
    // SocketError (EADDRINUSE for an address and port in use).
    void Bind(const Endpoint& local);
    // Binds without raising: 0 or the errno value.
    int TryBind(const Endpoint& local);
    void Listen(int backlog);
    // Accepts one connection into `client` (which takes the new socket and
    // its endpoints). False when no connection came because this socket was
    // shut down or closed meanwhile; raises SocketError otherwise.
    bool Accept(Socket& client);
    // Connects to `remote`, opening a socket of its family when none is
    // open; raises SocketError, e.g. ECONNREFUSED, or ETIMEDOUT when
    // `timeoutMs` runs out.
    void Connect(const Endpoint& remote, int timeoutMs);
    // True when data or a connection is waiting; false when `timeoutMs` ran
    // out (negative = no limit). Raises SocketError.
    bool WaitReadable(int timeoutMs);

    // Wakes any thread blocked on the socket; safe from any thread.
    void Shutdown();
    // Frees the descriptor. Owner only.
    void Close();

private:
    void RefreshLocal();

    std::atomic<int> fd_{-1};
    Endpoint local_;
    Endpoint peer_;
};

}  // namespace corvane::ftp

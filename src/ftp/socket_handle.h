#pragma once
// TIdSocketHandle: one socket and its addresses. Used for the server's
// bindings, the passive listeners, and every connection.
//
// Owned by one thread, which alone may allocate, bind, connect and close it.
// Shutdown() may be called from any thread while the owner is blocked on the
// socket: it wakes the owner, and the descriptor stays valid until the owner
// closes it, so it is never reused under another thread.

#include <atomic>
#include <cstdint>
#include <string>

namespace corvane::ftp {

class TIdSocketHandle {
public:
    TIdSocketHandle() = default;
    TIdSocketHandle(std::string ip, std::uint16_t port) : IP(std::move(ip)), Port(port) {}
    ~TIdSocketHandle();
    TIdSocketHandle(const TIdSocketHandle&) = delete;
    TIdSocketHandle& operator=(const TIdSocketHandle&) = delete;

    // Local address: what to bind (empty IP = all local addresses, port 0 =
    // any free port), refreshed to what was actually bound after bind,
    // accept and connect.
    std::string IP;
    std::uint16_t Port = 0;
    std::string PeerIP;
    std::uint16_t PeerPort = 0;
    // A local port range used when Port is 0 (both 0 = no range).
    std::uint16_t ClientPortMin = 0;
    std::uint16_t ClientPortMax = 0;

    bool HandleAllocated() const { return fd_.load() >= 0; }
    int Handle() const { return fd_.load(); }

    // Creates a TCP socket of the family of `forIP` (or of IP), closing any
    // previous one. Raises EIdSocketError.
    void AllocateSocket(const std::string& forIP = {});
    void SetReuseAddress();
    // Sends small writes at once: every reply is one write, and waiting to
    // merge it with a next one would only delay the client.
    void SetNoDelay();
    // Raises EIdCouldNotBindSocket for an address in use, EIdInvalidPortRange
    // / EIdCanNotBindPortInRange for a range, EIdSocketError otherwise.
    void Bind();
    void Listen(int backlog);
    // Accepts one connection into `client` (which takes the new socket and
    // its addresses). False when no connection came because the socket was
    // shut down or closed (errors 10004, 10038, 10022); raises otherwise.
    bool Accept(TIdSocketHandle& client);
    // Connects to `host` (numeric or a name) and `port`; raises
    // EIdSocketError, e.g. on refusal or when `timeoutMs` runs out.
    void Connect(const std::string& host, std::uint16_t port, int timeoutMs);
    // True when data or a connection is waiting; false when `timeoutMs` ran
    // out (negative = no limit). Raises EIdSocketError.
    bool Readable(int timeoutMs);

    // Wakes any thread blocked on the socket; safe from any thread.
    void Shutdown();
    // Frees the descriptor. Owner only.
    void CloseSocket();

    void UpdateBindingLocal();
    void UpdateBindingPeer();

private:
    std::atomic<int> fd_{-1};
};

}  // namespace corvane::ftp

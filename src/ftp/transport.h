#pragma once
// Transport: how a connection's bytes cross its socket. Plain TCP now; an
// encrypting transport can take its place under the same connection later.
//
// The byte-moving calls follow the platform's socket calls: a count, or -1
// with an errno value in `error`. Threads: as the connection above it (one
// reader; writes serialised by the connection's write lock).

#include <cstddef>

namespace corvane::ftp {

class Socket;

class Transport {
public:
    virtual ~Transport() = default;

    // One receive of up to `size` bytes: the count, 0 when the peer closed.
    virtual long Receive(void* data, std::size_t size, int& error) = 0;
    // One send; waits for room in the socket's buffer.
    virtual long Send(const void* data, std::size_t size, int& error) = 0;
    // One send that takes only what fits at once (possibly 0 bytes).
    virtual long SendNoWait(const void* data, std::size_t size, int& error) = 0;
    // True when file bytes may go straight between the socket and a file
    // (sendfile for downloads, splice for uploads) instead of through
    // Send and Receive. A transport that changes the bytes never allows it.
    virtual bool AllowsZeroCopy() const = 0;
};

// Bytes as they are, on a TCP socket.
class TcpTransport final : public Transport {
public:
    explicit TcpTransport(const Socket& socket) : socket_(socket) {}

    long Receive(void* data, std::size_t size, int& error) override;
    long Send(const void* data, std::size_t size, int& error) override;
    long SendNoWait(const void* data, std::size_t size, int& error) override;
    bool AllowsZeroCopy() const override { return true; }

private:
    const Socket& socket_;
};

}  // namespace corvane::ftp

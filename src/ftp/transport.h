#pragma once
// Transport: how a connection's bytes cross its socket. Plain TCP, or an
// encrypting one (secure_transport.h) under the same connection.
//
// The byte-moving calls follow the platform's socket calls: a count, or -1
// with an errno value in `error`. Threads: as the connection above it (one
// reader; writes serialised by the connection's write lock).

#include <cstddef>
#include <cstdint>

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

    // True when Receive has bytes ready that the socket no longer holds
    // (decrypted and kept by the transport): no wait on the socket first.
    virtual bool HasBufferedInput() const { return false; }
    // True when SendFile may move a file's bytes without passing them
    // through user space: plain sendfile, or the kernel's own encryption.
    virtual bool SendsFiles() const { return AllowsZeroCopy(); }
    // Sends up to `count` bytes of the open file `file` from `offset`, which
    // moves past them: the count, 0 at the file's end, -1 with `error`.
    virtual long SendFile(int file, std::int64_t& offset, std::size_t count, int& error);
    // Ends what the transport itself keeps on the connection (an encrypted
    // session says goodbye) before the socket shuts; best effort, no wait.
    virtual void Finish() {}
};

// Bytes as they are, on a TCP socket.
class TcpTransport final : public Transport {
public:
    explicit TcpTransport(const Socket& socket) : socket_(socket) {}

    long Receive(void* data, std::size_t size, int& error) override;
    long Send(const void* data, std::size_t size, int& error) override;
    long SendNoWait(const void* data, std::size_t size, int& error) override;
    bool AllowsZeroCopy() const override { return true; }
    long SendFile(int file, std::int64_t& offset, std::size_t count, int& error) override;

private:
    const Socket& socket_;
};

}  // namespace corvane::ftp

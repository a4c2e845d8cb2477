#pragma once
// One connection's TLS over OpenSSL: the engine's SecureTransport. Used by
// ServerContext only.
//
// The socket is switched to non-blocking for the handshake and stays so:
// every call runs the library once under this transport's lock and waits
// for the socket outside it, so the session thread's read of the next
// command and a transfer thread's reply on the same control connection
// never run inside the library at the same time, and neither holds up the
// other while it waits.

#include <array>
#include <mutex>

#include "ftp/secure_transport.h"
#include "ftp/socket.h"

struct ssl_st;
struct ssl_ctx_st;

namespace corvane::tls {

class TlsTransport final : public ftp::SecureTransport {
public:
    static constexpr std::size_t kSessionContextSize = 32;
    using SessionContext = std::array<unsigned char, kSessionContextSize>;

    // A transport on `socket` whose sessions carry `sessionContext`: a
    // data connection is given its control connection's, so that only
    // those sessions resume on it.
    TlsTransport(ssl_ctx_st* context, const ftp::Socket& socket, const SessionContext& sessionContext);
    ~TlsTransport() override;
    TlsTransport(const TlsTransport&) = delete;
    TlsTransport& operator=(const TlsTransport&) = delete;

    // A fresh random context for a control connection.
    static SessionContext NewSessionContext();
    const SessionContext& Context() const { return sessionContext_; }
    // No session tickets after the handshake (TLS 1.3): for data
    // connections, which are never resumed themselves. Before Handshake.
    void IssueNoTickets();

    bool Handshake(int timeoutMs, std::string& failure) override;
    bool ResumedControlSession() const override;
    void SetStallTimeout(int timeoutMs) override { stallMs_ = timeoutMs > 0 ? timeoutMs : -1; }

    long Receive(void* data, std::size_t size, int& error) override;
    long Send(const void* data, std::size_t size, int& error) override;
    long SendNoWait(const void* data, std::size_t size, int& error) override;
    bool AllowsZeroCopy() const override { return false; }
    bool HasBufferedInput() const override;
    bool SendsFiles() const override { return kernelSends_; }
    long SendFile(int file, std::int64_t& offset, std::size_t count, int& error) override;
    void Finish() override;

private:
    // What to do after one call into the library returned `result`.
    enum class Next { kWaitRead, kWaitWrite, kClosed, kFailed };
    Next Classify(int result, int& error) const;
    // Waits for the socket as `next` says, up to the stall bound (or
    // `timeoutMs` when given). False with `error` set when nothing came.
    bool Wait(Next next, int timeoutMs, int& error) const;

    const ftp::Socket& socket_;
    const SessionContext sessionContext_;
    ssl_st* ssl_;
    mutable std::mutex lock_;  // one call into the library at a time
    int stallMs_ = -1;
    bool kernelSends_ = false;  // the kernel encrypts what is sent (set by the handshake)
    bool finished_ = false;
    int pendingError_ = 0;  // a receive failure after bytes that were handed over first (reader only)
};

}  // namespace corvane::tls

#pragma once
// TLS as the engine sees it: a transport that encrypts a connection's bytes,
// and the context that makes one for a control or a data connection. The
// library behind them lives outside the engine (src/tls); the engine only
// asks for the handshake and whether a data connection resumed the control
// connection's session.
//
// Threads: a SecureContext is shared by every session and may be called
// from any thread. A SecureTransport belongs to its connection: one reader
// and serialised writers, as Transport says; calls from the reader and a
// writer may overlap, the transport keeps them apart itself. Close-notify
// (Finish) and the handshake belong to the connection's owner.

#include <memory>
#include <string>

#include "ftp/transport.h"

namespace corvane::ftp {

class SecureTransport : public Transport {
public:
    // The server's side of the handshake, bounded by `timeoutMs`. False
    // when it failed or ran out of time or the socket was shut down;
    // `failure` then says why in a few words.
    virtual bool Handshake(int timeoutMs, std::string& failure) = 0;
    // After a data connection's handshake: true when the client resumed a
    // session of the control connection this transport was made for, the
    // proof that the data connection comes from the same client.
    virtual bool ResumedControlSession() const = 0;
    // A send or receive that waits this long for the socket without any
    // progress fails with EAGAIN (0: no bound).
    virtual void SetStallTimeout(int timeoutMs) = 0;
};

class SecureContext {
public:
    virtual ~SecureContext() = default;
    // An encrypting transport for the control connection on `socket`.
    virtual std::unique_ptr<SecureTransport> ForControl(const Socket& socket) = 0;
    // One for a data connection on `socket` of the session whose control
    // connection runs on `control`: only that connection's sessions can be
    // resumed on it. `control` outlives the data transport.
    virtual std::unique_ptr<SecureTransport> ForData(const Socket& socket, const SecureTransport& control) = 0;
};

}  // namespace corvane::ftp

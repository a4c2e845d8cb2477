#pragma once
// The server's TLS: a context made from a PEM certificate chain and its
// private key, which gives the engine an encrypting transport for each
// control and data connection. TLS 1.2 and 1.3 only, with the library's
// secure defaults; sessions are kept for a day so that data connections of
// a long session can still resume the control connection's session.
//
// Data connections may resume only a session of their own control
// connection: each control connection gets a random session context of its
// own, which the library checks before it resumes a session.
//
// Downloads go through the kernel's TLS (sendfile of encrypted records)
// where the kernel and the library offer it, otherwise through the
// library's own encryption in user space.
//
// Threads: Load on any thread; the context is then shared by every session
// thread.

#include <memory>
#include <stdexcept>
#include <string>

#include "ftp/secure_transport.h"

struct ssl_ctx_st;

namespace corvane::tls {

// A certificate or key that cannot be used; what() names the file and the
// reason.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ServerContext final : public ftp::SecureContext {
public:
    // Reads the certificate chain (leaf first) and the key, both PEM, and
    // checks that they belong together. Raises Error.
    static std::shared_ptr<ServerContext> Load(const std::string& certificateFile, const std::string& keyFile);
    ~ServerContext() override;
    ServerContext(const ServerContext&) = delete;
    ServerContext& operator=(const ServerContext&) = delete;

    // The SHA-256 fingerprint of the server's certificate, as clients show
    // it: "AB:CD:...", 32 pairs.
    const std::string& Fingerprint() const { return fingerprint_; }

    std::unique_ptr<ftp::SecureTransport> ForControl(const ftp::Socket& socket) override;
    std::unique_ptr<ftp::SecureTransport> ForData(const ftp::Socket& socket,
                                                  const ftp::SecureTransport& control) override;

private:
    explicit ServerContext(ssl_ctx_st* context);

    ssl_ctx_st* context_;
    std::string fingerprint_;
};

}  // namespace corvane::tls

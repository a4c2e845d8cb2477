#include "tls/context.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/signals.h"
#include "tls/tls_transport.h"

namespace corvane::tls {

namespace {

// Sessions outlive a long transfer: a data connection opened hours into a
// session must still resume the control connection's session.
constexpr long kSessionLifetimeSeconds = 24 * 60 * 60;
constexpr std::size_t kReadBuffer = 256 * 1024;

std::string LastReason() {
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    return reason != nullptr ? reason : "unknown reason";
}

[[noreturn]] void Fail(const std::string& what, const std::string& file, const std::string& reason) {
    ERR_clear_error();
    throw Error(what + " " + file + ": " + reason);
}

std::string HexFingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (certificate == nullptr || X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0) text.push_back(':');
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 15]);
    }
    return text;
}

// The key, read here rather than by the library so that an unreadable or
// damaged file is named with its own reason.
EVP_PKEY* ReadKey(const std::string& keyFile) {
    BIO* file = BIO_new_file(keyFile.c_str(), "r");
    if (file == nullptr) Fail("TLS key file", keyFile, "cannot be read (" + LastReason() + ")");
    EVP_PKEY* key = PEM_read_bio_PrivateKey(file, nullptr, nullptr, nullptr);
    BIO_free(file);
    if (key == nullptr) Fail("TLS key file", keyFile, "holds no PEM private key (" + LastReason() + ")");
    return key;
}

}  // namespace

ServerContext::ServerContext(ssl_ctx_st* context) : context_(context) {}

ServerContext::~ServerContext() { SSL_CTX_free(context_); }

std::shared_ptr<ServerContext> ServerContext::Load(const std::string& certificateFile, const std::string& keyFile) {
    // The library writes to its sockets without MSG_NOSIGNAL: a client that
    // closes mid-transfer must give EPIPE, not end the server.
    platform::IgnoreBrokenPipes();
    ERR_clear_error();
    SSL_CTX* raw = SSL_CTX_new(TLS_server_method());
    if (raw == nullptr) throw Error("TLS cannot start: " + LastReason());
    std::shared_ptr<ServerContext> context(new ServerContext(raw));
    SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION);
    // Partial writes let a send that the socket takes only in part say so;
    // a record left over is completed by the next send of the same bytes,
    // wherever they now lie.
    SSL_CTX_set_mode(raw, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Kernel TLS where the kernel has it; the library quietly does without.
    // A client that closes a data connection without the close-notify alert
    // ends its upload there, as plain FTP does.
    SSL_CTX_set_options(raw, SSL_OP_ENABLE_KTLS | SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION |
                                 SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Read ahead: one receive takes every record that has come instead of
    // a header and a body at a time.
    SSL_CTX_set_read_ahead(raw, 1);
    SSL_CTX_set_default_read_buffer_len(raw, kReadBuffer);
    SSL_CTX_set_session_cache_mode(raw, SSL_SESS_CACHE_SERVER);
    SSL_CTX_set_timeout(raw, kSessionLifetimeSeconds);

    if (SSL_CTX_use_certificate_chain_file(raw, certificateFile.c_str()) != 1)
        Fail("TLS certificate file", certificateFile, "cannot be used (" + LastReason() + ")");
    EVP_PKEY* key = ReadKey(keyFile);
    const bool belongs = X509_check_private_key(SSL_CTX_get0_certificate(raw), key) == 1;
    const bool keyTaken = belongs && SSL_CTX_use_PrivateKey(raw, key) == 1;
    EVP_PKEY_free(key);
    if (!belongs) Fail("TLS key file", keyFile, "does not belong to the certificate " + certificateFile);
    if (!keyTaken) Fail("TLS key file", keyFile, "cannot be used (" + LastReason() + ")");
    context->fingerprint_ = HexFingerprint(SSL_CTX_get0_certificate(raw));
    return context;
}

std::unique_ptr<ftp::SecureTransport> ServerContext::ForControl(const ftp::Socket& socket) {
    return std::make_unique<TlsTransport>(context_, socket, TlsTransport::NewSessionContext());
}

std::unique_ptr<ftp::SecureTransport> ServerContext::ForData(const ftp::Socket& socket,
                                                             const ftp::SecureTransport& control) {
    // Every control transport of this program is a TlsTransport.
    const auto& controlTls = static_cast<const TlsTransport&>(control);
    auto data = std::make_unique<TlsTransport>(context_, socket, controlTls.Context());
    // Clients resume the control connection's session on every data
    // connection: tickets of a data connection would only cost both sides.
    data->IssueNoTickets();
    return data;
}

}  // namespace corvane::tls

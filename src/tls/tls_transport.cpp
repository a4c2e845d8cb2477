#include "tls/tls_transport.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/socket.h"

namespace corvane::tls {

namespace {

// The library's reason for the last failure on this thread, in its words.
std::string LastReason() {
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    return reason != nullptr ? reason : "connection closed";
}

}  // namespace

TlsTransport::TlsTransport(ssl_ctx_st* context, const ftp::Socket& socket, const SessionContext& sessionContext)
    : socket_(socket), sessionContext_(sessionContext), ssl_(SSL_new(context)) {
    if (ssl_ == nullptr) return;
    SSL_set_fd(ssl_, socket_.Descriptor());
    SSL_set_session_id_context(ssl_, sessionContext_.data(), static_cast<unsigned int>(sessionContext_.size()));
}

TlsTransport::~TlsTransport() { SSL_free(ssl_); }

void TlsTransport::IssueNoTickets() {
    if (ssl_ != nullptr) SSL_set_num_tickets(ssl_, 0);
}

TlsTransport::SessionContext TlsTransport::NewSessionContext() {
    SessionContext context{};
    if (RAND_bytes(context.data(), static_cast<int>(context.size())) != 1) {
        // Without randomness no session could be told from another; a
        // context nobody else has is still better than a shared one.
        static std::atomic<unsigned long> counter{0};
        const unsigned long value = ++counter;
        for (std::size_t i = 0; i < sizeof value; ++i) context[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    return context;
}

TlsTransport::Next TlsTransport::Classify(int result, int& error) const {
    const int sslError = SSL_get_error(ssl_, result);
    switch (sslError) {
        case SSL_ERROR_WANT_READ: return Next::kWaitRead;
        case SSL_ERROR_WANT_WRITE: return Next::kWaitWrite;
        case SSL_ERROR_ZERO_RETURN: return Next::kClosed;
        case SSL_ERROR_SYSCALL: error = errno != 0 ? errno : ECONNRESET; return Next::kFailed;
        default: error = EPROTO; return Next::kFailed;
    }
}

bool TlsTransport::Wait(Next next, int timeoutMs, int& error) const {
    const int fd = socket_.Descriptor();
    const int bound = timeoutMs >= 0 ? timeoutMs : stallMs_;
    const int ready =
        next == Next::kWaitRead ? platform::WaitReadable(fd, bound, error) : platform::WaitWritable(fd, bound, error);
    if (ready == 0) error = EAGAIN;
    return ready > 0;
}

bool TlsTransport::Handshake(int timeoutMs, std::string& failure) {
    if (ssl_ == nullptr) {
        failure = "no TLS session could be made";
        return false;
    }
    if (const int error = platform::SetNonBlocking(socket_.Descriptor(), true); error != 0) {
        failure = "socket error";
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int result = 0;
        int error = 0;
        Next next = Next::kFailed;
        {
            std::lock_guard hold(lock_);
            ERR_clear_error();
            errno = 0;
            result = SSL_accept(ssl_);
            if (result == 1) {
                kernelSends_ = BIO_get_ktls_send(SSL_get_wbio(ssl_)) > 0;
                return true;
            }
            next = Classify(result, error);
            if (next == Next::kFailed || next == Next::kClosed) failure = LastReason();
        }
        if (next == Next::kFailed || next == Next::kClosed) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !Wait(next, static_cast<int>(left), error)) {
            failure = error == EAGAIN ? "timed out" : "connection closed";
            return false;
        }
    }
}

bool TlsTransport::ResumedControlSession() const {
    std::lock_guard hold(lock_);
    // The session context makes sure that only a session of this client's
    // control connection can be resumed here.
    return SSL_session_reused(ssl_) == 1;
}

long TlsTransport::Receive(void* data, std::size_t size, int& error) {
    if (pendingError_ != 0) {
        error = std::exchange(pendingError_, 0);
        return -1;
    }
    // The library hands over one record a call: take every record that has
    // come, so that an upload is written in large pieces.
    std::size_t total = 0;
    for (;;) {
        Next next = Next::kFailed;
        {
            std::lock_guard hold(lock_);
            ERR_clear_error();
            errno = 0;
            std::size_t got = 0;
            const int result = SSL_read_ex(ssl_, static_cast<char*>(data) + total, size - total, &got);
            if (result == 1) {
                total += got;
                if (total == size) return static_cast<long>(total);
                continue;
            }
            next = Classify(result, error);
        }
        if (total > 0) {
            // What came goes up now; a failure is told at the next call.
            if (next == Next::kFailed) pendingError_ = error;
            return static_cast<long>(total);
        }
        if (next == Next::kClosed) return 0;
        if (next == Next::kFailed || !Wait(next, -1, error)) return -1;
    }
}

long TlsTransport::Send(const void* data, std::size_t size, int& error) {
    for (;;) {
        Next next = Next::kFailed;
        {
            std::lock_guard hold(lock_);
            ERR_clear_error();
            errno = 0;
            std::size_t written = 0;
            const int result = SSL_write_ex(ssl_, data, size, &written);
            if (result == 1) return static_cast<long>(written);
            next = Classify(result, error);
        }
        if (next == Next::kClosed) {
            error = EPIPE;
            return -1;
        }
        if (next == Next::kFailed || !Wait(next, -1, error)) return -1;
    }
}

long TlsTransport::SendNoWait(const void* data, std::size_t size, int& error) {
    std::lock_guard hold(lock_);
    // The library writes one record a call: go on while the socket takes
    // them, so that a small download still goes out whole at once.
    std::size_t total = 0;
    while (total < size) {
        ERR_clear_error();
        errno = 0;
        std::size_t written = 0;
        const int result = SSL_write_ex(ssl_, static_cast<const char*>(data) + total, size - total, &written);
        if (result == 1) {
            total += written;
            continue;
        }
        // A record the socket did not take whole stays with the library; the
        // next send of the same bytes completes it.
        switch (Classify(result, error)) {
            case Next::kWaitRead:
            case Next::kWaitWrite: return static_cast<long>(total);
            case Next::kClosed: error = EPIPE; return total > 0 ? static_cast<long>(total) : -1;
            case Next::kFailed: return total > 0 ? static_cast<long>(total) : -1;
        }
    }
    return static_cast<long>(total);
}

bool TlsTransport::HasBufferedInput() const {
    std::lock_guard hold(lock_);
    // Read ahead may keep whole records not yet decrypted as well.
    return SSL_has_pending(ssl_) == 1;
}

long TlsTransport::SendFile(int file, std::int64_t& offset, std::size_t count, int& error) {
    for (;;) {
        Next next = Next::kFailed;
        {
            std::lock_guard hold(lock_);
            ERR_clear_error();
            errno = 0;
            const ossl_ssize_t sent = SSL_sendfile(ssl_, file, static_cast<off_t>(offset), count, 0);
            if (sent >= 0) {
                offset += sent;
                return static_cast<long>(sent);
            }
            next = errno == EAGAIN ? Next::kWaitWrite : Classify(static_cast<int>(sent), error);
        }
        if (next == Next::kClosed) {
            error = EPIPE;
            return -1;
        }
        if (next == Next::kFailed || !Wait(next, -1, error)) return -1;
    }
}

void TlsTransport::Finish() {
    // The close-notify alert goes out behind what is still queued: wait
    // for room (a little while at most) rather than lose it, as clients
    // that wait for it would report a broken transfer.
    constexpr int kFinishWaitMs = 5000;
    for (;;) {
        Next next = Next::kFailed;
        int error = 0;
        {
            std::lock_guard hold(lock_);
            if (finished_ || ssl_ == nullptr) return;
            ERR_clear_error();
            errno = 0;
            const int result = SSL_shutdown(ssl_);
            if (result >= 0) {
                finished_ = true;
                return;
            }
            next = Classify(result, error);
            if (next != Next::kWaitWrite) finished_ = true;
        }
        if (next != Next::kWaitWrite || !Wait(next, kFinishWaitMs, error)) return;
    }
}

}  // namespace corvane::tls

#include "ftp/socket.h"

#include <cerrno>

#include "ftp/errors.h"
#include "platform/socket.h"

namespace corvane::ftp {

Socket::~Socket() { Close(); }

void Socket::Open(const Endpoint& like) {
    Close();
    int fd = platform::kNoSocket;
    if (const int error = platform::CreateStreamSocket(fd, like.IsV6())) throw SocketError(error, "socket");
    fd_ = fd;
}

void Socket::SetReuseAddress() {
    if (const int error = platform::SetReuseAddress(Descriptor(), true)) throw SocketError(error, "setsockopt");
}

void Socket::SetIpv6Only() {
    if (const int error = platform::SetIpv6Only(Descriptor(), true)) throw SocketError(error, "setsockopt");
}

void Socket::SetNoDelay() { platform::SetNoDelay(Descriptor(), true); }

void Socket::SetUrgentInline() { platform::SetUrgentInline(Descriptor()); }

void Socket::SetStallTimeout(int timeoutMs) { platform::SetStallTimeout(Descriptor(), timeoutMs); }

int Socket::TryBind(const Endpoint& local) {
    if (const int error = platform::BindSocket(Descriptor(), local)) return error;
    local_ = local;
    // Only a port left to the system, or an address not given, has to be
    // asked for; a bound address and port are what was asked.
    if (local.Port() == 0 || local.IsAny()) RefreshLocal();
    return 0;
}

void Socket::Bind(const Endpoint& local) {
    if (const int error = TryBind(local)) {
        throw SocketError(error, "bind " + local.Text() + ":" + std::to_string(local.Port()));
    }
}

void Socket::Listen(int backlog) {
    if (const int error = platform::ListenSocket(Descriptor(), backlog)) throw SocketError(error, "listen");
}

bool Socket::Accept(Socket& client) {
    int fd = platform::kNoSocket;
    Endpoint peer;
    const int error = platform::AcceptSocket(Descriptor(), fd, peer);
    // A listener that is shut down or closed under the waiting thread reports
    // one of these; it means "no connection", not a failure.
    if (error == EINVAL || error == EBADF || error == ENOTSOCK) return false;
    if (error != 0) throw SocketError(error, "accept");
    client.Close();
    client.fd_ = fd;
    client.peer_ = peer;
    // A listener bound to one address accepts on that address and port;
    // any other has to ask which address the client reached.
    if (!local_.IsAny() && local_.Port() != 0) {
        client.local_ = local_;
    } else {
        client.RefreshLocal();
    }
    return true;
}

void Socket::Connect(const Endpoint& remote, int timeoutMs) {
    if (!IsOpen()) Open(remote);
    if (const int error = platform::ConnectSocket(Descriptor(), remote, timeoutMs)) throw SocketError(error, "connect");
    RefreshLocal();
    peer_ = remote;
}

bool Socket::WaitReadable(int timeoutMs) {
    int error = 0;
    const int ready = platform::WaitReadable(Descriptor(), timeoutMs, error);
    if (ready < 0) throw SocketError(error, "poll");
    return ready > 0;
}

void Socket::Shutdown() { platform::ShutdownSocket(fd_.load()); }

void Socket::Close() { platform::CloseSocket(fd_.exchange(platform::kNoSocket)); }

void Socket::RefreshLocal() {
    Endpoint address;
    if (platform::LocalAddressOf(Descriptor(), address) == 0) local_ = address;
}

}  // namespace corvane::ftp

#include "platform/socket.h"

#include "platform/socket_error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::platform {
namespace {

int LastError() { return SocketErrorNumber(errno); }

// Fills `storage` from numeric text; an empty text is the IPv4 "any" address.
bool MakeAddress(const std::string& ip, std::uint16_t port, sockaddr_storage& storage, socklen_t& length) {
    std::memset(&storage, 0, sizeof storage);
    if (ip.empty() || ip.find(':') == std::string::npos) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        if (ip.empty()) {
            v4->sin_addr.s_addr = htonl(INADDR_ANY);
            return true;
        }
        return inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof(sockaddr_in6);
    return inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1;
}

void ReadAddress(const sockaddr_storage& storage, SocketAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(storage);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        address.port = ntohs(v6.sin6_port);
    } else {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(storage);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        address.port = ntohs(v4.sin_port);
    }
    address.ip = text;
}

}  // namespace

int CreateStreamSocket(int& fd, const std::string& ip) {
    const int family = ip.find(':') == std::string::npos ? AF_INET : AF_INET6;
    fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? LastError() : 0;
}

int SetReuseAddress(int fd, bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0 ? 0 : LastError();
}

int BindSocket(int fd, const std::string& ip, std::uint16_t port) {
    sockaddr_storage storage;
    socklen_t length = 0;
    if (!MakeAddress(ip, port, storage, length)) return socket_error::kAddressNotAvailable;
    return ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0 : LastError();
}

namespace {

struct PortRange {
    int first = 32768;
    int last = 60999;
};

PortRange LocalPortRange() {
    PortRange range;
    if (std::FILE* file = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "re")) {
        int first = 0;
        int last = 0;
        if (std::fscanf(file, "%d %d", &first, &last) == 2 && first > 0 && first <= last && last <= 65535) {
            range.first = first;
            range.last = last;
        }
        std::fclose(file);
    }
    return range;
}

}  // namespace

std::uint16_t RandomLocalPort() {
    static const PortRange range = LocalPortRange();
    thread_local std::minstd_rand generator(std::random_device{}());
    std::uniform_int_distribution<int> pick(range.first, range.last);
    return static_cast<std::uint16_t>(pick(generator));
}

int ListenSocket(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : LastError(); }

int AcceptSocket(int fd, int& client) {
    do {
        client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (client < 0 && errno == EINTR);
    return client < 0 ? LastError() : 0;
}

bool IsSingleAddress(const std::string& ip) {
    sockaddr_storage storage;
    socklen_t length = 0;
    if (ip.empty() || !MakeAddress(ip, 0, storage, length)) return false;
    if (storage.ss_family == AF_INET6)
        return !IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6&>(storage).sin6_addr);
    return reinterpret_cast<const sockaddr_in&>(storage).sin_addr.s_addr != htonl(INADDR_ANY);
}

int AcceptSocket(int fd, int& client, SocketAddress& peer) {
    sockaddr_storage storage{};
    socklen_t length;
    do {
        length = sizeof storage;
        client = ::accept4(fd, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC);
    } while (client < 0 && errno == EINTR);
    if (client < 0) return LastError();
    ReadAddress(storage, peer);
    return 0;
}

int ConnectSocket(int fd, const std::string& ip, std::uint16_t port, int timeoutMs) {
    sockaddr_storage storage;
    socklen_t length = 0;
    if (!MakeAddress(ip, port, storage, length)) return socket_error::kAddressNotAvailable;
    if (timeoutMs < 0) {
        return ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0 : LastError();
    }
    // A bounded connect: non-blocking connect, poll for completion, then
    // back to blocking mode for the transfer.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int result = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        if (errno != EINPROGRESS) {
            result = LastError();
        } else {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&p, 1, timeoutMs);
            } while (ready < 0 && errno == EINTR);
            if (ready == 0) {
                result = socket_error::kTimedOut;
            } else if (ready < 0) {
                result = LastError();
            } else {
                int soError = 0;
                socklen_t soLength = sizeof soError;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &soLength);
                result = SocketErrorNumber(soError);
            }
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    return result;
}

long SendSocket(int fd, const void* data, std::size_t size, int& error) {
    ssize_t sent;
    do {
        sent = ::send(fd, data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    error = sent < 0 ? LastError() : 0;
    return static_cast<long>(sent);
}

long SendSocketNoWait(int fd, const void* data, std::size_t size, int& error) {
    ssize_t sent;
    do {
        sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) sent = 0;
    error = sent < 0 ? LastError() : 0;
    return static_cast<long>(sent);
}

long ReceiveSocket(int fd, void* data, std::size_t size, int& error) {
    ssize_t received;
    do {
        received = ::recv(fd, data, size, 0);
    } while (received < 0 && errno == EINTR);
    error = received < 0 ? LastError() : 0;
    return static_cast<long>(received);
}

long SendFileToSocket(int fd, int fileFd, std::int64_t& offset, std::size_t count, int& error) {
    off_t position = static_cast<off_t>(offset);
    ssize_t sent;
    do {
        sent = ::sendfile(fd, fileFd, &position, count);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        error = LastError();
        return -1;
    }
    error = 0;
    offset = position;
    return static_cast<long>(sent);
}

SocketToFile::SocketToFile() {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    // A larger pipe moves more per pair of calls; the default size serves
    // when the system refuses.
    ::fcntl(pipe_[1], F_SETPIPE_SZ, 1 << 20);
}

SocketToFile::~SocketToFile() {
    if (pipe_[0] >= 0) ::close(pipe_[0]);
    if (pipe_[1] >= 0) ::close(pipe_[1]);
}

long SocketToFile::Move(int fd, int fileFd, std::int64_t& offset, std::size_t count, int& socketError,
                        int& fileError) {
    socketError = 0;
    fileError = 0;
    ssize_t received;
    do {
        received = ::splice(fd, nullptr, pipe_[1], nullptr, count, SPLICE_F_MOVE);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        socketError = LastError();
        return -1;
    }
    loff_t position = offset;
    for (ssize_t left = received; left > 0;) {
        const ssize_t written = ::splice(pipe_[0], nullptr, fileFd, &position, static_cast<std::size_t>(left),
                                         SPLICE_F_MOVE);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            fileError = written < 0 ? errno : EIO;
            return -1;
        }
        left -= written;
    }
    offset = position;
    return static_cast<long>(received);
}

int WaitReadable(int fd, int timeoutMs, int& error) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (ready < 0 && errno == EINTR);
    error = ready < 0 ? LastError() : 0;
    if (ready < 0) return -1;
    if (ready > 0 && (p.revents & POLLNVAL)) {
        error = socket_error::kNotSocket;
        return -1;
    }
    return ready > 0 ? 1 : 0;
}

void ShutdownSocket(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void CloseSocket(int fd) {
    if (fd >= 0) ::close(fd);
}

int LocalAddressOf(int fd, SocketAddress& address) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return LastError();
    ReadAddress(storage, address);
    return 0;
}

int PeerAddressOf(int fd, SocketAddress& address) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return LastError();
    ReadAddress(storage, address);
    return 0;
}

int SetBufferSizes(int fd, int receiveBytes, int sendBytes) {
    if (receiveBytes > 0 && ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes) != 0)
        return LastError();
    if (sendBytes > 0 && ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes) != 0)
        return LastError();
    return 0;
}

int SetNoDelay(int fd, bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0 ? 0 : LastError();
}

bool IsNumericAddress(const std::string& text) {
    sockaddr_storage storage;
    socklen_t length = 0;
    return !text.empty() && MakeAddress(text, 0, storage, length);
}

bool ResolveHost(const std::string& host, std::string& ip) {
    if (IsNumericAddress(host)) {
        ip = host;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    sockaddr_storage storage{};
    std::memcpy(&storage, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    SocketAddress address;
    ReadAddress(storage, address);
    ip = address.ip;
    return true;
}

}  // namespace corvane::platform

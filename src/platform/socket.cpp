/*
 * Wraps the system's TCP socket calls so that each one reports failure as an errno value rather
 * than through a signal or a global. Addresses pass through MakeAddress and ReadAddress, which
 * convert between Endpoint and the kernel's sockaddr forms, so bind, connect, accept and the
 * address queries share one conversion. Every blocking call is restarted when a signal interrupts
 * it (EINTR), so a caller sees only real failures. The byte-moving calls return counts and hand
 * the error back through an out parameter. SocketToFile keeps a pipe as its own state and pairs
 * two splice calls in each Move.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace corvane::platform {
namespace {

// Each caller reads it directly after the failing system call, before anything else can change
// errno.
int LastError() { return errno; }

// Fills `storage` for the endpoint's family and returns the length the kernel must be given.
// Zeroing first leaves unused fields, such as the IPv6 flow label and scope id, at 0. The port
// goes to network byte order, so port 21 becomes the bytes 00 15.
socklen_t MakeAddress(const Endpoint& endpoint, sockaddr_storage& storage) {
    std::memset(&storage, 0, sizeof storage);
    if (!endpoint.IsV6()) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(endpoint.Port());
        std::memcpy(&v4->sin_addr, endpoint.Bytes().data(), 4);
        return sizeof(sockaddr_in);
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(endpoint.Port());
    std::memcpy(&v6->sin6_addr, endpoint.Bytes().data(), 16);
    return sizeof(sockaddr_in6);
}

// Any family other than AF_INET6 is read as IPv4. Ports come back in host order.
void ReadAddress(const sockaddr_storage& storage, Endpoint& address) {
    if (storage.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(storage);
        std::array<std::uint8_t, 16> bytes;
        std::memcpy(bytes.data(), &v6.sin6_addr, 16);
        address = Endpoint::FromV6(bytes, ntohs(v6.sin6_port));
    } else {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(storage);
        std::array<std::uint8_t, 4> bytes;
        std::memcpy(bytes.data(), &v4.sin_addr, 4);
        address = Endpoint::FromV4(bytes, ntohs(v4.sin_port));
    }
}

}  // namespace

// socket returns -1 on failure, so `fd` is then kNoSocket and the errno value is returned.
int CreateStreamSocket(int& fd, bool v6) {
    fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? LastError() : 0;
}

int SetReuseAddress(int fd, bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0 ? 0 : LastError();
}

int SetIpv6Only(int fd, bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &value, sizeof value) == 0 ? 0 : LastError();
}

int BindSocket(int fd, const Endpoint& local) {
    sockaddr_storage storage;
    const socklen_t length = MakeAddress(local, storage);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0 : LastError();
}

namespace {

// The defaults serve when the kernel's range cannot be read.
struct PortRange {
    int first = 32768;
    int last = 60999;
};

// Reads the kernel's range of ephemeral ports; the "e" mode opens the file close-on-exec. A file
// that is missing or unparsable, or that gives first above last or a port above 65535, leaves the
// defaults.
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
    // The range is read once per process, and static initialisation is thread-safe. Each thread
    // has its own generator seeded from random_device, so picking a port needs no lock. Both ends
    // of the range are included, so 32768..60999 gives 28232 possible ports.
    static const PortRange kRange = LocalPortRange();
    thread_local std::minstd_rand generator(std::random_device{}());
    std::uniform_int_distribution<int> pick(kRange.first, kRange.last);
    return static_cast<std::uint16_t>(pick(generator));
}

int ListenSocket(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : LastError(); }

// accept is restarted after a signal interrupts it, so EINTR never reaches the caller.
int AcceptSocket(int fd, int& client) {
    do {
        client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (client < 0 && errno == EINTR);
    return client < 0 ? LastError() : 0;
}

int AcceptSocket(int fd, int& client, Endpoint& peer) {
    sockaddr_storage storage{};
    socklen_t length;
    do {
        // The length is reset on every try because accept4 overwrites it with the size of the
        // address it filled.
        length = sizeof storage;
        client = ::accept4(fd, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC);
    } while (client < 0 && errno == EINTR);
    if (client < 0) return LastError();
    ReadAddress(storage, peer);
    return 0;
}

int ConnectSocket(int fd, const Endpoint& remote, int timeoutMs) {
    sockaddr_storage storage;
    const socklen_t length = MakeAddress(remote, storage);
    // A negative limit means a plain blocking connect, bounded only by the kernel.
    if (timeoutMs < 0) {
        return ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0 : LastError();
    }
    // A bounded connect: non-blocking connect, poll for completion, then
    // back to blocking mode for the transfer.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    // The result stays 0 when connect completes at once, which can happen for a local peer.
    int result = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        // Any error other than EINPROGRESS is a failure that needs no waiting.
        if (errno != EINPROGRESS) {
            result = LastError();
        } else {
            // The socket becomes writable once the connection attempt has finished, whether it
            // succeeded or failed.
            pollfd p{fd, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&p, 1, timeoutMs);
            } while (ready < 0 && errno == EINTR);
            // poll returning 0 means the limit passed; this is reported as ETIMEDOUT, the same
            // value the kernel's own connect timeout gives.
            if (ready == 0) {
                result = ETIMEDOUT;
            } else if (ready < 0) {
                result = LastError();
            } else {
                // SO_ERROR holds the outcome of the attempt: 0 when connected, otherwise its errno
                // value, such as ECONNREFUSED.
                int soError = 0;
                socklen_t soLength = sizeof soError;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &soLength);
                result = soError;
            }
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    // The original flags were restored just above on every path, so the socket is blocking again
    // whatever the result.
    return result;
}

// MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE rather than raise SIGPIPE. A send may
// move fewer than `size` bytes, and the caller loops for the rest.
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
    // A full buffer is reported as 0 bytes with error 0, not as a failure.
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) sent = 0;
    error = sent < 0 ? LastError() : 0;
    return static_cast<long>(sent);
}

// Once a stall limit from SetStallTimeout passes, the call comes back as -1 with EAGAIN in
// `error`.
long ReceiveSocket(int fd, void* data, std::size_t size, int& error) {
    ssize_t received;
    do {
        received = ::recv(fd, data, size, 0);
    } while (received < 0 && errno == EINTR);
    error = received < 0 ? LastError() : 0;
    return static_cast<long>(received);
}

long SendFileToSocket(int fd, int fileFd, std::int64_t& offset, std::size_t count, int& error) {
    // sendfile advances a local copy of the offset. `offset` is written back only on success, so a
    // failed call leaves the caller's offset where it was. For example, an offset of 4096 with
    // 1000 bytes sent becomes 5096.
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
    // On failure both ends are set to -1, so Ready reports false and the destructor closes
    // nothing.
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

long SocketToFile::Move(int fd, int fileFd, std::int64_t& offset, std::size_t count, int& socketError, int& fileError) {
    socketError = 0;
    fileError = 0;
    ssize_t received;
    do {
        // The first splice pulls up to `count` bytes from the socket into the pipe. A result of 0
        // means the peer closed; the drain loop is then skipped and Move returns 0.
        received = ::splice(fd, nullptr, pipe_[1], nullptr, count, SPLICE_F_MOVE);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        socketError = LastError();
        return -1;
    }
    loff_t position = offset;
    // The pipe is drained completely, one short write at a time. For example, with 65536 bytes
    // received and 40000 written, 25536 are left for the next pass.
    for (ssize_t left = received; left > 0;) {
        const ssize_t written =
            ::splice(pipe_[0], nullptr, fileFd, &position, static_cast<std::size_t>(left), SPLICE_F_MOVE);
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes is counted as EIO so that the loop cannot spin forever.
        if (written <= 0) {
            fileError = written < 0 ? errno : EIO;
            return -1;
        }
        left -= written;
    }
    // `offset` advances only when every received byte has reached the file.
    offset = position;
    return static_cast<long>(received);
}

int WaitReadable(int fd, int timeoutMs, int& error) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        // Negative limits become -1, which poll takes as no limit.
        ready = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (ready < 0 && errno == EINTR);
    error = ready < 0 ? LastError() : 0;
    if (ready < 0) return -1;
    // POLLNVAL means the descriptor is not open, for example because it was closed meanwhile. Any
    // other event, hang-up or error included, counts as readable, so the receive that follows
    // reports it.
    if (ready > 0 && (p.revents & POLLNVAL)) {
        error = EBADF;
        return -1;
    }
    return ready > 0 ? 1 : 0;
}

void ShutdownSocket(int fd) {
    // A negative descriptor is ignored, so passing kNoSocket has no effect.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void CloseSocket(int fd) {
    if (fd >= 0) ::close(fd);
}

int LocalAddressOf(int fd, Endpoint& address) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // After a bind to port 0, this gives the port the system chose.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return LastError();
    ReadAddress(storage, address);
    return 0;
}

int PeerAddressOf(int fd, Endpoint& address) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return LastError();
    ReadAddress(storage, address);
    return 0;
}

// A size of 0 or below leaves that buffer untouched. The receive size is set first, so if it fails
// the send size is left unchanged.
int SetBufferSizes(int fd, int receiveBytes, int sendBytes) {
    if (receiveBytes > 0 && ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes) != 0)
        return LastError();
    if (sendBytes > 0 && ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes) != 0) return LastError();
    return 0;
}

int SetNoDelay(int fd, bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0 ? 0 : LastError();
}

int SetUrgentInline(int fd) {
    const int value = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &value, sizeof value) == 0 ? 0 : LastError();
}

// A limit of 2500 ms becomes 2 s and 500000 µs. The same limit applies in both directions; if the
// send limit fails, the receive limit is not set.
int SetStallTimeout(int fd, int timeoutMs) {
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) return LastError();
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 ? 0 : LastError();
}

}  // namespace corvane::platform

/*
 * Checks whether a TCP port could be bound right now. It binds a short-lived IPv4 socket on all
 * addresses, with address reuse, and then closes it.
 */
#include "port_probe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::platform {

std::string PortUnavailableReason(int port) {
    // Ports outside 1 to 65535 get the EINVAL text without a socket being opened.
    if (port < 1 || port > 65535) return std::strerror(EINVAL);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::strerror(errno);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string reason;
    // Only a failed bind fills the reason; a successful bind leaves it empty.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) reason = std::strerror(errno);
    ::close(fd);
    return reason;
}

}  // namespace corvane::platform

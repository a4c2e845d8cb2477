/*
 * Reads the kernel's TCP_INFO for a socket and adds its acknowledged-sent and received byte
 * counts, giving -1 for a negative descriptor, a failed query, or a kernel whose structure lacks
 * those counters.
 */
#include "platform/tcp_progress.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace corvane::platform {

std::int64_t TcpBytesMoved(int fd) {
    if (fd < 0) return -1;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
    // Older kernels fill a shorter structure without the two counters.
    constexpr socklen_t kNeeded = offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received;
    if (size < kNeeded) return -1;
    return static_cast<std::int64_t>(info.tcpi_bytes_acked + info.tcpi_bytes_received);
}

}  // namespace corvane::platform

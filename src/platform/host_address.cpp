#include "platform/host_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>

namespace corvane::platform {

namespace {

std::optional<std::uint32_t> FirstInterfaceAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::uint32_t> found;
    for (const ifaddrs* it = list; it && !found; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        const std::uint32_t address = ntohl(in->sin_addr.s_addr);
        if ((address >> 24) == 127) continue;
        found = address;
    }
    freeifaddrs(list);
    return found;
}

std::optional<std::uint32_t> HostNameAddress() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(name.data(), nullptr, &hints, &answer) != 0 || !answer) return std::nullopt;
    const auto* in = reinterpret_cast<const sockaddr_in*>(answer->ai_addr);
    const std::uint32_t address = ntohl(in->sin_addr.s_addr);
    freeaddrinfo(answer);
    return address;
}

}  // namespace

HostAddresses LocalHostAddresses() { return {FirstInterfaceAddress(), HostNameAddress()}; }

}  // namespace corvane::platform

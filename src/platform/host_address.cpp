/*
 * Queries the system for this machine's addresses: one IPv4 address from the interface list, one
 * from resolving the host name, and the text forms of all addresses on interfaces that are up.
 * Each lookup frees the list that getifaddrs or getaddrinfo allocated before it returns. A failed
 * system call gives an empty result rather than an error.
 */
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
    // The loop stops at the first match because found is tested in its condition, so the
    // getifaddrs order decides which interface wins.
    for (const ifaddrs* it = list; it && !found; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        const std::uint32_t address = ntohl(in->sin_addr.s_addr);
        // Also skips any 127.x.x.x address on an interface not flagged as loopback. The value is
        // in host order, so the top byte is the first octet.
        if ((address >> 24) == 127) continue;
        found = address;
    }
    freeifaddrs(list);
    return found;
}

std::optional<std::uint32_t> HostNameAddress() {
    std::array<char, 256> name{};
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name stays
    // NUL-terminated even when the system cuts it.
    if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(name.data(), nullptr, &hints, &answer) != 0 || !answer) return std::nullopt;
    // hints asks for IPv4 only, so the answer holds a sockaddr_in; only the first answer is used.
    const auto* in = reinterpret_cast<const sockaddr_in*>(answer->ai_addr);
    const std::uint32_t address = ntohl(in->sin_addr.s_addr);
    freeaddrinfo(answer);
    return address;
}

}  // namespace

HostAddresses LocalHostAddresses() { return {FirstInterfaceAddress(), HostNameAddress()}; }

std::string HostName() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

std::vector<std::string> InterfaceAddressTexts() {
    std::vector<std::string> texts;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return texts;
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || !(it->ifa_flags & IFF_UP)) continue;
        std::array<char, INET6_ADDRSTRLEN> text{};
        if (it->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            if (!inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size())) continue;
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
            // IN6_IS_ADDR_LINKLOCAL matches fe80::/10.
            if (IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) continue;
            if (!inet_ntop(AF_INET6, &in6->sin6_addr, text.data(), text.size())) continue;
        } else {
            continue;
        }
        std::string address = text.data();
        bool seen = false;
        // A linear search keeps the first occurrence of each text and the order of the interface
        // list, since the same address can appear on several entries.
        for (const std::string& other : texts) seen = seen || other == address;
        if (!seen) texts.push_back(std::move(address));
    }
    freeifaddrs(list);
    return texts;
}

}  // namespace corvane::platform

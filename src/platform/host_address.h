#pragma once
// The machine's own IPv4 addresses, as another machine on the network would
// reach it: for the share address shown to the user.
//
// Any thread; no shared state.

#include <cstdint>
#include <optional>

namespace corvane::platform {

// The facts an address is built from. Each is a host-order IPv4 address.
struct HostAddresses {
    std::optional<std::uint32_t> interfaceAddress;  // first up, non-loopback IPv4 interface
    std::optional<std::uint32_t> hostNameAddress;   // first IPv4 address of the host name
};

// Asks the system for both facts (getifaddrs, gethostname, getaddrinfo). A
// fact that cannot be obtained stays empty.
HostAddresses LocalHostAddresses();

}  // namespace corvane::platform

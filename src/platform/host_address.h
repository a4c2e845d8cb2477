#pragma once
// The machine's own IPv4 addresses, as another machine on the network would
// reach it: for the share address shown to the user.
//
// Any thread; no shared state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

// The facts an address is built from. Each is a host-order IPv4 address.
struct HostAddresses {
    std::optional<std::uint32_t> interfaceAddress;  // first up, non-loopback IPv4 interface
    std::optional<std::uint32_t> hostNameAddress;   // first IPv4 address of the host name
};

// Asks the system for both facts (getifaddrs, gethostname, getaddrinfo). A
// fact that cannot be obtained stays empty.
HostAddresses LocalHostAddresses();

// The machine's host name; empty when the system has none.
std::string HostName();

// Every address of every interface that is up, IPv4 and IPv6, loopback
// included, as text ("192.168.1.5", "fe80::1"); link-local IPv6 addresses
// are left out, as they mean nothing without their interface.
std::vector<std::string> InterfaceAddressTexts();

}  // namespace corvane::platform

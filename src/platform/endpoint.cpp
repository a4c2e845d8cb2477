/*
 * Implements Endpoint on one 16-byte array: IPv4 uses the first four bytes and IPv6 all sixteen,
 * with the family saying which. Parse and the From factories fill the family, bytes and port, and
 * the Text forms format them through inet_ntop. V4Bytes gives plain IPv4 and ::ffff-mapped IPv6
 * one shared form, so that HostText, IsLoopback and SameHost treat an IPv4 client alike on either
 * kind of socket.
 */
#include "platform/endpoint.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace corvane::platform {

std::optional<Endpoint> Endpoint::Parse(std::string_view text, std::uint16_t port) {
    if (text.empty()) return AnyV4(port);
    // inet_pton needs a terminated text; addresses are short.
    char buffer[INET6_ADDRSTRLEN + 1] = {};
    // Longer text is refused before the copy, so the buffer's last byte always stays zero as the
    // terminator.
    if (text.size() >= sizeof buffer) return std::nullopt;
    std::memcpy(buffer, text.data(), text.size());
    Endpoint endpoint;
    endpoint.port_ = port;
    if (text.find(':') == std::string_view::npos) {
        if (::inet_pton(AF_INET, buffer, endpoint.bytes_.data()) != 1) return std::nullopt;
        return endpoint;
    }
    endpoint.family_ = Family::kV6;
    if (::inet_pton(AF_INET6, buffer, endpoint.bytes_.data()) != 1) return std::nullopt;
    return endpoint;
}

Endpoint Endpoint::AnyV4(std::uint16_t port) {
    Endpoint endpoint;
    endpoint.port_ = port;
    return endpoint;
}

Endpoint Endpoint::FromV4(const std::array<std::uint8_t, 4>& bytes, std::uint16_t port) {
    Endpoint endpoint;
    std::copy(bytes.begin(), bytes.end(), endpoint.bytes_.begin());
    endpoint.port_ = port;
    return endpoint;
}

Endpoint Endpoint::FromV6(const std::array<std::uint8_t, 16>& bytes, std::uint16_t port) {
    Endpoint endpoint;
    endpoint.family_ = Family::kV6;
    endpoint.bytes_ = bytes;
    endpoint.port_ = port;
    return endpoint;
}

std::string Endpoint::Text() const {
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(IsV6() ? AF_INET6 : AF_INET, bytes_.data(), text, sizeof text);
    return text;
}

std::string Endpoint::HostText() const {
    if (const auto v4 = V4Bytes(); v4 && IsV6()) return FromV4(*v4, port_).Text();
    return Text();
}

std::string Endpoint::UrlHostText() const { return IsV6() ? "[" + Text() + "]" : Text(); }

bool Endpoint::IsAny() const {
    const std::size_t used = IsV6() ? 16 : 4;
    return std::all_of(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(used),
                       [](std::uint8_t b) { return b == 0; });
}

bool Endpoint::IsMappedV4() const {
    if (!IsV6()) return false;
    // Ten zero bytes followed by 0xFF 0xFF form the ::ffff:0:0/96 prefix.
    for (std::size_t i = 0; i < 10; ++i) {
        if (bytes_[i] != 0) return false;
    }
    return bytes_[10] == 0xFF && bytes_[11] == 0xFF;
}

std::optional<std::array<std::uint8_t, 4>> Endpoint::V4Bytes() const {
    if (!IsV6()) return std::array<std::uint8_t, 4>{bytes_[0], bytes_[1], bytes_[2], bytes_[3]};
    if (IsMappedV4()) return std::array<std::uint8_t, 4>{bytes_[12], bytes_[13], bytes_[14], bytes_[15]};
    return std::nullopt;
}

bool Endpoint::IsLoopback() const {
    // Plain and mapped IPv4 are tested here; any other IPv6 address counts as loopback only when
    // it is exactly ::1.
    if (const auto v4 = V4Bytes()) return (*v4)[0] == 127;
    for (std::size_t i = 0; i < 15; ++i) {
        if (bytes_[i] != 0) return false;
    }
    return bytes_[15] == 1;
}

bool Endpoint::SameHost(const Endpoint& other) const {
    const auto mine = V4Bytes();
    const auto theirs = other.V4Bytes();
    if (mine || theirs) return mine == theirs;
    return bytes_ == other.bytes_;
}

}  // namespace corvane::platform

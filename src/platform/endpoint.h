#pragma once
// An IPv4 or IPv6 address with a port: what a listener binds, what a
// connection's two ends are, what PORT names and PASV announces.
//
// A plain value; thread-safe as any value is.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

class Endpoint {
public:
    enum class Family { kV4, kV6 };

    // The "any address" of IPv4, port 0.
    Endpoint() = default;

    // Numeric address text ("192.168.1.2", "::1", "::ffff:10.0.0.1"); an
    // empty text is the IPv4 any address. Nothing else parses: no names, no
    // short forms such as "127.1".
    static std::optional<Endpoint> Parse(std::string_view text, std::uint16_t port = 0);
    static Endpoint AnyV4(std::uint16_t port = 0);
    // Four address bytes of IPv4, in network order.
    static Endpoint FromV4(const std::array<std::uint8_t, 4>& bytes, std::uint16_t port);
    // The sixteen address bytes of IPv6, in network order.
    static Endpoint FromV6(const std::array<std::uint8_t, 16>& bytes, std::uint16_t port);

    bool IsV6() const { return family_ == Family::kV6; }
    std::uint16_t Port() const { return port_; }
    void SetPort(std::uint16_t port) { port_ = port; }
    // The address bytes: the first four for IPv4, all sixteen for IPv6.
    const std::array<std::uint8_t, 16>& Bytes() const { return bytes_; }

    // The address as the system writes it ("127.0.0.1", "::1"), no port.
    std::string Text() const;
    // The address a client is known by in the program's lists, the access
    // log and the block rules: Text(), except that an IPv4 client reaching
    // an IPv6 socket (::ffff:a.b.c.d) is written a.b.c.d, as on IPv4.
    std::string HostText() const;
    // Text() with an IPv6 address in brackets ("[::1]"), as URLs and
    // host:port texts need it.
    std::string UrlHostText() const;

    // The any address of its family (0.0.0.0 or ::).
    bool IsAny() const;
    // An IPv6 address of the form ::ffff:a.b.c.d (an IPv4 client on a
    // dual-stack socket).
    bool IsMappedV4() const;
    // 127.0.0.0/8 (also as ::ffff:127.x.y.z) or ::1.
    bool IsLoopback() const;
    // Same address, ports aside; ::ffff:a.b.c.d is the same host as a.b.c.d.
    bool SameHost(const Endpoint& other) const;

    bool operator==(const Endpoint& other) const = default;

private:
    // The IPv4 address of an IPv4 endpoint or of a mapped IPv6 one.
    std::optional<std::array<std::uint8_t, 4>> V4Bytes() const;

    Family family_ = Family::kV4;
    std::array<std::uint8_t, 16> bytes_{};
    std::uint16_t port_ = 0;
};

}  // namespace corvane::platform

#pragma once
// The argument of PORT. Pure function; any thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/endpoint.h"

namespace corvane::ftp {

// "h1,h2,h3,h4,p1,p2": six decimal numbers up to 255 (at most 18 digits
// each, nothing else); nothing otherwise.
std::optional<platform::Endpoint> ParsePortArgument(std::string_view text);

// What an EPRT argument names.
struct ExtendedPort {
    enum class Status {
        kOk,
        kSyntax,  // not "<d>family<d>address<d>port<d>" with a matching address and a port 1-65535
        kFamily,  // a network protocol other than 1 (IPv4) and 2 (IPv6)
    };
    Status status = Status::kSyntax;
    platform::Endpoint target;
};

// "<d>family<d>address<d>port<d>" (RFC 2428): `d` is any printable ASCII
// character other than a blank, the family 1 with an IPv4 address or 2
// with an IPv6 one (numeric texts only, as Endpoint::Parse takes them).
ExtendedPort ParseExtendedPortArgument(std::string_view text);

// The network protocol EPSV asks for.
struct ExtendedPassive {
    enum class Status { kOk, kAll, kSyntax };
    Status status = Status::kSyntax;
    std::optional<int> family;  // none: the control connection's
};

// "" (the control connection's protocol), "ALL" in any case, or a number.
ExtendedPassive ParseExtendedPassiveArgument(std::string_view text);

// A decimal number of at most 18 digits and nothing else (no sign, no
// blanks): the only form of number the engine's arguments take.
bool ParseDigits(std::string_view text, std::int64_t& value);

}  // namespace corvane::ftp

/*
 * Parses the arguments of PORT, EPRT and EPSV, all resting on ParseDigits, which accepts only bare
 * decimal digits. Each parser splits its text at fixed separators and demands the exact number of
 * fields, giving nullopt or the default kSyntax status for anything else.
 */
#include "ftp/port_argument.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "platform/ascii.h"

namespace corvane::ftp {

bool ParseDigits(std::string_view text, std::int64_t& value) {
    // Eighteen digits stay below the int64 maximum, so from_chars here cannot overflow and its
    // result needs no check.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

std::optional<platform::Endpoint> ParsePortArgument(std::string_view rest) {
    std::array<std::int64_t, 6> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto comma = rest.find(',');
        const bool last = i + 1 == parts.size();
        // A comma must follow each of the first five numbers and none may follow the sixth.
        if (last != (comma == std::string_view::npos)) return std::nullopt;
        if (!ParseDigits(rest.substr(0, comma), parts[i]) || parts[i] > 255) return std::nullopt;
        if (!last) rest.remove_prefix(comma + 1);
    }
    const std::array<std::uint8_t, 4> address{static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
                                              static_cast<std::uint8_t>(parts[2]), static_cast<std::uint8_t>(parts[3])};
    // The port is p1 * 256 + p2, so "4,1" gives 1025.
    return platform::Endpoint::FromV4(address, static_cast<std::uint16_t>(parts[4] * 256 + parts[5]));
}

ExtendedPort ParseExtendedPortArgument(std::string_view text) {
    ExtendedPort result;
    // The delimiter must be printable ASCII other than a blank (codes 33 to 126).
    if (text.size() < 2 || text[0] < 33 || text[0] > 126) return result;
    const char delimiter = text[0];
    if (text.back() != delimiter) return result;
    // The three fields between the first and the last delimiter.
    std::string_view rest = text.substr(1, text.size() - 2);
    std::array<std::string_view, 3> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto at = rest.find(delimiter);
        const bool last = i + 1 == fields.size();
        if (last != (at == std::string_view::npos)) return result;
        fields[i] = rest.substr(0, at);
        if (!last) rest.remove_prefix(at + 1);
    }
    std::int64_t family = 0;
    std::int64_t port = 0;
    if (!ParseDigits(fields[0], family)) return result;
    // A well-formed family other than 1 or 2 reports kFamily before the address and port are
    // looked at.
    if (family != 1 && family != 2) {
        result.status = ExtendedPort::Status::kFamily;
        return result;
    }
    if (!ParseDigits(fields[2], port) || port < 1 || port > 65535) return result;
    const auto address = platform::Endpoint::Parse(fields[1], static_cast<std::uint16_t>(port));
    // An empty text would parse as the any address.
    if (fields[1].empty() || !address || address->IsV6() != (family == 2)) return result;
    result.status = ExtendedPort::Status::kOk;
    result.target = *address;
    return result;
}

ExtendedPassive ParseExtendedPassiveArgument(std::string_view text) {
    ExtendedPassive result;
    if (text.empty()) {
        result.status = ExtendedPassive::Status::kOk;
    } else if (platform::EqualsAsciiNoCase(text, "ALL")) {
        result.status = ExtendedPassive::Status::kAll;
    } else if (std::int64_t family = 0; ParseDigits(text, family) && family <= 65535) {
        result.status = ExtendedPassive::Status::kOk;
        result.family = static_cast<int>(family);
    }
    return result;
}

}  // namespace corvane::ftp

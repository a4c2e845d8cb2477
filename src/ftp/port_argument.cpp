#include "ftp/port_argument.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace corvane::ftp {

bool ParseDigits(std::string_view text, std::int64_t& value) {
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
        if (last != (comma == std::string_view::npos)) return std::nullopt;
        if (!ParseDigits(rest.substr(0, comma), parts[i]) || parts[i] > 255) return std::nullopt;
        if (!last) rest.remove_prefix(comma + 1);
    }
    const std::array<std::uint8_t, 4> address{static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
                                              static_cast<std::uint8_t>(parts[2]), static_cast<std::uint8_t>(parts[3])};
    return platform::Endpoint::FromV4(address, static_cast<std::uint16_t>(parts[4] * 256 + parts[5]));
}

}  // namespace corvane::ftp

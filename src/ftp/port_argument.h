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

// A decimal number of at most 18 digits and nothing else (no sign, no
// blanks): the only form of number the engine's arguments take.
bool ParseDigits(std::string_view text, std::int64_t& value);

}  // namespace corvane::ftp

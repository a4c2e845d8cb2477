#pragma once
// A calendar time for tests, built field by field; the day of the week and
// the milliseconds stay zero.

#include <cstdint>

#include "platform/local_time.h"

namespace corvane::testing {

inline platform::SystemTime MakeTime(int year, int month, int day, int hour, int minute, int second = 0) {
    platform::SystemTime t;
    t.year = static_cast<std::uint16_t>(year);
    t.month = static_cast<std::uint16_t>(month);
    t.day = static_cast<std::uint16_t>(day);
    t.hour = static_cast<std::uint16_t>(hour);
    t.minute = static_cast<std::uint16_t>(minute);
    t.second = static_cast<std::uint16_t>(second);
    return t;
}

}  // namespace corvane::testing

#pragma once
// The local time as the eight 16-bit fields that the program's files store
// (year, month, day of week with 0 = Sunday, day, hour, minute, second,
// milliseconds), and its chronological comparison.
//
// Thread-safe: every function may be called from any thread.

#include <compare>
#include <cstdint>
#include <ctime>

namespace corvane::platform {

struct SystemTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;

    bool operator==(const SystemTime&) const = default;
};

// Milliseconds since 1601-01-01 of the time as written, ignoring the day of
// week; the order of these values is the chronological order. Out-of-range
// fields (a damaged file) still give a number, never undefined behaviour.
std::int64_t ToMilliseconds(const SystemTime& t);

// Chronological comparison: negative, zero or positive.
int CompareTimes(const SystemTime& a, const SystemTime& b);

// The current local time, to the millisecond.
SystemTime LocalNow();

// The local time of a point given in seconds since the epoch.
SystemTime LocalTimeOf(std::time_t seconds, int milliseconds = 0);

// The inverse of LocalTimeOf (interpreted as local time, DST chosen by the
// system); used to compare with file-system times.
std::time_t ToEpochSeconds(const SystemTime& t);

// A replaceable source of "now" for logic that depends on the time of day.
// Tests install a fixed clock; the default is LocalNow.
class Clock {
public:
    virtual ~Clock() = default;
    virtual SystemTime Now() const = 0;
};

// The clock the program uses. Never null. Setting it is meant for tests only
// and is not synchronised with concurrent readers.
const Clock& CurrentClock();
void SetClockForTesting(const Clock* clock);  // nullptr restores the system clock

}  // namespace corvane::platform

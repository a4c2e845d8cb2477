#pragma once
// The local time as the eight 16-bit fields that the program's files store
// (year, month, day of week with 0 = Sunday, day, hour, minute, second,
// milliseconds), its chronological comparison, and its conversions to and
// from std::chrono time points: local time points for calendar work (days,
// listings, date ranges) and system_clock points through the time zone.
//
// Thread-safe: every function may be called from any thread.

#include <chrono>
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

// A point of local (wall-clock) time, to the millisecond, with no time zone.
using LocalTimePoint = std::chrono::local_time<std::chrono::milliseconds>;

// The stored time as a local time point; the day of week is ignored. Fields
// out of their range (a damaged file) carry over into the next unit (day 32
// of January is 1 February; hour 25 is 1 o'clock the next day). Months
// outside 1..12 count as the nearest of the two.
LocalTimePoint ToLocalTimePoint(const SystemTime& t);

// The calendar day of the stored time (its day of week ignored).
std::chrono::local_days LocalDayOf(const SystemTime& t);

// The stored form of a local time point, day of week included. A point
// outside the years 0..65535 has no stored form: the year is clamped.
SystemTime FromLocalTimePoint(LocalTimePoint point);

// The stored form of the start of a local day (00:00:00.000).
inline SystemTime FromLocalDay(std::chrono::local_days day) { return FromLocalTimePoint(LocalTimePoint(day)); }

// The local time, in the system's time zone, of an instant.
SystemTime LocalTimeOf(std::chrono::system_clock::time_point instant);

// The instant of a stored local time in the system's time zone (the system
// chooses for a time that a daylight-saving change skips or repeats).
std::chrono::system_clock::time_point ToSystemClock(const SystemTime& t);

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

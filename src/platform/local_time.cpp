/*
 * Converts between the stored eight-field local time and std::chrono local time points. The
 * calendar arithmetic is done in a 400-year cycle starting at 2000, so every 16-bit year stays
 * within std::chrono::year's range. ToMilliseconds counts from 1601-01-01 along the same path, and
 * CompareTimes orders by that count. LocalTimeOf applies the system time zone's UTC offset through
 * localtime_r, and ToEpochSeconds goes back through mktime. A replaceable Clock pointer, by
 * default a wrapper around LocalNow, is the program's source of "now".
 */
#include "local_time.h"

#include <algorithm>

namespace corvane::platform {

namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// The Gregorian calendar repeats every 400 years, which are 146097 days.
constexpr int kCycleYears = 400;
constexpr days kCycleDays{146097};
// The cycle that std::chrono::year computes in; every stored year (0..65535)
// is folded into it, as std::chrono::year holds only -32767..32767.
constexpr int kBaseYear = 2000;

constexpr std::chrono::local_days kMillisecondsEpoch{std::chrono::year{1601} / 1 / 1};

class SystemClock final : public Clock {
public:
    SystemTime Now() const override { return LocalNow(); }
};

const SystemClock kSystemClock;
// A plain pointer, read and written without locking; SetClockForTesting swaps it.
const Clock* gClock = &kSystemClock;

// Seconds east of UTC of the system's time zone at `instant`.
seconds UtcOffsetAt(std::time_t instant) {
    std::tm tm{};
    localtime_r(&instant, &tm);
    // tm_gmtoff already includes any daylight-saving shift in force at that instant.
    return seconds(tm.tm_gmtoff);
}

}  // namespace

std::chrono::local_days LocalDayOf(const SystemTime& t) {
    // Only the month is clamped before the date is built; day, hour and the smaller fields are
    // added as durations, so they can run over.
    const unsigned month = std::clamp<unsigned>(t.month, 1, 12);
    const std::chrono::year_month_day first{std::chrono::year{kBaseYear + t.year % kCycleYears},
                                            std::chrono::month{month}, std::chrono::day{1}};
    // Year 2024 maps to 2024 in the base cycle with 0 cycles. Year 2400 maps to 2000 plus 1 cycle
    // of 146097 days, and year 0 maps to 2000 with -5 cycles.
    const int cycles = t.year / kCycleYears - kBaseYear / kCycleYears;
    // Adding day minus one days puts day 32 of January on 1 February and day 0 on the last day of
    // the previous month.
    return std::chrono::local_days{first} + cycles * kCycleDays + days(t.day) - days(1);
}

LocalTimePoint ToLocalTimePoint(const SystemTime& t) {
    return LocalTimePoint(LocalDayOf(t)) + hours(t.hour) + minutes(t.minute) + seconds(t.second) +
           milliseconds(t.milliseconds);
}

SystemTime FromLocalTimePoint(LocalTimePoint point) {
    const std::chrono::local_days day = std::chrono::floor<days>(point);
    // The date is found in the base cycle and the cycles are added back to
    // its year, so years beyond std::chrono::year's range come out right.
    const std::chrono::local_days baseStart{std::chrono::year{kBaseYear} / 1 / 1};
    const days fromBase = day - baseStart;
    // Floor division: the day before 2000-01-01 gives (-1 - 146097 + 1) / 146097 = -1 cycle. The
    // date is then read 146097 days later, in 2399, and its year becomes 2399 - 400 = 1999.
    const auto cycles = fromBase.count() >= 0 ? fromBase / kCycleDays : (fromBase - kCycleDays + days(1)) / kCycleDays;
    const std::chrono::year_month_day date{day - cycles * kCycleDays};
    const std::int64_t year = static_cast<int>(date.year()) + static_cast<std::int64_t>(cycles) * kCycleYears;
    const std::chrono::hh_mm_ss<milliseconds> time{point - day};
    SystemTime t;
    t.year = static_cast<std::uint16_t>(std::clamp<std::int64_t>(year, 0, 65535));
    t.month = static_cast<std::uint16_t>(static_cast<unsigned>(date.month()));
    // c_encoding gives 0 for Sunday, matching the stored field.
    t.dayOfWeek = static_cast<std::uint16_t>(std::chrono::weekday{day}.c_encoding());
    t.day = static_cast<std::uint16_t>(static_cast<unsigned>(date.day()));
    t.hour = static_cast<std::uint16_t>(time.hours().count());
    t.minute = static_cast<std::uint16_t>(time.minutes().count());
    t.second = static_cast<std::uint16_t>(time.seconds().count());
    t.milliseconds = static_cast<std::uint16_t>(time.subseconds().count());
    return t;
}

// Works on the local time as written, with no time zone, so the same stored fields always give the
// same number.
std::int64_t ToMilliseconds(const SystemTime& t) { return (ToLocalTimePoint(t) - kMillisecondsEpoch).count(); }

int CompareTimes(const SystemTime& a, const SystemTime& b) {
    const std::int64_t x = ToMilliseconds(a);
    const std::int64_t y = ToMilliseconds(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

SystemTime LocalTimeOf(std::chrono::system_clock::time_point instant) {
    const auto utc = std::chrono::floor<milliseconds>(instant);
    // The offset is taken at the instant itself, so times on either side of a daylight-saving
    // change each get their own offset.
    const seconds offset = UtcOffsetAt(std::chrono::system_clock::to_time_t(instant));
    return FromLocalTimePoint(LocalTimePoint(utc.time_since_epoch() + offset));
}

SystemTime LocalTimeOf(std::time_t seconds, int milliseconds) {
    return LocalTimeOf(std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(milliseconds));
}

SystemTime LocalNow() { return LocalTimeOf(std::chrono::system_clock::now()); }

std::time_t ToEpochSeconds(const SystemTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    // tm_isdst of -1 lets mktime decide whether daylight saving applies. The milliseconds and day
    // of week are not used here.
    return mktime(&tm);
}

std::chrono::system_clock::time_point ToSystemClock(const SystemTime& t) {
    return std::chrono::system_clock::from_time_t(ToEpochSeconds(t)) + milliseconds(t.milliseconds);
}

const Clock& CurrentClock() { return *gClock; }

// A null argument restores the system clock, so CurrentClock never dereferences a null pointer.
void SetClockForTesting(const Clock* clock) { gClock = clock ? clock : &kSystemClock; }

}  // namespace corvane::platform

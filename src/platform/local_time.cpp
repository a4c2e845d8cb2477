#include "local_time.h"

#include <sys/time.h>

namespace corvane::platform {

namespace {

// Days from 1601-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (m + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    constexpr std::int64_t kDaysTo1601 = 584693;  // 0000-03-01 .. 1601-01-01
    return era * 146097 + doe - kDaysTo1601;
}

class SystemClock final : public Clock {
public:
    SystemTime Now() const override { return LocalNow(); }
};

const SystemClock kSystemClock;
const Clock* gClock = &kSystemClock;

}  // namespace

std::int64_t ToMilliseconds(const SystemTime& t) {
    // Months outside 1..12 would break the day arithmetic; fold them in so a
    // damaged record still orders deterministically.
    const std::int64_t month = t.month < 1 ? 1 : (t.month > 12 ? 12 : t.month);
    const std::int64_t days = DaysFromCivil(t.year, month, t.day);
    const std::int64_t seconds = ((days * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
    return seconds * 1000 + t.milliseconds;
}

int CompareTimes(const SystemTime& a, const SystemTime& b) {
    const std::int64_t x = ToMilliseconds(a);
    const std::int64_t y = ToMilliseconds(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

SystemTime LocalTimeOf(std::time_t seconds, int milliseconds) {
    std::tm tm{};
    localtime_r(&seconds, &tm);
    SystemTime t;
    t.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<std::uint16_t>(tm.tm_mon + 1);
    t.dayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    t.day = static_cast<std::uint16_t>(tm.tm_mday);
    t.hour = static_cast<std::uint16_t>(tm.tm_hour);
    t.minute = static_cast<std::uint16_t>(tm.tm_min);
    t.second = static_cast<std::uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    t.milliseconds = static_cast<std::uint16_t>(milliseconds);
    return t;
}

SystemTime LocalNow() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return LocalTimeOf(tv.tv_sec, static_cast<int>(tv.tv_usec / 1000));
}

std::time_t ToEpochSeconds(const SystemTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

const Clock& CurrentClock() { return *gClock; }

void SetClockForTesting(const Clock* clock) { gClock = clock ? clock : &kSystemClock; }

}  // namespace corvane::platform

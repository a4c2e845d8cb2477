/*
 * Checks the calendar helpers on SystemTime: ordering that ignores the day of the week, conversion
 * to and from time_t, milliseconds counted from 1601 with out-of-range fields carried into the
 * next unit, and round trips through chrono local_days and system_clock time points.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/local_time.h"

using namespace corvane::platform;
using namespace std::chrono;

TEST(LocalTime, ComparesChronologicallyIgnoringDayOfWeek) {
    // The last millisecond of 2024 against the first of 2025; the day-of-week fields (third) also
    // differ, but they must not decide the order.
    SystemTime a{2024, 12, 2, 31, 23, 59, 59, 999};
    SystemTime b{2025, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_LT(CompareTimes(a, b), 0);
    EXPECT_GT(CompareTimes(b, a), 0);
    SystemTime c = a;
    c.dayOfWeek = 5;
    EXPECT_EQ(CompareTimes(a, c), 0);
    // 29 February exists in 2024, so it must still order before 1 March.
    SystemTime leap{2024, 2, 0, 29, 12, 0, 0, 0};
    SystemTime march{2024, 3, 0, 1, 0, 0, 0, 0};
    EXPECT_LT(CompareTimes(leap, march), 0);
}

TEST(LocalTime, LocalTimeOfRoundTrips) {
    const std::time_t now = std::time(nullptr);
    const SystemTime t = LocalTimeOf(now);
    // Converting back to epoch seconds must give the same value, and the day of week must lie in
    // 0..6.
    EXPECT_EQ(ToEpochSeconds(t), now);
    EXPECT_LE(t.dayOfWeek, 6);
}

TEST(LocalTime, MillisecondsCountFrom1601AndDamagedFieldsCarryOver) {
    EXPECT_EQ(ToMilliseconds({1601, 1, 1, 1, 0, 0, 0, 0}), 0);
    // One day and 7 ms after the start gives 86,400,000 + 7.
    EXPECT_EQ(ToMilliseconds({1601, 1, 0, 2, 0, 0, 0, 7}), 86'400'007);
    // 1900 is not a leap year, 2000 is; 400 years are 146097 days.
    EXPECT_EQ(ToMilliseconds({2001, 1, 0, 1, 0, 0, 0, 0}) - ToMilliseconds({1601, 1, 0, 1, 0, 0, 0, 0}),
              146097LL * 86'400'000);
    struct Case {
        const char* name;
        SystemTime damaged;
        SystemTime same;
    };
    const Case cases[] = {
        {"day 32 of January", {2024, 1, 0, 32, 0, 0, 0, 0}, {2024, 2, 0, 1, 0, 0, 0, 0}},
        {"day 0", {2024, 3, 0, 0, 0, 0, 0, 0}, {2024, 2, 0, 29, 0, 0, 0, 0}},
        {"hour 25", {1900, 2, 0, 28, 25, 0, 0, 0}, {1900, 3, 0, 1, 1, 0, 0, 0}},
        {"second 60 and 1000 ms", {2024, 5, 0, 6, 7, 59, 60, 1000}, {2024, 5, 0, 6, 8, 0, 1, 0}},
        {"month 0 counts as January", {2024, 0, 0, 9, 0, 0, 0, 0}, {2024, 1, 0, 9, 0, 0, 0, 0}},
        {"month 13 counts as December", {2024, 13, 0, 9, 0, 0, 0, 0}, {2024, 12, 0, 9, 0, 0, 0, 0}},
    };
    // Each damaged time must land on the same millisecond as its carried-over form; for example,
    // 7:59 with second 60 carries to 8:00:00, and 1000 ms adds one more second, giving 8:00:01.
    for (const Case& c : cases) EXPECT_EQ(ToMilliseconds(c.damaged), ToMilliseconds(c.same)) << c.name;
    // Every stored year, all-zero "never" included, orders before the next.
    EXPECT_LT(ToMilliseconds(SystemTime{}), ToMilliseconds({0, 1, 0, 1, 0, 0, 0, 0}));
    // Years past 32767, up to 65535, must keep counting forward rather than wrapping.
    EXPECT_LT(ToMilliseconds({32767, 12, 0, 31, 0, 0, 0, 0}), ToMilliseconds({32768, 1, 0, 1, 0, 0, 0, 0}));
    EXPECT_LT(ToMilliseconds({65534, 12, 0, 31, 0, 0, 0, 0}), ToMilliseconds({65535, 1, 0, 1, 0, 0, 0, 0}));
}

TEST(LocalTime, ConvertsToAndFromChronoTimePoints) {
    const SystemTime times[] = {
        {2024, 3, 5, 15, 13, 45, 7, 250},  // a Friday
        {2000, 2, 2, 29, 0, 0, 0, 0},      // a leap day, Tuesday
        {1601, 1, 1, 1, 0, 0, 0, 0},       // a Monday
        {0, 1, 6, 1, 23, 59, 59, 999},     // a Saturday
        {40000, 7, 2, 4, 12, 0, 0, 1},     // beyond std::chrono::year, a Tuesday
        {65535, 12, 2, 31, 23, 59, 59, 999},
    };
    for (const SystemTime& t : times) {
        SCOPED_TRACE(t.year);
        // Each sample must survive both trips, and the day-only trip must clear the time of day.
        EXPECT_EQ(FromLocalTimePoint(ToLocalTimePoint(t)), t);
        EXPECT_EQ(FromLocalDay(LocalDayOf(t)), (SystemTime{t.year, t.month, t.dayOfWeek, t.day, 0, 0, 0, 0}));
    }
    EXPECT_EQ(LocalDayOf({2024, 3, 0, 15, 13, 0, 0, 0}), local_days{2024y / March / 15});
    // 15 March plus 17 days passes the 31 days of March and lands on 1 April.
    EXPECT_EQ(FromLocalDay(local_days{2024y / March / 15} + days(17)), (SystemTime{2024, 4, 1, 1, 0, 0, 0, 0}));

    const auto instant = system_clock::from_time_t(std::time(nullptr)) + milliseconds(321);
    const SystemTime local = LocalTimeOf(instant);
    EXPECT_EQ(local, LocalTimeOf(system_clock::to_time_t(instant), 321));
    EXPECT_EQ(ToSystemClock(local), instant);
}

#include <gtest/gtest.h>

#include "platform/local_time.h"

using namespace corvane::platform;

TEST(LocalTime, ComparesChronologicallyIgnoringDayOfWeek) {
    SystemTime a{2024, 12, 2, 31, 23, 59, 59, 999};
    SystemTime b{2025, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_LT(CompareTimes(a, b), 0);
    EXPECT_GT(CompareTimes(b, a), 0);
    SystemTime c = a;
    c.dayOfWeek = 5;
    EXPECT_EQ(CompareTimes(a, c), 0);
    SystemTime leap{2024, 2, 0, 29, 12, 0, 0, 0};
    SystemTime march{2024, 3, 0, 1, 0, 0, 0, 0};
    EXPECT_LT(CompareTimes(leap, march), 0);
}

TEST(LocalTime, LocalTimeOfRoundTrips) {
    const std::time_t now = std::time(nullptr);
    const SystemTime t = LocalTimeOf(now);
    EXPECT_EQ(ToEpochSeconds(t), now);
    EXPECT_LE(t.dayOfWeek, 6);
}

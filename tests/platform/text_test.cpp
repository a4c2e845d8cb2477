/*
 * Checks case-insensitive comparison, upper-casing, and suffix and substring matching on UTF-8
 * text, including Cyrillic and German letters and bytes that are not valid UTF-8.
 */
#include <gtest/gtest.h>

#include "platform/text.h"

using namespace corvane::platform;

TEST(Text, CompareNoCaseFollowsUnicodeCaseMapping) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"музыка", "МУЗЫКА", 0},
        {"Alpha", "alpha", 0},
        {"alpha", "beta", -1},
        {"abc", "ab", 1},  // a prefix sorts first
        {"", "", 0},
        {"Ärger", "äRGER", 0},
        {"\xff", "\xff", 0},  // invalid bytes compare as themselves
        {"\xfe", "\xff", -1},
    };
    for (const Case& c : cases) {
        const int r = CompareNoCase(c.a, c.b);
        // Only the sign of the result is checked, reduced to -1, 0 or 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(ToUpper("привет, world"), "ПРИВЕТ, WORLD");
    EXPECT_TRUE(EndsWithNoCase("/Music-LA", "-la"));
    EXPECT_TRUE(ContainsNoCase("Скачать Файл", "файл"));
}

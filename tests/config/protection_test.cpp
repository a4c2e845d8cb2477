// The protection values: read from their ini file with defaults for what is
// missing or not a number, and overridden for one run.

#include "config/protection.h"

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/scratch_folder.h"

namespace corvane::config {
namespace {

TEST(Protection, FileValuesFallBackToDefaultsAndOverridesWin) {
    const Protection defaults;
    EXPECT_EQ(ParseProtection(""), defaults);
    const Protection parsed = ParseProtection(
        "[Protection]\nBanAfter=3\nBanMinutes=x\nMaxPerAddress=-2\nThrottleLoopback=1\nLoginTimeout=20\n"
        "IdleTimeout=0\n[Other]\nBanAfter=99\n");
    EXPECT_EQ(parsed.banAfter, 3);
    EXPECT_EQ(parsed.banMinutes, defaults.banMinutes);        // not a number
    EXPECT_EQ(parsed.maxPerAddress, defaults.maxPerAddress);  // negative
    EXPECT_TRUE(parsed.throttleLoopback);
    EXPECT_EQ(parsed.loginTimeoutSeconds, 20);
    EXPECT_EQ(parsed.idleTimeoutSeconds, 0);

    testing::ScratchFolder folder;
    testing::WriteFile(folder.File("protection.ini"), "[Protection]\nBanAfter=4\nIdleTimeout=30\n");
    LoadProtection(folder.File("protection.ini"));
    ProtectionOverrides overrides;
    overrides.banAfter = 0;
    SetProtectionOverrides(overrides);
    EXPECT_EQ(CurrentProtection().banAfter, 0);
    EXPECT_EQ(CurrentProtection().idleTimeoutSeconds, 30);
    SetProtectionOverrides({});
    EXPECT_EQ(CurrentProtection().banAfter, 4);
    LoadProtection(folder.File("missing.ini"));
    EXPECT_EQ(CurrentProtection(), defaults);
}

}  // namespace
}  // namespace corvane::config

// Loading the log into a consumer's own table, and the choice lists.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "stats/views.h"
#include "stats_test_util.h"

namespace corvane::stats {
namespace {

using testing::At;
using testing::Rec;

RefreshInputs AllOf(View view) {
    RefreshInputs in;
    in.view = view;
    in.fromDay = At(2000, 1, 1);
    in.toDay = At(2100, 1, 1);
    return in;
}

TEST(RecordTable, MissingOrDamagedLog) {
    testing::ScratchFolder folder;
    Statistics stats;
    EXPECT_EQ(stats.Load(folder.File("none.log")), 0u);
    EXPECT_EQ(stats.Refresh(AllOf(View::kHosts), {}).RecordCountText(), "Record count: 0");
    EXPECT_TRUE(stats.Table().HostChoices().empty());
    EXPECT_TRUE(stats.Table().ShareChoices().empty());

    const std::string log = folder.File("access.log");
    ASSERT_TRUE(records::AppendAccessRecord(log, Rec(At(2026, 3, 1), 1, "1.1.1.1", "u", "/")));
    ASSERT_TRUE(records::AppendAccessRecord(log, Rec(At(2026, 3, 2), 1, "2.2.2.2", "u", "/")));
    {
        // A record cut off after its kind, as a crash in the middle of an
        // append would leave it.
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out.write(std::string(20, '\x01').data(), 20);
    }
    EXPECT_EQ(stats.Load(log), 2u);
    EXPECT_EQ(stats.Refresh(AllOf(View::kHosts), {}).Size(), 2u);
}

TEST(RecordTable, ChoiceListsInOrderOfFirstAppearanceIgnoringCase) {
    testing::ScratchFolder folder;
    const std::string log = folder.File("access.log");
    const auto d = At(2026, 3, 1);
    for (const auto& r : {Rec(d, 17, "9.9.9.9", "u", "/"), Rec(d, 49, "system", "system", "/Music", "/srv/m"),
                          Rec(d, 35, "3.3.3.3", "u", "/video/a"), Rec(d, 1, "1.1.1.1", "u", "/MUSIC/x"),
                          Rec(d, 51, " ", " ", "/Video", "/srv/v"), Rec(d, 1, "SYSTEM", "u", "/Фото"),
                          Rec(d, 1, "1.1.1.1", "u", "/фото"), Rec(d, 3, "6.6.6.6", "eve", "/", "Failed")})
        records::AppendAccessRecord(log, r);
    Statistics stats;
    stats.Load(log);
    EXPECT_EQ(stats.Table().ShareChoices(), (std::vector<std::string>{"Music", "video", "Фото"}));
    // Only logins (failed ones too) and share changes name hosts.
    EXPECT_EQ(stats.Table().HostChoices(), (std::vector<std::string>{"system", "1.1.1.1", " ", "6.6.6.6"}));
}

TEST(RecordTable, EachConsumerOwnsItsTable) {
    testing::ScratchFolder folder;
    const std::string log = folder.File("access.log");
    records::AppendAccessRecord(log, Rec(At(2026, 3, 1), 1, "1.1.1.1", "u", "/"));
    Statistics first, second;
    first.Load(log);
    second.Load(log);
    first.Clear();
    EXPECT_EQ(first.Refresh(AllOf(View::kHosts), {}).Size(), 0u);
    EXPECT_EQ(second.Refresh(AllOf(View::kHosts), {}).Size(), 1u);
    // Loading again reads records appended since.
    records::AppendAccessRecord(log, Rec(At(2026, 3, 1), 1, "2.2.2.2", "u", "/"));
    second.Load(log);
    EXPECT_EQ(second.Refresh(AllOf(View::kHosts), {}).Size(), 2u);
}

// The table keeps a time in fewer bytes than the log; every time must come
// back as stored, also the ones no clock gives. Texts that differ only in
// case are one class, also where upper-casing turns a non-ASCII letter
// into an ASCII one (the long s); the Kelvin sign is its own upper case, so
// it is not "k".
TEST(RecordTable, TimesAndCaseClassesComeBackExactly) {
    testing::ScratchFolder folder;
    const std::string log = folder.File("access.log");
    auto time = [](std::uint16_t year, std::uint16_t month, std::uint16_t dayOfWeek, std::uint16_t day,
                   std::uint16_t hour, std::uint16_t minute, std::uint16_t second, std::uint16_t ms) {
        platform::SystemTime t;
        t.year = year, t.month = month, t.dayOfWeek = dayOfWeek, t.day = day;
        t.hour = hour, t.minute = minute, t.second = second, t.milliseconds = ms;
        return t;
    };
    const std::vector<platform::SystemTime> times = {
        time(2026, 3, 5, 15, 13, 45, 59, 999), time(0, 0, 0, 0, 0, 0, 0, 0), time(65535, 12, 6, 31, 23, 59, 59, 1023),
        time(2026, 13, 7, 40, 24, 60, 61, 1024), time(65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535)};
    const std::vector<std::string> hosts = {"share", "\xC5\xBFHARE", "Share", "\xE2\x84\xAA", "k", "Фото", "фОТО"};
    for (std::size_t i = 0; i < hosts.size(); ++i)
        records::AppendAccessRecord(log, Rec(times[i % times.size()], 1, hosts[i], "u", "/"));
    Statistics stats;
    ASSERT_EQ(stats.Load(log), hosts.size());
    const RecordTable& table = stats.Table();
    for (std::size_t i = 0; i < hosts.size(); ++i) EXPECT_EQ(table.TimeOf(table.At(i)), times[i % times.size()]) << i;
    auto classOf = [&](std::size_t i) { return table.ClassOf(table.At(i).host); };
    EXPECT_EQ(classOf(1), classOf(0));
    EXPECT_EQ(classOf(2), classOf(0));
    EXPECT_NE(classOf(4), classOf(3));
    EXPECT_EQ(classOf(6), classOf(5));
    EXPECT_NE(classOf(3), classOf(0));
    EXPECT_NE(classOf(5), classOf(0));
    EXPECT_EQ(table.ClassCount(), 7u);  // the four hosts' classes, "u", "/" and its empty top folder
    EXPECT_EQ(table.FindClass("SHARE"), classOf(0));
    EXPECT_EQ(table.FindClass("\xE2\x84\xAA"), classOf(3));
    EXPECT_EQ(table.FindClass("фото"), classOf(5));
    EXPECT_EQ(table.FindClass("shares"), std::nullopt);
}

}  // namespace
}  // namespace corvane::stats

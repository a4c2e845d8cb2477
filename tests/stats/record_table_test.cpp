// Loading the log into a consumer's own table, and the choice lists.

#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace corvane::stats

// The engine against the plain reference engine on random logs: every view,
// period, filter field and sort column must give the same captions, rows,
// counts and order.

#include <gtest/gtest.h>

#include <random>

#include "reference_statistics.h"
#include "stats/views.h"
#include "stats_test_util.h"

namespace corvane::stats {
namespace {

using testing::At;
using testing::Rec;

// A log of `count` records over ten days, mostly in time order, with
// texts that differ only in case (ASCII and Cyrillic), records within the
// same second, every kind and a kind without a name.
void WriteRandomLog(const std::string& logPath, int count, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
    const char* const hosts[] = {"10.0.0.1", "9.0.0.1", "200.1.1.1", "192.168.1.10", "10.0.0.10", "127.0.0.1"};
    const char* const users[] = {"anonymous", "Anonymous", "bob", "BOB", "Боб", "боб", "alice"};
    const char* const shares[] = {"Music", "music", "Video", "Фото", "фото", "Docs_1"};
    const char* const files[] = {"a.mp3", "B.mp3", "b.MP3", "x.jpg", "Отчёт.txt", "readme"};
    const std::int32_t kinds[] = {1, 1, 1, 2, 3, 16, 17, 17, 17, 17, 18, 19, 33, 34, 35, 35, 35, 36, 49, 51, 7};
    const std::time_t base = platform::ToEpochSeconds(At(2026, 3, 27, 0, 0, 0));
    std::int64_t seconds = 0;
    for (int i = 0; i < count; ++i) {
        // Steps of 0 to ~10 minutes cover ten days in a few thousand records;
        // now and then a record steps back in time.
        seconds += (rng() % 4 == 0) ? 0 : rng() % 600;
        std::int64_t s = seconds - ((rng() % 50 == 0) ? 3600 : 0);
        if (s < 0) s = 0;
        const platform::SystemTime t = platform::LocalTimeOf(base + s, static_cast<int>(rng() % 1000));
        const std::int32_t kind = pick(kinds);
        const std::string share = pick(shares);
        std::string host = pick(hosts), user = pick(users), path, detail;
        switch (rng() % 6) {
            case 0: path = "/"; break;
            case 1: path = "/" + share; break;
            case 2: path = "/" + share + "/"; break;  // read back without the slash
            case 3: path = "/" + share + "/Rock"; break;
            case 4: path = "\\" + share + "\\" + pick(files); break;
            default: path = "/" + share + "/" + pick(files); break;
        }
        detail = "/srv/" + share;
        if (kind == 1) detail = rng() % 4 == 0 ? "Blocked" : user;
        if (kind == 3) detail = "Failed";
        if (kind == 49 || kind == 51) {
            host = user = kind == 49 ? (rng() % 2 ? "system" : "System") : " ";
            path = "/" + share;
        }
        if (kind == 2) user = path = detail = "";
        records::AppendAccessRecord(logPath, Rec(t, kind, host, user, path, detail));
    }
}

struct Period {
    platform::SystemTime from, to;
};

class Differential : public ::testing::TestWithParam<unsigned> {};

TEST_P(Differential, EngineMatchesPlainImplementation) {
    testing::ScratchFolder folder;
    const std::string log = folder.File("access.log");
    WriteRandomLog(log, 2500, GetParam());

    Statistics engine;
    reference::ReferenceStatistics plain{StatsTexts()};
    engine.Load(log);
    // The same engine once the table knows the order of its texts, as the
    // window sets it after the first view.
    Statistics ranked;
    ranked.Load(log);
    ranked.Table().SetTextRanks(RankTexts(ranked.Table()));
    plain.Load(log);
    ASSERT_EQ(engine.Table().Size(), plain.Table().size());
    ASSERT_GT(plain.Table().size(), 2000u);

    const Period periods[] = {
        {At(2026, 1, 1), At(2026, 12, 31)},  // everything
        {At(2026, 3, 30), At(2026, 3, 30)},  // one day
        {At(2026, 3, 28), At(2026, 4, 1)},   // days in the middle
        {At(2026, 4, 2), At(2026, 3, 29)},   // from after to: nothing
    };
    const char* const filters[] = {"", "1", "MUS", "фо", "file", "o"};
    const char* const hostChoices[] = {"10.0.0.1", "SYSTEM", " ", "8.8.8.8", ""};
    const char* const shareChoices[] = {"music", "ФОТО", "Docs_1", "none", ""};

    int compared = 0;
    for (int view = 0; view < kViewCount; ++view) {
        for (const Period& period : periods) {
            for (int item = 0; item < 3; ++item) {
                for (const char* filter : filters) {
                    for (int sel = 0; sel < (view >= 4 ? 5 : 1); ++sel) {
                        reference::Inputs ri;
                        ri.view = view;
                        ri.from = period.from;
                        ri.to = period.to;
                        ri.filterText = filter;
                        ri.filterItem = item;
                        ri.selectedHost = hostChoices[sel];
                        ri.selectedShare = shareChoices[sel];
                        const reference::Result unsorted = plain.Build(ri);

                        RefreshInputs in;
                        in.view = static_cast<View>(view);
                        in.fromDay = period.from;
                        in.toDay = period.to;
                        in.filterText = filter;
                        in.filterItem = item;
                        in.selectedHost = ri.selectedHost;
                        in.selectedShare = ri.selectedShare;
                        for (int column = 0; column < kColumnCount; ++column) {
                            for (const bool descending : {false, true}) {
                                reference::Result expected = unsorted;
                                plain.Sort(expected, column, descending);
                                const ViewRows got = engine.Refresh(in, SortState{column, descending});
                                const ViewRows gotRanked = ranked.Refresh(in, SortState{column, descending});
                                const std::string where = "view " + std::to_string(view) + " item " +
                                                          std::to_string(item) + " filter '" + filter + "' sel " +
                                                          std::to_string(sel) + " sort " + std::to_string(column) +
                                                          (descending ? " desc" : " asc");
                                ASSERT_EQ(got.Captions(), expected.captions) << where;
                                ASSERT_EQ(got.RecordCountText(), expected.recordCount) << where;
                                ASSERT_EQ(gotRanked.Size(), expected.rows.size()) << where;
                                for (std::size_t r = 0; r < expected.rows.size(); ++r) {
                                    ASSERT_EQ(got.Cells(r), expected.rows[r]) << where << " row " << r;
                                    ASSERT_EQ(gotRanked.Cells(r), expected.rows[r])
                                        << where << " row " << r << " ranked";
                                }
                                compared += expected.rows.empty() ? 0 : 1;
                            }
                        }
                    }
                }
            }
        }
    }
    // The random log must actually give rows in most combinations.
    EXPECT_GT(compared, 1000);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Differential, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace corvane::stats

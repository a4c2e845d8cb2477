// The activity per day that a refresh gives beside its rows, against a
// plain count over the records, and the CSV form of a view.

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "platform/ascii.h"
#include "stats/csv_export.h"
#include "stats/derived.h"
#include "stats/views.h"
#include "stats_test_util.h"

namespace corvane::stats {
namespace {

using testing::At;
using testing::Rec;

// Restates plainly which records each view counts. Hosts and logins take kinds 1 and 3. Shares
// take kind 17 on a path with one separator. Files take kinds 33 to 36. The detail views take the
// records of the selected host or top folder, ignoring ASCII case.
bool QualifiesPlainly(View view, const records::AccessRecord& r, const RefreshInputs& in) {
    switch (view) {
        case View::kHosts:
        case View::kLogins: return r.kind == 1 || r.kind == 3;
        case View::kShares: return r.kind == 17 && SeparatorCount(r.path) == 1;
        case View::kFiles: return r.kind >= 33 && r.kind <= 36;
        case View::kHostDetails: return platform::EqualsAsciiNoCase(r.host, in.selectedHost);
        case View::kShareDetails: return platform::EqualsAsciiNoCase(std::string(TopFolder(r.path)), in.selectedShare);
    }
    return false;
}

TEST(DayCounts, MatchPlainCountPerDayForEveryView) {
    // The fixed seed makes the log the same on every run. A random day from 0 to 39 maps through
    // day % 28 to March 1 to 28, so March 1 to 12 get about twice as many records.
    std::mt19937 random(7);
    const char* hosts[] = {"10.0.0.1", "10.0.0.2", "192.168.1.9"};
    const char* paths[] = {"/Music", "/Music/a.mp3", "/Video", "/video/b.avi", "/"};
    const int kinds[] = {1, 2, 17, 33, 34, 35, 36, 49};
    std::vector<records::AccessRecord> log;
    for (int i = 0; i < 2000; ++i) {
        const int day = static_cast<int>(random() % 40);
        log.push_back(Rec(At(2026, 3, 1 + day % 28, static_cast<int>(random() % 24)), kinds[random() % 8],
                          hosts[random() % 3], i % 2 ? "anna" : "bob", paths[random() % 5]));
    }
    Statistics statistics;
    for (const auto& r : log) statistics.Table().Add(r);

    for (int v = 0; v < kViewCount; ++v) {
        for (const char* filter : {"", "MUSIC"}) {
            RefreshInputs in;
            in.view = static_cast<View>(v);
            in.fromDay = At(2026, 3, 5);
            in.toDay = At(2026, 3, 20);
            in.selectedHost = "10.0.0.2";
            in.selectedShare = "music";
            in.filterText = filter;
            // The path field where the view offers it, so the filter bites.
            const auto& fields = FilterFieldsOf(in.view);
            for (std::size_t f = 0; f < fields.size(); ++f)
                if (fields[f] == FilterField::kPath) in.filterItem = static_cast<int>(f);
            const ViewRows rows = statistics.Refresh(in, SortState{});

            // Sixteen slots for March 5 through 20 inclusive; day d goes to slot d - 5, so March
            // 20 lands in slot 15.
            std::vector<std::uint32_t> plain(16, 0);
            for (const auto& r : log) {
                if (r.time.day < 5 || r.time.day > 20 || !QualifiesPlainly(in.view, r, in)) continue;
                std::string field;
                switch (statistics.CurrentFilterField()) {
                    case FilterField::kHost: field = r.host; break;
                    case FilterField::kPath: field = r.path; break;
                    case FilterField::kUser: field = r.user; break;
                    case FilterField::kShare: field = std::string(TopFolder(r.path)); break;
                    case FilterField::kAction: field = ActionText(r.kind, statistics.Texts()); break;
                }
                std::string upper;
                // The field is upper-cased for ASCII only and must contain the filter. The empty
                // filter matches every record, since find of "" returns 0.
                for (char c : field) upper += platform::AsciiUpper(c);
                if (upper.find(filter) == std::string::npos) continue;
                ++plain[r.time.day - 5];
            }
            EXPECT_EQ(rows.DayCounts(), plain) << "view " << v << " filter '" << filter << "'";
            // The counts start at the local day of fromDay.
            EXPECT_EQ(rows.FirstDay(), platform::LocalDayOf(in.fromDay));
        }
    }
}

// When fromDay is after toDay there are no day counts at all. With both on March 5 there is one
// slot holding the single record.
TEST(DayCounts, EmptyWhenThePeriodEndsBeforeItBegins) {
    Statistics statistics;
    statistics.Table().Add(Rec(At(2026, 3, 5), 1, "10.0.0.1", "anna", "/"));
    RefreshInputs in;
    in.fromDay = At(2026, 3, 6);
    in.toDay = At(2026, 3, 5);
    EXPECT_TRUE(statistics.Refresh(in, SortState{}).DayCounts().empty());
    in.fromDay = At(2026, 3, 5);
    EXPECT_EQ(statistics.Refresh(in, SortState{}).DayCounts(), std::vector<std::uint32_t>{1});
}

// A field with a comma or a quote is wrapped in quotes, with inner quotes doubled. Times print as
// hh:mm:ss dd-mm-yyyy, and the output ends with the record count line.
TEST(CsvExport, QuotesFieldsThatNeedItAndEndsWithTheCount) {
    Statistics statistics;
    statistics.Table().Add(Rec(At(2026, 3, 5, 9, 5, 3), 35, "10.0.0.1", "anna", "/Music/a, \"b\".mp3"));
    RefreshInputs in;
    in.view = View::kFiles;
    in.fromDay = in.toDay = At(2026, 3, 5);
    std::ostringstream out;
    ASSERT_TRUE(WriteCsv(statistics.Refresh(in, SortState{}), out));
    EXPECT_EQ(out.str(),
              "File,Access count,Last access,Last host\n"
              "\"/Music/a, \"\"b\"\".mp3\",1,09:05:03 05-03-2026,10.0.0.1\n"
              "Record count: 1\n");
}

}  // namespace
}  // namespace corvane::stats

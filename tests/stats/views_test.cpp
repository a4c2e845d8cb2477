// The views on small hand-made tables: the cases that show each rule of
// the views plainly, and the sort orders.

#include <gtest/gtest.h>

#include "stats/derived.h"
#include "stats/views.h"
#include "stats_test_util.h"

namespace corvane::stats {
namespace {

using testing::At;
using testing::Rec;
using Cells = std::array<std::string, kColumnCount>;

// Copies each row's cells in order, so a whole view compares with EXPECT_EQ against a list of
// expected rows.
std::vector<Cells> RowsOf(const ViewRows& rows) {
    std::vector<Cells> out;
    for (std::size_t i = 0; i < rows.Size(); ++i) out.push_back(rows.Cells(i));
    return out;
}

// Builds refresh inputs with no selected host or share; the detail-view cases set those
// afterwards. An item of 0 picks the view's first filter field.
RefreshInputs Inputs(View view, platform::SystemTime from, platform::SystemTime to, std::string filter = "",
                     int item = 0) {
    RefreshInputs in;
    in.view = view;
    in.fromDay = from;
    in.toDay = to;
    in.filterText = std::move(filter);
    in.filterItem = item;
    return in;
}

// TopFolder takes the first path element after either kind of separator, and SeparatorCount counts
// both kinds but gives 0 for the root. TimeText zero-pads to "HH:MM:SS DD-MM-YYYY", and the action
// texts here are the default ones, including the text for an unknown kind.
TEST(DerivedValues, TopFolderSeparatorsAndTimeText) {
    EXPECT_EQ(TopFolder("/Music/Rock/a.mp3"), "Music");
    EXPECT_EQ(TopFolder("/Music"), "Music");
    EXPECT_EQ(TopFolder("\\Music\\a"), "Music");
    EXPECT_EQ(TopFolder("/"), "");
    EXPECT_EQ(TopFolder(""), "");
    EXPECT_EQ(SeparatorCount("/"), 0);
    EXPECT_EQ(SeparatorCount("/Music"), 1);
    EXPECT_EQ(SeparatorCount("/Music\\Rock"), 2);
    EXPECT_EQ(TimeText(At(2026, 12, 7, 9, 5, 3)), "09:05:03 07-12-2026");
    EXPECT_EQ(ActionText(35, StatsTexts()), "Retrive file");
    EXPECT_EQ(ActionText(99, StatsTexts()), "Unknow action");
}

// Each case: a table, one refresh, the rows it must give (unsorted cases
// sort by column 0 ascending).
struct ViewCase {
    const char* name;
    std::vector<records::AccessRecord> table;
    RefreshInputs inputs;
    std::vector<Cells> rows;
};

std::vector<ViewCase> ViewCases() {
    // lastMonth starts at noon while the first host login is at 10:00 the same day; since periods
    // compare whole days, that login still counts as inside.
    const auto lastMonth = At(2026, 2, 10);
    const auto today = At(2026, 3, 20, 8, 30, 0);
    std::vector<ViewCase> cases;

    std::vector<records::AccessRecord> host = {
        Rec(At(2026, 2, 10, 10), 1, "10.0.0.5", "bob", "/"),
        Rec(At(2026, 2, 11, 10), 1, "10.0.0.5", "bob", "/"),
        Rec(At(2026, 2, 12, 10), 1, "10.0.0.5", "bob", "/"),
        Rec(today, 1, "10.0.0.5", "bob", "/Music"),
    };
    // Three logins fall inside the period, but the host's newest login on 20 March lies after it.
    // Only a key's newest record can make its row, so the view is empty.
    cases.push_back({"host whose newest login is after the period is not shown",
                     host,
                     Inputs(View::kHosts, lastMonth, At(2026, 3, 19)),
                     {}});
    // With the period reaching today, the row counts all four logins and takes its time and path
    // from the newest one.
    cases.push_back({"host counts every login of the table, shows the newest",
                     host,
                     Inputs(View::kHosts, lastMonth, today),
                     {{"10.0.0.5", "4", "08:30:00 20-03-2026", "/Music"}}});

    // Only kind 17 listings count. "/Music" and "/Music/" give the count of 2 with the newer host
    // 1.1.1.2. "/Music/Rock", the root and the kind 16 change of directory on "/Video" give no
    // row.
    cases.push_back({"shares count listings of a share's own top level only",
                     {Rec(today, 17, "1.1.1.1", "u", "/Music"), Rec(today, 17, "1.1.1.1", "u", "/Music/Rock"),
                      Rec(today, 17, "1.1.1.1", "u", "/"), Rec(today, 17, "1.1.1.2", "u", "/Music/"),
                      Rec(today, 16, "1.1.1.1", "u", "/Video")},
                     Inputs(View::kShares, today, today),
                     {{"Music", "2", "08:30:00 20-03-2026", "1.1.1.2"}}});

    cases.push_back(
        {"files count deletions, renames, downloads and uploads of one path",
         {Rec(today, 33, "1.1.1.1", "u", "/M/a"), Rec(today, 34, "1.1.1.1", "u", "/M/a", "/M/b"),
          Rec(today, 35, "1.1.1.1", "u", "/m/A"), Rec(today, 36, "1.1.1.3", "u", "/M/a"),
          Rec(today, 17, "1.1.1.1", "u", "/M/a"), Rec(today, 35, "1.1.1.1", "u", "/M/c")},
         Inputs(View::kFiles, today, today),
         {{"/M/a", "4", "08:30:00 20-03-2026", "1.1.1.3"}, {"/M/c", "1", "08:30:00 20-03-2026", "1.1.1.1"}}});

    // Three logins from the same host, with the user in three different cases; the detail texts
    // play no part in the counts.
    std::vector<records::AccessRecord> blocked = {Rec(today, 3, "1.1.1.1", "EVE", "/", "Failed"),
                                                  Rec(today, 1, "1.1.1.1", "eve", "/", "Blocked"),
                                                  Rec(today, 1, "1.1.1.1", "Eve", "/", "eve")};
    // A kind 3 login counts like kind 1, so the host has 3.
    cases.push_back({"failed and blocked logins count for the host",
                     blocked,
                     Inputs(View::kHosts, today, today),
                     {{"1.1.1.1", "3", "08:30:00 20-03-2026", "/"}}});
    // The three spellings of the user make one row, named as the newest record spells it, "Eve".
    cases.push_back({"failed and blocked logins count for the login, case ignored",
                     blocked,
                     Inputs(View::kLogins, today, today),
                     {{"Eve", "3", "1.1.1.1", "08:30:00 20-03-2026"}}});
    // Kind 3 shows as the Connect action, the same text as kind 1.
    cases.push_back({"a failed login shows in the host's details like a blocked one",
                     {Rec(today, 3, "1.1.1.1", "eve", "/", "Failed")},
                     [&] {
                         RefreshInputs in = Inputs(View::kHostDetails, today, today);
                         in.selectedHost = "1.1.1.1";
                         return in;
                     }(),
                     {{"08:30:00 20-03-2026", "Connect", "/", "eve"}}});

    // Records at the last second of 20 March, the first second of 21 March and midnight of 19
    // March test both ends of the period.
    std::vector<records::AccessRecord> edge = {Rec(At(2026, 3, 20, 23, 59, 59), 35, "1.1.1.1", "u", "/M/in"),
                                               Rec(At(2026, 3, 21, 0, 0, 0), 35, "1.1.1.1", "u", "/M/out"),
                                               Rec(At(2026, 3, 19, 0, 0, 0), 35, "1.1.1.1", "u", "/M/first")};
    // The times of day on the from-day and to-day are ignored. 19 March at 00:00 and 20 March at
    // 23:59:59 are in; 21 March at 00:00 is out.
    cases.push_back(
        {"the whole to-day and from-day are in the period, the next day is not",
         edge,
         Inputs(View::kFiles, At(2026, 3, 19, 18), At(2026, 3, 20, 6)),
         {{"/M/first", "1", "00:00:00 19-03-2026", "1.1.1.1"}, {"/M/in", "1", "23:59:59 20-03-2026", "1.1.1.1"}}});

    // The third share name is Cyrillic, so the filter cases also check case folding beyond ASCII.
    std::vector<records::AccessRecord> shares = {Rec(today, 17, "1.1.1.1", "u", "/Music"),
                                                 Rec(today, 17, "1.1.1.2", "u", "/Video"),
                                                 Rec(today, 17, "1.1.1.3", "u", "/Фото")};
    cases.push_back({"an empty filter shows everything",
                     shares,
                     Inputs(View::kShares, today, today, ""),
                     {{"Music", "1", "08:30:00 20-03-2026", "1.1.1.1"},
                      {"Video", "1", "08:30:00 20-03-2026", "1.1.1.2"},
                      {"Фото", "1", "08:30:00 20-03-2026", "1.1.1.3"}}});
    // Item 0 of the Shares view is the share name, matched as a substring in any case.
    cases.push_back({"a filter on the share field ignores case",
                     shares,
                     Inputs(View::kShares, today, today, "mus"),
                     {{"Music", "1", "08:30:00 20-03-2026", "1.1.1.1"}}});
    // The mixed-case Cyrillic filter still finds its lower-case share name.
    cases.push_back({"a filter ignores case beyond ASCII",
                     shares,
                     Inputs(View::kShares, today, today, "фОТ"),
                     {{"Фото", "1", "08:30:00 20-03-2026", "1.1.1.3"}}});
    cases.push_back({"a filter on the host field",
                     shares,
                     Inputs(View::kShares, today, today, ".2", 1),
                     {{"Video", "1", "08:30:00 20-03-2026", "1.1.1.2"}}});

    std::vector<records::AccessRecord> actions = {Rec(today, 35, "1.1.1.1", "u", "/M/a", "/srv/m/a"),
                                                  Rec(today, 36, "1.1.1.1", "u", "/M/b", "/srv/m/b")};
    // Item 0 of the host details view filters on the action's shown text, so "retrive" finds the
    // download and not the upload.
    RefreshInputs byAction = Inputs(View::kHostDetails, today, today, "retrive", 0);
    byAction.selectedHost = "1.1.1.1";
    cases.push_back({"the action filter matches the action's name",
                     actions,
                     byAction,
                     {{"08:30:00 20-03-2026", "Retrive file", "/M/a", "u"}}});

    // Share additions and deletions carry the local folder as their detail, with host and user
    // "system" or a blank.
    std::vector<records::AccessRecord> shareChange = {
        Rec(today, 49, "system", "system", "/Music", "/home/u/Music"),
        Rec(today, 35, "1.1.1.1", "u", "/Music/a", "/home/u/Music/a"),
        Rec(today, 51, " ", " ", "/Music", "/home/u/Music"),
    };
    RefreshInputs systemHost = Inputs(View::kHostDetails, today, today);
    // The selected host matches with case ignored.
    systemHost.selectedHost = "SYSTEM";
    cases.push_back({"share additions show under the host system with the local folder",
                     shareChange,
                     systemHost,
                     {{"08:30:00 20-03-2026", "Add or change share", "/home/u/Music", "system"}}});
    RefreshInputs musicShare = Inputs(View::kShareDetails, today, today);
    // The selected share is compared with each record's top folder, case ignored, so all three
    // records on "/Music" show.
    musicShare.selectedShare = "music";
    // The rows come newest first, the reverse of the order added, and the last column is the host.
    cases.push_back({"share changes show in the share's details, newest first",
                     shareChange,
                     musicShare,
                     {{"08:30:00 20-03-2026", "Delete share", "/home/u/Music", " "},
                      {"08:30:00 20-03-2026", "Retrive file", "/Music/a", "1.1.1.1"},
                      {"08:30:00 20-03-2026", "Add or change share", "/home/u/Music", "system"}}});
    RefreshInputs noShare = Inputs(View::kShareDetails, today, today);
    // An empty selected share gives no rows, even with a record in the period.
    cases.push_back({"no selected share selects nothing", {Rec(today, 1, "1.1.1.1", "u", "/")}, noShare, {}});
    return cases;
}

TEST(Views, CasesOfTheViews) {
    for (const ViewCase& c : ViewCases()) {
        // Each case gets its own Statistics, so neither its table nor its remembered filter field
        // carries into the next case.
        Statistics stats;
        for (const auto& r : c.table) stats.Table().Add(r);
        EXPECT_EQ(RowsOf(stats.Refresh(c.inputs, SortState{})), c.rows) << c.name;
    }
}

TEST(Views, CaptionsAndRecordCountComeFromTheLanguage) {
    // The language answers only three keys and returns nothing for the rest, which then keep their
    // default English text.
    const StatsTexts russian([](std::string_view key) -> std::optional<std::string> {
        if (key == "msgRetriveFile") return "Скачивание файла";
        if (key == "msgRecordCount") return "Число записей";
        if (key == "msgTime") return "Время";
        return std::nullopt;
    });
    Statistics stats(russian);
    const auto today = At(2026, 3, 20);
    stats.Table().Add(Rec(today, 35, "1.1.1.1", "u", "/M/a"));
    // The action filter matches the translated action text, so the Russian fragment finds the
    // download.
    RefreshInputs in = Inputs(View::kHostDetails, today, today, "скачив", 0);
    in.selectedHost = "1.1.1.1";
    const ViewRows rows = stats.Refresh(in, SortState{});
    EXPECT_EQ(rows.Captions()[0], "Время");
    EXPECT_EQ(rows.Captions()[1], "Action");  // a key the language lacks keeps its English text
    ASSERT_EQ(rows.Size(), 1u);
    EXPECT_EQ(rows.Cell(0, 1), "Скачивание файла");
    EXPECT_EQ(rows.RecordCountText(), "Число записей: 1");
    // The English action name no longer matches once the language has translated it.
    in.filterText = "retrive";
    EXPECT_EQ(stats.Refresh(in, SortState{}).Size(), 0u);
}

TEST(Views, FilterItemTheViewLacksKeepsThePreviousField) {
    Statistics stats;
    const auto today = At(2026, 3, 20);
    stats.Table().Add(Rec(today, 1, "1.1.1.1", "u", "/Music"));
    stats.Table().Add(Rec(today, 1, "2.2.2.2", "u", "/Video"));
    // Item 1 of the Hosts view is the path; item 2 does not exist there.
    EXPECT_EQ(stats.Refresh(Inputs(View::kHosts, today, today, "video", 1), {}).Size(), 1u);
    // Item 1 of the Hosts view selects the path, and "video" finds the second host's login.
    EXPECT_EQ(stats.CurrentFilterField(), FilterField::kPath);
    // Item 2 does not exist in the Hosts view, so the path stays the filter field and the result
    // is unchanged.
    EXPECT_EQ(stats.Refresh(Inputs(View::kHosts, today, today, "video", 2), {}).Size(), 1u);
    EXPECT_EQ(stats.CurrentFilterField(), FilterField::kPath);
    // Item 0 switches to the host, which no login matches with "video".
    EXPECT_EQ(stats.Refresh(Inputs(View::kHosts, today, today, "video", 0), {}).Size(), 0u);
}

// Column orders: rows given newest first, the column sorted both ways.
struct SortCase {
    const char* name;
    View view;
    int column;
    std::vector<records::AccessRecord> table;  // oldest first
    std::vector<std::string> ascending;        // the column's cells in order
};

TEST(Views, SortOrders) {
    const auto d = At(2026, 3, 20);
    auto login = [&](const char* host, const char* user, platform::SystemTime t) { return Rec(t, 1, host, user, "/"); };
    std::vector<records::AccessRecord> counts;
    // The login "ten" logs in ten times and "nine" nine times, so as text their counts would sort
    // the other way.
    for (int i = 0; i < 10; ++i) counts.push_back(login("1.1.1.1", "ten", d));
    for (int i = 0; i < 9; ++i) counts.push_back(login("1.1.1.2", "nine", d));
    // As text, the time case would sort by hour first. In the hosts case, " ", "10.0.0.1.5" and
    // "system" come first since none is four dotted numbers. In the files case, a prefix comes
    // before its longer texts, and "_" sorts after letters because only a-z fold.
    const SortCase cases[] = {
        {"count as numbers: 9 before 10", View::kLogins, 1, counts, {"9", "10"}},
        {"time as time, not as text",
         View::kHosts,
         2,
         {login("1.1.1.1", "u", At(2025, 12, 31, 23, 0, 0)), login("1.1.1.2", "u", At(2026, 1, 2, 1, 0, 0)),
          login("1.1.1.3", "u", At(2026, 1, 1, 9, 0, 0))},
         {"23:00:00 31-12-2025", "09:00:00 01-01-2026", "01:00:00 02-01-2026"}},
        {"hosts as addresses, other texts first by text",
         View::kHosts,
         0,
         {login("10.0.0.1", "u", d), login("9.0.0.1", "u", d), login("200.1.1.1", "u", d), login("system", "u", d),
          login(" ", "u", d), login("10.0.0.1.5", "u", d)},
         {" ", "10.0.0.1.5", "system", "9.0.0.1", "10.0.0.1", "200.1.1.1"}},
        {"IPv6 hosts after IPv4 by address, an IPv4 client on IPv6 as IPv4",
         View::kHosts,
         0,
         {login("2001:db8::10", "u", d), login("::1", "u", d), login("2001:db8::9", "u", d),
          login("::ffff:9.9.9.9", "u", d), login("10.0.0.1", "u", d), login("fe80::1", "u", d)},
         {"::ffff:9.9.9.9", "10.0.0.1", "::1", "2001:db8::9", "2001:db8::10", "fe80::1"}},
        {"long shared beginnings, texts ending on the way",
         View::kFiles,
         0,
         {Rec(d, 35, "1.1.1.1", "u", "/Share/folder/file-9"), Rec(d, 35, "1.1.1.1", "u", "/Share/folder/file-10"),
          Rec(d, 35, "1.1.1.1", "u", "/share/FOLDER/file-1x"), Rec(d, 35, "1.1.1.1", "u", "/Share/folder/file-1"),
          Rec(d, 35, "1.1.1.1", "u", "/Share/folder/file-1_"), Rec(d, 35, "1.1.1.1", "u", "/Share/folder"),
          Rec(d, 35, "1.1.1.1", "u", "/Share/f")},
         {"/Share/f", "/Share/folder", "/Share/folder/file-1", "/Share/folder/file-10", "/share/FOLDER/file-1x",
          "/Share/folder/file-1_", "/Share/folder/file-9"}},
        {"texts fold a-z only",
         View::kLogins,
         0,
         {login("1.1.1.1", "b", d), login("1.1.1.1", "_x", d), login("1.1.1.1", "A", d)},
         {"A", "b", "_x"}},
    };
    for (const SortCase& c : cases) {
        Statistics stats;
        for (const auto& r : c.table) stats.Table().Add(r);
        // The period from 2020 to 2030 holds every record of every case.
        const RefreshInputs in = Inputs(c.view, At(2020, 1, 1), At(2030, 1, 1));
        for (const bool descending : {false, true}) {
            const ViewRows rows = stats.Refresh(in, SortState{c.column, descending});
            std::vector<std::string> cells;
            for (std::size_t i = 0; i < rows.Size(); ++i) cells.push_back(rows.Cell(i, c.column));
            std::vector<std::string> want = c.ascending;
            // No case has two equal cells in the column, so descending is exactly the reverse of
            // ascending.
            if (descending) std::reverse(want.begin(), want.end());
            EXPECT_EQ(cells, want) << c.name << (descending ? " (descending)" : "");
        }
    }
}

TEST(Views, EqualKeysKeepNewestFirstBothWays) {
    Statistics stats;
    const auto d = At(2026, 3, 20, 10, 0, 0);
    // Three downloads in the same second, added oldest to newest.
    for (const char* path : {"/M/old", "/M/mid", "/M/new"}) stats.Table().Add(Rec(d, 35, "1.1.1.1", "u", path));
    RefreshInputs in = Inputs(View::kHostDetails, d, d);
    in.selectedHost = "1.1.1.1";
    for (const bool descending : {false, true}) {
        // Column 0 holds the same time on every row, so the sort sees three equal cells and must
        // keep the newest-first built order.
        const ViewRows rows = stats.Refresh(in, SortState{0, descending});  // all in one second
        ASSERT_EQ(rows.Size(), 3u);
        EXPECT_EQ(rows.Cell(0, 2), "/M/new");
        EXPECT_EQ(rows.Cell(2, 2), "/M/old");
    }
}

TEST(Views, ColumnClicksFlipOrStartAscending) {
    SortState s;
    // A first click on column 0 of a default state gives descending, shown as image 2.
    ClickColumn(s, 0);
    EXPECT_TRUE(s.descending);
    EXPECT_EQ(ColumnImage(s, 0), 2);
    ClickColumn(s, 0);
    // A second click flips it back to ascending, image 1.
    EXPECT_FALSE(s.descending);
    EXPECT_EQ(ColumnImage(s, 0), 1);
    ClickColumn(s, 0);
    // Clicking another column after column 0 was left descending moves the sort there and starts
    // ascending; column 0 then shows image 0.
    ClickColumn(s, 2);
    EXPECT_EQ(s.column, 2);
    EXPECT_FALSE(s.descending);
    EXPECT_EQ(ColumnImage(s, 0), 0);
}

}  // namespace
}  // namespace corvane::stats

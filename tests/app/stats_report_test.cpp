// The command-line report: a log written through the access-log calls, the
// settings of a data folder, and the printed views.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/stats_report.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "platform/local_time.h"
#include "records/access_log.h"
#include "support/fixed_clock.h"
#include "support/run_command.h"
#include "support/scratch_folder.h"
#include "support/system_time.h"

namespace corvane::app {
namespace {

// Builds a local time through the test support, with noon as the default hour; that is why rows
// for records given only a date show 12:00:00.
platform::SystemTime At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return corvane::testing::MakeTime(year, month, day, hour, minute, second);
}

// Fills the six record fields in declaration order, with the detail left empty unless given.
records::AccessRecord Rec(const platform::SystemTime& time, std::int32_t kind, std::string host, std::string user,
                          std::string path, std::string detail = "") {
    return {time, kind, std::move(host), std::move(user), std::move(path), std::move(detail)};
}

class Report : public ::testing::Test {
protected:
    // The fixed clock stands in for the current time for the whole test. The constructor then
    // writes a settings file with the default language and the folder's default log, so each test
    // starts from the same settings.
    Report() : clock_(At(2026, 3, 20, 15, 0, 0)) {
        platform::SetClockForTesting(&clock_);
        WriteSettings("Default", "");
    }
    // Clears the clock hook before clock_ is destroyed, so the pointer does not outlive the member
    // and later tests read the real time again.
    ~Report() override { platform::SetClockForTesting(nullptr); }

    // The settings file of the data folder, naming a language and a log
    // (empty: the default log of the folder).
    void WriteSettings(const std::string& language, const std::string& log) {
        // The data folder is set before the defaults are built, because the default log path is
        // derived from it.
        platform::SetDataFolder(folder_.Path());
        config::Settings s = config::DefaultSettingsRecord();
        config::SetFieldText(s.languageName, language);
        // An empty log argument keeps the default field, which points at corvane-ftpserver.log in
        // this folder.
        if (!log.empty()) config::SetFieldText(s.accessLogPath, log);
        // An ASSERT inside a void helper only returns from the helper. The test body then goes on,
        // but it is still marked as failed.
        ASSERT_TRUE(config::SaveSettings(s, folder_.File("corvane-ftpserver.cfg")));
    }

    // The default name is the log that the default settings point at, so records land where the
    // report looks unless a test chose another log.
    void Append(const records::AccessRecord& r, const std::string& name = "corvane-ftpserver.log") {
        ASSERT_TRUE(records::AppendAccessRecord(folder_.File(name), r));
    }

    // The args are taken by value, so appending --data-dir does not change the caller's vector.
    // Both streams are emptied first, so a test that calls Run several times only checks the
    // output of the latest call.
    int Run(std::vector<std::string> args) {
        args.insert(args.end(), {"--data-dir", folder_.Path()});
        out_.str("");
        err_.str("");
        // The result is the exit code: 0 for a printed view, and 2 for refused arguments, as
        // WrongArgumentsAreRefused expects.
        return RunStatsReport(args, out_, err_);
    }

    corvane::testing::ScratchFolder folder_;
    corvane::testing::FixedClock clock_;
    std::ostringstream out_, err_;
};

TEST_F(Report, PrintsTodaysViewAligned) {
    Append(Rec(At(2026, 3, 19, 10, 0, 0), 1, "10.0.0.2", "bob", "/"));
    Append(Rec(At(2026, 3, 20, 9, 5, 3), 1, "10.0.0.2", "bob", "/Music"));
    Append(Rec(At(2026, 3, 20, 11, 0, 0), 1, "9.0.0.1", "anonymous", "/"));
    ASSERT_EQ(Run({"--stats", "hosts"}), 0) << err_.str();
    // The record count equals the two printed rows, even though the access counts add up to three.
    EXPECT_EQ(out_.str(),
              "Host      Access count  Last access          Last path\n"
              "9.0.0.1   1             11:00:00 20-03-2026  /\n"
              "10.0.0.2  2             09:05:03 20-03-2026  /Music\n"
              "Record count: 2\n");
}

// Only the two /Music records pass: "MUSIC" matches without regard to case and drops /Video.
// "0:desc" sorts on the first column, descending, so c.mp3 comes first. The cell that holds a
// comma is quoted.
TEST_F(Report, PeriodFilterSortAndCsv) {
    Append(Rec(At(2026, 3, 1), 35, "10.0.0.2", "bob", "/Music/a, b.mp3", "/srv/a"));
    Append(Rec(At(2026, 3, 2), 35, "10.0.0.3", "bob", "/Music/c.mp3", "/srv/c"));
    Append(Rec(At(2026, 3, 2), 36, "10.0.0.3", "bob", "/Video/d.avi", "/srv/d"));
    ASSERT_EQ(Run({"--stats", "files", "--from", "2026-03-01", "--to", "2026-03-02", "--filter", "MUSIC", "--sort",
                   "0:desc", "--csv"}),
              0)
        << err_.str();
    EXPECT_EQ(out_.str(),
              "File,Access count,Last access,Last host\n"
              "/Music/c.mp3,1,12:00:00 02-03-2026,10.0.0.3\n"
              "\"/Music/a, b.mp3\",1,12:00:00 01-03-2026,10.0.0.2\n"
              "Record count: 2\n");
    // --to alone: that one day.
    ASSERT_EQ(Run({"--stats", "files", "--to", "2026-03-01"}), 0);
    // Only the first record falls on that day, so one row is left.
    EXPECT_NE(out_.str().find("Record count: 1\n"), std::string::npos);
}

TEST_F(Report, ControlCharactersInNamesAreEscaped) {
    // The path holds an ESC and a BEL byte.
    Append(Rec(At(2026, 3, 20), 35, "10.0.0.2", "bob", "/up/\x1b]0;owned\x07.mp3", "/srv/a"));
    ASSERT_EQ(Run({"--stats", "files"}), 0) << err_.str();
    // The table prints control bytes as \x escapes and measures column width on the escaped text.
    // The name becomes 24 characters, so the File column is 26 wide.
    EXPECT_EQ(out_.str(),
              "File                      Access count  Last access          Last host\n"
              "/up/\\x1b]0;owned\\x07.mp3  1             12:00:00 20-03-2026  10.0.0.2\n"
              "Record count: 1\n");
    // CSV is for programs: the name stays as it is, inside quotes.
    ASSERT_EQ(Run({"--stats", "files", "--csv"}), 0) << err_.str();
    // The CSV row keeps the raw control bytes, quoted.
    EXPECT_EQ(out_.str(),
              "File,Access count,Last access,Last host\n"
              "\"/up/\x1b]0;owned\x07.mp3\",1,12:00:00 20-03-2026,10.0.0.2\n"
              "Record count: 1\n");
}

TEST_F(Report, DetailViewsTakeTheFirstHostOrTheGivenOne) {
    Append(Rec(At(2026, 3, 20), 49, "system", "system", "/Music", "/srv/music"));
    Append(Rec(At(2026, 3, 20), 1, "10.0.0.2", "bob", "/"));
    Append(Rec(At(2026, 3, 20), 35, "10.0.0.2", "bob", "/Music/a.mp3", "/srv/music/a.mp3"));
    // With no --host given, the view takes the first host in the log, here the "system" entry with
    // its share detail.
    ASSERT_EQ(Run({"--stats", "host-details"}), 0);
    EXPECT_NE(out_.str().find("Add or change share  /srv/music"), std::string::npos) << out_.str();
    // --filter-field 0 limits the filter to the first column. The lower-case "retrive" matches
    // there, so only the file record is kept and the login record is dropped.
    ASSERT_EQ(Run({"--stats", "host-details", "--host", "10.0.0.2", "--filter", "retrive", "--filter-field", "0"}), 0);
    EXPECT_NE(out_.str().find("Retrive file  /Music/a.mp3  bob"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("Record count: 1"), std::string::npos);
    // The share name is matched without regard to case.
    ASSERT_EQ(Run({"--stats", "share-details", "--share", "MUSIC"}), 0);
    EXPECT_NE(out_.str().find("Record count: 2"), std::string::npos) << out_.str();
    // An unknown host still exits 0, with an empty view.
    ASSERT_EQ(Run({"--stats", "host-details", "--host", "10.9.9.9"}), 0);
    EXPECT_NE(out_.str().find("Record count: 0"), std::string::npos) << out_.str();
}

TEST_F(Report, LogAndLanguageFromTheSettings) {
    std::filesystem::create_directories(folder_.File("lang"));
    // The shipped language files are found two folders above the test data folder and copied into
    // the data folder's lang subfolder.
    const std::filesystem::path shipped = std::filesystem::path(CORVANE_TEST_DATA).parent_path().parent_path() / "lang";
    std::filesystem::copy_file(shipped / "russian.lng", folder_.File("lang/russian.lng"));
    // The settings name the language by its display name and point at a log other than the default
    // one; the report follows both.
    WriteSettings("Русский", folder_.File("other.log"));
    Append(Rec(At(2026, 3, 20), 35, "10.0.0.2", "bob", "/Music/a.mp3"), "other.log");
    // The lower-case Cyrillic filter finds the title-case action text, so case folding reaches
    // beyond ASCII.
    ASSERT_EQ(Run({"--stats", "host-details", "--host", "10.0.0.2", "--filter", "скачив"}), 0) << err_.str();
    EXPECT_NE(out_.str().find("Скачивание файла"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("Число записей: 1"), std::string::npos) << out_.str();
}

TEST_F(Report, MissingLogGivesAnEmptyView) {
    ASSERT_EQ(Run({"--stats", "share-details"}), 0);
    // Without a log file the headers are still printed, separated by the two-space gap alone, with
    // a count of zero and exit code 0.
    EXPECT_EQ(out_.str(), "Time  Action  Path  Host\nRecord count: 0\n");
}

TEST_F(Report, WrongArgumentsAreRefused) {
    // The refused cases include: no view or an unknown one, dates that do not exist, year zero, a
    // date without dashes, a reversed period, filter fields other than 0 and 1, sort column 4 on
    // the four-column host view, and a direction other than desc.
    const std::vector<std::vector<std::string>> wrong = {
        {"--stats", "people"},
        {"--stats"},
        {"--from", "2026-03-01"},
        {"--stats", "hosts", "--from", "2026-02-30"},
        {"--stats", "hosts", "--from", "2100-02-29"},  // a century year that is not a leap year
        {"--stats", "hosts", "--to", "2026-13-01"},
        {"--stats", "hosts", "--from", "0000-01-01"},
        {"--stats", "hosts", "--to", "20260301"},
        {"--stats", "hosts", "--from", "2026-03-02", "--to", "2026-03-01"},
        {"--stats", "hosts", "--filter-field", "2"},
        {"--filter-field", "-1", "--stats", "share-details"},
        {"--stats", "hosts", "--sort", "4"},
        {"--stats", "hosts", "--sort", "1:down"},
        {"--stats", "hosts", "--verbose"},
    };
    for (const auto& args : wrong) {
        // args.back() in the message tells which case failed.
        EXPECT_EQ(Run(args), 2) << args.back();
        EXPECT_NE(err_.str().find("usage:"), std::string::npos);
        EXPECT_TRUE(out_.str().empty());
    }
    // Leap days of leap years, the century year 2000 among them.
    EXPECT_EQ(Run({"--stats", "hosts", "--from", "2000-02-29", "--to", "2024-02-29"}), 0) << err_.str();
}

// The built program with --stats, on a log in a data folder of its own.
TEST(ReportProgram, PrintsTheViewAndExits) {
    // This is a plain TEST without the fixture: the child process has its own clock and settings.
    // No settings file is written, so it reads the log at the default name.
    corvane::testing::ScratchFolder folder;
    ASSERT_TRUE(records::AppendAccessRecord(folder.File("corvane-ftpserver.log"),
                                            records::MakeAccessRecord(1, "10.0.0.7", "bob", "/", "bob")));
    const corvane::testing::CommandResult result =
        corvane::testing::RunCommand(CORVANE_BINARY " --stats logins --data-dir '" + folder.Path() + "'", 30);
    EXPECT_EQ(result.exitCode, 0);
    // Only substrings are checked; the exact layout is covered by the in-process tests above.
    EXPECT_NE(result.output.find("Access count"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("bob"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("10.0.0.7"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Record count: 1"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace corvane::app

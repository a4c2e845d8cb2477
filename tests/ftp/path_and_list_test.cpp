// Path combination and the listing line formats.

#include "ftp/ftp_list.h"
#include "ftp/ftp_path.h"

#include <gtest/gtest.h>

#include "support/system_time.h"
namespace corvane::ftp {
namespace {

TEST(CombinePath, Table) {
    struct Case {
        const char* dir;
        const char* param;
        char separator;
        const char* result;
    };
    const Case cases[] = {
        {"/", "pub", '/', "/pub"},
        {"/pub", "../etc", '/', "/etc"},
        {"/pub", "a//b", '/', "/pub/a/b"},
        {"/pub", "x/", '/', "/pub/x/"},
        {"/pub", "", '/', "/pub/"},
        {"/", "..", '/', ""},
        {"/pub", "/abs/../x", '/', "/abs/../x"},
        {"/pub/a", "..", '/', "/pub"},
        {"/pub", "..", '/', "/"},
        {"/pub", "./x", '/', "/pub/./x"},
        {"", "pub", '/', "pub"},
        {"\\pub", "..\\etc", '\\', "\\etc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CombinePath(c.dir, c.param, c.separator), c.result) << c.dir << " + " << c.param;
    }
}

platform::SystemTime Day(int year, int month, int day, int hour = 0, int minute = 0) {
    return corvane::testing::MakeTime(year, month, day, hour, minute);
}

TIdFTPListItem File(const char* name, std::int64_t size, platform::SystemTime when) {
    TIdFTPListItem item;
    item.EntryName = name;
    item.EntrySize = size;
    item.EntryTime = DateTimeFromSystemTime(when);
    item.OwnerText = "root";
    item.GroupText = "root";
    item.PermsUser = "rw-";
    item.PermsGroup = "r--";
    item.PermsOther = "r--";
    return item;
}

TEST(ListFormat, UnixRecentAndOld) {
    const auto today = Day(2024, 3, 20);
    EXPECT_EQ(FormatUnixLine(File("notes.txt", 1234, Day(2024, 3, 5, 14, 7)), today),
              "-rw-r--r--   1     root     root     1234 Mar 05 14:07 notes.txt");
    TIdFTPListItem folder = File("pub", 77, Day(2019, 3, 5));
    folder.EntryKind = TIdDirItemType::ditDirectory;
    folder.PermsUser = "rwx";
    EXPECT_EQ(FormatUnixLine(folder, today), "drwxr--r--   1     root     root      512 Mar 05 2019  pub");
}

TEST(ListFormat, SixMonthLimit) {
    struct Case {
        platform::SystemTime today;
        platform::SystemTime entry;
        bool recent;
    };
    const Case cases[] = {
        {Day(2024, 9, 15), Day(2024, 3, 15), true},   // exactly six months, same day
        {Day(2024, 9, 15), Day(2024, 3, 14), false},  // one day earlier
        {Day(2024, 3, 15), Day(2023, 9, 15), true},   // across the year
        {Day(2024, 3, 15), Day(2023, 9, 14), false},
        {Day(2024, 3, 15), Day(2025, 1, 1), true},    // the future
    };
    for (const auto& c : cases) {
        const std::string line = FormatUnixLine(File("f", 1, c.entry), c.today);
        const bool showsTime = line.find(':') != std::string::npos;
        EXPECT_EQ(showsTime, c.recent) << line;
    }
}

TEST(ListFormat, UnsetItemAndLongOwner) {
    EXPECT_EQ(FormatUnixLine(TIdFTPListItem{}, Day(2024, 1, 1)),
              "-?????????   1 ???????? ????????        0 Dec 30 1899  ");
    TIdFTPListItem item = File("x", 5, Day(2024, 1, 1));
    item.OwnerText = "averylongowner";
    EXPECT_EQ(FormatUnixLine(item, Day(2024, 1, 2)), "-rw-r--r--   1 averylongowner     root        5 Jan 01 00:00 x");
}

TEST(ListFormat, DosStyle) {
    TIdFTPListItem file = File("a.txt", 1234, Day(2024, 3, 5, 14, 7));
    EXPECT_EQ(FormatDosLine(file), "03-05-24  02:07p                 1234  a.txt");
    TIdFTPListItem folder = File("pub", 0, Day(2024, 3, 5, 0, 30));
    folder.EntryKind = TIdDirItemType::ditDirectory;
    EXPECT_EQ(FormatDosLine(folder), "03-05-24  12:30a       <DIR>           pub");
}

TEST(ListFormat, NamesOnlyAndStyles) {
    TIdFTPListItems items;
    items.Add() = File("a", 1, Day(2024, 1, 1));
    items.Add() = File("b", 2, Day(2024, 1, 1));
    items[1].RawText = "raw b";
    std::string names;
    items.AppendText(names, true, Day(2024, 1, 2));
    EXPECT_EQ(names, "a\r\nb\r\n");
    items.ListFormat = TIdFTPListFormat::flfNone;
    std::string raw;
    items.AppendText(raw, false, Day(2024, 1, 2));
    EXPECT_EQ(raw, "\r\nraw b\r\n");
}

TEST(ListFormat, DateTimeRoundTrip) {
    const auto t = Day(2026, 12, 12, 16, 45);
    const auto back = SystemTimeFromDateTime(DateTimeFromSystemTime(t));
    EXPECT_EQ(back.year, 2026);
    EXPECT_EQ(back.month, 12);
    EXPECT_EQ(back.day, 12);
    EXPECT_EQ(back.hour, 16);
    EXPECT_EQ(back.minute, 45);
    EXPECT_EQ(back.dayOfWeek, 6);  // a Saturday
    EXPECT_DOUBLE_EQ(DateTimeFromSystemTime(Day(1899, 12, 30)), 0.0);
}

}  // namespace
}  // namespace corvane::ftp

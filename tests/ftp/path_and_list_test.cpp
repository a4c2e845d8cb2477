// Path combination and the listing line formats.

#include <gtest/gtest.h>

#include "ftp/facts.h"
#include "ftp/listing.h"
#include "ftp/path.h"
#include "support/system_time.h"

namespace corvane::ftp {
namespace {

// The table covers ".." at root staying at root, collapsed double separators, a dropped trailing
// separator, an absolute argument replacing dir, names like "..." kept as names, an empty dir
// treated as root, and a backslash separator.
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
        {"/pub", "x/", '/', "/pub/x"},
        {"/pub", "", '/', "/pub"},
        {"/pub", ".", '/', "/pub"},
        {"/", "..", '/', "/"},
        {"/", "../../..", '/', "/"},
        {"/pub", "/abs/../x", '/', "/x"},
        {"/pub", "/../../x", '/', "/x"},
        {"/pub/a", "..", '/', "/pub"},
        {"/pub", "..", '/', "/"},
        {"/pub", "./x", '/', "/pub/x"},
        {"/pub", "sub/../other", '/', "/pub/other"},
        {"/pub", "...", '/', "/pub/..."},
        {"/pub", "..x/.y", '/', "/pub/..x/.y"},
        {"/", "//", '/', "/"},
        {"", "pub", '/', "/pub"},
        {"\\pub", "..\\etc", '\\', "\\etc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CombinePath(c.dir, c.param, c.separator), c.result) << c.dir << " + " << c.param;
    }
}

using namespace std::chrono;

// Minutes are the finest field, so every time built here has zero seconds.
LocalTime At(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    return local_days{year{y} / m / d} + hours{hour} + minutes{minute};
}

local_days Day(int y, unsigned m, unsigned d) { return local_days{year{y} / m / d}; }

// The type is left at its default, which the expected lines show is printed as a plain file ("-").
ListEntry File(const char* name, std::int64_t size, LocalTime when) {
    ListEntry entry;
    entry.name = name;
    entry.size = size;
    entry.modified = when;
    entry.owner = "root";
    entry.group = "root";
    entry.permissions = "rw-r--r--";
    return entry;
}

// The size is set to 77, but the expected Unix line shows 512, so folders are printed with a fixed
// size regardless of this field.
ListEntry Folder(const char* name, LocalTime when) {
    ListEntry entry = File(name, 77, when);
    entry.type = EntryType::kFolder;
    entry.permissions = "rwxr--r--";
    return entry;
}

// The cases show that an owner wider than the column pushes the rest of the line right rather than
// being cut. They also show that an empty entry prints question marks for rights and names and the
// no-time date of 30 December 1899.
TEST(ListFormat, UnixLines) {
    const auto today = Day(2024, 3, 20);
    ListEntry longOwner = File("x", 5, At(2024, 3, 1));
    longOwner.owner = "averylongowner";
    ListEntry link = File("to", 2, At(2024, 3, 1, 9, 30));
    link.type = EntryType::kLink;
    const std::pair<ListEntry, const char*> cases[] = {
        {File("notes.txt", 1234, At(2024, 3, 5, 14, 7)),
         "-rw-r--r--   1     root     root     1234 Mar 05 14:07 notes.txt"},
        {Folder("pub", At(2019, 3, 5)), "drwxr--r--   1     root     root      512 Mar 05  2019 pub"},
        {ListEntry{}, "-?????????   1 ???????? ????????        0 Dec 30  1899 "},
        {longOwner, "-rw-r--r--   1 averylongowner     root        5 Mar 01 00:00 x"},
        {link, "lrw-r--r--   1     root     root        2 Mar 01 09:30 to"},
    };
    for (const auto& [entry, line] : cases) EXPECT_EQ(FormatUnixLine(entry, today), line);
}

// A line is taken as recent when it contains ':', which only the hour-and-minute form can supply,
// since the name "f" and size 1 carry none.
TEST(ListFormat, SixMonthLimit) {
    struct Case {
        local_days today;
        LocalTime entry;
        bool recent;
    };
    const Case cases[] = {
        {Day(2024, 9, 15), At(2024, 3, 15), true},   // exactly six months, same day
        {Day(2024, 9, 15), At(2024, 3, 14), false},  // one day earlier
        {Day(2024, 3, 15), At(2023, 9, 15), true},   // across the year
        {Day(2024, 3, 15), At(2023, 9, 14), false}, {Day(2024, 3, 15), At(2025, 1, 1), true},  // the future
    };
    for (const auto& c : cases) {
        const std::string line = FormatUnixLine(File("f", 1, c.entry), c.today);
        const bool showsTime = line.find(':') != std::string::npos;
        EXPECT_EQ(showsTime, c.recent) << line;
    }
}

// The clock is 12-hour with a trailing a or p: 00:30 prints as "12:30a" and 12:00 as "12:00p".
// Folders print "<DIR>" in the size column, and the year uses two digits.
TEST(ListFormat, DosLines) {
    const std::pair<ListEntry, const char*> cases[] = {
        {File("a.txt", 1234, At(2024, 3, 5, 14, 7)), "03-05-24  02:07p                 1234  a.txt"},
        {Folder("pub", At(2024, 3, 5, 0, 30)), "03-05-24  12:30a       <DIR>           pub"},
        {File("noon", 0, At(2001, 12, 31, 12, 0)), "12-31-01  12:00p                    0  noon"},
        {ListEntry{}, "12-30-99  12:00a                    0  "},
    };
    for (const auto& [entry, line] : cases) EXPECT_EQ(FormatDosLine(entry), line);
}

// The first line of each full listing equals the single-entry formatter's output, which shows that
// AppendListing builds each line through it. Names only gives each name followed by CRLF:
// "f0\r\nf1\r\n" is 8 characters.
TEST(ListFormat, WholeListingsInBothStylesAndNamesOnly) {
    Listing listing;
    for (int i = 0; i < 40; ++i) listing.Add() = File(("f" + std::to_string(i)).c_str(), i, At(2024, 1, 1));
    EXPECT_EQ(listing.Size(), 40u);
    std::string names;
    AppendListing(names, listing, ListStyle::kUnix, true, Day(2024, 1, 2));
    EXPECT_EQ(names.substr(0, 8), "f0\r\nf1\r\n");
    EXPECT_EQ(names.substr(names.size() - 5), "f39\r\n");
    std::string dos;
    AppendListing(dos, listing, ListStyle::kDos, false, Day(2024, 1, 2));
    EXPECT_EQ(dos.substr(0, dos.find("\r\n")), FormatDosLine(File("f0", 0, At(2024, 1, 1))));
    std::string unix;
    AppendListing(unix, listing, ListStyle::kUnix, false, Day(2024, 1, 2));
    EXPECT_EQ(unix.substr(0, unix.find("\r\n")), FormatUnixLine(File("f0", 0, At(2024, 1, 1)), Day(2024, 1, 2)));
}

TEST(ListFormat, LocalTimeOfABrokenDownTime) {
    EXPECT_EQ(LocalTimeOf(corvane::testing::MakeTime(2026, 12, 12, 16, 45, 30)),
              At(2026, 12, 12, 16, 45) + seconds{30});
    // Midnight on 30 December 1899 maps to kNoTime, the same date an empty entry prints.
    EXPECT_EQ(LocalTimeOf(corvane::testing::MakeTime(1899, 12, 30, 0, 0)), kNoTime);
}

// Parsing accepts digits of fractional seconds and drops them. It rejects impossible dates, hour
// 24, lengths other than fourteen, a bare trailing dot, non-digits and empty text.
TEST(Facts, CompactTimesReadAndWritten) {
    const sys_seconds leapDay = sys_days{year{2024} / 2 / 29} + hours{23} + minutes{59} + seconds{58};
    EXPECT_EQ(CompactTime(leapDay), "20240229235958");
    EXPECT_EQ(CompactTime(sys_seconds{}), "19700101000000");
    const std::pair<const char*, std::optional<sys_seconds>> cases[] = {
        {"20240229235958", leapDay},
        {"20240229235958.5", leapDay},
        {"20240229235958.123456", leapDay},
        {"20230229000000", std::nullopt},  // no 29 February in 2023
        {"20241301000000", std::nullopt},
        {"20240101240000", std::nullopt},
        {"2024010100000", std::nullopt},
        {"202401010000000", std::nullopt},
        {"20240101000000.", std::nullopt},
        {"2024010100000x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, time] : cases) EXPECT_EQ(ParseCompactTime(text), time) << text;
}

// Facts appear in the order type, size, modify, perm, unique, and those the entry lacks are
// omitted. With a mask of size and perm the folder gets no facts at all, leaving only the space
// before its name. Fact-name parsing ignores case and skips unknown or empty names. FactNames with
// true lists every fact and marks the chosen ones with "*"; with false it lists only the chosen
// ones.
TEST(Facts, LinesCarryTheChosenFactsTheEntryHas) {
    ListEntry file = File("a b.txt", 42, At(2024, 3, 5));
    file.modifiedAt = sys_days{year{2024} / 3 / 5} + hours{13};
    file.rights = "radfw";
    file.unique = "803g17";
    Listing listing;
    listing.Add() = file;
    listing.Add() = Folder("sub", At(2024, 3, 5));  // no time, rights or identity known
    std::string all;
    AppendListing(all, listing, ListStyle::kFacts, false, Day(2024, 3, 6));
    EXPECT_EQ(all,
              "type=file;size=42;modify=20240305130000;perm=radfw;unique=803g17; a b.txt\r\n"
              "type=dir; sub\r\n");
    std::string some;
    AppendListing(some, listing, ListStyle::kFacts, false, Day(2024, 3, 6), fact::kSize | fact::kPerm);
    EXPECT_EQ(some, "size=42;perm=radfw; a b.txt\r\n sub\r\n");
    EXPECT_EQ(ParseFactNames("Size;MODIFY;nonsense;;type"), fact::kSize | fact::kModify | fact::kType);
    EXPECT_EQ(FactNames(fact::kType | fact::kUnique, true), "type*;size;modify;perm;unique*;");
    EXPECT_EQ(FactNames(fact::kType | fact::kUnique, false), "type;unique;");
}

}  // namespace
}  // namespace corvane::ftp

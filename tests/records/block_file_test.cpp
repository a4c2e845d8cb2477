/*
 * Checks how TimedRecordList saves and loads its block-rule file. The file holds a 32-bit count,
 * then for each entry eight 16-bit time words, a 32-bit flag, and host and user as length-prefixed
 * zero-terminated texts. Text and Entry build these bytes by hand, so saved files can be compared
 * byte for byte and damaged files can be made. The tests show that saving writes rules in host
 * order with their times. Loading merges into the list already there, blanks every time, and stops
 * at the first entry that is cut short or has a bad length.
 */
#include <gtest/gtest.h>

#include "records/timed_record_list.h"
#include "support/sample_files.h"
#include "test_util.h"

namespace corvane::records {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::U32;
using testing::WriteFile;

// The stored length counts the terminating zero, so Text("ab") is U32(3) followed by a, b and a
// zero byte, and an empty text is U32(1) plus one zero.
std::string Text(const std::string& s) { return U32(static_cast<std::uint32_t>(s.size() + 1)) + s + '\0'; }

// One stored entry: time words 1..8 (or all zero), the flag, Host and User.
std::string Entry(std::int32_t flag, const std::string& host, const std::string& user, bool stamped = true) {
    std::string out;
    // Each word is written low byte first, so a stamped entry holds 1..8 in the order year, month,
    // dayOfWeek, day, hour, minute, second, milliseconds, matching the SystemTime the save test
    // fills. With the flag, this makes the 20-byte fixed part that the damaged cases fill with
    // zeros.
    for (std::uint16_t w = 1; w <= 8; ++w) out += std::string{static_cast<char>(stamped ? w : 0), '\0'};
    return out + U32(static_cast<std::uint32_t>(flag)) + Text(host) + Text(user);
}

TEST(BlockFile, SavesByteExactAndLoadsWithBlankTimes) {
    ScratchFolder dir;
    const std::string path = dir.File("corvane-ftpserver.blk");
    TimedRecordList list(FullListPolicy::kRefuse);
    list.PutBlock("10.0.0.5", "", 1);
    list.PutBlock("", "Пётр", -1);
    platform::SystemTime t;
    t.year = 1, t.month = 2, t.dayOfWeek = 3, t.day = 4, t.hour = 5, t.minute = 6, t.second = 7, t.milliseconds = 8;
    list.SetTime(0, t);
    list.SetTime(1, t);
    ASSERT_TRUE(list.SaveToFile(path));
    // Sorted by host: the empty host first.
    EXPECT_EQ(ReadFile(path), U32(2) + Entry(-1, "", "Пётр") + Entry(1, "10.0.0.5", ""));

    TimedRecordList loaded(FullListPolicy::kRefuse);
    loaded.PutBlock("10.0.0.5", "", 0);  // loading updates, never empties first
    loaded.PutBlock("192.168.1.1", "", 1);
    EXPECT_EQ(loaded.LoadFromFile(path), 2u);
    ASSERT_EQ(loaded.Count(), 3u);
    EXPECT_EQ(loaded.At(0).host, "");
    EXPECT_EQ(loaded.At(0).user, "Пётр");
    EXPECT_EQ(loaded.At(0).flag, -1);
    EXPECT_EQ(loaded.At(1).host, "10.0.0.5");
    EXPECT_EQ(loaded.At(1).user, "");
    EXPECT_EQ(loaded.At(1).flag, 1);
    for (std::size_t i = 0; i < loaded.Count(); ++i) EXPECT_EQ(loaded.At(i).time, platform::SystemTime{});

    // Saved again, the rules come out the same with blank times.
    TimedRecordList again(FullListPolicy::kRefuse);
    // Because loading blanks the times, loading and saving again rewrites the same rules with
    // all-zero time words.
    again.LoadFromFile(path);
    ASSERT_TRUE(again.SaveToFile(path));
    EXPECT_EQ(ReadFile(path), U32(2) + Entry(-1, "", "Пётр", false) + Entry(1, "10.0.0.5", "", false));
}

TEST(BlockFile, RulesTooLongToReadBackAreLeftOut) {
    ScratchFolder dir;
    const std::string path = dir.File("b.blk");
    TimedRecordList list(FullListPolicy::kRefuse);
    list.PutBlock("a", std::string(259, 'u'), 1);
    // A 260-byte user is over the read bound, so SaveToFile leaves this rule out. c still loads
    // after it, which gives 2 entries with c at index 1.
    list.PutBlock("b", std::string(260, 'u'), 1);
    list.PutBlock("c", "", 1);
    ASSERT_TRUE(list.SaveToFile(path));
    TimedRecordList loaded(FullListPolicy::kRefuse);
    EXPECT_EQ(loaded.LoadFromFile(path), 2u);
    EXPECT_EQ(loaded.IndexOf("a"), 0);
    EXPECT_EQ(loaded.IndexOf("c"), 1);
}

TEST(BlockFile, DamagedFilesKeepTheWholeEntriesBeforeTheFirstBadOne) {
    const std::string a = Entry(1, "10.0.0.1", "");
    const std::string b = Entry(1, "10.0.0.2", "bob");
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> hosts;
    };
    // The count bounds the read, so a count of 0 ignores a following entry and a count of 5 over
    // two entries yields 2. Reading stops at the first incomplete entry, or at a text length of
    // zero or over 259, and drops any later entries even when they are whole, as b is in the
    // over-259 case. A text with no final zero is taken whole (abc), and an inner zero ends it
    // (ab).
    const std::vector<Case> cases = {
        {"empty file", "", {}},
        {"short count", std::string("\x02\x00", 2), {}},
        {"no entries", U32(0) + a, {}},
        {"count larger than the file", U32(5) + a + b, {"10.0.0.1", "10.0.0.2"}},
        {"cut inside a text", U32(2) + a + b.substr(0, b.size() - 2), {"10.0.0.1"}},
        {"cut inside the time", U32(2) + a + b.substr(0, 9), {"10.0.0.1"}},
        {"longest text", U32(2) + a + Entry(1, std::string(259, 'h'), ""), {"10.0.0.1", std::string(259, 'h')}},
        {"text over 259 bytes", U32(3) + a + Entry(1, std::string(260, 'h'), "") + b, {"10.0.0.1"}},
        {"huge length", U32(2) + a + std::string(20, '\0') + U32(0xFFFFFFF0u) + "xyz", {"10.0.0.1"}},
        {"zero length", U32(2) + a + std::string(20, '\0') + U32(0) + Text(""), {"10.0.0.1"}},
        {"text without its zero", U32(1) + std::string(20, '\0') + U32(3) + "abc" + Text(""), {"abc"}},
        {"text with an inner zero",
         U32(1) + std::string(20, '\0') + U32(4) + std::string("ab\0c", 4) + Text(""),
         {"ab"}},
    };
    ScratchFolder dir;
    const std::string path = dir.File("b.blk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.bytes);
        TimedRecordList list(FullListPolicy::kRefuse);
        EXPECT_EQ(list.LoadFromFile(path), c.hosts.size());
        ASSERT_EQ(list.Count(), c.hosts.size());
        for (std::size_t i = 0; i < c.hosts.size(); ++i) EXPECT_EQ(list.At(i).host, c.hosts[i]);
    }
    TimedRecordList list(FullListPolicy::kRefuse);
    // A missing file reads as zero entries and leaves the list empty.
    EXPECT_EQ(list.LoadFromFile(dir.File("missing.blk")), 0u);
    EXPECT_EQ(list.Count(), 0u);
}

// Every sample block file: the rules that are whole before the first
// damaged one, in list order (sorted by host), each with a blank time.
TEST(BlockFile, SampleFilesLoadTheWholeRules) {
    struct Rule {
        std::string host, user;
        std::int32_t flag;
        bool operator==(const Rule&) const = default;
    };
    struct Row {
        std::string file;
        std::size_t read;  // entries read, a host read twice counted twice
        std::vector<Rule> rules;
    };
    const Rule byAddress{"10.0.0.7", "", 1};
    const Rule byName{"", "mallory", 1};
    const std::vector<Row> rows = {
        {"good.blk", 3, {byName, byAddress, {"192.168.1.5", "eve", 0}}},
        {"empty.blk", 0, {}},
        {"no_rules.blk", 0, {}},
        {"count_lies.blk", 2, {byName, byAddress}},
        {"rule_cut_short.blk", 2, {byName, byAddress}},
        {"length_zero.blk", 1, {byAddress}},
        {"length_huge.blk", 0, {}},
        {"text_over_bound.blk", 0, {}},
        {"text_at_bound.blk", 1, {{std::string(kMaxBlockText, 'h'), "", 1}}},
        {"text_unterminated.blk", 1, {{"abcd", "", 1}}},
        // A rule is its address and user together: one address with two users
        // gives two rules, two name-only rules stay two, an exact repeat merges.
        {"host_twice.blk", 2, {{"10.0.0.9", "a", 1}, {"10.0.0.9", "b", 0}}},
        {"same_rule_twice.blk", 4, {{"", "mallory", 1}, {"", "trudy", 1}, {"10.0.0.9", "a", 0}}},
        {"garbage.blk", 0, {}},
    };
    EXPECT_EQ(corvane::testing::RowNames(rows), corvane::testing::SampleNames("block"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        TimedRecordList list(FullListPolicy::kRefuse);
        // The result counts entries read, not rules kept: same_rule_twice reads 4 but merges one
        // repeat, leaving 3.
        EXPECT_EQ(list.LoadFromFile(corvane::testing::SampleFolder("block") + "/" + row.file), row.read);
        std::vector<Rule> rules;
        for (const TimedRecord& r : list.Snapshot()) {
            rules.push_back({r.host, r.user, r.flag});
            EXPECT_EQ(r.time, platform::SystemTime{});
        }
        EXPECT_EQ(rules, row.rules);
    }
}

}  // namespace
}  // namespace corvane::records

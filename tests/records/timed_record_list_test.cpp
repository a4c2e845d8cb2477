/*
 * Tests TimedRecordList on its own: matching of rule fields and addresses, insert-or-update by
 * host, rules keyed by host or by host and user, sorting by column, removal, and the two full-list
 * policies. ClockedTest installs a FixedClock so that Touch stamps known times. ModelList restates
 * the required order as a plain exchange sort. A seeded random run checks that each operation
 * leaves the list in the model's order.
 */
#include "records/timed_record_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/text.h"
#include "support/fixed_clock.h"
#include "support/system_time.h"

namespace corvane::records {
namespace {

// All times fall in May 2024, so day, hour and minute alone order them.
platform::SystemTime At(int day, int hour = 0, int minute = 0) {
    return corvane::testing::MakeTime(2024, 5, day, hour, minute);
}

std::vector<std::string> Hosts(const TimedRecordList& list) {
    std::vector<std::string> out;
    for (const auto& r : list.Snapshot()) out.push_back(r.host);
    return out;
}

class ClockedTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClockForTesting(&clock_); }
    // Clearing the clock here stops later tests from reading clock_ after this fixture is gone.
    void TearDown() override { platform::SetClockForTesting(nullptr); }
    corvane::testing::FixedClock clock_{At(1)};
};

TEST(FieldMatches, EmptySidesMatchAndOnlyAsciiIgnoresCase) {
    struct Case {
        const char* rule;
        const char* value;
        bool matches;
    };
    const Case cases[] = {
        {"", "10.0.0.1", true},
        {"bob", "", true},
        {"", "", true},
        {"Bob", "bOB", true},
        {"bob1", "BOB1", true},
        {"bob", "bobby", false},
        {"bobby", "bob", false},
        {"10.0.0.1", "10.0.0.10", false},
        // Letters outside ASCII compare as bytes, unlike the sorting.
        {"пётр", "ПЁТР", false},
        {"пётр", "пётр", true},
    };
    for (const Case& c : cases) EXPECT_EQ(FieldMatches(c.rule, c.value), c.matches) << c.rule << " / " << c.value;
}

// A rule's address holds against the client's text however either is
// written; texts that are no address compare as FieldMatches does.
TEST(HostMatches, AddressesCompareByValue) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"2001:DB8:0::1", "2001:db8::1", true},
        {"::ffff:10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", "::ffff:10.0.0.1", true},
        {"2001:db8::1", "2001:db8::2", false},
        {"::1", "127.0.0.1", false},
        {"", "fe80::1", true},
        {"fe80::1", "", true},
        {"10.0.0.01", "10.0.0.1", false},  // not an address text the system writes
    };
    for (const auto& [rule, host, matches] : cases)
        EXPECT_EQ(HostMatches(rule, host), matches) << rule << " / " << host;
    TimedRecordList list(FullListPolicy::kReplaceOldest);
    // FindBlockingRule uses the same address comparison, so a rule written in capitals blocks the
    // lowercase client text.
    list.PutRule("2001:DB8::1", "", 1);
    EXPECT_EQ(list.FindBlockingRule("2001:db8::1", "bob"), 0);
    EXPECT_EQ(list.FindBlockingRule("2001:db8::2", "bob"), -1);
}

TEST_F(ClockedTest, InsertionsUpdateByExactHostAndKeepPlace) {
    TimedRecordList list(FullListPolicy::kReplaceOldest);
    list.Touch("10.0.0.2", "bob", "/Music");
    list.Touch("10.0.0.1", "amy", "/Docs");
    // The entries come out in host order whatever the call order, because a new list sorts by host
    // ascending.
    EXPECT_EQ(Hosts(list), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));

    clock_.Set(At(2));
    ASSERT_TRUE(list.Touch("10.0.0.2", "", ""));  // empty texts replace too
    ASSERT_EQ(list.Count(), 2u);
    // An update keeps the entry at its index without re-sorting and restamps it with the clock's
    // current time.
    EXPECT_EQ(list.IndexOf("10.0.0.2"), 1);
    EXPECT_EQ(list.At(1).user, "");
    EXPECT_EQ(list.At(1).folder, "");
    EXPECT_EQ(list.At(1).time, At(2));

    list.PutLogged("10.0.0.1", "", At(3));  // empty folder keeps the old one
    EXPECT_EQ(list.At(0).folder, "/Docs");
    EXPECT_EQ(list.At(0).user, "amy");
    list.PutLogged("10.0.0.1", "/New", At(3));
    EXPECT_EQ(list.At(0).folder, "/New");

    // The key is exact: another case is another entry, sorted without case.
    list.PutLogged("host", "/a", At(4));
    list.PutLogged("HOST", "/b", At(5));
    // host and HOST are equal without case, so they keep insertion order at 2 and 3, and Host
    // finds neither. A new entry from PutLogged has an empty user and flag 0.
    EXPECT_EQ(list.IndexOf("host"), 2);
    EXPECT_EQ(list.IndexOf("HOST"), 3);
    EXPECT_EQ(list.IndexOf("Host"), -1);
    EXPECT_EQ(list.At(3).user, "");
    EXPECT_EQ(list.At(3).flag, 0);

    // RemoveAt ignores indexes outside 0..Count-1, so the count stays 4.
    list.RemoveAt(4);
    list.RemoveAt(-1);
    EXPECT_EQ(list.Count(), 4u);
    list.RemoveAt(0);
    EXPECT_EQ(Hosts(list), (std::vector<std::string>{"10.0.0.2", "host", "HOST"}));
    EXPECT_EQ(list.IndexOf("10.0.0.1"), -1);
}

TEST(TimedRecordList, PutBlockUpdatesTheRuleWithTheSameHost) {
    TimedRecordList list(FullListPolicy::kRefuse);
    list.PutBlock("", "eve", 1);
    list.SetTime(0, At(9));
    list.PutBlock("", "mallory", 0);  // same empty host: the one rule changes
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0).user, "mallory");
    EXPECT_EQ(list.At(0).flag, 0);
    // Updating through PutBlock also clears the time that SetTime gave the rule.
    EXPECT_EQ(list.At(0).time, platform::SystemTime{});
}

TEST(TimedRecordList, FindBlockingRuleSkipsDisabledRules) {
    TimedRecordList list(FullListPolicy::kRefuse);
    list.PutBlock("10.0.0.9", "", 0);
    list.PutBlock("10.0.0.1", "bob", 1);
    list.PutBlock("", "EVE", 1);
    EXPECT_EQ(list.FindBlockingRule("10.0.0.9", "anyone"), -1);
    EXPECT_EQ(list.FindBlockingRule("10.0.0.1", "Bob"), 1);
    EXPECT_EQ(list.FindBlockingRule("10.0.0.1", "amy"), -1);
    EXPECT_EQ(list.FindBlockingRule("10.0.0.7", "eve"), 0);
    EXPECT_EQ(list.At(0).host, "");
}

TEST(TimedRecordList, SortOrdersByEachColumnAndKeepsTiesInOrder) {
    TimedRecordList list(FullListPolicy::kReplaceOldest);
    list.sortKey = 7;  // no order while filling: list order is insertion order
    list.PutLogged("b", "/яблоко", At(3));
    list.PutLogged("A", "/Банан", At(1));
    list.PutLogged("c", "/банан", platform::SystemTime{});
    list.PutLogged("a", "/вишня", At(3));
    ASSERT_EQ(Hosts(list), (std::vector<std::string>{"b", "A", "c", "a"}));

    struct Case {
        std::int32_t key;
        std::int32_t descending;
        std::vector<std::string> order;
    };
    // Each case sorts the order the previous one left.
    const std::vector<Case> cases = {
        {kSortByHost, 0, {"A", "a", "b", "c"}},
        {kSortByHost, 1, {"c", "b", "A", "a"}},
        {kSortByFolder, 0, {"c", "A", "a", "b"}},  // Cyrillic compared without case
        {kSortByFolder, 1, {"b", "a", "c", "A"}},
        {kSortByTime, 0, {"c", "A", "b", "a"}},  // "never" is the oldest
        {kSortByTime, 1, {"b", "a", "A", "c"}},
        {kSortByTime, 2, {"b", "a", "A", "c"}},  // unknown direction: unchanged
        {-1, 0, {"b", "a", "A", "c"}},           // unknown key: unchanged
        {kSortByUser, 0, {"b", "a", "A", "c"}},  // all users equal: unchanged
    };
    // For the first case, A comes before a because equal hosts keep their previous order, and A
    // stood before a in b, A, c, a. The same holds for the time ties b and a.
    for (const Case& c : cases) {
        list.sortKey = c.key;
        list.sortDescending = c.descending;
        list.Sort();
        EXPECT_EQ(Hosts(list), c.order) << "key " << c.key << " descending " << c.descending;
    }
    // Clear also resets sorting to host, ascending.
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.sortKey, kSortByHost);
    EXPECT_EQ(list.sortDescending, 0);
}

// The order the lists must produce: append, then the exchange sort that
// swaps adjacent out-of-order pairs in count-1 passes.
struct ModelList {
    std::vector<TimedRecord> entries;
    // key and descending mirror sortKey and sortDescending: 0 host, 1 user, 2 folder, 3 time.
    std::int32_t key = 0;
    std::int32_t descending = 0;

    // Finds a host by exact, case-sensitive text, as IndexOf does.
    int Find(const std::string& host) const {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].host == host) return static_cast<int>(i);
        return -1;
    }
    int Compare(const TimedRecord& a, const TimedRecord& b) const {
        switch (key) {
            case 0: return platform::CompareNoCase(a.host, b.host);
            case 1: return platform::CompareNoCase(a.user, b.user);
            case 2: return platform::CompareNoCase(a.folder, b.folder);
            default: return platform::CompareTimes(a.time, b.time);
        }
    }
    void Sort() {
        // Keys outside 0..3 or directions other than 0 and 1 leave the order alone, so key 4 in
        // the random run never sorts.
        if (key < 0 || key > 3 || descending < 0 || descending > 1) return;
        // Each pass moves the greatest out-of-place entry to its end, so count-1 passes suffice,
        // and swapping only on a strict difference keeps equal entries in their order. For
        // example, b, A, c, a by host becomes A, b, a, c after one pass and A, a, b, c after two.
        for (std::size_t pass = 1; pass < entries.size(); ++pass)
            for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
                const int c = Compare(entries[i], entries[i + 1]);
                if ((descending == 0 && c > 0) || (descending == 1 && c < 0)) std::swap(entries[i], entries[i + 1]);
            }
    }
};

TEST_F(ClockedTest, EveryOperationKeepsTheOrderOfTheExchangeSort) {
    const std::vector<std::string> hosts = {"a", "A", "b", "B", "10.0.0.1", "10.0.0.2", "я", "Я", "c"};
    const std::vector<std::string> texts = {"", "/x", "/X", "/y", "/Ю", "/ю"};
    // The fixed seed makes each failure repeat at the same round and step.
    std::mt19937 rng(12345);
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    for (int round = 0; round < 20; ++round) {
        TimedRecordList list(FullListPolicy::kReplaceOldest);
        ModelList model;
        for (int step = 0; step < 150; ++step) {
            // Only six clock values are used (days 1 to 3, hour 0 or 1), so many entries share a
            // time and the time sort meets ties often.
            clock_.Set(At(1 + static_cast<int>(rng() % 3), static_cast<int>(rng() % 2)));
            const std::string host = pick(hosts);
            const int op = static_cast<int>(rng() % 6);
            // op 0 or 1 calls Touch, 2 PutLogged, 3 RemoveAt, 4 changes the sort fields and 5
            // sorts.
            if (op <= 1) {
                const std::string user = pick(texts), folder = pick(texts);
                list.Touch(host, user, folder);
                const int i = model.Find(host);
                // An existing host is updated in place and not re-sorted. Only a new host is
                // appended, after which the whole list is sorted by the current fields.
                if (i >= 0) {
                    auto& e = model.entries[static_cast<std::size_t>(i)];
                    e.time = clock_.Now(), e.user = user, e.folder = folder;
                } else {
                    model.entries.push_back({clock_.Now(), 0, host, user, folder});
                    model.Sort();
                }
            } else if (op == 2) {
                const std::string folder = pick(texts);
                list.PutLogged(host, folder, clock_.Now());
                const int i = model.Find(host);
                if (i >= 0) {
                    auto& e = model.entries[static_cast<std::size_t>(i)];
                    e.time = clock_.Now();
                    if (!folder.empty()) e.folder = folder;
                } else {
                    model.entries.push_back({clock_.Now(), 0, host, "", folder});
                    model.Sort();
                }
            } else if (op == 3) {
                // Indexes up to 9 often exceed the count, which checks that RemoveAt then does
                // nothing.
                const int i = static_cast<int>(rng() % 10);
                list.RemoveAt(i);
                if (static_cast<std::size_t>(i) < model.entries.size()) model.entries.erase(model.entries.begin() + i);
            } else if (op == 4) {
                // Change the column without sorting: the next insertion sorts.
                model.key = list.sortKey = static_cast<std::int32_t>(rng() % 5);
                model.descending = list.sortDescending = static_cast<std::int32_t>(rng() % 2);
            } else {
                list.Sort();
                model.Sort();
            }
            // User is not compared, and host, folder and time must match the model at every index
            // after every step.
            ASSERT_EQ(list.Count(), model.entries.size());
            for (std::size_t i = 0; i < model.entries.size(); ++i) {
                ASSERT_EQ(list.At(i).host, model.entries[i].host) << "round " << round << " step " << step;
                ASSERT_EQ(list.At(i).folder, model.entries[i].folder);
                ASSERT_EQ(list.At(i).time, model.entries[i].time);
            }
        }
    }
}

TEST(TimedRecordList, FullListRefusesOrReplacesTheOldest) {
    TimedRecordList blocks(FullListPolicy::kRefuse);
    TimedRecordList seen(FullListPolicy::kReplaceOldest);
    for (std::size_t i = 0; i < kRecordListCapacity; ++i) {
        const std::string host = "h" + std::to_string(i);
        ASSERT_TRUE(blocks.PutBlock(host, "", 1));
        // Times rise with i, except two entries that share the oldest time.
        const int minute = (i == 100 || i == 7) ? 0 : 1 + static_cast<int>(i % 50);
        ASSERT_TRUE(seen.PutLogged(host, "/f", At(1, 1, minute)));
    }
    // A full list under kRefuse rejects a new host, returning false without adding it.
    EXPECT_FALSE(blocks.PutBlock("new", "", 1));
    EXPECT_EQ(blocks.IndexOf("new"), -1);
    EXPECT_TRUE(blocks.PutBlock("h5", "changed", 0));  // updates still work
    EXPECT_EQ(blocks.Count(), kRecordListCapacity);

    // Of the two oldest, the one whose time was set first (h7) goes first.
    ASSERT_TRUE(seen.PutLogged("new1", "/n", At(2)));
    // h7 goes first even though h100 sorts before it by host, so ties are broken by stamping
    // order, not list position.
    EXPECT_EQ(seen.IndexOf("h7"), -1);
    EXPECT_GE(seen.IndexOf("h100"), 0);
    ASSERT_TRUE(seen.PutLogged("new2", "/n", At(2)));
    EXPECT_EQ(seen.IndexOf("h100"), -1);
    EXPECT_EQ(seen.Count(), kRecordListCapacity);
    EXPECT_GE(seen.IndexOf("new1"), 0);
    // A re-stamped entry is no longer the oldest: h0 was the first of the
    // entries at minute 1, h50 the next.
    seen.PutLogged("h0", "", At(3));
    ASSERT_TRUE(seen.PutLogged("new3", "/n", At(2)));
    EXPECT_GE(seen.IndexOf("h0"), 0);
    EXPECT_EQ(seen.IndexOf("h50"), -1);
}

// Rules are identified by address and user together: a second rule never
// overwrites another one that differs in either field.
TEST(TimedRecordList, PutRuleKeepsRulesThatDifferInAddressOrUser) {
    struct Rule {
        const char* host;
        const char* user;
        std::int32_t flag;
    };
    struct Case {
        const char* name;
        std::vector<Rule> puts;
        std::vector<std::string> rules;  // host/user/flag in list order
    };
    // The user comparison ignores ASCII case, and an update takes the new spelling: bob then BOB
    // leaves one rule with user BOB and flag 0.
    const Case cases[] = {
        {"two name-only rules", {{"", "eve", 1}, {"", "mallory", 1}}, {"/eve/1", "/mallory/1"}},
        {"address rule beside a rule for a user of it",
         {{"10.0.0.1", "", 1}, {"10.0.0.1", "bob", 0}},
         {"10.0.0.1//1", "10.0.0.1/bob/0"}},
        {"same address and user updates", {{"10.0.0.1", "bob", 1}, {"10.0.0.1", "BOB", 0}}, {"10.0.0.1/BOB/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimedRecordList list(FullListPolicy::kRefuse);
        for (const Rule& r : c.puts) {
            ASSERT_TRUE(list.PutRule(r.host, r.user, r.flag));
            list.SetTime(0, At(9));
        }
        std::vector<std::string> got;
        for (const auto& r : list.Snapshot()) got.push_back(r.host + "/" + r.user + "/" + std::to_string(r.flag));
        EXPECT_EQ(got, c.rules);
    }
}

TEST(TimedRecordList, RulesSharingAnAddressRemoveOneByOne) {
    TimedRecordList list(FullListPolicy::kRefuse);
    list.PutRule("", "eve", 1);
    list.PutRule("", "amy", 1);  // sorted by host, ties in insertion order
    list.SetTime(0, At(3));
    list.SetFlag(0, 0);  // a check box keeps the rule's time
    EXPECT_EQ(list.At(0).time, At(3));
    EXPECT_EQ(list.At(0).flag, 0);
    // IndexOf matches on host alone and returns the first of the two empty-host rules.
    EXPECT_EQ(list.IndexOf(""), 0);
    // Only eve is removed, and amy moves up to index 0.
    list.RemoveAt(0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0).user, "amy");
    EXPECT_EQ(list.IndexOf(""), 0);
    // The empty host matches any address, and Amy matches amy without case.
    EXPECT_EQ(list.FindBlockingRule("1.2.3.4", "Amy"), 0);
}

}  // namespace
}  // namespace corvane::records

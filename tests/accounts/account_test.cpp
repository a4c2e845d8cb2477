/*
 * Tests the share list operations on an account: sorting, adding, removing and clearing. Sorting
 * is checked two ways: against fixed expected orders, and against a local exchange sort on random
 * shares with many ties, in both directions. AddShare reads the time from a fixed clock that is
 * installed for the test and removed at its end. The helpers build accounts whose shares all have
 * the same added time, so any reordering they see comes from the name or path.
 */
#include <gtest/gtest.h>

#include <random>

#include "accounts/account.h"
#include "platform/text.h"
#include "test_support.h"

using namespace corvane::accounts;
using corvane::platform::SetClockForTesting;
using corvane::platform::SystemTime;

namespace {

// Collects the share names in their current order, so that a sort's result can be compared as one
// vector.
std::vector<std::string> Names(const Account& a) {
    std::vector<std::string> names;
    for (const Share& s : a.shares) names.push_back(s.name);
    return names;
}

// Each share gets flags 1, a default time, the given name and the path "/" + name, so only names
// and paths tell shares apart.
Account WithNames(std::initializer_list<const char*> names, std::int32_t key, std::int32_t descending) {
    Account a;
    for (const char* n : names) a.shares.push_back({1, {}, n, std::string("/") + n});
    a.shareSortKey = key;
    a.shareSortDescending = descending;
    return a;
}

// Declared ahead of ReferenceSort, which calls it, and defined after it.
int CompareForReference(const Share& a, const Share& b, std::int32_t key);

// The exchange sort the order is defined by: count - 1 passes over adjacent
// pairs, exchanging only pairs in strictly the wrong order.
void ReferenceSort(Account& a) {
    // Fewer than two shares, or key 0, leaves the order as it is. An unknown key compares every
    // pair as equal, so it also swaps nothing.
    const std::size_t n = a.shares.size();
    if (n < 2 || a.shareSortKey == 0) return;
    for (std::size_t pass = 0; pass + 1 < n; ++pass) {
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const int c = CompareForReference(a.shares[i], a.shares[i + 1], a.shareSortKey);
            // Only direction 0 or 1 can swap. Any other value, such as 2 or -1, leaves the list
            // unchanged. Equal pairs are never swapped, so ties keep their input order in both
            // directions.
            if ((c > 0 && a.shareSortDescending == 0) || (c < 0 && a.shareSortDescending == 1)) {
                std::swap(a.shares[i], a.shares[i + 1]);
            }
        }
    }
}

// Key 1 compares the added time, key 2 the name without case, and key 3 the path without case; any
// other key gives 0.
int CompareForReference(const Share& a, const Share& b, std::int32_t key) {
    if (key == 1) return corvane::platform::CompareTimes(a.added, b.added);
    if (key == 2) return corvane::platform::CompareNoCase(a.name, b.name);
    if (key == 3) return corvane::platform::CompareNoCase(a.path, b.path);
    return 0;
}

}  // namespace

TEST(SortShares, NameOrderIsStableAndIgnoresCase) {
    Account up = WithNames({"beta", "Alpha", "alpha"}, kSortByName, 0);
    SortShares(up);
    EXPECT_EQ(Names(up), (std::vector<std::string>{"Alpha", "alpha", "beta"}));

    // Descending puts "beta" first, but the tie "Alpha" and "alpha" keeps its input order rather
    // than being reversed.
    Account down = WithNames({"beta", "Alpha", "alpha"}, kSortByName, 1);
    SortShares(down);
    EXPECT_EQ(Names(down), (std::vector<std::string>{"beta", "Alpha", "alpha"}));

    // Case folding also covers Cyrillic: "МУЗЫКА" and "музыка" tie and stay in input order.
    Account cyrillic = WithNames({"яблоко", "МУЗЫКА", "музыка", "Арбуз"}, kSortByName, 0);
    SortShares(cyrillic);
    EXPECT_EQ(Names(cyrillic), (std::vector<std::string>{"Арбуз", "МУЗЫКА", "музыка", "яблоко"}));
}

TEST(SortShares, UnknownKeyOrDirectionLeavesOrder) {
    // Keys 0, 4 and -1, and directions 2 and -1, must all leave {"b", "c", "a"} untouched.
    for (auto [key, desc] : {std::pair{0, 0}, {4, 0}, {-1, 0}, {2, 2}, {2, -1}}) {
        Account a = WithNames({"b", "c", "a"}, key, desc);
        SortShares(a);
        EXPECT_EQ(Names(a), (std::vector<std::string>{"b", "c", "a"})) << key << "/" << desc;
    }
}

// Many ties on every key, both directions: the stable sort must give the
// very order of the exchange sort.
TEST(SortShares, SameOrderAsExchangeSort) {
    // The fixed seed makes every round repeatable.
    std::mt19937 random(7);
    const char* names[] = {"a", "A", "b", "B", "ж", "Ж"};
    for (int round = 0; round < 20; ++round) {
        Account a;
        for (int i = 0; i < 40; ++i) {
            Share s;
            s.name = names[random() % 6];
            s.path = std::string("/") + names[random() % 6];
            // Only two time fields vary, over 7 and 3 values, so at most 21 distinct times are
            // spread over 40 shares and ties are certain.
            s.added = SystemTime{
                2024, 1, static_cast<std::uint16_t>(random() % 7), static_cast<std::uint16_t>(1 + random() % 3), 0, 0,
                0,    0};
            s.flags = i;  // tells equal shares apart
            a.shares.push_back(s);
        }
        for (std::int32_t key : {1, 2, 3}) {
            for (std::int32_t desc : {0, 1}) {
                // Both copies start from the same unsorted shares, so Account equality compares
                // only what the two sorts did.
                Account mine = a, reference = a;
                mine.shareSortKey = reference.shareSortKey = key;
                mine.shareSortDescending = reference.shareSortDescending = desc;
                SortShares(mine);
                ReferenceSort(reference);
                ASSERT_EQ(mine, reference) << "round " << round << " key " << key << " desc " << desc;
            }
        }
    }
}

TEST(AddShare, StampsNowSortsAndStopsAtCapacity) {
    const SystemTime now{2025, 3, 2, 4, 5, 6, 7, 8};
    corvane::accounts::testing::FixedClock clock(now);
    // AddShare stamps shares from this clock; it is taken back out at the end of the test.
    SetClockForTesting(&clock);
    Account a;
    a.shareSortKey = kSortByName;
    EXPECT_TRUE(AddShare(a, "b", "/b", kShareRead));
    EXPECT_TRUE(AddShare(a, "a", "/a", kShareRead | kShareFull));
    // With the name key set, "a" goes before "b" even though it was added second.
    EXPECT_EQ(Names(a), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a.shares[0].added, now);
    // The flags are stored as passed in: kShareRead | kShareFull is 3.
    EXPECT_EQ(a.shares[0].flags, 3);

    // A 260-byte name is refused, and so is a 260-byte path ("/" plus 259). An embedded NUL is
    // refused too. A 259-byte name is the longest one accepted.
    EXPECT_FALSE(AddShare(a, std::string(260, 'n'), "/n", 1));
    EXPECT_FALSE(AddShare(a, "n", "/" + std::string(259, 'p'), 1));
    EXPECT_FALSE(AddShare(a, std::string("a\0b", 3), "/n", 1));
    EXPECT_TRUE(AddShare(a, std::string(259, 'n'), "/n", 1));

    // With no sort key, the fill loop below does not reorder anything.
    a.shareSortKey = kSortNone;
    while (a.shares.size() < kMaxShares) ASSERT_TRUE(AddShare(a, "s", "/s", 1));
    const Account full = a;
    EXPECT_FALSE(AddShare(a, "one too many", "/x", 1));
    // A refused add at capacity must leave the account exactly as it was.
    EXPECT_EQ(a, full);
    SetClockForTesting(nullptr);
}

TEST(RemoveShare, KeepsOrderAndRefusesBadIndex) {
    Account a = WithNames({"a", "b", "c", "d"}, kSortNone, 0);
    EXPECT_TRUE(RemoveShare(a, 1));
    EXPECT_EQ(Names(a), (std::vector<std::string>{"a", "c", "d"}));
    // After the removal only three shares remain, so index 3 is out of range, and -1 is refused as
    // well.
    EXPECT_FALSE(RemoveShare(a, 3));
    EXPECT_FALSE(RemoveShare(a, -1));
    EXPECT_EQ(a.shares.size(), 3u);
}

TEST(ClearShares, ResetsEverything) {
    Account a = WithNames({"a"}, kSortByPath, 1);
    a.userName = "u";
    a.password = "p";
    ClearShares(a);
    // Clearing resets the shares, the sort settings, the user name and the password back to a
    // default Account.
    EXPECT_EQ(a, Account{});
}

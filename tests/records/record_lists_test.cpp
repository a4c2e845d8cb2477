/*
 * Tests the helpers built on TimedRecordList. The first rebuilds the last-connections list from an
 * access log written with AppendAccessRecord, then checks which records become entries, their
 * folders, and their newest-first order. The second checks GuardedRecordList with session threads
 * touching entries while the main thread sorts and takes snapshots, and no snapshot may show a
 * host twice.
 */
#include "records/record_lists.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <thread>

#include "records/access_log.h"
#include "test_util.h"

namespace corvane::records {
namespace {

using testing::ScratchFolder;

// Only the minute varies between records, so the minute alone orders them. The user someone is not
// carried into the rebuilt entries.
AccessRecord Logged(int minute, std::int32_t kind, std::string host, std::string path, std::string detail) {
    AccessRecord r;
    r.time.year = 2024;
    r.time.month = 6;
    r.time.day = 1;
    r.time.minute = static_cast<std::uint16_t>(minute);
    r.kind = kind;
    r.host = std::move(host);
    r.user = "someone";
    r.path = std::move(path);
    r.detail = std::move(detail);
    return r;
}

TEST(Rebuild, LastConnectionsComeFromTheLogNewestFirst) {
    ScratchFolder dir;
    const std::string log = dir.File("a.log");
    const AccessRecord records[] = {
        Logged(1, kKindLogin, "10.0.0.1", "/", "anonymous"),
        Logged(2, kKindChangeDirectory, "10.0.0.1", "/Music/", "/srv/music"),
        Logged(3, kKindLogin, "10.0.0.2", "/", "bLoCkEd"),
        Logged(4, kKindDisconnect, "10.0.0.1", "", ""),  // empty path keeps the folder
        Logged(5, kKindLogin, "10.0.0.3", "/", "bob"),
        Logged(6, kKindShareChanged, "system", "/Docs", "/home/u/Docs"),
    };
    for (const auto& r : records) ASSERT_TRUE(AppendAccessRecord(log, r));

    TimedRecordList list(FullListPolicy::kReplaceOldest);
    EXPECT_EQ(RebuildFromAccessLog(list, log), 6u);
    EXPECT_EQ(list.sortKey, kSortByTime);
    EXPECT_EQ(list.sortDescending, 1);
    const auto entries = list.Snapshot();
    ASSERT_EQ(entries.size(), 4u);
    const std::pair<std::string, std::string> expected[] = {
        {"system", "/Docs"}, {"10.0.0.3", "/"}, {"10.0.0.1", "/Music"}, {"10.0.0.2", "bLoCkEd"}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].host, expected[i].first);
        EXPECT_EQ(entries[i].folder, expected[i].second);
        EXPECT_EQ(entries[i].user, "");
    }
    EXPECT_EQ(entries[2].time.minute, 4);

    TimedRecordList empty(FullListPolicy::kReplaceOldest);
    EXPECT_EQ(RebuildFromAccessLog(empty, dir.File("missing.log")), 0u);
    EXPECT_EQ(empty.Count(), 0u);
}

TEST(GuardedRecordList, SessionTouchesAndMainThreadWalksShareTheList) {
    // Session s touches 10.0.s.0 through 10.0.s.299, so each adds 300 hosts (900 in all) and its
    // other touches update entries already there.
    GuardedRecordList list(FullListPolicy::kReplaceOldest);
    std::atomic<int> finished{0};
    std::vector<std::thread> sessions;
    for (int s = 0; s < 3; ++s)
        sessions.emplace_back([&list, &finished, s] {
            for (int i = 0; i < 2000; ++i)
                list.Touch("10.0." + std::to_string(s) + "." + std::to_string(i % 300), "u", "/f");
            ++finished;
        });
    // The main thread re-sorts and walks while the sessions touch; every
    // walk must see a whole list with one entry per host.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // finished is atomic because the sessions write it while this loop reads it. The deadline ends
    // the walks if the sessions never finish.
    while (finished < 3 && std::chrono::steady_clock::now() < deadline) {
        // The sort fields are set and applied in one WithLocked call, so no Touch, which sorts new
        // entries by these fields, falls between the two.
        list.WithLocked([](TimedRecordList& l) {
            l.sortKey = kSortByTime;
            l.sortDescending = 1;
            l.Sort();
        });
        std::set<std::string> hosts;
        const auto snapshot = list.Snapshot();
        for (const auto& r : snapshot) hosts.insert(r.host);
        // Fewer distinct hosts than entries would mean a snapshot caught a host twice in the
        // middle of an insert or a sort.
        if (hosts.size() != snapshot.size()) {
            ADD_FAILURE() << "a walk saw " << snapshot.size() << " entries for " << hosts.size() << " hosts";
            break;
        }
    }
    for (auto& t : sessions) t.join();
    EXPECT_EQ(list.Snapshot().size(), 900u);
}

}  // namespace
}  // namespace corvane::records

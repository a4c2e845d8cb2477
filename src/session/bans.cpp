/*
 * Keeps automatic bans in the block list, each change made under the block list's mutex through
 * WithLocked. AddAutomaticBan stores or renews a host-only entry marked kBlockAutomatic whose time
 * is the ban's end. The two drop functions share one backward walk that removes automatic entries
 * accepted by a predicate.
 */
#include "session/bans.h"

#include "platform/local_time.h"
#include "records/record_lists.h"

namespace corvane::session {

namespace {

// Removes the automatic bans for which `ended` holds; true when one went.
template <typename Predicate>
bool DropBansWhere(Predicate ended) {
    return records::blockList.WithLocked([&](records::TimedRecordList& list) {
        bool dropped = false;
        // Walking backwards keeps indices valid, since RemoveAt shifts only later entries; the
        // entry reference is not used after its removal.
        for (int i = static_cast<int>(list.Count()) - 1; i >= 0; --i) {
            const records::TimedRecord& entry = list.At(static_cast<std::size_t>(i));
            if (entry.flag == records::kBlockAutomatic && ended(entry)) {
                list.RemoveAt(i);
                dropped = true;
            }
        }
        return dropped;
    });
}

}  // namespace

void AddAutomaticBan(const std::string& host, std::chrono::seconds duration) {
    // The end time is computed before taking the lock.
    const auto end = platform::LocalTimeOf(std::chrono::system_clock::now() + duration);
    records::blockList.WithLocked([&](records::TimedRecordList& list) {
        // A rule the owner made for this address stays as it is.
        const int existing = list.IndexOf(host);
        if (existing >= 0 && list.At(static_cast<std::size_t>(existing)).flag != records::kBlockAutomatic) return;
        // Refused when the block list is full; PutBlock also sets the time to "never", so the end
        // time is applied next.
        if (!list.PutBlock(host, "", records::kBlockAutomatic)) return;
        // IndexOf and PutBlock both pick the first entry with this host in list order, so this
        // finds the entry just put.
        list.SetTime(list.IndexOf(host), end);
    });
}

bool DropEndedBans() {
    // A ban ends once its end time is at or before now, both as local-time milliseconds.
    const std::int64_t now = platform::ToMilliseconds(platform::LocalNow());
    return DropBansWhere(
        [&](const records::TimedRecord& entry) { return platform::ToMilliseconds(entry.time) <= now; });
}

void DropAutomaticBans() {
    DropBansWhere([](const records::TimedRecord&) { return true; });
}

}  // namespace corvane::session

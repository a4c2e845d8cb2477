#pragma once
// The two process-wide record lists, each behind a mutex of its own, and the
// start-up rebuild of the last connections from the access log.
//
// Locks: BlockList's mutex guards the block list's entries and sort order;
// LastConnections' mutex guards that list's. Session threads (login check,
// touches from folder changes and transfers) and the main thread (editing,
// sorting, drawing, loading, saving) take the list's mutex for every
// operation and every walk. Neither mutex is ever held while a window is
// updated: take a Snapshot, release, then draw. The two are never held
// together.

#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "records/timed_record_list.h"

namespace corvane::records {

class GuardedRecordList {
public:
    explicit GuardedRecordList(FullListPolicy policy) : list_(policy) {}

    // Runs fn(TimedRecordList&) under the list's mutex and returns its
    // result: for walks and for several operations that must see one state
    // (find a rule, then stamp it). fn must not call this object again (the
    // mutex is not recursive), must not touch the user interface, and must
    // not keep references to entries past its return.
    template <typename Fn>
    auto WithLocked(Fn&& fn) -> std::invoke_result_t<Fn&, TimedRecordList&> {
        std::lock_guard<std::mutex> lock(mutex_);
        return fn(list_);
    }

    // Copies of the entries in list order, taken under the mutex.
    std::vector<TimedRecord> Snapshot() const;

    // TimedRecordList::Touch under the mutex: what the session handlers call.
    bool Touch(std::string_view host, std::string_view user, std::string_view folder);

private:
    mutable std::mutex mutex_;
    TimedRecordList list_;
};

// The block rules: full list refuses new rules. Loaded at start-up, saved at
// orderly shutdown.
extern GuardedRecordList blockList;
// One entry per client address seen: a full list drops its oldest entry.
extern GuardedRecordList lastConnections;

// The block file in the data folder: "corvane-ftpserver.blk".
std::string BlockFilePath();

// Feeds every record of the access log at `logPath` to `list` with PutLogged
// (host, time, and as folder the detail when it is "Blocked" ignoring case,
// else the path), then sorts newest first. Returns the number of records read.
std::size_t RebuildFromAccessLog(TimedRecordList& list, const std::string& logPath);

// RebuildFromAccessLog on LastConnections under its mutex. The caller
// redraws the connection pages afterwards, with the mutex released.
std::size_t RebuildLastConnections(const std::string& logPath);

}  // namespace corvane::records

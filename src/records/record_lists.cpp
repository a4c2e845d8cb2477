#include "records/record_lists.h"

#include "platform/data_folder.h"
#include "platform/text.h"
#include "records/access_log.h"

namespace corvane::records {

GuardedRecordList blockList(FullListPolicy::kRefuse);
GuardedRecordList lastConnections(FullListPolicy::kReplaceOldest);

std::vector<TimedRecord> GuardedRecordList::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_.Snapshot();
}

bool GuardedRecordList::Touch(std::string_view host, std::string_view user, std::string_view folder) {
    // The clock is read before the lock: the local time takes the C
    // library's time-zone lock, and every session thread touches the list,
    // so a reader (the GUI's Active page) would otherwise wait behind that
    // one too.
    const platform::SystemTime now = platform::CurrentClock().Now();
    std::lock_guard<std::mutex> lock(mutex_);
    return list_.TouchAt(host, user, folder, now);
}

std::string BlockFilePath() { return platform::DataFile(std::string(platform::kProgramBaseName) + ".blk"); }

std::size_t RebuildFromAccessLog(TimedRecordList& list, const std::string& logPath) {
    const std::size_t count = ForEachAccessRecord(logPath, [&list](const AccessRecordView& r) {
        const std::string_view folder = platform::EqualsNoCase(r.detail, "Blocked") ? r.detail : r.path;
        list.PutLogged(r.host, folder, r.time);
    });
    list.sortKey = kSortByTime;
    list.sortDescending = 1;
    list.Sort();
    return count;
}

std::size_t RebuildLastConnections(const std::string& logPath) {
    return lastConnections.WithLocked([&](TimedRecordList& list) { return RebuildFromAccessLog(list, logPath); });
}

}  // namespace corvane::records

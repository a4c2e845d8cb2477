#pragma once
// The access log: one append-only binary file of access records, one record
// per client action and per share change. Nothing edits or truncates it.
//
// Threads: AppendAccessRecord may be called from any thread; appends from
// threads and from other processes are serialised (a process mutex plus an
// exclusive flock on the file), so records never interleave. Readers take no
// lock and see a record being appended as a short read at the end.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/local_time.h"

namespace corvane::records {

// The kinds of access record.
enum AccessKind : std::int32_t {
    kKindLogin = 1,
    kKindDisconnect = 2,
    kKindChangeDirectory = 16,
    kKindListDirectory = 17,
    kKindMakeDirectory = 18,
    kKindRemoveDirectory = 19,
    kKindDeleteFile = 33,
    kKindRenameFile = 34,
    kKindRetrieveFile = 35,
    kKindStoreFile = 36,
    kKindShareChanged = 49,
    kKindShareDeleted = 51,
};

// Longest text a record may carry, terminator not counted; a reader refuses
// a record whose declared text is longer.
inline constexpr std::size_t kMaxAccessText = 267;

struct AccessRecord {
    platform::SystemTime time;
    std::int32_t kind = 0;
    std::string host;
    std::string user;
    std::string path;
    std::string detail;
};

// A record stamped with the current local time (from the program's clock)
// and the given fields.
AccessRecord MakeAccessRecord(std::int32_t kind, std::string host, std::string user, std::string path,
                              std::string detail);

// Appends one record to the log at `logPath`, creating the file when missing.
// The path fields are normalised first (a trailing '/' or '\' after more than
// one character is dropped). A log that cannot be opened drops the record
// silently; the return value says whether it was written.
bool AppendAccessRecord(const std::string& logPath, const AccessRecord& record);

// A log opened for reading; null when it cannot be opened.
using AccessLogFile = std::FILE*;
AccessLogFile OpenAccessLogForReading(const std::string& logPath);

// Reads the next record into `record` (every field replaced) and returns
// true, or returns false at the end of the file, at a truncated record, or at
// a record whose texts are longer than kMaxAccessText.
bool ReadAccessRecord(AccessLogFile file, AccessRecord& record);

void CloseAccessLog(AccessLogFile file);

}  // namespace corvane::records

#pragma once
// The access log: one append-only binary file of access records, one record
// per client action and per share change. Nothing edits or truncates it.
//
// Threads: AppendAccessRecord may be called from any thread; appends from
// threads and from other processes are serialised (a process mutex plus an
// exclusive flock on the file), so records never interleave. Readers take no
// lock and see a record being appended as a short read at the end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/local_time.h"

namespace corvane::records {

// The kinds of access record. A record's kind is the stored 32-bit value
// itself: a log written elsewhere may hold any value, which readers keep and
// the statistics show as an unknown action, so the kinds are plain values
// rather than an enumeration.
inline constexpr std::int32_t kKindLogin = 1;
inline constexpr std::int32_t kKindDisconnect = 2;
// A wrong user name or password (detail "Failed").
inline constexpr std::int32_t kKindLoginFailed = 3;
inline constexpr std::int32_t kKindChangeDirectory = 16;
inline constexpr std::int32_t kKindListDirectory = 17;
inline constexpr std::int32_t kKindMakeDirectory = 18;
inline constexpr std::int32_t kKindRemoveDirectory = 19;
inline constexpr std::int32_t kKindDeleteFile = 33;
inline constexpr std::int32_t kKindRenameFile = 34;
inline constexpr std::int32_t kKindRetrieveFile = 35;
inline constexpr std::int32_t kKindStoreFile = 36;
inline constexpr std::int32_t kKindShareChanged = 49;
inline constexpr std::int32_t kKindShareDeleted = 51;

// Longest text a record may carry, terminator not counted; a reader refuses
// a record whose declared text is longer. The writer clips longer texts (at a
// UTF-8 character boundary) so that one long local path can never hide every
// later record from the readers.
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
// The path field is normalised first (a trailing '/' or '\' after more than
// one character is dropped) and texts are clipped to kMaxAccessText bytes.
// A log that cannot be opened drops the record silently; the return value
// says whether it was written. A write that fails part-way (disk full) is cut
// off again, so the log never holds half a record followed by whole ones.
bool AppendAccessRecord(const std::string& logPath, const AccessRecord& record);

// The path field as it is written and read: a text longer than one character
// whose last character is '/' or '\' loses that one character.
std::string_view NormaliseLogPath(std::string_view path);

// One record as seen by a reader: the texts point into the reader's buffer
// and are valid only until its next read. The path is already normalised.
struct AccessRecordView {
    platform::SystemTime time;
    std::int32_t kind = 0;
    std::string_view host;
    std::string_view user;
    std::string_view path;
    std::string_view detail;

    AccessRecord ToRecord() const;
};

// Reads a log front to back through a buffer, one record at a time. Takes no
// lock. One thread at a time per reader.
class AccessLogReader {
public:
    static constexpr std::size_t kDefaultBufferSize = 64 << 10;

    // Null when the log cannot be opened. The buffer is at least large
    // enough for the longest record.
    static std::unique_ptr<AccessLogReader> Open(const std::string& logPath,
                                                 std::size_t bufferSize = kDefaultBufferSize);

    // The next record, or false at the end of the file, at a truncated record
    // or at a record whose texts are longer than kMaxAccessText; after a false
    // every later call gives false too.
    bool Next(AccessRecordView& record);
    // Up to `max` next records at once, all valid until the next call of
    // Next or NextBatch; 0 where Next would give false.
    std::size_t NextBatch(AccessRecordView* records, std::size_t max);

private:
    AccessLogReader(platform::SequentialFile file, std::size_t bufferSize);
    // Moves the unread bytes to the front and reads more behind them; false
    // when nothing more could be read.
    bool Refill();

    platform::SequentialFile file_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
    bool stopped_ = false;
};

// A log opened for reading; null when it cannot be opened.
using AccessLogFile = std::unique_ptr<AccessLogReader>;
AccessLogFile OpenAccessLogForReading(const std::string& logPath);

// Reads the next record into `record` (every field replaced) and returns
// true, or returns false at the end of the file, at a truncated record, or at
// a record whose texts are longer than kMaxAccessText. A null file gives false.
bool ReadAccessRecord(const AccessLogFile& file, AccessRecord& record);

// Closes the log (the file becomes null); a null file is accepted.
void CloseAccessLog(AccessLogFile& file);

// Reads the whole log at `logPath` in large chunks and calls `visit` for each
// record in file order, stopping exactly where ReadAccessRecord would (end of
// file, a truncated or a damaged record). Meant for the start-up rebuild and
// the statistics, which read logs of a million records. Returns the number of
// records visited; a missing log gives 0. Takes no lock.
std::size_t ForEachAccessRecord(const std::string& logPath, const std::function<void(const AccessRecordView&)>& visit);

// The same records handed over a few at a time (`count` of them from
// `records`, valid during the call), so that a consumer can look ahead
// within a batch, say to fetch the memory it will need for them early.
std::size_t ForEachAccessRecordBatch(
    const std::string& logPath, const std::function<void(const AccessRecordView* records, std::size_t count)>& visit);

}  // namespace corvane::records

#pragma once
// WriteBehind: keeps a long sequential write (an upload) from piling up in
// the page cache. Beyond the file's first kStartAt bytes, every finished
// window of the file is handed to the disk at once, and a window a few steps
// behind the writer is waited for and dropped from the cache, so the writer
// keeps reusing a small set of recently freed pages instead of claiming
// fresh memory for every byte.
//
// Why: filling the cache with a whole large upload claims memory that has
// to be made ready first (slow, and on a virtual machine whose host took
// back freed memory, several times slower than the copy itself), evicts
// files other clients are reading, and ends in the kernel's dirty-page
// throttling anyway once the dirty limit is reached. Written behind, the
// upload runs at the disk's pace with a few tens of MiB in flight. A file's
// head is left to the kernel as before, so that files of ordinary size go
// at memory speed even onto a slow disk.
//
// Nothing here weakens what an upload promises: bytes only reach the disk
// earlier. A failed write-back that the wait reports (EIO, ENOSPC, EDQUOT)
// is returned so the transfer can fail instead of reporting success; any
// other refusal only ends the writing behind for this file.
//
// Threads: one object per transfer, used by the one thread that writes.

#include <cstdint>

namespace corvane::platform {

class WriteBehind {
public:
    // The file's head left to the kernel's own write-back.
    static constexpr std::int64_t kStartAt = 64 << 20;
    // Bytes handed to the disk at a time.
    static constexpr std::int64_t kWindow = 8 << 20;
    // Windows in flight before the oldest is waited for and dropped.
    static constexpr int kWindowsInFlight = 4;

    // `fd`: the open file; `start`: the offset the writer begins at.
    WriteBehind(int fd, std::int64_t start);

    // Tells that every byte before `end` has been written. 0, or the errno
    // value of a write-back that failed.
    int Written(std::int64_t end);

private:
    // The errno value to return for a failed call: 0 when it only stops
    // the writing behind.
    int Failed(int error);

    int fd_;
    bool off_ = false;
    std::int64_t handedOver_;  // bytes before this were handed to the disk
    std::int64_t dropped_;     // bytes before this were written and dropped
};

}  // namespace corvane::platform

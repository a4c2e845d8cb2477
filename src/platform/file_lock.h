#pragma once
// Advisory file locks (flock) and the lock that serialises appends to the
// access log across the threads of this process and across processes.
//
// Thread-safe: every function and class may be used from any thread.

#include <string>
#include <string_view>

namespace corvane::platform {

// Held for the append of one record to a shared file: takes the process-wide
// append mutex, then an exclusive flock on `fd`, each waited for without a
// time limit, and releases both on destruction.
// The flock keeps other processes (and other open descriptions of the file in
// this process) out; the mutex keeps this process's threads in line even if
// two of them were ever handed the same descriptor, where flock alone would
// let both through.
class AppendLock {
public:
    explicit AppendLock(int fd);
    ~AppendLock();
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

    // False when the file system refused the flock (for example a network
    // file system without lock support); the process mutex is held anyway,
    // so appends from this process still never interleave.
    bool HasFileLock() const { return fileLocked_; }

    // Closes the descriptor, which must be the file's only one: that ends
    // the flock with it. The process mutex stays held until destruction.
    // Returns close's result.
    int CloseFile();

private:
    int fd_;
    bool fileLocked_ = false;
};

// Appends `bytes` to the file at `path` (created with mode 0600 when missing:
// the access log holds client addresses, names and paths)
// as one unit: under an AppendLock, so appends from threads and processes
// never interleave; and a write that fails part-way (a full disk) is cut off
// again, so the file never holds part of `bytes` with later appends after it.
// False when the file cannot be opened or the bytes did not all go out.
bool AppendAsOneUnit(const std::string& path, std::string_view bytes);

enum class FileLockMode { kShared, kExclusive };

// Tries to take a flock on `fd` without waiting: shared for readers
// (downloads), exclusive for writers (uploads), so a conflicting second open
// fails at once instead of corrupting a transfer. True when taken.
bool TryLockFile(int fd, FileLockMode mode);

// Releases a flock taken with TryLockFile (closing the descriptor does too).
void UnlockFile(int fd);

}  // namespace corvane::platform

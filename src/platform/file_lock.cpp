#include "file_lock.h"

#include <cerrno>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

// One mutex for every append in the process: appends are short and rare
// enough that one lock per file would buy nothing.
std::mutex& AppendMutex() {
    static std::mutex m;
    return m;
}

int FlockRetrying(int fd, int operation) {
    int rc;
    do {
        rc = flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

AppendLock::AppendLock(int fd) : fd_(fd) {
    AppendMutex().lock();
    fileLocked_ = FlockRetrying(fd_, LOCK_EX) == 0;
}

AppendLock::~AppendLock() {
    if (fileLocked_ && fd_ >= 0) FlockRetrying(fd_, LOCK_UN);
    AppendMutex().unlock();
}

int AppendLock::CloseFile() {
    // Closing the only descriptor of the open file releases its flock, so
    // no separate unlock is needed; the process mutex is still held until
    // the destructor, so the next appender never sees the file half-closed.
    const int result = close(fd_);
    fd_ = -1;
    return result;
}

bool TryLockFile(int fd, FileLockMode mode) {
    const int op = (mode == FileLockMode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    return FlockRetrying(fd, op) == 0;
}

void UnlockFile(int fd) { FlockRetrying(fd, LOCK_UN); }

}  // namespace corvane::platform

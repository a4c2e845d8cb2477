#include "file_lock.h"

#include <cerrno>
#include <fcntl.h>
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

// Writes every byte; false on failure, with `done` the bytes that went out.
bool WriteAll(int fd, std::string_view bytes, std::size_t& done) {
    done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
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

bool AppendAsOneUnit(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    AppendLock lock(fd);
    std::size_t done = 0;
    const bool ok = WriteAll(fd, bytes, done);
    // A part written would shift every later unit out of step for the
    // readers; take it back so the next append starts on a boundary.
    // Appends leave the offset at the end of what this one wrote, and the
    // lock keeps other writers out, so the unit began `done` bytes before.
    const off_t end = !ok && done > 0 ? lseek(fd, 0, SEEK_CUR) : -1;
    if (end >= static_cast<off_t>(done)) {
        while (ftruncate(fd, end - static_cast<off_t>(done)) != 0 && errno == EINTR) {
        }
    }
    // Closed while the lock object is alive: the close ends the file lock,
    // and the process mutex is released only afterwards.
    return lock.CloseFile() == 0 && ok;
}

bool TryLockFile(int fd, FileLockMode mode) {
    const int op = (mode == FileLockMode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    return FlockRetrying(fd, op) == 0;
}

void UnlockFile(int fd) { FlockRetrying(fd, LOCK_UN); }

}  // namespace corvane::platform

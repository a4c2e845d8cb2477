#include "platform/file_stream.h"

#include "platform/file_lock.h"
#include "platform/file_tree.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

int OpenFlags(FileStreamMode mode) {
    // O_NONBLOCK: opening a FIFO must never hang the session; it is refused
    // below as not a regular file.
    const int common = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    switch (mode) {
        case FileStreamMode::kRead: return common | O_RDONLY;
        case FileStreamMode::kAppend: return common | O_RDWR;
        case FileStreamMode::kReplace:
        case FileStreamMode::kOverwrite: return common | O_RDWR | O_CREAT;
        case FileStreamMode::kCreateNew: return common | O_RDWR | O_CREAT | O_EXCL;
    }
    return common | O_RDONLY;
}

// True for a regular file; `size` then holds its size.
bool IsRegular(int fd, std::int64_t& size) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::int64_t>(st.st_size);
    return true;
}

// Drops O_NONBLOCK again so that writes to a slow disk wait as usual. The
// open is non-blocking only so that a pipe can never hang it; reads of the
// regular file that is kept do not depend on the flag, so downloads skip
// the two extra calls.
void MakeBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Takes the lock that keeps a conflicting transfer out; EWOULDBLOCK in
// `error` when another holds it.
bool Lock(int fd, FileLockMode mode, int& error) {
    if (TryLockFile(fd, mode)) return true;
    error = EWOULDBLOCK;
    return false;
}

}  // namespace

std::unique_ptr<FileStream> FileStream::OpenRegular(const std::string& path, int flags, int& error) {
    return KeepRegular(open(path.c_str(), flags, 0644), flags, error);
}

std::unique_ptr<FileStream> FileStream::KeepRegular(int fd, int flags, int& error) {
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    std::unique_ptr<FileStream> stream(new FileStream(fd));
    if (!IsRegular(fd, stream->openedSize_)) {
        error = EINVAL;
        return nullptr;
    }
    stream->readOnly_ = (flags & O_ACCMODE) == O_RDONLY;
    return stream;
}

std::unique_ptr<FileStream> FileStream::Open(const std::string& path, FileStreamMode mode, int& error) {
    return OpenAt(AT_FDCWD, path, mode, error);
}

std::unique_ptr<FileStream> FileStream::OpenAt(int folderFd, const std::string& name, FileStreamMode mode, int& error) {
    const int flags = OpenFlags(mode);
    auto stream = KeepRegular(openat(folderFd, name.c_str(), flags, 0644), flags, error);
    if (!stream) return nullptr;
    const int fd = stream->fd_;
    if (mode != FileStreamMode::kRead) MakeBlocking(fd);
    const FileLockMode lock = mode == FileStreamMode::kRead ? FileLockMode::kShared : FileLockMode::kExclusive;
    if (!Lock(fd, lock, error)) return nullptr;
    // Emptied only under the lock, so a refused second upload never cuts
    // the file that the first one is writing. A file that is already empty
    // (the usual new upload) is left alone: cutting it anyway makes the file
    // system flush all data written later when the file is closed.
    if (mode == FileStreamMode::kReplace && stream->Size() != 0 && ftruncate(fd, 0) != 0) {
        error = errno;
        return nullptr;
    }
    return stream;
}

std::unique_ptr<FileStream> FileStream::OpenForReadWithin(const std::string& path, const std::string& root,
                                                          int& error) {
    // O_NONBLOCK and O_NOCTTY: whatever a link leads to, the open neither
    // hangs on a pipe nor adopts a terminal; it is refused below unless it
    // is a regular file.
    auto stream = OpenRegular(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, error);
    if (!stream) return nullptr;
    const int fd = stream->fd_;
    const auto real = RealPathOf(fd);
    if (!real || !PathIsWithin(*real, root)) {
        error = EACCES;
        return nullptr;
    }
    return Lock(fd, FileLockMode::kShared, error) ? std::move(stream) : nullptr;
}

std::unique_ptr<FileStream> FileStream::OpenForReadWithoutLinks(const std::string& path, int& error) {
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
    auto stream = KeepRegular(fd, O_RDONLY, error);
    if (!stream) return nullptr;
    return Lock(stream->fd_, FileLockMode::kShared, error) ? std::move(stream) : nullptr;
}

std::unique_ptr<FileStream> FileStream::AdoptForRead(int fd, int& error) {
    auto stream = KeepRegular(fd, O_RDONLY, error);
    if (!stream) return nullptr;
    return Lock(stream->fd_, FileLockMode::kShared, error) ? std::move(stream) : nullptr;
}

FileStream::~FileStream() { close(fd_); }

long FileStream::Read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = pread(fd_, buffer, size, position_);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) position_ += n;
        return static_cast<long>(n);
    }
}

bool FileStream::Write(const void* buffer, std::size_t size) {
    const char* p = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t n = pwrite(fd_, p, size, position_);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        position_ += n;
    }
    return true;
}

std::int64_t FileStream::Size() const {
    if (readOnly_) return openedSize_;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool FileStream::SetSize(std::int64_t size) {
    if (size < 0) return false;
    const std::int64_t current = Size();
    if (current < 0 || size <= current) return ftruncate(fd_, size) == 0;
    // Growing reserves the blocks, so the bytes announced can be written
    // without the disk filling up under them; it also costs less than filling
    // a hole later. A file system without the call gets a hole as before.
    if (fallocate(fd_, 0, current, size - current) == 0) return true;
    const int error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS) return ftruncate(fd_, size) == 0;
    // A reservation that failed half-way must not leave the file longer.
    if (ftruncate(fd_, current) != 0) return false;
    errno = error;
    return false;
}

}  // namespace corvane::platform

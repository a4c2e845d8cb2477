#pragma once
// An open file for one transfer: a descriptor with a non-blocking advisory
// lock, so that a conflicting second open fails at once instead of mixing
// two transfers in one file (shared lock for readers, exclusive for
// writers).
//
// Threads: a FileStream is used by one thread at a time; it may be handed
// from the thread that opened it to the one that transfers it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace corvane::platform {

enum class FileStreamMode {
    kRead,       // an existing regular file, shared lock
    kAppend,     // an existing regular file, read and write, exclusive lock
    kReplace,    // created when missing, emptied once the lock is held
    kOverwrite,  // created when missing, contents kept (a resumed upload)
    kCreateNew,  // created; fails when anything of that name exists
};

class FileStream {
public:
    // Opens `path` without following a symbolic link in its last component
    // and without blocking on pipes or devices. Null on failure, with `error`
    // set to the errno value (EWOULDBLOCK: the lock is held elsewhere;
    // EINVAL: not a regular file).
    static std::unique_ptr<FileStream> Open(const std::string& path, FileStreamMode mode, int& error);

    // As Open, for `name` inside the folder open on `folderFd` (AT_FDCWD: the
    // current directory, `name` may then be a path).
    static std::unique_ptr<FileStream> OpenAt(int folderFd, const std::string& name, FileStreamMode mode, int& error);

    // Takes over `fd`, a file opened for reading (or a negative value with
    // errno set by the failed open), as Open does for kRead: kept only when
    // it is a regular file and a shared lock is granted; closed otherwise.
    static std::unique_ptr<FileStream> AdoptForRead(int fd, int& error);

    // Opens `path` for reading (shared lock), following links, and keeps it
    // only when what it reached is a regular file whose real path lies within
    // `root` (itself a real path). The checks are made on the open file, so a
    // link swapped between check and read cannot lead outside, and both come
    // before any byte is read. Null on failure, with `error` set: EACCES
    // outside `root`, EINVAL not a regular file, EWOULDBLOCK locked by a
    // writer, or the open's errno value.
    static std::unique_ptr<FileStream> OpenForReadWithin(const std::string& path, const std::string& root, int& error);

    // Opens `path` for reading (shared lock) only when no component of it is
    // a symbolic link: the kernel refuses the open otherwise (ELOOP), as it
    // does where it cannot make the promise (ENOSYS on an old kernel). A path
    // made of a folder and clean names below it ("." and ".." excluded) then
    // lies in that folder's real path, with no check of its own. Null on
    // failure, `error` set as for OpenForReadWithin.
    static std::unique_ptr<FileStream> OpenForReadWithoutLinks(const std::string& path, int& error);

    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Reads up to `size` bytes at the position; 0 at the end, -1 on failure.
    long Read(void* buffer, std::size_t size);
    // Writes every byte at the position; false on failure (disk full).
    bool Write(const void* buffer, std::size_t size);

    std::int64_t Position() const { return position_; }
    void Seek(std::int64_t position) { position_ = position < 0 ? 0 : position; }
    // The file's size, or -1 when it cannot be read. A file opened for
    // reading gives its size as it was when opened, so that a download sends
    // the file as it was asked for; any other gives its current size.
    std::int64_t Size() const;
    // Grows the file, reserving its blocks where the file system can, or
    // cuts it. False on failure with errno set (ENOSPC: the disk cannot hold
    // that size; the file is left as it was).
    bool SetSize(std::int64_t size);

    int Descriptor() const { return fd_; }

private:
    explicit FileStream(int fd) : fd_(fd) {}
    // Keeps the file open on `fd` (or reports `fd`'s errno when negative)
    // only when it is a regular one.
    static std::unique_ptr<FileStream> KeepRegular(int fd, int flags, int& error);
    // Opens with `flags` and keeps the file only when it is a regular one.
    static std::unique_ptr<FileStream> OpenRegular(const std::string& path, int flags, int& error);
    int fd_;
    std::int64_t position_ = 0;
    std::int64_t openedSize_ = 0;
    bool readOnly_ = false;
};

}  // namespace corvane::platform

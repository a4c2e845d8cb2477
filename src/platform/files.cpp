/*
 * Wraps POSIX file calls for the program's data folder: bounded reads through a retrying read
 * loop, a move-only reader that owns one descriptor, and replacement of a file by writing a
 * temporary sibling, flushing it, renaming it over the target and flushing the folder.
 * IsLeftoverSaveFile recognizes the temporary name pattern that WriteFileAtomically creates, and
 * RemoveLeftoverSaveFiles deletes such names in a folder, so the two must change together. Folder
 * creation, permission trimming, existence tests and suffix listings use stat-family calls, and
 * failures come back as false, empty results or nothing rather than as errors.
 */
#include "files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

// Loops because write may accept only part of the buffer: 100 bytes written as 60 then 40 advance
// p by 60 and leave 40. An interrupted call (EINTR) is retried; any other error ends with false.
bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Works out the parent folder of path: "a/b.cfg" gives "a", "b.cfg" gives "." and "/b.cfg" gives
// "/". Calling fsync on that folder, opened with O_DIRECTORY, flushes its entry list, which is
// where a rename is recorded.
bool SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// The endings of the files this program rewrites in its data folder.
constexpr std::string_view kSavedSuffixes[] = {".cfg", ".blk", ".shr"};

}  // namespace

// Passing the largest size_t as the bound makes ReadFilePrefix stop only at the end of the file.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    return ReadFilePrefix(path, std::numeric_limits<std::size_t>::max());
}

std::optional<std::string> ReadFilePrefix(const std::string& path, std::size_t maxBytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buf[65536];
    while (data.size() < maxBytes) {
        // Each read asks for at most the buffer size or the bytes still allowed, so the result
        // never exceeds maxBytes: with maxBytes 100000 the reads ask for 65536 and then at most
        // 34464.
        const std::size_t want = std::min(sizeof buf, maxBytes - data.size());
        const ssize_t n = read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return std::nullopt;
        }
        // A read that returns 0 is the end of the file, so a file shorter than the bound ends the
        // loop here.
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return data;
}

std::optional<SequentialFile> SequentialFile::Open(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return SequentialFile(fd);
}

// The moved-from object gets -1, so its destructor does not close the descriptor now owned here.
SequentialFile::SequentialFile(SequentialFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

SequentialFile& SequentialFile::operator=(SequentialFile&& other) noexcept {
    // The self check keeps a self-move from closing the object's own descriptor; otherwise the old
    // descriptor is closed before the other's is taken.
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

SequentialFile::~SequentialFile() {
    if (fd_ >= 0) close(fd_);
}

std::optional<std::size_t> SequentialFile::Read(char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = read(fd_, into, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::nullopt;
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    // mkstemp replaces the six X's in place, so temp must be a writable, NUL-terminated buffer.
    // Because it sits next to path, the later rename stays inside one file system.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp creates 0600; set the wanted bits before any data lands.
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    // close is called even when an earlier step failed, and its result counts, since a failing
    // close can report a lost write.
    ok = (close(fd) == 0) && ok;
    // The rename must come after the data is on disk, or a crash could leave
    // an empty file under the real name.
    if (ok && rename(temp.c_str(), path.c_str()) == 0) {
        // The new name itself is only durable once the folder is flushed.
        return SyncFolderOf(path);
    }
    // Reached on any failure, a failed rename included, so the temporary does not stay behind;
    // path itself has not been touched.
    unlink(temp.c_str());
    return false;
}

bool IsLeftoverSaveFile(std::string_view name) {
    // WriteFileAtomically's temporary names: the real name, a dot and the
    // six characters mkstemp chose.
    constexpr std::size_t kRandomPart = 6;
    // A name needs at least one character before the dot and six after it. "a.cfg.Ab3xYz" passes
    // this test, while the seven-character ".Ab3xYz" does not.
    if (name.size() <= kRandomPart + 1 || name[name.size() - kRandomPart - 1] != '.') return false;
    for (const char c : name.substr(name.size() - kRandomPart)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    const std::string_view real = name.substr(0, name.size() - kRandomPart - 1);
    // The part before the dot must end in one of kSavedSuffixes with something in front:
    // "settings.cfg" qualifies, a bare ".cfg" does not.
    for (const std::string_view suffix : kSavedSuffixes) {
        if (real.size() > suffix.size() && real.substr(real.size() - suffix.size()) == suffix) return true;
    }
    return false;
}

int RemoveLeftoverSaveFiles(const std::string& folder) {
    int removed = 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    // readdir also returns "." and "..", which fail IsLeftoverSaveFile's length test.
    while (const dirent* e = readdir(dir)) {
        const std::string name(e->d_name);
        if (!IsLeftoverSaveFile(name)) continue;
        struct stat st {};
        // Only plain files of this user: never follow a link planted here.
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid()) {
            continue;
        }
        // Both fstatat and unlinkat look the name up in the directory already opened, not by
        // rebuilding a path from folder.
        if (unlinkat(dirfd(dir), name.c_str(), 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

bool CreateFolderForOwner(const std::string& path) {
    if (path.empty()) return false;
    // Every missing element is made 0700; elements that exist are left as
    // they are.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string prefix = at == std::string::npos ? path : path.substr(0, at);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    // An existing file that is not a folder also gives EEXIST, so this final check decides the
    // result.
    return FolderExists(path);
}

bool RestrictToOwner(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link, a non-regular file or another user's file gives
    // false and nothing is changed.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
    if ((st.st_mode & 077) == 0) return true;
    // Keeps only the owner's bits: mode 0644 becomes 0600.
    return chmod(path.c_str(), st.st_mode & 0700) == 0;
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> ListFilesWithSuffix(const std::string& folder, std::string_view suffix) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* e = readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name.size() < suffix.size() || name.substr(name.size() - suffix.size()) != suffix) continue;
        // FileExists uses stat, which follows links, so a link to a regular file is listed too.
        if (FileExists(folder + "/" + std::string(name))) names.emplace_back(name);
    }
    closedir(dir);
    return names;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

}  // namespace corvane::platform

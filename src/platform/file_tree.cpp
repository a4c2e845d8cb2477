#include "platform/file_tree.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

EntryKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::kFile;
    if (S_ISDIR(mode)) return EntryKind::kFolder;
    return EntryKind::kOther;
}

// Facts of `name` in the open folder `dirFd`. `typeHint` is the folder
// read's d_type: when it already rules out a link, one fstatat suffices.
EntryFacts FactsAt(int dirFd, const char* name, unsigned char typeHint) {
    EntryFacts facts;
    struct stat st {};
    if (typeHint != DT_LNK) {
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return facts;
        if (!S_ISLNK(st.st_mode)) {
            FillFacts(facts, st);
            return facts;
        }
    }
    facts.isLink = true;
    if (fstatat(dirFd, name, &st, 0) == 0) FillFacts(facts, st);
    return facts;
}

}  // namespace

void FillFacts(EntryFacts& facts, const struct stat& st) {
    facts.kind = KindOf(st.st_mode);
    facts.size = static_cast<std::int64_t>(st.st_size);
    facts.modified = st.st_mtime;
    facts.device = static_cast<std::uint64_t>(st.st_dev);
    facts.inode = static_cast<std::uint64_t>(st.st_ino);
    // The process never changes its identity: asked once, not per entry.
    static const uid_t kUser = geteuid();
    static const gid_t kGroup = getegid();
    mode_t bit = S_IWOTH;
    if (st.st_uid == kUser) {
        bit = S_IWUSR;
    } else if (st.st_gid == kGroup) {
        bit = S_IWGRP;
    }
    facts.writable = kUser == 0 || (st.st_mode & bit) != 0;
}

std::optional<std::string> RealPathOf(int fd) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof target);
    // A deleted file reads as "/path (deleted)", which names nothing now.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target || target[0] != '/') return std::nullopt;
    std::string path(target, static_cast<std::size_t>(length));
    if (path.ends_with(" (deleted)") && access(path.c_str(), F_OK) != 0) return std::nullopt;
    return path;
}

std::optional<std::string> RealPath(const std::string& path) {
    // The kernel resolves the whole path in one open and names the result
    // through the descriptor's entry in /proc: three calls, where walking
    // the path in user space asks for every component's link in turn.
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto real = RealPathOf(fd);
    close(fd);
    if (real) return real;
    // No /proc here (or an unusual name): resolve in user space.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool PathIsWithin(std::string_view path, std::string_view root) {
    if (root == "/") return !path.empty() && path.front() == '/';
    if (path.size() < root.size() || path.substr(0, root.size()) != root) return false;
    return path.size() == root.size() || path[root.size()] == '/';
}

EntryFacts FactsOf(const std::string& path) { return FactsAt(AT_FDCWD, path.c_str(), DT_UNKNOWN); }

bool ReadFolder(const std::string& folder, const std::function<void(const FolderEntry&)>& visit) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        visit(FolderEntry{name, FactsAt(fd, entry->d_name, entry->d_type)});
    }
    closedir(dir);
    return true;
}

int MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 ? 0 : errno; }

int RemoveEmptyFolder(const std::string& path) { return rmdir(path.c_str()) == 0 ? 0 : errno; }

int RemoveEntry(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

int MovePath(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace flag: check, then move. The gap
    // between the two is the best such a file system allows.
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace corvane::platform

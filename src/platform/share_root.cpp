#include "platform/share_root.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace corvane::platform {

namespace {

// As many links as the kernel follows in one path walk.
constexpr int kMaxLinks = 40;

int Duplicate(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// The non-empty elements of a slash-separated path.
std::vector<std::string_view> Split(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A kernel without openat2, remembered so that later resolutions walk at once.
std::atomic<bool> beneathUnavailable{false};

// openat2 confined below `folder`; -1 with errno set on failure.
int ConfinedOpen(int folder, const std::string& path, int flags) {
    if (beneathUnavailable.load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how));
    if (fd < 0 && errno == ENOSYS) beneathUnavailable.store(true, std::memory_order_relaxed);
    return fd;
}

// Errors of openat2 after which the element-by-element walk decides: a
// link that may still stay inside (absolute, or leading out and back), a
// rename racing the kernel's walk, or no openat2 at all (EPERM: a sandbox
// that forbids it).
bool WalkDecides(int error) {
    return error == EXDEV || error == ELOOP || error == EAGAIN || error == ENOSYS || error == EPERM;
}

// The text of the link `name` in `folder` (an empty name: the link open on
// `folder` itself); 0 or the errno value.
int ReadLink(int folder, const char* name, std::string& target) {
    char buffer[4096];
    const ssize_t length = readlinkat(folder, name, buffer, sizeof buffer);
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) >= sizeof buffer) return ENAMETOOLONG;
    target.assign(buffer, static_cast<std::size_t>(length));
    return 0;
}

// One resolution done by hand: the folders passed are kept open on a stack
// above the share's folder, ".." pops one, and leaving the share (popping
// the share's folder, or an absolute link elsewhere) fails with ENOENT.
class Walk {
public:
    explicit Walk(int root) : root_(root) {}
    ~Walk() {
        for (const int fd : stack_) close(fd);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Steps into the folder `name` of the current one, following a link.
    int Enter(std::string_view name) {
        if (name.empty() || name == ".") return 0;
        if (name == "..") {
            if (stack_.empty()) return ENOENT;
            close(stack_.back());
            stack_.pop_back();
            return 0;
        }
        const std::string element(name);
        const int fd = openat(Top(), element.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            const int error = errno;
            close(fd);
            return error;
        }
        if (S_ISDIR(st.st_mode)) {
            stack_.push_back(fd);
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            close(fd);
            return ENOTDIR;
        }
        std::string target;
        const int error = ReadLink(fd, "", target);
        close(fd);
        return error != 0 ? error : Follow(target, nullptr);
    }

    // Settles the last element `name` in the current folder: when it is a
    // link, follows it until a name that is not one; `result` gets that name.
    int Last(std::string_view name, std::string& result) {
        if (name.empty() || name == ".") {
            result = ".";
            return 0;
        }
        if (name == "..") {
            result = ".";
            return Enter(name);
        }
        const std::string element(name);
        struct stat st {};
        if (fstatat(Top(), element.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
            result = element;
            return 0;
        }
        std::string target;
        if (const int error = ReadLink(Top(), element.c_str(), target); error != 0) return error;
        return Follow(target, &result);
    }

    // The current folder, handed over.
    FolderHandle TakeCurrent() {
        if (stack_.empty()) return FolderHandle(Duplicate(root_));
        const int fd = stack_.back();
        stack_.pop_back();
        return FolderHandle(fd);
    }

private:
    int Top() const { return stack_.empty() ? root_ : stack_.back(); }

    // Follows a link's text from the current folder; `last` set: the text
    // ends the path and its last element is settled into `*last`.
    int Follow(std::string_view target, std::string* last) {
        if (++links_ > kMaxLinks) return ELOOP;
        if (!target.empty() && target.front() == '/') {
            if (const int error = Restart(target); error != 0) return error;
        }
        const auto parts = Split(target);
        const std::size_t folders = last != nullptr && !parts.empty() ? parts.size() - 1 : parts.size();
        for (std::size_t i = 0; i < folders; ++i) {
            if (const int error = Enter(parts[i]); error != 0) return error;
        }
        if (last == nullptr) return 0;
        return Last(parts.empty() ? std::string_view(".") : parts.back(), *last);
    }

    // An absolute link text: allowed only below the share's real path; the
    // walk goes on from the share's folder with the rest of the text.
    int Restart(std::string_view& target) {
        if (!rootReal_) rootReal_ = RealPathOf(root_);
        if (!rootReal_ || !PathIsWithin(target, *rootReal_)) return ENOENT;
        target.remove_prefix(*rootReal_ == "/" ? 1 : rootReal_->size());
        for (const int fd : stack_) close(fd);
        stack_.clear();
        return 0;
    }

    int root_;
    std::vector<int> stack_;
    int links_ = 0;
    std::optional<std::string> rootReal_;
};

// A link that leads outside, dangles or loops is a name that is not there.
int AsMissing(int error) { return error == ELOOP ? ENOENT : error; }

}  // namespace

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) close(fd_);
}

std::optional<ShareRoot> ShareRoot::Open(const std::string& folder, int& error, Resolution resolution) {
    const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    return ShareRoot(FolderHandle(fd), resolution);
}

int ShareRoot::OpenBeneath(const std::string& path, int flags) const {
    if (resolution_ == Resolution::kElementWise) {
        errno = ENOSYS;
        return -1;
    }
    return ConfinedOpen(Descriptor(), path, flags);
}

int ShareRoot::WalkResolve(std::string_view relative, bool followLast, ResolvedEntry& entry) const {
    Walk walk(Descriptor());
    const auto parts = Split(relative);
    std::string name = ".";
    if (!parts.empty()) {
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (const int error = walk.Enter(parts[i]); error != 0) return AsMissing(error);
        }
        if (followLast) {
            if (const int error = walk.Last(parts.back(), name); error != 0) return AsMissing(error);
        } else {
            name = std::string(parts.back());
        }
    }
    entry.folder = walk.TakeCurrent();
    entry.name = std::move(name);
    return entry.folder.IsOpen() ? 0 : errno;
}

int ShareRoot::Resolve(std::string_view relative, bool followLast, ResolvedEntry& entry) const {
    const std::size_t slash = relative.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    if (name.empty()) {
        entry.folder = FolderHandle(Duplicate(Descriptor()));
        entry.name = ".";
        return entry.folder.IsOpen() ? 0 : errno;
    }
    FolderHandle folder(slash == std::string_view::npos
                            ? Duplicate(Descriptor())
                            : OpenBeneath(std::string(relative.substr(0, slash)), O_PATH | O_DIRECTORY));
    if (!folder.IsOpen()) {
        const int error = errno;
        return WalkDecides(error) ? WalkResolve(relative, followLast, entry) : error;
    }
    entry.name = std::string(name);
    if (followLast) {
        struct stat st {};
        if (fstatat(folder.Descriptor(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return WalkResolve(relative, true, entry);
    }
    entry.folder = std::move(folder);
    return 0;
}

EntryFacts ShareRoot::Facts(std::string_view relative) const {
    EntryFacts facts;
    ResolvedEntry entry;
    if (Resolve(relative, false, entry) != 0) return facts;
    struct stat st {};
    if (fstatat(entry.folder.Descriptor(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return facts;
    if (!S_ISLNK(st.st_mode)) {
        FillFacts(facts, st);
        return facts;
    }
    facts.isLink = true;
    ResolvedEntry target;
    if (Resolve(relative, true, target) != 0) return facts;
    if (fstatat(target.folder.Descriptor(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode))
        FillFacts(facts, st);
    return facts;
}

std::unique_ptr<FileStream> ShareRoot::OpenFile(std::string_view relative, FileStreamMode mode, int& error) const {
    if (mode == FileStreamMode::kRead) {
        // The usual download: one call resolves and opens inside the share.
        constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
        const std::string path = relative.empty() ? std::string(".") : std::string(relative);
        const int fd = OpenBeneath(path, kReadFlags);
        if (fd >= 0 || !WalkDecides(errno)) return FileStream::AdoptForRead(fd, error);
        ResolvedEntry entry;
        if (const int failure = Resolve(relative, true, entry); failure != 0) {
            error = failure;
            return nullptr;
        }
        return FileStream::AdoptForRead(
            openat(entry.folder.Descriptor(), entry.name.c_str(), kReadFlags | O_NOFOLLOW | O_CLOEXEC), error);
    }
    if (relative.empty()) {
        error = EISDIR;
        return nullptr;
    }
    ResolvedEntry entry;
    if (const int failure = Resolve(relative, false, entry); failure != 0) {
        error = failure;
        return nullptr;
    }
    struct stat st {};
    if (fstatat(entry.folder.Descriptor(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        // Writing through a link: only into an existing file inside.
        ResolvedEntry target;
        const int failure = Resolve(relative, true, target);
        if (failure != 0 || fstatat(target.folder.Descriptor(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            error = failure != 0 ? failure : ENOENT;
            return nullptr;
        }
        entry = std::move(target);
    }
    return FileStream::OpenAt(entry.folder.Descriptor(), entry.name, mode, error);
}

namespace {

// The folder of an entry opened for reading; nullptr when it cannot be.
DIR* OpenFolderAt(const ShareRoot& root, std::string_view relative) {
    ResolvedEntry entry;
    if (root.Resolve(relative, true, entry) != 0) return nullptr;
    const int fd =
        openat(entry.folder.Descriptor(), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) close(fd);
    return dir;
}

// Facts of `name` in the open folder, a link's from its target inside the
// share (`linkPath` is the name's relative path). False when it is gone.
bool FactsIn(const ShareRoot& root, DIR* dir, const char* name, const std::string& linkPath, EntryFacts& facts) {
    struct stat st {};
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        facts = root.Facts(linkPath);
    } else {
        facts = EntryFacts{};
        FillFacts(facts, st);
    }
    return true;
}

}  // namespace

FolderReader::FolderReader(std::shared_ptr<const ShareRoot> root, std::string relative, void* folder)
    : root_(std::move(root)), linkPath_(std::move(relative)), folder_(folder) {
    if (!linkPath_.empty()) linkPath_.push_back('/');
    prefix_ = linkPath_.size();
}

FolderReader::~FolderReader() {
    if (folder_ != nullptr) closedir(static_cast<DIR*>(folder_));
}

bool FolderReader::Next(FolderEntry& entry) {
    DIR* dir = static_cast<DIR*>(folder_);
    while (const dirent* found = readdir(dir)) {
        const std::string_view name(found->d_name);
        if (name == "." || name == "..") continue;
        linkPath_.resize(prefix_);
        linkPath_.append(name);
        if (!FactsIn(*root_, dir, found->d_name, linkPath_, entry.facts)) continue;
        entry.name = name;
        return true;
    }
    return false;
}

std::unique_ptr<FolderReader> ShareRoot::OpenFolder(std::shared_ptr<const ShareRoot> root, std::string_view relative) {
    DIR* dir = OpenFolderAt(*root, relative);
    if (dir == nullptr) return nullptr;
    return std::unique_ptr<FolderReader>(new FolderReader(std::move(root), std::string(relative), dir));
}

bool ShareRoot::ReadFolder(std::string_view relative, const std::function<void(const FolderEntry&)>& visit) const {
    DIR* dir = OpenFolderAt(*this, relative);
    if (dir == nullptr) return false;
    std::string linkPath(relative);
    if (!linkPath.empty()) linkPath.push_back('/');
    const std::size_t prefix = linkPath.size();
    while (const dirent* found = readdir(dir)) {
        const std::string_view name(found->d_name);
        if (name == "." || name == "..") continue;
        linkPath.resize(prefix);
        linkPath.append(name);
        EntryFacts facts;
        if (FactsIn(*this, dir, found->d_name, linkPath, facts)) visit(FolderEntry{name, facts});
    }
    closedir(dir);
    return true;
}

int ShareRoot::MakeFolder(std::string_view relative) const {
    if (relative.empty()) return EACCES;
    ResolvedEntry entry;
    if (const int error = Resolve(relative, false, entry); error != 0) return error;
    return mkdirat(entry.folder.Descriptor(), entry.name.c_str(), 0755) == 0 ? 0 : errno;
}

int ShareRoot::SetModified(std::string_view relative, std::time_t modified) const {
    ResolvedEntry entry;
    if (const int error = Resolve(relative, true, entry); error != 0) return error;
    // The entry resolved is no link; one swapped in since is not followed.
    const timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
    return utimensat(entry.folder.Descriptor(), entry.name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int ShareRoot::RemoveFolder(std::string_view relative) const {
    if (relative.empty()) return EACCES;
    ResolvedEntry entry;
    if (const int error = Resolve(relative, false, entry); error != 0) return error;
    return unlinkat(entry.folder.Descriptor(), entry.name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int ShareRoot::RemoveEntry(std::string_view relative) const {
    if (relative.empty()) return EACCES;
    ResolvedEntry entry;
    if (const int error = Resolve(relative, false, entry); error != 0) return error;
    return unlinkat(entry.folder.Descriptor(), entry.name.c_str(), 0) == 0 ? 0 : errno;
}

int ShareRoot::Move(std::string_view from, const ShareRoot& target, std::string_view to) const {
    if (from.empty() || to.empty()) return EACCES;
    ResolvedEntry source;
    ResolvedEntry destination;
    if (const int error = Resolve(from, false, source); error != 0) return error;
    if (const int error = target.Resolve(to, false, destination); error != 0) return error;
    const int sourceFd = source.folder.Descriptor();
    const int destinationFd = destination.folder.Descriptor();
    if (renameat2(sourceFd, source.name.c_str(), destinationFd, destination.name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace flag: check, then move. The gap
    // between the two is the best such a file system allows.
    struct stat st {};
    if (fstatat(destinationFd, destination.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return renameat(sourceFd, source.name.c_str(), destinationFd, destination.name.c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> ShareRoot::PathOf(const ResolvedEntry& entry) {
    auto folder = RealPathOf(entry.folder.Descriptor());
    if (!folder) return std::nullopt;
    if (entry.name == ".") return folder;
    return (*folder == "/" ? "" : *folder) + "/" + entry.name;
}

}  // namespace corvane::platform

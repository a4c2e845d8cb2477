#include "platform/trash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/local_time.h"
#include "platform/share_root.h"

namespace corvane::platform {

namespace {

// Names tried in the trash before giving up: "a.txt", "a.2.txt", ...
constexpr int kMaxNameTries = 1000;

// The folder `name` in `parent`, made (0700) when missing. Never follows a
// link, so nobody can point a trash folder elsewhere.
FolderHandle OpenOrMakeFolder(int parent, const char* name) {
    if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return FolderHandle();
    return FolderHandle(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

struct TrashFolder {
    FolderHandle files;
    FolderHandle info;
    // The top of the file system of a trash there: paths below it are
    // stored relative to it. Empty for the user's own trash, whose paths
    // are stored whole.
    std::string top;
};

// Opens files/ and info/ of the trash folder `trash`, made when missing.
std::optional<TrashFolder> OpenTrash(const FolderHandle& trash, std::string top) {
    if (!trash.IsOpen()) return std::nullopt;
    TrashFolder folder{OpenOrMakeFolder(trash.Descriptor(), "files"), OpenOrMakeFolder(trash.Descriptor(), "info"),
                       std::move(top)};
    if (!folder.files.IsOpen() || !folder.info.IsOpen()) return std::nullopt;
    return folder;
}

bool OnDevice(const FolderHandle& folder, dev_t device) {
    struct stat st {};
    return folder.IsOpen() && fstat(folder.Descriptor(), &st) == 0 && st.st_dev == device;
}

bool OwnedFolder(const FolderHandle& folder) {
    struct stat st {};
    return folder.IsOpen() && fstat(folder.Descriptor(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// The user's own trash, when it lies on `device`.
std::optional<TrashFolder> HomeTrash(dev_t device) {
    std::filesystem::path dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        dataHome = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        dataHome = std::filesystem::path(home) / ".local/share";
    } else {
        return std::nullopt;
    }
    std::error_code ignored;
    std::filesystem::create_directories(dataHome, ignored);
    const FolderHandle base(open(dataHome.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!OnDevice(base, device)) return std::nullopt;
    const FolderHandle trash = OpenOrMakeFolder(base.Descriptor(), "Trash");
    if (!OwnedFolder(trash)) return std::nullopt;
    return OpenTrash(trash, std::string());
}

// The top folder of the file system that holds `folder`: the last folder
// on the way up that is still on the same device.
FolderHandle TopOfDevice(const FolderHandle& folder) {
    FolderHandle current(fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 0));
    struct stat here {};
    if (!current.IsOpen() || fstat(current.Descriptor(), &here) != 0) return FolderHandle();
    for (;;) {
        FolderHandle parent(openat(current.Descriptor(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above {};
        if (!parent.IsOpen() || fstat(parent.Descriptor(), &above) != 0) return FolderHandle();
        if (above.st_dev != here.st_dev || above.st_ino == here.st_ino) return current;
        current = std::move(parent);
        here = above;
    }
}

// The trash at the top of the file system that holds `folder`: the shared
// $topdir/.Trash/$uid when .Trash is a real folder with the sticky bit,
// else $topdir/.Trash-$uid.
std::optional<TrashFolder> TopTrash(const FolderHandle& folder) {
    const FolderHandle top = TopOfDevice(folder);
    if (!top.IsOpen()) return std::nullopt;
    const auto topPath =
        ShareRoot::PathOf(ResolvedEntry{FolderHandle(fcntl(top.Descriptor(), F_DUPFD_CLOEXEC, 0)), "."});
    if (!topPath) return std::nullopt;
    const std::string uid = std::to_string(getuid());
    const FolderHandle shared(openat(top.Descriptor(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (shared.IsOpen() && fstat(shared.Descriptor(), &st) == 0 && (st.st_mode & S_ISVTX) != 0) {
        const FolderHandle mine = OpenOrMakeFolder(shared.Descriptor(), uid.c_str());
        if (OwnedFolder(mine)) return OpenTrash(mine, *topPath);
    }
    const FolderHandle own = OpenOrMakeFolder(top.Descriptor(), (".Trash-" + uid).c_str());
    if (!OwnedFolder(own)) return std::nullopt;
    return OpenTrash(own, *topPath);
}

// The n-th name tried for `name` in the trash: the name itself, then a
// number before its extension ("a.2.txt"; "a.2" and ".profile.2").
std::string Candidate(const std::string& name, int n) {
    if (n == 1) return name;
    const std::size_t dot = name.rfind('.');
    const std::string number = "." + std::to_string(n);
    if (dot == std::string::npos || dot == 0) return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

// The path stored in the .trashinfo: relative to the trash's top when it
// lies below it, else absolute.
std::string StoredPath(const std::string& originalPath, const std::string& top) {
    if (top.empty()) return originalPath;
    const std::string prefix = top == "/" ? top : top + "/";
    if (originalPath.size() > prefix.size() && originalPath.compare(0, prefix.size(), prefix) == 0)
        return originalPath.substr(prefix.size());
    return originalPath;
}

std::string DeletionDate() {
    const SystemTime t = CurrentClock().Now();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reserves a free name in the trash by creating its .trashinfo (exclusive
// create, as every other program that trashes does), then moves the entry
// under that name. 0 or the errno value.
int MoveInto(const TrashFolder& trash, const ResolvedEntry& entry, const std::string& originalPath) {
    const std::string info = TrashInfoText(StoredPath(originalPath, trash.top), DeletionDate());
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::string name = Candidate(entry.name, n);
        const std::string infoName = name + ".trashinfo";
        const int fd = openat(trash.info.Descriptor(), infoName.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        const bool written = WriteAll(fd, info);
        const int writeError = errno;
        close(fd);
        if (written && renameat2(entry.folder.Descriptor(), entry.name.c_str(), trash.files.Descriptor(), name.c_str(),
                                 RENAME_NOREPLACE) == 0)
            return 0;
        const int error = written ? errno : writeError;
        unlinkat(trash.info.Descriptor(), infoName.c_str(), 0);
        // A name already taken in files/ (left without its info) is skipped.
        if (written && error == EEXIST) continue;
        return error != 0 ? error : EIO;
    }
    return EEXIST;
}

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~' || c == '/';
}

}  // namespace

std::string TrashInfoText(std::string_view path, std::string_view deletionDate) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (Unreserved(byte)) {
            encoded.push_back(c);
        } else {
            encoded += {'%', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    return "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + std::string(deletionDate) + "\n";
}

int MoveToTrash(const ShareRoot& root, std::string_view relative, const std::string& originalPath) {
    if (relative.empty()) return EACCES;
    ResolvedEntry entry;
    if (const int error = root.Resolve(relative, false, entry); error != 0) return error;
    if (entry.name == ".") return EACCES;
    struct stat st {};
    if (fstatat(entry.folder.Descriptor(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (const auto home = HomeTrash(st.st_dev)) {
        const int error = MoveInto(*home, entry, originalPath);
        // A trash folder on a file system of its own: the top's trash then.
        if (error != EXDEV) return error;
    }
    const auto top = TopTrash(entry.folder);
    return top ? MoveInto(*top, entry, originalPath) : EXDEV;
}

}  // namespace corvane::platform

#pragma once
// A shared folder held open, and every operation on the entries below it
// resolved from that descriptor, so that no rename or link swapped in while
// a command runs can lead it outside the folder.
//
// A path below the share is resolved element by element from the open
// folder: in one openat2 call (RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS)
// where the kernel offers it, else one openat with O_NOFOLLOW per element
// while the folders passed are kept open. Symbolic links are followed as
// long as they stay inside the share (absolute ones too, when they name a
// place below the share's real path); a link that leads outside, or that
// dangles, resolves like a name that does not exist (ENOENT). The change
// itself is then made with the *at call on the descriptor of the entry's
// folder and the entry's single name, never by path.
//
// Relative paths: the names below the share's folder joined by '/', as the
// account's path mapping gives them (no empty, "." or ".." element); the
// empty text names the share's folder itself, which no change may remove,
// rename or replace (EACCES).
//
// Threads: a ShareRoot is immutable once opened; any thread may use it, and
// several may use one at once. Failures return errno values.

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_stream.h"
#include "platform/file_tree.h"

namespace corvane::platform {

// An open folder descriptor (O_PATH); closed when the object goes.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : fd_(fd) {}
    FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle();

    int Descriptor() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// An entry below a share: the folder that holds it and its one name there.
// The share's own folder is its own folder with the name ".".
struct ResolvedEntry {
    FolderHandle folder;
    std::string name;
};

// How paths are resolved: by the kernel's confined open where it has one
// (the walk by hand where it has not), or always by hand (for tests of the
// walk on kernels that have the call).
enum class Resolution { kKernel, kElementWise };

class ShareRoot;

// A folder below a share read one entry at a time; the folder stays open
// while the reader lives. One thread at a time.
class FolderReader {
public:
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // The next entry but "." and ".." (a link with its target's facts, or
    // kMissing when it leads outside or dangles); false at the end. The
    // name stays valid until the next call.
    bool Next(FolderEntry& entry);

private:
    friend class ShareRoot;
    FolderReader(std::shared_ptr<const ShareRoot> root, std::string relative, void* folder);

    std::shared_ptr<const ShareRoot> root_;
    std::string linkPath_;  // the folder's relative path, then one name
    std::size_t prefix_ = 0;
    void* folder_;  // DIR*
};

class ShareRoot {
public:
    // Opens the share's folder (links on the way to it are the owner's
    // choice and are followed). Nothing when it is not an existing folder;
    // `error` says why.
    static std::optional<ShareRoot> Open(const std::string& folder, int& error,
                                         Resolution resolution = Resolution::kKernel);

    // Resolves `relative`: every element but the last is a folder reached
    // inside the share; the last is followed too when it is a link and
    // `followLast` is set (the entry then is never a link). ENOENT, ENOTDIR
    // or ELOOP otherwise.
    int Resolve(std::string_view relative, bool followLast, ResolvedEntry& entry) const;

    // Facts of the entry, links followed inside the share (kMissing for a
    // link leading outside); isLink tells whether the last element itself
    // is a link.
    EntryFacts Facts(std::string_view relative) const;

    // Opens a regular file for a transfer. Reading follows links inside the
    // share; every other mode writes through a last element that is a link
    // only when it leads to an existing regular file inside the share.
    std::unique_ptr<FileStream> OpenFile(std::string_view relative, FileStreamMode mode, int& error) const;

    // Visits every entry of the folder but "." and ".."; a link is visited
    // with its target's facts, or with kMissing when it leads outside or
    // dangles. False when the folder cannot be opened.
    bool ReadFolder(std::string_view relative, const std::function<void(const FolderEntry&)>& visit) const;

    // Opens the folder for reading entry by entry; null when it cannot be
    // opened. The reader keeps `root` alive.
    static std::unique_ptr<FolderReader> OpenFolder(std::shared_ptr<const ShareRoot> root, std::string_view relative);

    // Changes; 0 or the errno value. None follows a link in the last
    // element: a link is removed or moved itself.
    int MakeFolder(std::string_view relative) const;
    int RemoveFolder(std::string_view relative) const;
    int RemoveEntry(std::string_view relative) const;
    // Sets the entry's modification time (a link inside the share: its
    // target's), leaving its access time alone; 0 or the errno value.
    int SetModified(std::string_view relative, std::time_t modified) const;
    // Moves without ever replacing an existing entry (EEXIST); `target` may
    // be another share's root.
    int Move(std::string_view from, const ShareRoot& target, std::string_view to) const;

    // The absolute path of the entry as the kernel names its folder now, for
    // the few consumers that need a path (where the trash's file system
    // begins).
    static std::optional<std::string> PathOf(const ResolvedEntry& entry);

    int Descriptor() const { return folder_.Descriptor(); }

private:
    ShareRoot(FolderHandle folder, Resolution resolution) : folder_(std::move(folder)), resolution_(resolution) {}
    int WalkResolve(std::string_view relative, bool followLast, ResolvedEntry& entry) const;
    // openat2 confined below the share's folder; -1 with errno set.
    int OpenBeneath(const std::string& path, int flags) const;

    FolderHandle folder_;
    Resolution resolution_;
};

}  // namespace corvane::platform

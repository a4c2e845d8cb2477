#pragma once
// The file-system operations that the FTP session performs below the shared
// folders: canonical paths (for keeping every action inside a share), entry
// facts, one-pass folder reads, and the changes clients may ask for.
//
// Thread-safe: every function may be called from any thread; none changes
// the process's current directory. Failures return false or an errno value.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace corvane::platform {

// The canonical absolute path of an existing path: every symbolic link,
// "." and ".." resolved. Nothing when it does not exist (or a link in it
// dangles).
std::optional<std::string> RealPath(const std::string& path);

// The canonical absolute path of the file open on `fd`, as the kernel names
// it. Nothing when the system cannot say (no /proc, or a deleted file).
std::optional<std::string> RealPathOf(int fd);

// True when the canonical `path` is `root` itself or lies below it.
bool PathIsWithin(std::string_view path, std::string_view root);

enum class EntryKind { kMissing, kFile, kFolder, kOther };

struct EntryFacts {
    EntryKind kind = EntryKind::kMissing;
    bool isLink = false;    // the name itself is a symbolic link
    std::int64_t size = 0;  // of the entry, or of a link's target
    std::time_t modified = 0;
    // The entry's identity on this machine: the same pair names the same
    // file under every path that leads to it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The mode bits that apply to this process allow writing (the owner's,
    // the group's or the others', whichever class the process falls in).
    bool writable = false;
};

// The facts a stat call gave, for the readers of this layer.
void FillFacts(EntryFacts& facts, const struct stat& st);

// Facts about `path`; a symbolic link is reported with its target's kind,
// size and time (kMissing when it dangles) and isLink set.
EntryFacts FactsOf(const std::string& path);

// One entry of a folder read; `name` is valid during the visit only.
struct FolderEntry {
    std::string_view name;
    EntryFacts facts;
};

// Reads `folder` once and visits every entry but "." and "..", with one
// fstatat per entry (a second one only for symbolic links). The folder is
// opened without following a link in its last component. False when it
// cannot be opened.
bool ReadFolder(const std::string& folder, const std::function<void(const FolderEntry&)>& visit);

// Creates one folder (its parent must exist); 0 or the errno value.
int MakeFolder(const std::string& path);
// Removes an empty folder; 0 or the errno value.
int RemoveEmptyFolder(const std::string& path);
// Removes a file or a symbolic link (never a folder); 0 or the errno value.
int RemoveEntry(const std::string& path);
// Moves `from` to `to` without ever replacing an existing `to`; 0 or the
// errno value (EXDEV when the two lie on different file systems).
int MovePath(const std::string& from, const std::string& to);

}  // namespace corvane::platform

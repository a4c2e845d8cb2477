#pragma once
// Whole-file reads and atomic replacement of files, folder tests and folder
// listings.
//
// Thread-safe: every function may be called from any thread; none changes the
// process's current directory.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace corvane::platform {

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// At most `maxBytes` bytes from the start of the file, or nothing when it
// cannot be opened or read: for files whose useful content has a known upper
// size, so that a huge foreign file is never pulled into memory whole.
std::optional<std::string> ReadFilePrefix(const std::string& path, std::size_t maxBytes);

// A file opened for reading front to back; closed when the object goes.
// One thread at a time per object.
class SequentialFile {
public:
    // Opens `path` for reading; nothing when it cannot be opened.
    static std::optional<SequentialFile> Open(const std::string& path);

    SequentialFile(SequentialFile&& other) noexcept;
    SequentialFile& operator=(SequentialFile&& other) noexcept;
    SequentialFile(const SequentialFile&) = delete;
    SequentialFile& operator=(const SequentialFile&) = delete;
    ~SequentialFile();

    // Reads up to `size` bytes into `into`, retrying an interrupted read:
    // the number of bytes read, 0 at the end of the file, nothing when the
    // read fails.
    std::optional<std::size_t> Read(char* into, std::size_t size);

private:
    explicit SequentialFile(int fd) : fd_(fd) {}

    int fd_ = -1;
};

// Replaces `path` with `bytes`: writes a temporary file in the same folder
// (the name, a dot and six random characters), flushes it to disk, renames it
// over the old file and flushes the folder, so a crash or a full disk never
// leaves a truncated file. On failure the old file is untouched and false is
// returned. `mode` gives the new file's permission bits; the default keeps
// the file to its owner, as the program's files hold addresses and names.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// True when `name` is a temporary file that WriteFileAtomically leaves
// behind when the process dies mid-save, for one of the files the program
// rewrites in its data folder (settings, block list, accounts).
bool IsLeftoverSaveFile(std::string_view name);

// Deletes the leftover temporary files (IsLeftoverSaveFile) in `folder`:
// only regular files of this user, links are never followed. Returns how
// many were removed. Must not run while another process saves into the
// folder.
int RemoveLeftoverSaveFiles(const std::string& folder);

// Makes `path` and every missing folder above it with mode 0700 (less the
// umask); existing folders keep their mode. True when `path` is a folder
// afterwards.
bool CreateFolderForOwner(const std::string& path);

// Takes the group and other permission bits off a regular file of this user
// (links are not followed). True when the file is owner-only afterwards.
bool RestrictToOwner(const std::string& path);

// True when `path` names an existing folder (stat; links followed).
bool FolderExists(const std::string& path);

// True when `path` names an existing regular file.
bool FileExists(const std::string& path);

// Names (not paths) of the regular files in `folder` whose names end with
// `suffix` (compared exactly), in the order the directory read returns them.
std::vector<std::string> ListFilesWithSuffix(const std::string& folder, std::string_view suffix);

// Deletes a file; true on success.
bool RemoveFile(const std::string& path);

}  // namespace corvane::platform

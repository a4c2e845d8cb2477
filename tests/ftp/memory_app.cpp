/*
 * In-memory Handler for engine tests: folders live in a set, files in a map from path to bytes,
 * set times in another map, and all three are guarded by one mutex. Every handler call first
 * appends a line to calls_ through Record, which wakes changed_ so WaitForCall can see it. Each
 * stream handed to the engine raises liveStreams_ when built and calls StreamFreed when destroyed,
 * which wakes the same condition variable for WaitForNoLiveStreams. Uploads reach files_ only when
 * the engine destroys their StoreStream, so FileBytes shows an upload's bytes only once its stream
 * is freed.
 */
#include "memory_app.h"

#include <algorithm>

#include "ftp/errors.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "ftp/session.h"

namespace corvane::ftp::testing {
namespace {

// Drops trailing slashes but keeps a lone root: "/pub//" gives "/pub", "/" stays "/", and "" gives
// "/".
std::string Normalize(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path.empty() ? "/" : path;
}

// "/pub/a" gives "/pub"; "/pub" gives "/" because its slash is at index 0; a path with no slash
// also gives "/".
std::string ParentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// With no slash, rfind returns npos and npos + 1 wraps to 0, so the whole string is the name.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

// Every stream the app hands out tells it when the engine frees it.
class CountedMemoryStream : public MemoryStream {
public:
    // The matching decrement is in the destructor through StreamFreed, so the count falls only
    // when the engine drops the stream.
    CountedMemoryStream(MemoryApp& app, std::string bytes) : MemoryStream(std::move(bytes)), app_(app) {
        ++app_.liveStreams_;
    }
    ~CountedMemoryStream() override { app_.StreamFreed(); }

private:
    MemoryApp& app_;
};

// Downloads through a real descriptor: a memfd holding the file's bytes.
class CountedFileStream : public Stream {
public:
    // The bytes are written once; a short or failed write throws before liveStreams_ is raised, so
    // a failed construction leaves the count unchanged.
    CountedFileStream(MemoryApp& app, const std::string& bytes) : app_(app) {
        fd_ = memfd_create("ftp-test", MFD_CLOEXEC);
        if (fd_ < 0 || ::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("memfd failed");
        size_ = static_cast<std::int64_t>(bytes.size());
        ++app_.liveStreams_;
    }
    ~CountedFileStream() override {
        ::close(fd_);
        app_.StreamFreed();
    }
    // pread reads at position_ rather than at the descriptor's own offset, which the initial write
    // left at the end of the file.
    std::size_t Read(void* buffer, std::size_t size) override {
        const ssize_t n = ::pread(fd_, buffer, size, position_);
        if (n < 0) throw std::runtime_error("read failed");
        position_ += n;
        return static_cast<std::size_t>(n);
    }
    void Write(const void*, std::size_t) override { throw std::runtime_error("read only"); }
    std::int64_t Position() const override { return position_; }
    void Seek(std::int64_t position) override { position_ = position; }
    std::int64_t Size() const override { return size_; }
    void SetSize(std::int64_t) override { throw std::runtime_error("read only"); }
    // Exposing the descriptor lets the engine read the memfd directly instead of calling Read.
    int ReadDescriptor() const override { return fd_; }

private:
    MemoryApp& app_;
    int fd_ = -1;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
};

// An upload: starts with the file's old bytes (as opening a file without
// truncating it would) and commits what it holds when the engine frees it.
class StoreStream : public MemoryStream {
public:
    StoreStream(MemoryApp& app, std::string path, std::string old)
        : MemoryStream(std::move(old)), app_(app), path_(std::move(path)) {
        ++app_.liveStreams_;
    }
    // The commit happens on every destruction, whether the transfer finished or failed, so a
    // partial upload is kept; the 452 test relies on this to find ten bytes.
    ~StoreStream() override {
        app_.CommitFile(path_, Bytes());
        app_.StreamFreed();
    }
    // Past the app's storeCapacity the disk is full: what fits is written.
    void Write(const void* buffer, std::size_t size) override {
        const auto room = static_cast<std::size_t>(std::max<std::int64_t>(app_.storeCapacity - Position(), 0));
        MemoryStream::Write(buffer, std::min(size, room));
        if (size > room) throw StorageFull();
    }

private:
    MemoryApp& app_;
    std::string path_;
};

// Root must exist from the start: ChangeDirectory("/") and StoreFile's parent check for top-level
// paths both look it up.
MemoryApp::MemoryApp() { folders_.insert("/"); }

Reply MemoryApp::Greeting() { return greeting; }

bool MemoryApp::Login(Session&, const std::string& user, const std::string& password) {
    Record("LOGIN " + user);
    return user == "alice" && password == "secret";
}

// The changeDirectory hook runs before lock_ is taken, so a test hook may block without holding up
// the app. An empty argument means root; the returned path is the argument as given, not
// normalized.
Result<std::string> MemoryApp::ChangeDirectory(Session&, const std::string& directory) {
    Record("CWD " + directory);
    if (changeDirectory) changeDirectory();
    const std::string target = directory.empty() ? "/" : directory;
    std::lock_guard lock(lock_);
    if (folders_.count(Normalize(target)) == 0) return Reply(550, "No such folder.");
    return target;
}

// Root is skipped because ParentOf("/") is "/" and it would otherwise list itself. Because the set
// and map are ordered, folders come first, each group sorted by path. A listingSource is attached
// so the engine pulls its entries after the stored ones.
Result<Listing> MemoryApp::ListDirectory(Session&, const std::string& path) {
    Record("LIST " + path);
    std::lock_guard lock(lock_);
    const std::string folder = Normalize(path);
    Listing listing;
    for (const auto& sub : folders_) {
        if (sub == "/" || ParentOf(sub) != folder) continue;
        ListEntry& entry = listing.Add();
        entry.type = EntryType::kFolder;
        entry.name = NameOf(sub);
    }
    for (const auto& [file, bytes] : files_) {
        if (ParentOf(file) != folder) continue;
        ListEntry& entry = listing.Add();
        entry.name = NameOf(file);
        entry.size = static_cast<std::int64_t>(bytes.size());
        entry.owner = "owner";
        entry.group = "group";
        entry.permissions = "rw-r--r--";
    }
    if (listingSource) listing.SetSource(listingSource);
    return listing;
}

// The retrieveFile hook replaces the whole lookup, and retrieveError makes the call throw. A
// missing file yields an empty stream pointer rather than a Reply. The bytes are copied under the
// lock and the stream is built after releasing it.
Result<std::unique_ptr<Stream>> MemoryApp::RetrieveFile(Session&, const std::string& path) {
    Record("RETR " + path);
    if (retrieveFile) return retrieveFile(path);
    if (!retrieveError.empty()) throw std::runtime_error(retrieveError);
    std::string bytes;
    {
        std::lock_guard lock(lock_);
        const auto found = files_.find(path);
        if (found == files_.end()) return std::unique_ptr<Stream>();
        bytes = found->second;
    }
    if (useFileStreams) return std::unique_ptr<Stream>(std::make_unique<CountedFileStream>(*this, bytes));
    return std::unique_ptr<Stream>(std::make_unique<CountedMemoryStream>(*this, std::move(bytes)));
}

// A missing parent folder gives an Upload with a null stream. Otherwise the stream is seeded with
// any existing bytes of the chosen path.
Result<Upload> MemoryApp::StoreFile(Session&, const std::string& path, StoreMode mode) {
    Record(std::string(mode == StoreMode::kUnique ? "STOU " : mode == StoreMode::kAppend ? "APPE " : "STOR ") + path);
    std::lock_guard lock(lock_);
    Upload upload{nullptr, path};
    if (folders_.count(ParentOf(path)) == 0) return upload;
    if (mode == StoreMode::kUnique) {
        // Never replace: pick the next free name.
        for (int n = 1; files_.count(upload.path) != 0; ++n) upload.path = path + "-" + std::to_string(n);
        // Inserting an empty entry claims the name under the lock, so a second unique store picks
        // the next suffix even before this upload commits.
        files_[upload.path];
    }
    const auto found = files_.find(upload.path);
    upload.stream =
        std::make_unique<StoreStream>(*this, upload.path, found == files_.end() ? std::string() : found->second);
    return upload;
}

Result<std::int64_t> MemoryApp::FileSize(Session&, const std::string& path) {
    Record("SIZE " + path);
    std::lock_guard lock(lock_);
    const auto found = files_.find(path);
    // A missing file is reported as size -1 rather than as an error reply.
    return found == files_.end() ? -1 : static_cast<std::int64_t>(found->second.size());
}

// The folder test normalizes the path, but the file lookup uses the exact path. Files get rights
// "r" and a unique fact of "u" followed by their byte count, so "12345" gives "u5".
Result<ListEntry> MemoryApp::Describe(Session&, const std::string& path) {
    Record("FACTS " + path);
    std::lock_guard lock(lock_);
    ListEntry entry;
    entry.name = path;
    if (folders_.count(Normalize(path)) != 0) {
        entry.type = EntryType::kFolder;
        entry.rights = "el";
        return entry;
    }
    const auto found = files_.find(path);
    if (found == files_.end()) return Reply(550, "No such file.");
    entry.size = static_cast<std::int64_t>(found->second.size());
    const auto time = times_.find(path);
    using namespace std::chrono;
    entry.modifiedAt = time != times_.end() ? time->second : sys_days{year{2024} / 3 / 5} + hours{14} + minutes{7};
    entry.rights = "r";
    entry.unique = "u" + std::to_string(found->second.size());
    return entry;
}

Outcome MemoryApp::SetModified(Session&, const std::string& path, std::chrono::sys_seconds time) {
    Record("MFMT " + path);
    std::lock_guard lock(lock_);
    if (files_.count(path) == 0) return Reply(550, "No such file.");
    times_[path] = time;
    return std::nullopt;
}

// Deleting a file that does not exist still succeeds.
Outcome MemoryApp::DeleteFile(Session&, const std::string& path) {
    Record("DELE " + path);
    std::lock_guard lock(lock_);
    files_.erase(path);
    return std::nullopt;
}

// A missing source also succeeds without changing anything; otherwise the bytes are copied to the
// new name before the old entry is erased.
Outcome MemoryApp::RenameFile(Session&, const std::string& from, const std::string& to) {
    Record("RNTO " + from + " " + to);
    std::lock_guard lock(lock_);
    const auto found = files_.find(from);
    if (found == files_.end()) return std::nullopt;
    files_[to] = found->second;
    files_.erase(from);
    return std::nullopt;
}

Outcome MemoryApp::MakeDirectory(Session&, const std::string& directory) {
    Record("MKD " + directory);
    // When set, the hook's outcome replaces the default, and no folder is added.
    if (makeDirectory) return makeDirectory(directory);
    std::lock_guard lock(lock_);
    folders_.insert(Normalize(directory));
    return std::nullopt;
}

Outcome MemoryApp::RemoveDirectory(Session&, const std::string& directory) {
    Record("RMD " + directory);
    std::lock_guard lock(lock_);
    folders_.erase(Normalize(directory));
    return std::nullopt;
}

void MemoryApp::Banned(Session& session, std::chrono::seconds duration) {
    Record("BANNED " + session.PeerAddress() + " " + std::to_string(duration.count()));
}

void MemoryApp::Disconnected(Session&) { Record("DISCONNECT"); }

void MemoryApp::Failed(Session&, const std::exception& error) { Record(std::string("EXCEPTION ") + error.what()); }

// Unlike MakeDirectory, the path is stored as given, so callers pass it without trailing slashes.
void MemoryApp::AddFolder(const std::string& path) {
    std::lock_guard lock(lock_);
    folders_.insert(path);
}

void MemoryApp::AddFile(const std::string& path, std::string bytes) {
    std::lock_guard lock(lock_);
    files_[path] = std::move(bytes);
}

std::string MemoryApp::FileBytes(const std::string& path) const {
    std::lock_guard lock(lock_);
    const auto found = files_.find(path);
    return found == files_.end() ? std::string() : found->second;
}

std::vector<std::string> MemoryApp::Calls() const {
    std::lock_guard lock(lock_);
    return calls_;
}

void MemoryApp::ClearCalls() {
    std::lock_guard lock(lock_);
    calls_.clear();
}

// The predicate reruns under the lock on every wake and needs an exact match with a recorded line;
// the result is false if the timeout passes first.
bool MemoryApp::WaitForCall(const std::string& call, int timeoutMs) const {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& c : calls_) {
            if (c == call) return true;
        }
        return false;
    });
}

// StreamFreed decrements under lock_ before notifying, so the predicate cannot miss the last
// decrement between its check and the wait.
bool MemoryApp::WaitForNoLiveStreams(int timeoutMs) const {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return liveStreams_.load() == 0; });
}

// lock_ is a plain std::mutex, so Record must not be called while it is held; this is why each
// handler method records before locking.
void MemoryApp::Record(const std::string& call) {
    std::lock_guard lock(lock_);
    calls_.push_back(call);
    changed_.notify_all();
}

void MemoryApp::StreamFreed() {
    std::lock_guard lock(lock_);
    --liveStreams_;
    changed_.notify_all();
}

// Overwrites whatever is stored at the path, including the empty placeholder a unique store
// inserted.
void MemoryApp::CommitFile(const std::string& path, std::string bytes) {
    std::lock_guard lock(lock_);
    files_[path] = std::move(bytes);
}

}  // namespace corvane::ftp::testing

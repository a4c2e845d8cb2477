#pragma once
// A test application for the engine: a Handler that answers from an
// in-memory tree of folders and files and records what it was asked.
// Files can also be served from a memfd (an in-memory file with a real
// descriptor), so downloads take the engine's sendfile path.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ftp/handler.h"

namespace corvane::ftp::testing {

class MemoryApp : public Handler {
public:
    // Users: "alice" / "secret".
    MemoryApp();

    void AddFolder(const std::string& path);
    void AddFile(const std::string& path, std::string bytes);
    std::string FileBytes(const std::string& path) const;

    // What the handler was asked, one line each ("CWD /pub", "RETR /a", ...).
    std::vector<std::string> Calls() const;
    void ClearCalls();
    // Waits (bounded) until a call with this text was recorded.
    bool WaitForCall(const std::string& call, int timeoutMs = 5000) const;

    // Streams handed out and not yet freed by the engine.
    bool WaitForNoLiveStreams(int timeoutMs = 5000) const;

    // Serve downloads from a memfd instead of a memory stream.
    bool useFileStreams = false;
    // Uploads hold at most this many bytes; beyond, the disk is full.
    std::int64_t storeCapacity = std::numeric_limits<std::int64_t>::max();
    // Entries every listing reads after the stored ones, while it is sent.
    Listing::Source listingSource;
    // Make RetrieveFile throw with this message when not empty.
    std::string retrieveError;
    Reply greeting{220, "Test server ready"};
    // Replaces the answer of one call for a test that needs another.
    std::function<Outcome(const std::string&)> makeDirectory;
    std::function<Result<std::unique_ptr<Stream>>(const std::string&)> retrieveFile;
    std::function<void()> changeDirectory;

    Reply Greeting() override;
    bool Login(Session& session, const std::string& user, const std::string& password) override;
    Result<std::string> ChangeDirectory(Session& session, const std::string& directory) override;
    Outcome MakeDirectory(Session& session, const std::string& directory) override;
    Outcome RemoveDirectory(Session& session, const std::string& directory) override;
    Outcome DeleteFile(Session& session, const std::string& path) override;
    Outcome RenameFile(Session& session, const std::string& from, const std::string& to) override;
    Result<std::int64_t> FileSize(Session& session, const std::string& path) override;
    Result<std::unique_ptr<Stream>> RetrieveFile(Session& session, const std::string& path) override;
    Result<Upload> StoreFile(Session& session, const std::string& path, StoreMode mode) override;
    Result<Listing> ListDirectory(Session& session, const std::string& path) override;
    // Files carry the time set by SetModified, else 2024-03-05 14:07:00 UTC.
    Result<ListEntry> Describe(Session& session, const std::string& path) override;
    Outcome SetModified(Session& session, const std::string& path, std::chrono::sys_seconds time) override;
    void Banned(Session& session, std::chrono::seconds duration) override;
    void Disconnected(Session& session) override;
    void Failed(Session& session, const std::exception& error) override;

private:
    friend class StoreStream;
    friend class CountedMemoryStream;
    friend class CountedFileStream;
    void Record(const std::string& call);
    void StreamFreed();
    void CommitFile(const std::string& path, std::string bytes);

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::set<std::string> folders_;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::chrono::sys_seconds> times_;
    std::vector<std::string> calls_;
    std::atomic<int> liveStreams_{0};
};

}  // namespace corvane::ftp::testing

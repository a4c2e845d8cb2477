#pragma once
// A test application for the engine: answers every FTP event from an
// in-memory tree of folders and files, and records what it was asked.
// Files can also be served from a memfd (an in-memory file with a real
// descriptor), so downloads take the engine's sendfile path.

#include "ftp/ftp_server.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace corvane::ftp::testing {

class MemoryApp {
public:
    // Wires every event of `server`. Users: "alice" / "secret".
    explicit MemoryApp(TIdFTPServer& server);

    void AddFolder(const std::string& path);
    void AddFile(const std::string& path, std::string bytes);
    std::string FileBytes(const std::string& path) const;
    bool HasFile(const std::string& path) const;

    // What the events received, one line each ("CWD /pub", "RETR /a", ...).
    std::vector<std::string> Calls() const;
    void ClearCalls();
    // Waits (bounded) until a call with this text was recorded.
    bool WaitForCall(const std::string& call, int timeoutMs = 5000) const;

    // Streams handed out and not yet freed by the engine.
    int LiveStreams() const { return liveStreams_.load(); }
    bool WaitForNoLiveStreams(int timeoutMs = 5000) const;

    // Serve downloads from a memfd instead of a memory stream.
    bool UseFileStreams = false;
    // Make OnRetrieveFile throw with this message when not empty.
    std::string RetrieveError;

    std::vector<std::string> Exceptions() const;

private:
    friend class StoreStream;
    friend class CountedMemoryStream;
    friend class CountedFileStream;
    void Record(const std::string& call);
    void StreamFreed();
    void CommitFile(const std::string& path, std::string bytes);
    bool FolderExistsLocked(const std::string& path) const;

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::set<std::string> folders_;
    std::map<std::string, std::string> files_;
    std::vector<std::string> calls_;
    std::vector<std::string> exceptions_;
    std::atomic<int> liveStreams_{0};
};

}  // namespace corvane::ftp::testing

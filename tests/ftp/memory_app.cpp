#include "memory_app.h"

#include <chrono>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace corvane::ftp::testing {
namespace {

std::string Normalize(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path.empty() ? "/" : path;
}

std::string ParentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

// Every stream the app hands out tells it when the engine frees it.
class CountedMemoryStream : public TIdMemoryStream {
public:
    CountedMemoryStream(MemoryApp& app, std::string bytes) : TIdMemoryStream(std::move(bytes)), app_(app) {
        ++app_.liveStreams_;
    }
    ~CountedMemoryStream() override { app_.StreamFreed(); }

private:
    MemoryApp& app_;
};

// Downloads through a real descriptor: a memfd holding the file's bytes.
class CountedFileStream : public TIdStream {
public:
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
    int NativeHandle() const override { return fd_; }

private:
    MemoryApp& app_;
    int fd_ = -1;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
};

// An upload: starts with the file's old bytes (as opening a file without
// truncating it would) and commits what it holds when the engine frees it.
class StoreStream : public TIdMemoryStream {
public:
    StoreStream(MemoryApp& app, std::string path, std::string old)
        : TIdMemoryStream(std::move(old)), app_(app), path_(std::move(path)) {
        ++app_.liveStreams_;
    }
    ~StoreStream() override {
        app_.CommitFile(path_, Bytes());
        app_.StreamFreed();
    }

private:
    MemoryApp& app_;
    std::string path_;
};

MemoryApp::MemoryApp(TIdFTPServer& server) {
    folders_.insert("/");
    server.OnUserLogin = [this](TIdFTPServerThread&, const std::string& user, const std::string& password,
                                bool& authenticated) {
        Record("LOGIN " + user);
        authenticated = user == "alice" && password == "secret";
    };
    server.OnChangeDirectory = [this](TIdFTPServerThread& session, std::string& directory) {
        Record("CWD " + directory);
        std::lock_guard lock(lock_);
        if (directory.empty()) directory = "/";
        if (!FolderExistsLocked(Normalize(directory))) session.OverrideReply(550, "No such folder.");
    };
    server.OnListDirectory = [this](TIdFTPServerThread&, const std::string& path, TIdFTPListItems& listing) {
        Record("LIST " + path);
        std::lock_guard lock(lock_);
        const std::string folder = Normalize(path);
        for (const auto& sub : folders_) {
            if (sub == "/" || ParentOf(sub) != folder) continue;
            TIdFTPListItem& item = listing.Add();
            item.EntryKind = TIdDirItemType::ditDirectory;
            item.EntryName = NameOf(sub);
        }
        for (const auto& [file, bytes] : files_) {
            if (ParentOf(file) != folder) continue;
            TIdFTPListItem& item = listing.Add();
            item.EntryName = NameOf(file);
            item.EntrySize = static_cast<std::int64_t>(bytes.size());
            item.OwnerText = "owner";
            item.GroupText = "group";
            item.PermsUser = "rw-";
            item.PermsGroup = "r--";
            item.PermsOther = "r--";
        }
    };
    server.OnRetrieveFile = [this](TIdFTPServerThread&, const std::string& path, std::unique_ptr<TIdStream>& stream) {
        Record("RETR " + path);
        if (!RetrieveError.empty()) throw std::runtime_error(RetrieveError);
        std::string bytes;
        {
            std::lock_guard lock(lock_);
            const auto found = files_.find(path);
            if (found == files_.end()) return;
            bytes = found->second;
        }
        if (UseFileStreams) {
            stream = std::make_unique<CountedFileStream>(*this, bytes);
        } else {
            stream = std::make_unique<CountedMemoryStream>(*this, std::move(bytes));
        }
    };
    server.OnStoreFile = [this](TIdFTPServerThread&, std::string& path, std::unique_ptr<TIdStream>& stream,
                                bool append, bool unique) {
        Record(std::string(unique ? "STOU " : append ? "APPE " : "STOR ") + path);
        std::lock_guard lock(lock_);
        if (!FolderExistsLocked(ParentOf(path))) return;
        if (unique) {
            // Never replace: pick the next free name.
            const std::string base = path;
            for (int n = 1; files_.count(path) != 0; ++n) path = base + "-" + std::to_string(n);
            files_[path];
        }
        const auto found = files_.find(path);
        stream = std::make_unique<StoreStream>(*this, path, found == files_.end() ? std::string() : found->second);
    };
    server.OnGetFileSize = [this](TIdFTPServerThread&, const std::string& path, std::int64_t& size) {
        Record("SIZE " + path);
        std::lock_guard lock(lock_);
        const auto found = files_.find(path);
        if (found != files_.end()) size = static_cast<std::int64_t>(found->second.size());
    };
    server.OnDeleteFile = [this](TIdFTPServerThread&, const std::string& path) {
        Record("DELE " + path);
        std::lock_guard lock(lock_);
        files_.erase(path);
    };
    server.OnRenameFile = [this](TIdFTPServerThread&, const std::string& from, const std::string& to) {
        Record("RNTO " + from + " " + to);
        std::lock_guard lock(lock_);
        const auto found = files_.find(from);
        if (found == files_.end()) return;
        files_[to] = found->second;
        files_.erase(from);
    };
    server.OnMakeDirectory = [this](TIdFTPServerThread&, std::string& directory) {
        Record("MKD " + directory);
        std::lock_guard lock(lock_);
        folders_.insert(Normalize(directory));
    };
    server.OnRemoveDirectory = [this](TIdFTPServerThread&, std::string& directory) {
        Record("RMD " + directory);
        std::lock_guard lock(lock_);
        folders_.erase(Normalize(directory));
    };
    server.OnException = [this](TIdFTPServerThread&, const std::exception& e) {
        {
            std::lock_guard lock(lock_);
            exceptions_.push_back(e.what());
        }
        Record(std::string("EXCEPTION ") + e.what());
    };
    server.OnDisconnect = [this](TIdFTPServerThread&) { Record("DISCONNECT"); };
}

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

bool MemoryApp::HasFile(const std::string& path) const {
    std::lock_guard lock(lock_);
    return files_.count(path) != 0;
}

std::vector<std::string> MemoryApp::Calls() const {
    std::lock_guard lock(lock_);
    return calls_;
}

void MemoryApp::ClearCalls() {
    std::lock_guard lock(lock_);
    calls_.clear();
}

std::vector<std::string> MemoryApp::Exceptions() const {
    std::lock_guard lock(lock_);
    return exceptions_;
}

bool MemoryApp::WaitForCall(const std::string& call, int timeoutMs) const {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& c : calls_) {
            if (c == call) return true;
        }
        return false;
    });
}

bool MemoryApp::WaitForNoLiveStreams(int timeoutMs) const {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return liveStreams_.load() == 0; });
}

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

void MemoryApp::CommitFile(const std::string& path, std::string bytes) {
    std::lock_guard lock(lock_);
    files_[path] = std::move(bytes);
}

bool MemoryApp::FolderExistsLocked(const std::string& path) const { return folders_.count(path) != 0; }

}  // namespace corvane::ftp::testing

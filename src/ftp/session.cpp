#include "ftp/session.h"

#include "ftp/server.h"

namespace corvane::ftp {

Session::Session(Server& server, std::shared_ptr<const Config> config) : server_(server), config_(std::move(config)) {}

Session::~Session() = default;

std::string Session::UserName() const {
    std::lock_guard lock(stateLock_);
    return userName_;
}

void Session::SetUserName(std::string value) {
    std::lock_guard lock(stateLock_);
    userName_ = std::move(value);
}

std::string Session::WorkingDir() const {
    std::lock_guard lock(stateLock_);
    return workingDir_;
}

void Session::SetWorkingDir(std::string value) {
    std::lock_guard lock(stateLock_);
    workingDir_ = std::move(value);
}

void Session::Reset() {
    loginKind_ = LoginKind::kNone;
    loggedIn_ = false;
    SetUserName({});
    SetWorkingDir("/");
    restartOffset_ = 0;
    allocSize_ = 0;
    renameFrom_.clear();
    epsvOnly_ = false;
    mlstFacts_ = ~0U;
}

DataChannel& Session::NewDataChannel(const Endpoint& client, bool passive) {
    DropDataChannel();
    auto channel = std::make_unique<DataChannel>(connection_, client, passive);
    std::lock_guard lock(stateLock_);
    dataChannel_ = std::move(channel);
    return *dataChannel_;
}

void Session::DropDataChannel() {
    std::unique_ptr<DataChannel> old;
    {
        std::lock_guard lock(stateLock_);
        old.swap(dataChannel_);
    }
    // Destroying the channel waits for a transfer still running on it.
}

void Session::Close() {
    closing_ = true;
    ShutdownSockets();
}

void Session::Close(const Reply& farewell) {
    try {
        connection_.WriteReply(farewell);
    } catch (const std::exception&) {
        // A connection already closing still gets its sockets closed.
    }
    Close();
}

void Session::ShutdownSockets() {
    closedByServer_ = true;
    connection_.Shutdown();
    std::lock_guard lock(stateLock_);
    if (dataChannel_) dataChannel_->Shutdown();
}

void Session::EndTransfer() {
    std::unique_ptr<DataChannel> old;
    {
        std::lock_guard lock(stateLock_);
        old.swap(dataChannel_);
    }
    // A client that quits lets its transfer finish; a session closed by the
    // server (a stop, a kick) cuts it.
    if (old && closedByServer_) old->Abort();
}

}  // namespace corvane::ftp

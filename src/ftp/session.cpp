#include "ftp/session.h"

#include <algorithm>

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
    if (!old) return;
    // A client that quits lets its transfer finish while it moves; one that
    // dropped the control connection, or a session closed by the server (a
    // stop, a kick), cuts it, so no thread and no descriptor is left behind.
    if (quit_ && !closedByServer_) {
        old->FinishWhileMoving(config_->quitStallTimeout);
    } else {
        old->Abort();
    }
}

int Session::WakeTimeout(int limit) const {
    const auto deadline = dataChannel_ ? dataChannel_->ListenerDeadline() : std::nullopt;
    if (!deadline) return limit;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
    const int wake = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    return limit < 0 ? wake : std::min(limit, wake);
}

void Session::ExpirePassiveListener() {
    if (dataChannel_) dataChannel_->ExpireListener(std::chrono::steady_clock::now());
}

}  // namespace corvane::ftp

/*
 * Implements a session's state access, its single data channel and the closing of its sockets. The
 * user name, working directory, transfer path and data channel pointer are guarded by stateLock_,
 * because other threads read them and ShutdownSockets reaches the channel from any thread. A
 * channel is always taken out of the pointer under the lock and then destroyed or aborted outside
 * it, so a transfer that takes time to end never holds the lock. Transfer progress lives in the
 * session and is shared by each channel in turn.
 */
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

// The data channel, TLS state and PROT setting are left as they are; mlstFacts_ gets every bit
// set, so no MLST fact is left out.
void Session::Reset() {
    loginKind_ = LoginKind::kNone;
    anonymousUser_ = false;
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
    // The old channel goes before the new one is built, so a running transfer on it ends first.
    DropDataChannel();
    DataProtection protection;
    // Without PROT P on a TLS control connection, the default protection leaves the data
    // connection plain.
    if (protectData_ && controlTls_) {
        protection.context = config_->secure.get();
        protection.control = controlTls_.get();
        protection.requireResumption = config_->requireDataResumption;
        // The smaller of the two limits applies: a 10 s handshake timeout and a 5 s data
        // connection timeout give 5000 ms.
        protection.handshakeTimeoutMs = static_cast<int>(
            std::min<std::chrono::milliseconds>(config_->handshakeTimeout, config_->dataConnectionTimeout).count());
    }
    auto channel = std::make_unique<DataChannel>(connection_, client, passive, protection);
    channel->CountInto(&progress_);
    // The lock covers only the pointer swap; building the channel can happen without it.
    std::lock_guard lock(stateLock_);
    dataChannel_ = std::move(channel);
    return *dataChannel_;
}

bool Session::TlsRequired(bool anonymous) const {
    if (!config_->OffersTls()) return false;
    return config_->tlsPolicy == TlsPolicy::kRequiredForAll ||
           (config_->tlsPolicy == TlsPolicy::kRequiredForNamed && !anonymous);
}

void Session::DropDataChannel() {
    std::unique_ptr<DataChannel> old;
    {
        std::lock_guard lock(stateLock_);
        // The old channel is destroyed when `old` leaves scope, after the lock is released.
        old.swap(dataChannel_);
    }
    // Destroying the channel waits for a transfer still running on it.
}

void Session::BeginTransfer(std::string path, bool upload) {
    {
        std::lock_guard lock(stateLock_);
        // The path is stored before progress starts, so a reader that sees the transfer running
        // can read its path.
        transferPath_ = std::move(path);
    }
    progress_.Begin(upload);
}

TransferInfo Session::CurrentTransfer() const {
    TransferInfo info;
    info.running = progress_.running.load(std::memory_order_acquire);
    if (!info.running) return info;
    info.upload = progress_.receive.load(std::memory_order_relaxed);
    info.bytes = progress_.bytes.load(std::memory_order_relaxed);
    // The start is kept as steady_clock ticks: started at 1,000,000,000 ns and now at
    // 3,500,000,000 ns gives 2500 ms.
    const std::chrono::steady_clock::duration started(progress_.startedAtNs.load(std::memory_order_relaxed));
    info.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch() - started);
    std::lock_guard lock(stateLock_);
    info.path = transferPath_;
    return info;
}

void Session::Close() {
    // closing_ is set first, so IsClosing is already true when the woken session thread checks it.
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
    // Set before the sockets shut, so EndTransfer aborts the transfer even after QUIT.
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
    // The wait is capped at 60 s, and at 0 once the deadline has passed. For example, a limit of
    // 30000 with a deadline 1500 ms away gives 1500, and a limit of -1 with a deadline 90 s away
    // gives 60000.
    const int wake = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    return limit < 0 ? wake : std::min(limit, wake);
}

void Session::ExpirePassiveListener() {
    if (dataChannel_) dataChannel_->ExpireListener(std::chrono::steady_clock::now());
}

}  // namespace corvane::ftp

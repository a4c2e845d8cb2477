/*
 * Holds one FTP client's session state and owns its data channel. Fields that other threads read
 * go through stateLock_, which is held only for a copy or a pointer swap. An old data channel is
 * destroyed only after the lock is released, because its destructor waits for a running transfer.
 */
#include "ftp/ftp_server_thread.h"

#include "ftp/ftp_server.h"

namespace corvane::ftp {

TIdFTPServerThread::TIdFTPServerThread(TIdFTPServer& server, std::unique_ptr<TIdTCPServerConnection> connection)
    : TIdPeerThread(server, std::move(connection)) {}

TIdFTPServerThread::~TIdFTPServerThread() = default;

TIdFTPServer& TIdFTPServerThread::FTPServer() const { return static_cast<TIdFTPServer&>(Server()); }

std::string TIdFTPServerThread::UserName() const {
    std::lock_guard lock(stateLock_);
    return userName_;
}

void TIdFTPServerThread::SetUserName(std::string value) {
    std::lock_guard lock(stateLock_);
    userName_ = std::move(value);
}

std::string TIdFTPServerThread::WorkingDir() const {
    std::lock_guard lock(stateLock_);
    return workingDir_;
}

void TIdFTPServerThread::SetWorkingDir(std::string value) {
    std::lock_guard lock(stateLock_);
    workingDir_ = std::move(value);
}

// A second call before the command ends replaces the first reply.
void TIdFTPServerThread::OverrideReply(int code, std::string_view text) { replyOverride_.emplace(code, text); }

std::optional<TIdRFCReply> TIdFTPServerThread::TakeReplyOverride() {
    std::optional<TIdRFCReply> taken;
    // Swapping leaves the override empty, so each override answers one command.
    taken.swap(replyOverride_);
    return taken;
}

// The data channel and the server-disconnect flag are left as they are.
void TIdFTPServerThread::ReInitialize() {
    LoginKind = TIdFTPLoginKind::None;
    SetLoggedIn(false);
    SetUserName({});
    Password.clear();
    SetWorkingDir("/");
    TransferType = TIdFTPTransferType::ftASCII;
    TransferMode = TIdFTPTransferMode::dmStream;
    TransferStructure = TIdFTPDataStructure::dsFile;
    DataPort = 0;
    PassiveMode = false;
    RestartOffset = 0;
    AllocSize = 0;
    RenameFrom.clear();
}

TIdDataChannelThread& TIdFTPServerThread::CreateDataChannel(bool passive) {
    KillDataChannel();
    auto channel = std::make_unique<TIdDataChannelThread>(Connection(), passive);
    // The new channel is built before the lock is taken; only the pointer change is guarded.
    std::lock_guard lock(stateLock_);
    dataChannel_ = std::move(channel);
    return *dataChannel_;
}

void TIdFTPServerThread::KillDataChannel() {
    std::unique_ptr<TIdDataChannelThread> old;
    {
        std::lock_guard lock(stateLock_);
        old.swap(dataChannel_);
    }
    // Destroying the channel waits for a transfer still running on it.
}

void TIdFTPServerThread::DisconnectSockets() {
    // Set before the sockets close, so a Cleanup that follows sees the session as closed by the
    // server.
    disconnectedByServer_ = true;
    TIdPeerThread::DisconnectSockets();
    std::lock_guard lock(stateLock_);
    if (dataChannel_) dataChannel_->ShutdownSockets();
}

void TIdFTPServerThread::Cleanup() {
    // `old` outlives the lock; unless Abort cuts it, its destruction at the end of this call waits
    // for the client's transfer to finish.
    std::unique_ptr<TIdDataChannelThread> old;
    {
        std::lock_guard lock(stateLock_);
        old.swap(dataChannel_);
    }
    // A client that quits lets its transfer finish; a session closed by the
    // server (deactivation, kick) cuts it.
    if (old && disconnectedByServer_) old->Abort();
}

}  // namespace corvane::ftp

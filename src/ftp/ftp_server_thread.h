#pragma once
// TIdFTPServerThread: one FTP client's session and its state. It is the
// session argument of every FTP event.
//
// Threads: the state belongs to the session thread (the engine's handlers
// and the application's events run there). UserName, WorkingDir and
// LoggedIn are also read by other threads through TIdFTPServer::Sessions(),
// so they are kept behind accessors with a small lock.

#include "ftp/data_channel.h"
#include "ftp/rfc_reply.h"
#include "ftp/tcp_server.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace corvane::ftp {

class TIdFTPServer;

enum class TIdFTPLoginKind { None, Anonymous, Named };
enum class TIdFTPTransferType { ftASCII, ftBinary };
enum class TIdFTPTransferMode { dmBlock, dmCompressed, dmStream };
enum class TIdFTPDataStructure { dsFile, dsRecord, dsPage };

class TIdFTPServerThread : public TIdPeerThread {
public:
    TIdFTPServerThread(TIdFTPServer& server, std::unique_ptr<TIdTCPServerConnection> connection);
    ~TIdFTPServerThread() override;

    TIdFTPServer& FTPServer() const;

    // --- state (initial values; REIN restores all but the data channel) ---
    TIdFTPLoginKind LoginKind = TIdFTPLoginKind::None;
    std::string Password;
    TIdFTPTransferType TransferType = TIdFTPTransferType::ftASCII;
    TIdFTPTransferMode TransferMode = TIdFTPTransferMode::dmStream;
    TIdFTPDataStructure TransferStructure = TIdFTPDataStructure::dsFile;
    std::uint16_t DataPort = 0;
    bool PassiveMode = false;
    std::int64_t RestartOffset = 0;  // REST; used and reset by RETR, STOR and STOU
    std::int64_t AllocSize = 0;      // ALLO
    std::string RenameFrom;          // RNFR; cleared by any command other than RNTO

    bool LoggedIn() const { return loggedIn_.load(); }
    void SetLoggedIn(bool value) { loggedIn_ = value; }
    std::string UserName() const;
    void SetUserName(std::string value);
    // "/" at the start. The application may set it from its events.
    std::string WorkingDir() const;
    void SetWorkingDir(std::string value);

    // The client's address (of the control connection).
    const std::string& PeerIP() const { return Connection().Binding().PeerIP; }
    std::uint16_t PeerPort() const { return Connection().Binding().PeerPort; }

    // Called from an application event: the command answers with this reply
    // instead of its own and does nothing further (no directory change, no
    // transfer; a stream handed over is freed). Only PASS still sets the
    // login state from the event's answer. `text` may hold several lines.
    void OverrideReply(int code, std::string_view text);

    // Resets the state to its initial values (REIN); keeps the data channel.
    void ReInitialize();

    // --- used by the engine's handlers (session thread) ---
    TIdDataChannelThread* DataChannel() const { return dataChannel_.get(); }
    // Replaces the data channel (an old one finishes its transfer first).
    TIdDataChannelThread& CreateDataChannel(bool passive);
    void KillDataChannel();
    bool TransferRunning() const { return dataChannel_ && dataChannel_->Running(); }
    std::optional<TIdRFCReply> TakeReplyOverride();

    void DisconnectSockets() override;

protected:
    void Cleanup() override;

private:
    mutable std::mutex stateLock_;  // guards userName_, workingDir_ and the dataChannel_ pointer
    std::string userName_;
    std::string workingDir_ = "/";
    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> disconnectedByServer_{false};
    std::unique_ptr<TIdDataChannelThread> dataChannel_;
    std::optional<TIdRFCReply> replyOverride_;
};

}  // namespace corvane::ftp

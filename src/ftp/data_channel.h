#pragma once
// Data connections: TIdSimpleServer (the listener of one PASV) and
// TIdDataChannelThread (one session's data connection and the thread that
// moves a transfer's bytes over it).
//
// Threads: the session thread prepares a channel, opens its data connection
// (accept or connect, bounded in time) and starts the transfer; the
// transfer then runs on the channel's own thread, which writes the final
// reply on the control connection. A small download or listing that the
// socket takes whole at once is finished on the session thread instead
// (SendAtOnce), which spares a thread start and two thread wake-ups. ShutdownSockets() may be called from any
// thread; every other call belongs to the session thread.

#include "ftp/rfc_reply.h"
#include "ftp/socket_handle.h"
#include "ftp/stream.h"
#include "ftp/tcp_connection.h"
#include "platform/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace corvane::ftp {

// Listens for the one data connection of a PASV.
class TIdSimpleServer {
public:
    std::string BoundIP;
    std::uint16_t BoundPort = 0;  // 0 = a free port chosen by the system
    std::uint16_t BoundPortMin = 0;  // a range to choose from (both 0 = none)
    std::uint16_t BoundPortMax = 0;

    // Binds and listens; BoundIP and BoundPort then hold what was bound.
    void BeginListen();
    // Waits up to `timeoutMs` for a connection from `allowedPeerIP` and
    // moves it into `into`; connections from any other address are closed at
    // once and the wait goes on. False when the time ran out or the wait
    // was aborted.
    bool Listen(TIdTCPConnection& into, const std::string& allowedPeerIP, int timeoutMs);
    void Abort();  // any thread: ends the wait
    void Close();

private:
    void ListenOn(std::uint16_t port);
    // One try at a random port of the local range; true when listening.
    bool TryRandomPort();
    // A new socket with address reuse, to be bound on BoundIP.
    void AllocateListener();
    // BoundIP and BoundPort from what the socket was bound to.
    void PublishBinding();

    TIdSocketHandle binding_;
    std::atomic<bool> aborted_{false};
};

class TIdDataChannelThread {
public:
    TIdDataChannelThread(TIdTCPConnection& control, bool passive);
    ~TIdDataChannelThread();  // waits for a running transfer
    TIdDataChannelThread(const TIdDataChannelThread&) = delete;
    TIdDataChannelThread& operator=(const TIdDataChannelThread&) = delete;

    const bool Passive;
    // Active mode: where to connect. Passive mode: the listener.
    std::string Host;
    std::uint16_t Port = 0;
    TIdSimpleServer PassiveServer;

    int RecvBufferSize = 262144;
    int SendBufferSize = 32768;
    TIdRFCReply OkReply;
    TIdRFCReply ErrorReply;

    // What to move: a stream (sent or received) or listing text (sent).
    std::unique_ptr<TIdStream> Stream;
    std::string Listing;
    bool Receive = false;

    // A passive channel serves one connection; afterwards a new PASV is
    // needed. An active channel can connect again for the next transfer.
    bool Usable() const { return !Passive || !passiveUsed_; }
    bool Running() const { return running_.load(); }

    // In the session thread: accepts (passive) or connects (active) within
    // `timeoutMs`. False when a passive wait ran out; raises EIdSocketError
    // when a connect fails.
    bool OpenDataConnection(const std::string& controlPeerIP, int timeoutMs);
    // In the session thread, after OpenDataConnection: when the transfer is
    // outgoing and its remaining bytes (at most kAtOnceLimit) fit into the
    // socket's buffer without waiting, sends them, ends the transfer and
    // writes the final reply, all here. False when the transfer still needs
    // StartTransfer; bytes already sent are then not sent again.
    bool SendAtOnce();
    static constexpr std::int64_t kAtOnceLimit = 65536;
    // Starts the transfer thread (raises EIdThreadStartFailed).
    void StartTransfer();
    // Ends a running transfer (its final reply becomes 426) and waits for it.
    void Abort();
    // Waits for the transfer thread, if any.
    void Join();
    // Any thread: ends the data connection and a passive wait.
    void ShutdownSockets();

private:
    void Run();
    void Move();
    // Frees the stream, closes the data connection and replies.
    void Finish(bool ok);
    void CloseDataSocket();

    TIdTCPConnection& control_;
    TIdTCPConnection data_;
    platform::Thread thread_;
    std::mutex socketLock_;  // keeps a descriptor alive while another thread shuts it down
    std::atomic<bool> running_{false};
    std::atomic<bool> aborted_{false};
    bool passiveUsed_ = false;
};

}  // namespace corvane::ftp

#pragma once
// DataChannel: one session's data connection and the thread that moves a
// transfer's bytes over it; Transfer: what one transfer moves.
//
// Threads: the session thread prepares a channel, opens its data connection
// (accept or connect, bounded in time) and starts the transfer; the
// transfer then runs on the channel's own thread, which writes the final
// reply on the control connection. A small download or listing that the
// socket takes whole at once is finished on the session thread instead
// (SendAtOnce), which spares a thread start and two thread wake-ups.
// Shutdown() may be called from any thread; every other call belongs to
// the session thread.
//
// A protected channel (PROT P) runs the TLS handshake on every data
// connection before bytes move, and refuses one that does not resume the
// control connection's session (unless that check is relaxed). A passive
// one accepts and shakes hands on its own thread as soon as the client
// connects, because some clients finish the handshake before they send the
// transfer command and others only after its 150 reply.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ftp/connection.h"
#include "ftp/listing.h"
#include "ftp/passive_listener.h"
#include "ftp/reply.h"
#include "ftp/secure_transport.h"
#include "ftp/stream.h"
#include "ftp/transfer_progress.h"
#include "platform/thread.h"

namespace corvane::ftp {

// What one transfer moves: a stream (sent or received) or listing text
// (sent).
struct Transfer {
    std::unique_ptr<Stream> stream;
    std::string listing;
    bool receive = false;
    // A listing sent while it is read: its next pieces follow `listing`.
    std::unique_ptr<ListingText> listingText;
};

// How a session protects its data connections.
struct DataProtection {
    SecureContext* context = nullptr;          // null: plain data connections
    const SecureTransport* control = nullptr;  // the control connection's transport
    bool requireResumption = true;             // refuse a data connection that starts a new TLS session
    int handshakeTimeoutMs = 15000;
};

class DataChannel {
public:
    // A passive channel listens (Listen); an active one connects to
    // `client` for every transfer.
    DataChannel(Connection& control, const Endpoint& client, bool passive, DataProtection protection = {});
    ~DataChannel();  // waits for a running transfer
    DataChannel(const DataChannel&) = delete;
    DataChannel& operator=(const DataChannel&) = delete;

    PassiveListener& Listener() { return listener_; }
    // A stream transfer's bytes are added to `progress`, which is ended when
    // the transfer is (null: nothing counted). Set before Open.
    void CountInto(TransferProgress* progress) {
        progress_ = progress;
        data_.CountInto(progress);
    }
    // Passive: listens on a free port of `local`'s address, from `range`
    // when it gives one (Listener() tells which). A protected channel starts taking the connection from
    // `controlPeer`'s host at once, bounded by `timeoutMs`. Raises
    // SocketError, or Error when no thread could be started.
    void Listen(const Endpoint& local, PortRange range, const Endpoint& controlPeer, int timeoutMs, int stallMs);
    bool Protected() const { return protection_.context != nullptr; }

    // A passive channel serves one connection; afterwards a new PASV is
    // needed. An active channel can connect again for the next transfer.
    bool Usable() const { return !passive_ || !passiveUsed_; }
    // The moment an unused passive listener is due to close; none for an
    // active channel or one already used.
    std::optional<PassiveListener::TimePoint> ListenerDeadline() const;
    // Closes an unused passive listener whose deadline has passed, so that
    // nobody holds a port and a descriptor with a PASV never followed up;
    // the next transfer command then needs a new PASV (425).
    void ExpireListener(PassiveListener::TimePoint now);
    bool Running() const { return running_.load(); }

    // Accepts from `controlPeer`'s host (passive) or connects (active)
    // within `timeoutMs`, then runs the TLS handshake on a protected
    // channel. False when a passive wait ran out or the connection was
    // refused (FailureReply() then says why); raises SocketError when a
    // connect fails. A transfer on the connection that moves no byte for
    // `stallMs` fails (426).
    bool Open(const Endpoint& controlPeer, int timeoutMs, int stallMs);
    // Why the last Open failed: the reply for the client, or none for a
    // plain "425".
    const Reply& FailureReply() const { return failure_; }
    // After Open: moves `transfer`, on the session thread when it is
    // outgoing and its remaining bytes (at most kAtOnceLimit) fit into the
    // socket's buffer without waiting, else on the channel's thread. The
    // final reply (226; 452 when an upload's disk is full, the bytes so far
    // kept; 426 for any other failure) goes out on the control
    // connection either way. Raises Error when no thread could be started.
    void Run(Transfer transfer);
    static constexpr std::int64_t kAtOnceLimit = 65536;
    // Drops a prepared transfer that could not start (its stream is freed).
    void Cancel() { transfer_ = {}; }
    // Ends a running transfer (its final reply becomes 426) and waits for it.
    void Abort();
    // Waits for a running transfer to end while its data connection keeps
    // moving bytes; one that moves none for `stall` is aborted, so a client
    // that quit and never reads (or sends) cannot hold the thread and its
    // descriptors.
    void FinishWhileMoving(std::chrono::milliseconds stall);
    // Any thread: ends the data connection and a passive wait.
    void Shutdown();

private:
    // Accepts the client's connection on the passive listener.
    bool AcceptPassive(const Endpoint& controlPeer, int timeoutMs, int stallMs);
    // The handshake on the open data connection; false (and the
    // connection ended) when it failed or did not resume the control
    // connection's session.
    bool Secure();
    // True when the transfer went out whole here; bytes sent are then not
    // sent again by the thread.
    bool SendAtOnce();
    void Move();
    // Frees the stream, ends the data connection and replies.
    void Finish(bool ok);
    void Join();
    void CloseDataSocket();
    // Bytes the data connection has moved so far (-1 when unknown).
    std::int64_t BytesMoved();

    Connection& control_;
    const Endpoint client_;
    const bool passive_;
    PassiveListener listener_;
    Connection data_{262144, 32768};
    Transfer transfer_;
    platform::Thread thread_;
    std::mutex socketLock_;  // keeps a descriptor alive while another thread shuts it down
    std::atomic<bool> running_{false};
    std::mutex stopLock_;  // with `stopped_`: wakes FinishWhileMoving
    std::condition_variable stopped_;
    std::atomic<bool> aborted_{false};
    bool storageFull_ = false;  // the transfer thread's: an upload ran out of space
    bool passiveUsed_ = false;
    TransferProgress* progress_ = nullptr;
    const DataProtection protection_;
    std::unique_ptr<SecureTransport> secure_;  // the data connection's TLS while it is open
    bool acceptingEarly_ = false;              // a protected passive channel's thread took the connection
    bool earlyOpened_ = false;                 // what that thread achieved (read after joining it)
    int stallMs_ = 0;
    Reply failure_;
};

}  // namespace corvane::ftp

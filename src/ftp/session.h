#pragma once
// Session: one FTP client, its state and the thread that serves it. The
// session argument of every handler call.
//
// Threads: the state belongs to the session thread (the engine's commands
// and the handler's calls run there). UserName, WorkingDir, IsLoggedIn and
// Peer are also read by other threads through Server::Sessions(), so the
// two texts are kept behind a small lock. Close() may be called from any
// thread while the session is in the server's list.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "ftp/connection.h"
#include "ftp/data_channel.h"
#include "ftp/transfer_progress.h"

namespace corvane::ftp {

class Server;
struct Config;
struct Commands;
struct CommandRunner;

class Session {
public:
    Session(Server& server, std::shared_ptr<const Config> config);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The client's end of the control connection, and its address as text.
    const Endpoint& Peer() const { return connection_.Peer(); }
    const std::string& PeerAddress() const { return peerAddress_; }
    // The server's end (the address the client reached).
    const Endpoint& Local() const { return connection_.Local(); }

    bool IsLoggedIn() const { return loggedIn_.load(); }
    std::string UserName() const;
    // "/" at the start. A handler may change it (a login puts the client
    // at the top).
    std::string WorkingDir() const;
    void SetWorkingDir(std::string value);
    // The REST offset that the next RETR, STOR or STOU starts at.
    std::int64_t RestartOffset() const { return restartOffset_; }
    // The control connection is encrypted (AUTH TLS, or an implicit TLS
    // port); data connections are too after PROT P. Session thread.
    bool IsSecure() const { return controlTls_ != nullptr; }
    bool ProtectsData() const { return protectData_; }

    // Ends the session: its sockets close at once (a running transfer is
    // cut) and the session thread ends through its usual steps; the command
    // in progress gets no answer. With `farewell`, that reply is written
    // first. Any thread.
    void Close();
    void Close(const Reply& farewell);
    bool IsClosing() const { return closing_.load(); }

    // The file transfer in progress (running false when none). Any thread;
    // it never waits for the transfer.
    TransferInfo CurrentTransfer() const;

private:
    // When the client was accepted (set on admission: the session object is
    // made before the listener waits for its client).
    std::chrono::steady_clock::time_point connectedAt_ = std::chrono::steady_clock::now();
    friend class Server;
    friend struct Commands;
    friend struct CommandRunner;
    struct CommandRunner;

    enum class LoginKind { kNone, kAnonymous, kNamed };

    void SetUserName(std::string value);
    // Back to the state of a new client (REIN); the data channel stays.
    void Reset();
    bool TransferRunning() const { return dataChannel_ && dataChannel_->Running(); }
    // Replaces the data channel (an old one finishes its transfer first);
    // the new one is protected after PROT P.
    DataChannel& NewDataChannel(const Endpoint& client, bool passive);
    // True when the policy wants this client's session under TLS: a named
    // account, or an anonymous one too.
    bool TlsRequired(bool anonymous) const;
    void DropDataChannel();
    // A stream transfer of `path` starts now on the data channel.
    void BeginTransfer(std::string path, bool upload);
    // Shuts the sockets from any thread; the session then ends.
    void ShutdownSockets();
    // At the end of the session: after QUIT a transfer still running
    // finishes as long as it moves; otherwise (the client dropped the
    // control connection, the server closed the session) it is cut.
    void EndTransfer();
    // The read bound `limit` (ms, -1 = none) shortened to the deadline of
    // an unused passive listener, if one is due sooner.
    int WakeTimeout(int limit) const;
    // Closes an unused passive listener whose time is up.
    void ExpirePassiveListener();

    Server& server_;
    // Set before the session thread starts (again at admission, to the
    // values in force then) and fixed from there on.
    std::shared_ptr<const Config> config_;
    Connection connection_;
    std::unique_ptr<SecureTransport> controlTls_;  // under connection_ once AUTH TLS succeeded
    bool implicitTls_ = false;                     // came in on an implicit TLS port
    bool bufferSizeSet_ = false;                   // PBSZ, needed before PROT
    bool protectData_ = false;                     // PROT P
    bool anonymousUser_ = false;                   // USER named the anonymous account
    std::string peerAddress_;                      // set when the client is admitted, before the session thread starts
    LoginKind loginKind_ = LoginKind::kNone;
    std::atomic<bool> loggedIn_{false};
    std::int64_t restartOffset_ = 0;  // REST; used and reset by RETR, STOR and STOU
    std::int64_t allocSize_ = 0;      // ALLO
    std::string renameFrom_;          // RNFR; cleared by any command other than RNTO
    bool epsvOnly_ = false;           // EPSV ALL: no other way to set up a data connection until REIN
    unsigned mlstFacts_ = ~0U;        // the facts MLSD and MLST show (OPTS MLST)
    bool answered_ = false;           // the current command's preliminary reply went out
    bool quit_ = false;               // the client said QUIT
    mutable std::mutex stateLock_;    // guards userName_, workingDir_, transferPath_ and the dataChannel_ pointer
    std::string userName_;
    std::string transferPath_;
    TransferProgress progress_;  // outlives every data channel, which counts into it
    std::string workingDir_ = "/";
    std::unique_ptr<DataChannel> dataChannel_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> closedByServer_{false};
    std::exception_ptr greetingFailure_;  // set on the listener thread before the session thread starts
};

}  // namespace corvane::ftp

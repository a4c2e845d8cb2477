#pragma once
// TIdTCPServer: the listening half of the engine. It owns the listening
// sockets (one listener thread per binding), gives every accepted client a
// session thread of its own (TIdPeerThread), greets it, runs the
// read-a-line-and-dispatch loop there, and tears everything down on
// deactivation.
//
// Threads and locks:
// - Configuration (properties, events, command table) is set by one thread
//   before activation and only read afterwards.
// - SetActive runs on the application's thread; it never blocks on a
//   socket, only waits (bounded by TerminateWaitTime) for sessions to end.
// - Events run on the session thread of the client concerned
//   (OnListenException on the listener thread). The engine holds no lock
//   while an event runs.
// - The session list (Threads) has its own lock, held only for single list
//   operations and for the walks of ForEachThread / DisconnectPeer /
//   deactivation; sessions start without waiting on anything else.

#include "ftp/command_handler.h"
#include "ftp/rfc_reply.h"
#include "ftp/socket_handle.h"
#include "ftp/tcp_connection.h"

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::ftp {

class TIdTCPServer;

// One client's session and the thread that runs it.
class TIdPeerThread {
public:
    TIdPeerThread(TIdTCPServer& server, std::unique_ptr<TIdTCPServerConnection> connection);
    virtual ~TIdPeerThread();
    TIdPeerThread(const TIdPeerThread&) = delete;
    TIdPeerThread& operator=(const TIdPeerThread&) = delete;

    TIdTCPServer& Server() const { return server_; }
    TIdTCPServerConnection& Connection() const { return *connection_; }

    // The application's own state for this session (set and read from its
    // event handlers, on the session thread).
    std::any Data;

    // Asks the session loop to end after the current command.
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_.load(); }

    // Closes the client's sockets without waiting; the session thread then
    // ends through its normal steps. Safe from any thread while the session
    // is in the server's list.
    virtual void DisconnectSockets();

protected:
    // Runs on the session thread when the loop has ended, before
    // OnDisconnect and before the session leaves the server's list.
    virtual void Cleanup() {}

private:
    friend class TIdTCPServer;
    TIdTCPServer& server_;
    std::unique_ptr<TIdTCPServerConnection> connection_;
    std::atomic<bool> stopped_{false};
    std::exception_ptr greetingFailure_;  // set on the listener thread before the session thread starts
};

// The server's bindings: what to listen on.
class TIdSocketHandles {
public:
    TIdSocketHandle& Add(const std::string& ip = {}, std::uint16_t port = 0);
    std::size_t Count() const { return items_.size(); }
    TIdSocketHandle& operator[](std::size_t i) { return *items_[i]; }
    const TIdSocketHandle& operator[](std::size_t i) const { return *items_[i]; }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TIdSocketHandle>> items_;
};

enum class TIdReuseSocket { rsOSDependent, rsTrue, rsFalse };

class TIdTCPServer {
public:
    TIdTCPServer();
    virtual ~TIdTCPServer();  // deactivates and waits for every session to end
    TIdTCPServer(const TIdTCPServer&) = delete;
    TIdTCPServer& operator=(const TIdTCPServer&) = delete;

    // --- configuration (set before activation) ---
    TIdSocketHandles Bindings;       // empty: one binding on all addresses and DefaultPort
    int DefaultPort = 0;
    int ListenQueue = 15;            // backlog given to listen
    int MaxConnections = 0;          // 0 = unlimited
    TIdRFCReply MaxConnectionReply;  // code 0, no text: the extra client sees only the close
    TIdRFCReply Greeting;
    TIdRFCReply ReplyUnknownCommand{500, "Syntax error, command unrecognized."};
    TIdRFCReplies ReplyTexts;
    int ReplyExceptionCode = 0;
    TIdCommandHandlers CommandHandlers;
    bool CommandHandlersEnabled = true;
    int TerminateWaitTime = 5000;    // milliseconds
    TIdReuseSocket ReuseSocket = TIdReuseSocket::rsOSDependent;

    // --- events (set before activation) ---
    std::function<void(TIdPeerThread&)> OnConnect;
    std::function<void(TIdPeerThread&)> OnDisconnect;
    std::function<void(TIdPeerThread&, const std::exception&)> OnException;
    std::function<void(TIdPeerThread&)> OnExecute;
    std::function<void(const TIdSocketHandle& binding, const std::exception&)> OnListenException;
    std::function<void(TIdTCPServer&, const std::string& line, TIdPeerThread&)> OnBeforeCommandHandler;
    std::function<void(TIdTCPServer&, TIdPeerThread&)> OnAfterCommandHandler;
    std::function<void(TIdTCPServer&, const std::string& line, TIdPeerThread&)> OnNoCommandHandler;

    // --- activation ---
    bool Active() const { return active_; }
    // Activation binds and listens on every binding (a failure undoes it
    // and is raised: EIdCouldNotBindSocket, EIdSocketError). Deactivation
    // stops the listeners, disconnects every session and waits up to
    // TerminateWaitTime for them; if some remain, Active() is false all the
    // same and EIdTerminateThreadTimeout is raised.
    void SetActive(bool value);

    // --- sessions ---
    std::size_t ThreadCount() const;
    // Calls `visit` for each live session with the session list locked:
    // sessions neither start nor end meanwhile. `visit` must not block nor
    // call back into the list.
    void ForEachThread(const std::function<void(TIdPeerThread&)>& visit) const;
    // Closes every session whose client address is `peerIP`; returns how
    // many. Safe from any thread.
    std::size_t DisconnectPeer(const std::string& peerIP);

protected:
    // Deactivates (ignoring a timeout) and then waits without limit until
    // every session has ended. Each server class calls it from its own
    // destructor, so sessions never see a half-destroyed server.
    void StopAndWaitForSessions();

    // Builds the command table on the first activation only.
    virtual void InitializeCommandHandlers() {}
    // Makes the session object for an accepted connection.
    virtual std::unique_ptr<TIdPeerThread> CreatePeerThread(std::unique_ptr<TIdTCPServerConnection> connection);
    // Runs before a matched handler; false skips OnCommand (the command's
    // Reply, possibly changed, is still sent unless suppressed).
    virtual bool CheckCommand(TIdCommand&) { return true; }
    // Lets a server clean a line before matching (after OnBeforeCommandHandler).
    virtual void NormalizeLine(std::string&) {}

    // Writes the greeting. Runs on the listener thread for an admitted
    // client before its session thread starts, so the client reads it
    // without waiting for the new thread; a failure is raised again on the
    // session thread, where DoConnect would have met it.
    virtual void SendGreeting(TIdPeerThread& thread);
    // Event dispatch; the FTP server redirects these to its typed events.
    // DoConnect runs on the session thread after the greeting went out.
    virtual void DoConnect(TIdPeerThread& thread);
    virtual void DoDisconnect(TIdPeerThread& thread);
    virtual void DoException(TIdPeerThread& thread, const std::exception& e);
    virtual void DoBeforeCommandHandler(const std::string& line, TIdPeerThread& thread);
    virtual void DoAfterCommandHandler(TIdPeerThread& thread);
    virtual bool DoNoCommandHandler(const std::string& line, TIdPeerThread& thread);

public:
    // Reports `e` through OnException; an exception from the handler itself
    // is swallowed (a report must never end the reporting thread).
    void ReportException(TIdPeerThread& thread, const std::exception& e);

private:
    struct Listener;

    void Activate();
    void Deactivate();
    void AcceptLoop(Listener& listener);
    void StartSession(std::unique_ptr<TIdTCPServerConnection> connection);
    void RunSession(TIdPeerThread* thread);
    void Execute(TIdPeerThread& thread);
    void DispatchLine(TIdPeerThread& thread, std::string line);
    void HandleCommand(const TIdCommandHandler& handler, TIdPeerThread& thread, std::string line, std::string params);
    void RemoveThread(TIdPeerThread* thread);
    bool WaitForNoThreads(int milliseconds);

    bool active_ = false;
    bool handlersInitialized_ = false;
    std::vector<std::unique_ptr<Listener>> listeners_;

    mutable std::mutex threadsLock_;
    std::condition_variable threadsEmpty_;
    std::vector<TIdPeerThread*> threads_;
};

}  // namespace corvane::ftp

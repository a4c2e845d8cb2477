/*
 * Runs a listening server. Each binding gets an accept thread, and each accepted client gets a
 * TIdPeerThread and then a detached thread running RunSession. A session enters threads_ under
 * threadsLock_ before its thread starts and leaves through RemoveThread as its thread's last step.
 * RemoveThread signals threadsEmpty_ when the list empties, and deactivation and the destructor
 * wait on that signal. Each session loop reads a line, matches it against CommandHandlers and runs
 * the handler, which sends its reply and any response list. The detached thread owns the session
 * object and frees it on exit.
 */
#include "ftp/tcp_server.h"

#include "ftp/id_exceptions.h"
#include "platform/socket_error.h"
#include "platform/thread.h"

#include <chrono>
#include <thread>

namespace corvane::ftp {

namespace se = platform::socket_error;

// --- sessions ---------------------------------------------------------------

TIdPeerThread::TIdPeerThread(TIdTCPServer& server, std::unique_ptr<TIdTCPServerConnection> connection)
    : server_(server), connection_(std::move(connection)) {}

TIdPeerThread::~TIdPeerThread() = default;

// Uses DisconnectSocket, not Disconnect, so the socket is shut down even if the connection is
// already marked closed, waking a blocked ReadLn.
void TIdPeerThread::DisconnectSockets() { connection_->DisconnectSocket(); }

// Handles are held by unique_ptr, so a returned reference stays valid when the vector grows;
// listeners keep pointers into Bindings.
TIdSocketHandle& TIdSocketHandles::Add(const std::string& ip, std::uint16_t port) {
    items_.push_back(std::make_unique<TIdSocketHandle>(ip, port));
    return *items_.back();
}

// --- server -----------------------------------------------------------------

struct TIdTCPServer::Listener {
    TIdSocketHandle* binding = nullptr;
    // Set before the socket is shut down, so the accept failure that follows ends the loop instead
    // of being reported.
    std::atomic<bool> stopping{false};
    platform::Thread thread;
};

// Greeting defaults to a 220 reply. ReplyTexts may replace its text when it is sent.
TIdTCPServer::TIdTCPServer() { Greeting.SetReply(220, "Ready."); }

TIdTCPServer::~TIdTCPServer() { StopAndWaitForSessions(); }

// Only a std::exception from deactivation, such as the timeout, is swallowed. The unbounded wait
// that follows still ensures no session thread outlives the server.
void TIdTCPServer::StopAndWaitForSessions() {
    try {
        SetActive(false);
    } catch (const std::exception&) {
        // Sessions that outlived TerminateWaitTime are waited for below.
    }
    std::unique_lock lock(threadsLock_);
    threadsEmpty_.wait(lock, [this] { return threads_.empty(); });
}

void TIdTCPServer::SetActive(bool value) {
    // Setting the current state again does nothing.
    if (value == active_) return;
    if (value) {
        Activate();
    } else {
        Deactivate();
    }
}

void TIdTCPServer::Activate() {
    if (!handlersInitialized_) {
        handlersInitialized_ = true;
        InitializeCommandHandlers();
    }
    // With no bindings configured, one binding on DefaultPort with an empty address is added and
    // stays for later activations.
    if (Bindings.Count() == 0) Bindings.Add({}, static_cast<std::uint16_t>(DefaultPort));
    ReplyTexts.UpdateText(ReplyUnknownCommand);
    ReplyTexts.UpdateText(MaxConnectionReply);
    try {
        // Every binding is bound before any listens or gets a thread, so a bind failure starts no
        // listener.
        for (std::size_t i = 0; i < Bindings.Count(); ++i) {
            TIdSocketHandle& binding = Bindings[i];
            binding.AllocateSocket();
            // On this system address reuse only lets a restarted server bind
            // past old connections in TIME_WAIT; it never lets two listeners
            // share a port, so it is on unless asked off.
            if (ReuseSocket != TIdReuseSocket::rsFalse) binding.SetReuseAddress();
            binding.Bind();
        }
        for (std::size_t i = 0; i < Bindings.Count(); ++i) {
            Bindings[i].Listen(ListenQueue);
            auto listener = std::make_unique<Listener>();
            listener->binding = &Bindings[i];
            Listener* raw = listener.get();
            listeners_.push_back(std::move(listener));
            // The listener is stored before its thread starts, so a start failure still reaches it
            // in the cleanup below.
            if (!raw->thread.Start([this, raw] { AcceptLoop(*raw); })) throw EIdThreadStartFailed();
        }
    } catch (...) {
        active_ = true;
        try {
            // Stops any listeners already running and drops sessions. Any error from this step is
            // swallowed, so the original failure is what gets rethrown.
            Deactivate();
        } catch (...) {
        }
        // Also closes sockets that were bound but never reached a listener.
        for (std::size_t i = 0; i < Bindings.Count(); ++i) Bindings[i].CloseSocket();
        throw;
    }
    active_ = true;
}

void TIdTCPServer::Deactivate() {
    for (auto& listener : listeners_) {
        listener->stopping = true;
        // The shutdown must come before Join, or the thread stays blocked in accept. The socket is
        // closed only after Join, so the thread never touches a closed descriptor.
        listener->binding->Shutdown();  // wakes the blocked accept
        listener->thread.Join();
        listener->binding->CloseSocket();
    }
    listeners_.clear();
    {
        std::lock_guard lock(threadsLock_);
        // The walk holds the lock, and RemoveThread needs it too, so no session is freed mid-walk.
        for (TIdPeerThread* thread : threads_) thread->DisconnectSockets();
    }
    const bool ended = WaitForNoThreads(TerminateWaitTime);
    // Active() becomes false even on a timeout, and the exception comes after.
    active_ = false;
    if (!ended) throw EIdTerminateThreadTimeout();
}

bool TIdTCPServer::WaitForNoThreads(int milliseconds) {
    std::unique_lock lock(threadsLock_);
    // A negative wait becomes 0, which only checks the list once.
    return threadsEmpty_.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                                  [this] { return threads_.empty(); });
}

void TIdTCPServer::AcceptLoop(Listener& listener) {
    for (;;) {
        auto connection = std::make_unique<TIdTCPServerConnection>();
        try {
            // A fresh connection object is made each pass. A refused accept or a stop request ends
            // the thread.
            if (!listener.binding->Accept(connection->Binding()) || listener.stopping) return;
            StartSession(std::move(connection));
        } catch (const std::exception& e) {
            if (listener.stopping) return;
            if (OnListenException) {
                try {
                    OnListenException(*listener.binding, e);
                } catch (...) {
                }
            }
            // A persistent failure (no descriptors left) must not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

std::unique_ptr<TIdPeerThread> TIdTCPServer::CreatePeerThread(std::unique_ptr<TIdTCPServerConnection> connection) {
    return std::make_unique<TIdPeerThread>(*this, std::move(connection));
}

void TIdTCPServer::StartSession(std::unique_ptr<TIdTCPServerConnection> connection) {
    connection->Open();
    connection->Binding().SetNoDelay();
    std::unique_ptr<TIdPeerThread> thread = CreatePeerThread(std::move(connection));
    TIdPeerThread* raw = thread.get();
    bool refused = false;
    {
        std::lock_guard lock(threadsLock_);
        // Sessions still in the list count against the limit: with MaxConnections 2 and two
        // sessions listed, a third client is refused. 0 means no limit.
        refused = MaxConnections > 0 && threads_.size() >= static_cast<std::size_t>(MaxConnections);
        if (!refused) threads_.push_back(raw);
    }
    if (refused) {
        try {
            raw->Connection().WriteRFCReply(MaxConnectionReply);
        } catch (const std::exception&) {
        }
        raw->Connection().Disconnect();
        // The refused session was never listed, and `thread` frees it on return.
        return;
    }
    try {
        // The greeting is sent here on the listener thread. A failure is kept and rethrown on the
        // session thread.
        SendGreeting(*raw);
    } catch (...) {
        raw->greetingFailure_ = std::current_exception();
    }
    // Ownership passes to RunSession. If the thread cannot start, the session is taken off the
    // list and freed here, and the failure goes to AcceptLoop's handler.
    thread.release();
    if (!platform::StartDetachedThread([this, raw] { RunSession(raw); })) {
        RemoveThread(raw);
        delete raw;
        throw EIdThreadStartFailed();
    }
}

void TIdTCPServer::RunSession(TIdPeerThread* raw) {
    std::unique_ptr<TIdPeerThread> owner(raw);
    TIdPeerThread& thread = *raw;
    try {
        // A stored greeting failure is raised inside the try, so it is reported and stops the
        // session like a DoConnect failure.
        if (thread.greetingFailure_) std::rethrow_exception(thread.greetingFailure_);
        DoConnect(thread);
        if (!thread.Connection().Connected()) thread.Stop();
    } catch (const std::exception& e) {
        ReportException(thread, e);
        thread.Stop();
    }
    while (!thread.Stopped()) {
        try {
            Execute(thread);
        } catch (const EIdSocketError& e) {
            ReportException(thread, e);
            // Aborted or reset connections are closed, so the check below ends the loop. Other
            // socket errors continue while the connection is still up.
            if (e.LastError() == se::kConnectionAborted || e.LastError() == se::kConnectionReset)
                thread.Connection().Disconnect();
        } catch (const EIdClosedSocket& e) {
            ReportException(thread, e);
        } catch (const std::exception& e) {
            ReportException(thread, e);
            // An unexpected exception ends the session after it is reported. An unknown exception
            // ends it without a report.
            break;
        } catch (...) {
            break;
        }
        if (!thread.Connection().Connected()) break;
    }
    // A transfer still running ends first, so OnDisconnect is the last
    // event of the session and its stream has been freed by then.
    thread.Cleanup();
    try {
        DoDisconnect(thread);
    } catch (...) {
    }
    thread.Connection().Disconnect();
    // Must be the last step: emptying the list can wake the server's destructor.
    RemoveThread(raw);
    // From here on the server may already be gone: only the session object
    // itself is touched (freed by `owner`).
}

void TIdTCPServer::RemoveThread(TIdPeerThread* thread) {
    std::lock_guard lock(threadsLock_);
    std::erase(threads_, thread);
    // Notifies under the lock, so a waiter cannot miss the signal between its check and its wait.
    if (threads_.empty()) threadsEmpty_.notify_all();
}

void TIdTCPServer::Execute(TIdPeerThread& thread) {
    if (CommandHandlersEnabled && !CommandHandlers.empty()) {
        if (!thread.Connection().Connected()) return;
        std::string line = thread.Connection().ReadLn();
        // An empty line is skipped without dispatching: a timed-out read returns "", and so does a
        // blank line.
        if (!line.empty()) DispatchLine(thread, std::move(line));
    } else if (OnExecute) {
        OnExecute(thread);
    } else {
        // With neither command handlers nor OnExecute, every pass throws, and RunSession's
        // handlers decide whether the session goes on.
        throw EIdNoExecuteSpecified();
    }
}

void TIdTCPServer::DispatchLine(TIdPeerThread& thread, std::string line) {
    try {
        DoBeforeCommandHandler(line, thread);
        NormalizeLine(line);
        std::string params;
        const TIdCommandHandler* matched = nullptr;
        for (const auto& handler : CommandHandlers) {
            // The first enabled handler whose Check accepts the line wins, so the table's order
            // decides overlaps. Check also fills params.
            if (handler.Enabled && handler.Check(line, params)) {
                matched = &handler;
                break;
            }
        }
        if (matched != nullptr) {
            HandleCommand(*matched, thread, std::move(line), std::move(params));
        } else if (!DoNoCommandHandler(line, thread)) {
            if (!ReplyUnknownCommand.ReplyExists()) throw EIdCommandHandlerNotFound();
            thread.Connection().WriteRFCReply(ReplyUnknownCommand);
        }
    } catch (...) {
        // OnAfterCommandHandler runs whether the command succeeded or threw.
        DoAfterCommandHandler(thread);
        throw;
    }
    DoAfterCommandHandler(thread);
}

void TIdTCPServer::HandleCommand(const TIdCommandHandler& handler, TIdPeerThread& thread, std::string line,
                                 std::string params) {
    TIdCommand command(handler, thread, std::move(line), std::move(params));
    bool proceed = true;
    bool exceptionReplied = false;
    try {
        proceed = CheckCommand(command);
        if (proceed && handler.OnCommand) handler.OnCommand(command);
    } catch (const std::exception& e) {
        // The handler's own code takes priority, and the server's code is the fallback. A code of
        // 0 on both rethrows the exception to the session loop.
        const int code = handler.ReplyExceptionCode > 0 ? handler.ReplyExceptionCode : ReplyExceptionCode;
        if (!command.PerformReply() || code <= 0) throw;
        // The reply text is the exception's message, for example "550 <what()>" with code 550.
        command.Reply.SetReply(code, e.what());
        command.SendReply();
        exceptionReplied = true;
    }
    if (!exceptionReplied) {
        if (command.PerformReply()) command.SendReply();
        // A response list goes out only when the check passed and the client is still connected.
        // The command's own list replaces the handler's fixed one.
        if (proceed && thread.Connection().Connected()) {
            if (!command.Response.empty()) {
                thread.Connection().WriteRFCStrings(command.Response);
            } else if (!handler.Response.empty()) {
                thread.Connection().WriteRFCStrings(handler.Response);
            }
        }
    }
    // Runs after a normal reply or an exception reply, but not when the exception was rethrown.
    if (handler.Disconnect) thread.Connection().Disconnect();
}

void TIdTCPServer::ReportException(TIdPeerThread& thread, const std::exception& e) {
    try {
        DoException(thread, e);
    } catch (...) {
    }
}

std::size_t TIdTCPServer::ThreadCount() const {
    std::lock_guard lock(threadsLock_);
    return threads_.size();
}

void TIdTCPServer::ForEachThread(const std::function<void(TIdPeerThread&)>& visit) const {
    std::lock_guard lock(threadsLock_);
    // The lock is held during each call, so `visit` sees only live sessions.
    for (TIdPeerThread* thread : threads_) visit(*thread);
}

std::size_t TIdTCPServer::DisconnectPeer(const std::string& peerIP) {
    std::size_t count = 0;
    std::lock_guard lock(threadsLock_);
    for (TIdPeerThread* thread : threads_) {
        // Matches the address string exactly.
        if (thread->Connection().Binding().PeerIP == peerIP) {
            thread->DisconnectSockets();
            ++count;
        }
    }
    return count;
}

void TIdTCPServer::SendGreeting(TIdPeerThread& thread) {
    // Works on a copy, so listener threads never modify the shared Greeting.
    TIdRFCReply greeting = Greeting;
    ReplyTexts.UpdateText(greeting);
    thread.Connection().WriteRFCReply(greeting);
}

void TIdTCPServer::DoConnect(TIdPeerThread& thread) {
    if (OnConnect) OnConnect(thread);
}

void TIdTCPServer::DoDisconnect(TIdPeerThread& thread) {
    if (OnDisconnect) OnDisconnect(thread);
}

void TIdTCPServer::DoException(TIdPeerThread& thread, const std::exception& e) {
    if (OnException) OnException(thread, e);
}

void TIdTCPServer::DoBeforeCommandHandler(const std::string& line, TIdPeerThread& thread) {
    if (OnBeforeCommandHandler) OnBeforeCommandHandler(*this, line, thread);
}

void TIdTCPServer::DoAfterCommandHandler(TIdPeerThread& thread) {
    if (OnAfterCommandHandler) OnAfterCommandHandler(*this, thread);
}

bool TIdTCPServer::DoNoCommandHandler(const std::string& line, TIdPeerThread& thread) {
    if (!OnNoCommandHandler) return false;
    OnNoCommandHandler(*this, line, thread);
    // Returning true tells DispatchLine the line was handled, so the unknown-command reply is not
    // sent.
    return true;
}

}  // namespace corvane::ftp

#include "ftp/data_channel.h"

#include "ftp/id_exceptions.h"
#include "platform/socket.h"

#include <algorithm>
#include <chrono>

namespace corvane::ftp {

// --- TIdSimpleServer ----------------------------------------------------------

void TIdSimpleServer::BeginListen() {
    const bool anyPort = BoundPort == 0 && BoundPortMin == 0 && BoundPortMax == 0;
    // Every data connection the server closes leaves its port in TIME_WAIT
    // for a minute, and a bind to port 0 searches past each such port: a
    // session that downloads many small files soon pays a millisecond per
    // PASV for it. A random port bound with address reuse skips that search
    // (reuse never lets two listeners share a port); the system's own choice
    // remains the fallback.
    constexpr int kRandomTries = 8;
    for (int attempt = 0; anyPort && attempt < kRandomTries; ++attempt) {
        if (TryRandomPort()) return;
    }
    ListenOn(BoundPort);
}

bool TIdSimpleServer::TryRandomPort() {
    try {
        // A refused bind leaves the socket unbound, so the next port is tried
        // on the same socket; only a refused listen (another socket bound the
        // port as well) needs a fresh one.
        if (!binding_.HandleAllocated()) AllocateListener();
        binding_.Port = platform::RandomLocalPort();
        binding_.Bind();
    } catch (const EIdCouldNotBindSocket&) {
        return false;
    } catch (const EIdException&) {
        binding_.CloseSocket();
        return false;
    }
    try {
        binding_.Listen(1);
    } catch (const EIdException&) {
        binding_.CloseSocket();
        return false;
    }
    PublishBinding();
    return true;
}

void TIdSimpleServer::AllocateListener() {
    binding_.IP = BoundIP;
    binding_.ClientPortMin = BoundPortMin;
    binding_.ClientPortMax = BoundPortMax;
    binding_.AllocateSocket();
    binding_.SetReuseAddress();
}

void TIdSimpleServer::PublishBinding() {
    BoundIP = binding_.IP;
    BoundPort = binding_.Port;
}

void TIdSimpleServer::ListenOn(std::uint16_t port) {
    AllocateListener();
    binding_.Port = port;
    binding_.Bind();
    binding_.Listen(1);
    PublishBinding();
}

bool TIdSimpleServer::Listen(TIdTCPConnection& into, const std::string& allowedPeerIP, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool accepted = false;
    while (!accepted && !aborted_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !binding_.Readable(static_cast<int>(left)) || aborted_) break;
        if (!binding_.Accept(into.Binding())) break;
        if (into.Binding().PeerIP == allowedPeerIP) {
            accepted = true;
        } else {
            // Someone else raced the client to the port: never let a third
            // party read or feed the transfer.
            into.Binding().CloseSocket();
        }
    }
    if (accepted) into.Open();
    return accepted;
}

void TIdSimpleServer::Abort() {
    aborted_ = true;
    binding_.Shutdown();
}

void TIdSimpleServer::Close() { binding_.CloseSocket(); }

// --- TIdDataChannelThread -----------------------------------------------------

TIdDataChannelThread::TIdDataChannelThread(TIdTCPConnection& control, bool passive)
    : Passive(passive), control_(control) {}

TIdDataChannelThread::~TIdDataChannelThread() {
    Join();
    CloseDataSocket();
}

bool TIdDataChannelThread::OpenDataConnection(const std::string& controlPeerIP, int timeoutMs) {
    Join();
    CloseDataSocket();
    aborted_ = false;
    data_.RecvBufferSize = RecvBufferSize;
    data_.SendBufferSize = SendBufferSize;
    if (Passive) {
        passiveUsed_ = true;
        const bool accepted = PassiveServer.Listen(data_, controlPeerIP, timeoutMs);
        std::lock_guard lock(socketLock_);
        PassiveServer.Close();
        return accepted;
    }
    {
        std::lock_guard lock(socketLock_);
        data_.Binding().AllocateSocket(Host);
    }
    data_.Binding().Connect(Host, Port, timeoutMs);
    data_.Open();
    return true;
}

void TIdDataChannelThread::StartTransfer() {
    running_ = true;
    if (!thread_.Start([this] { Run(); })) {
        running_ = false;
        throw EIdThreadStartFailed();
    }
}

bool TIdDataChannelThread::SendAtOnce() {
    if (Receive) return false;
    bool ok = true;
    try {
        if (Stream) {
            const std::int64_t start = Stream->Position();
            const std::int64_t size = Stream->Size();
            if (size - start > kAtOnceLimit) return false;
            std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size - start, 0)), '\0');
            std::size_t read = 0;
            while (read < bytes.size()) {
                const std::size_t n = Stream->Read(bytes.data() + read, bytes.size() - read);
                if (n == 0) break;
                read += n;
            }
            const std::size_t sent = data_.WriteNoWait(bytes.data(), read);
            if (sent < read) {
                Stream->Seek(start + static_cast<std::int64_t>(sent));
                return false;
            }
        } else {
            if (Listing.size() > static_cast<std::size_t>(kAtOnceLimit)) return false;
            const std::size_t sent = data_.WriteNoWait(Listing.data(), Listing.size());
            if (sent < Listing.size()) {
                Listing.erase(0, sent);
                return false;
            }
        }
    } catch (const std::exception&) {
        ok = false;
    }
    Finish(ok);
    return true;
}

void TIdDataChannelThread::Move() {
    if (Stream) {
        if (Receive) {
            data_.ReadStream(*Stream);
        } else {
            data_.WriteStream(*Stream);
        }
    } else if (!Receive) {
        data_.Write(Listing);
    }
}

void TIdDataChannelThread::Run() {
    bool ok = true;
    try {
        Move();
    } catch (const std::exception&) {
        ok = false;
    }
    Finish(ok);
}

void TIdDataChannelThread::Finish(bool ok) {
    try {
        // An upload replaces the old tail (and undoes an ALLO pre-size).
        if (Stream && Receive && Stream->Position() < Stream->Size()) Stream->SetSize(Stream->Position());
    } catch (const std::exception&) {
        ok = false;
    }
    try {
        Stream.reset();  // the application's file is closed here
    } catch (...) {
        ok = false;
    }
    Listing.clear();
    Listing.shrink_to_fit();
    // Only shut down here; the socket is closed at the next transfer or at
    // the end of the session. Closing it now would reset the connection and
    // drop bytes still queued for the client whenever the client had sent
    // anything unread on it.
    data_.Disconnect();
    const TIdRFCReply& reply = ok && !aborted_ ? OkReply : ErrorReply;
    // Cleared before the reply goes out: a client that sends its next
    // command on seeing 226 must find no transfer running.
    running_ = false;
    try {
        control_.WriteRFCReply(reply);
    } catch (const std::exception&) {
        // The control connection is gone; the session is ending anyway.
    }
}

void TIdDataChannelThread::Abort() {
    aborted_ = true;
    ShutdownSockets();
    Join();
}

void TIdDataChannelThread::Join() {
    if (thread_.Joinable() && !thread_.IsCurrent()) thread_.Join();
}

void TIdDataChannelThread::ShutdownSockets() {
    std::lock_guard lock(socketLock_);
    data_.DisconnectSocket();
    if (Passive) PassiveServer.Abort();
}

void TIdDataChannelThread::CloseDataSocket() {
    std::lock_guard lock(socketLock_);
    data_.Binding().CloseSocket();
}

}  // namespace corvane::ftp

#include "ftp/data_channel.h"

#include <algorithm>

#include "ftp/errors.h"
#include "platform/tcp_progress.h"

namespace corvane::ftp {

namespace {
const Reply kTransferDone(226, "Closing data connection.");
const Reply kTransferFailed(426, "Data connection closed abnormally.");
const Reply kStorageFull(452, "Requested action not taken: insufficient storage space.");
}  // namespace

DataChannel::DataChannel(Connection& control, const Endpoint& client, bool passive, DataProtection protection)
    : control_(control), client_(client), passive_(passive), protection_(protection) {}

DataChannel::~DataChannel() {
    // A connection taken early for a transfer that never came is cut; a
    // running transfer is waited for.
    if (acceptingEarly_) Shutdown();
    Join();
    CloseDataSocket();
}

void DataChannel::Listen(const Endpoint& local, PortRange range, const Endpoint& controlPeer, int timeoutMs,
                         int stallMs) {
    listener_.Listen(local, range);
    if (!Protected()) return;
    stallMs_ = stallMs;
    failure_ = {};
    acceptingEarly_ = true;
    earlyOpened_ = false;
    if (!thread_.Start([this, controlPeer, timeoutMs, stallMs] {
            earlyOpened_ = AcceptPassive(controlPeer, timeoutMs, stallMs) && Secure();
        })) {
        acceptingEarly_ = false;
        throw Error("Thread could not be started.");
    }
}

bool DataChannel::Open(const Endpoint& controlPeer, int timeoutMs, int stallMs) {
    Join();
    aborted_ = false;
    storageFull_ = false;
    if (acceptingEarly_) {
        // The listening thread has taken the connection (or given up).
        acceptingEarly_ = false;
        passiveUsed_ = true;
        return earlyOpened_;
    }
    CloseDataSocket();
    failure_ = {};
    stallMs_ = stallMs;
    passiveUsed_ = passive_;
    if (passive_) return AcceptPassive(controlPeer, timeoutMs, stallMs) && (!Protected() || Secure());
    {
        std::lock_guard lock(socketLock_);
        data_.RawSocket().Open(client_);
    }
    data_.RawSocket().Connect(client_, timeoutMs);
    data_.RawSocket().SetStallTimeout(stallMs);
    data_.MarkOpen();
    return !Protected() || Secure();
}

bool DataChannel::AcceptPassive(const Endpoint& controlPeer, int timeoutMs, int stallMs) {
    const bool accepted = listener_.Accept(data_, controlPeer, timeoutMs);
    std::lock_guard lock(socketLock_);
    listener_.Close();
    if (accepted) data_.RawSocket().SetStallTimeout(stallMs);
    return accepted;
}

bool DataChannel::Secure() {
    std::unique_ptr<SecureTransport> secure = protection_.context->ForData(data_.RawSocket(), *protection_.control);
    secure->SetStallTimeout(stallMs_);
    std::string why;
    if (!secure->Handshake(protection_.handshakeTimeoutMs, why)) {
        failure_ = Reply(522, "Data connection refused: TLS negotiation failed (" + why + ").");
        data_.Disconnect();
        return false;
    }
    if (protection_.requireResumption && !secure->ResumedControlSession()) {
        // Whoever does not hold the control connection's session may not
        // read or feed this client's transfer.
        failure_ = Reply(522, "Data connection refused: it must resume the TLS session of the control connection.");
        secure->Finish();
        data_.Disconnect();
        return false;
    }
    secure_ = std::move(secure);
    data_.SetTransport(*secure_);
    return true;
}

std::optional<PassiveListener::TimePoint> DataChannel::ListenerDeadline() const {
    // A protected channel's own thread is taking the connection already,
    // bounded by the data connection's time limit.
    if (!passive_ || passiveUsed_ || acceptingEarly_) return std::nullopt;
    return listener_.IdleDeadline();
}

void DataChannel::ExpireListener(PassiveListener::TimePoint now) {
    const auto deadline = ListenerDeadline();
    if (!deadline || now < *deadline) return;
    passiveUsed_ = true;
    std::lock_guard lock(socketLock_);
    listener_.Close();
}

void DataChannel::Run(Transfer transfer) {
    transfer_ = std::move(transfer);
    if (SendAtOnce()) return;
    running_ = true;
    if (!thread_.Start([this] {
            bool ok = true;
            try {
                Move();
            } catch (const StorageFull&) {
                ok = false;
                storageFull_ = true;
            } catch (const std::exception&) {
                ok = false;
            }
            Finish(ok);
        })) {
        running_ = false;
        if (progress_) progress_->End();
        throw Error("Thread could not be started.");
    }
}

bool DataChannel::SendAtOnce() {
    if (transfer_.receive) return false;
    bool ok = true;
    try {
        if (Stream* stream = transfer_.stream.get()) {
            const std::int64_t start = stream->Position();
            const std::int64_t size = stream->Size();
            if (size - start > kAtOnceLimit) return false;
            std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size - start, 0)), '\0');
            std::size_t read = 0;
            while (read < bytes.size()) {
                const std::size_t n = stream->Read(bytes.data() + read, bytes.size() - read);
                if (n == 0) break;
                read += n;
            }
            const std::size_t sent = data_.WriteNoWait(std::string_view(bytes.data(), read));
            if (sent < read) {
                stream->Seek(start + static_cast<std::int64_t>(sent));
                if (progress_) progress_->Add(static_cast<std::int64_t>(sent));
                return false;
            }
            if (progress_) progress_->Add(static_cast<std::int64_t>(sent));
        } else {
            std::string& listing = transfer_.listing;
            if (transfer_.listingText) {
                // The first piece decides: a listing that ends within it may
                // go out here, a longer one is read on while it is sent.
                if (!transfer_.listingText->Next(listing)) return false;
                transfer_.listingText.reset();
            }
            if (listing.size() > static_cast<std::size_t>(kAtOnceLimit)) return false;
            const std::size_t sent = data_.WriteNoWait(listing);
            if (sent < listing.size()) {
                listing.erase(0, sent);
                return false;
            }
        }
    } catch (const std::exception&) {
        ok = false;
    }
    Finish(ok);
    return true;
}

void DataChannel::Move() {
    if (Stream* stream = transfer_.stream.get()) {
        if (transfer_.receive) {
            data_.ReceiveStream(*stream);
        } else {
            data_.SendStream(*stream);
        }
    } else if (!transfer_.receive) {
        data_.Write(transfer_.listing);
        if (ListingText* text = transfer_.listingText.get()) {
            for (bool ended = false; !ended;) {
                transfer_.listing.clear();
                ended = text->Next(transfer_.listing);
                data_.Write(transfer_.listing);
            }
        }
    }
}

void DataChannel::Finish(bool ok) {
    Stream* stream = transfer_.stream.get();
    try {
        // An upload replaces the old tail (and undoes an ALLO pre-size).
        if (stream != nullptr && transfer_.receive && stream->Position() < stream->Size())
            stream->SetSize(stream->Position());
    } catch (const std::exception&) {
        ok = false;
    }
    try {
        transfer_.stream.reset();  // the application's file is closed here
    } catch (...) {
        ok = false;
    }
    std::string().swap(transfer_.listing);
    transfer_.listingText.reset();
    // An encrypted connection says goodbye first: clients wait for it.
    data_.FinishTransport();
    // Only shut down here; the socket is closed at the next transfer or at
    // the end of the session. Closing it now would reset the connection and
    // drop bytes still queued for the client whenever the client had sent
    // anything unread on it.
    data_.Disconnect();
    const Reply& reply = ok && !aborted_ ? kTransferDone : storageFull_ ? kStorageFull : kTransferFailed;
    // Cleared before the reply goes out: a client that sends its next
    // command on seeing 226 must find no transfer running.
    {
        std::lock_guard lock(stopLock_);
        running_ = false;
    }
    if (progress_) progress_->End();
    stopped_.notify_all();
    try {
        control_.WriteReply(reply);
    } catch (const std::exception&) {
        // The control connection is gone; the session is ending anyway.
    }
}

void DataChannel::Abort() {
    aborted_ = true;
    Shutdown();
    Join();
}

void DataChannel::FinishWhileMoving(std::chrono::milliseconds stall) {
    using Clock = std::chrono::steady_clock;
    const auto slice = std::min(stall, std::chrono::milliseconds(1000));
    std::int64_t moved = BytesMoved();
    auto lastMove = Clock::now();
    for (;;) {
        {
            std::unique_lock lock(stopLock_);
            if (stopped_.wait_for(lock, slice, [this] { return !running_.load(); })) break;
        }
        const std::int64_t now = BytesMoved();
        if (now != moved) {
            moved = now;
            lastMove = Clock::now();
        } else if (Clock::now() - lastMove >= stall) {
            Abort();
            return;
        }
    }
    Join();
}

std::int64_t DataChannel::BytesMoved() {
    std::lock_guard lock(socketLock_);
    return platform::TcpBytesMoved(data_.RawSocket().Descriptor());
}

void DataChannel::Join() {
    if (thread_.Joinable() && !thread_.IsCurrent()) thread_.Join();
}

void DataChannel::Shutdown() {
    std::lock_guard lock(socketLock_);
    data_.Shutdown();
    if (passive_) listener_.Abort();
}

void DataChannel::CloseDataSocket() {
    std::lock_guard lock(socketLock_);
    data_.UsePlainTcp();
    data_.Close();
    secure_.reset();
}

}  // namespace corvane::ftp

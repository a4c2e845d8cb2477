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

DataChannel::DataChannel(Connection& control, const Endpoint& client, bool passive)
    : control_(control), client_(client), passive_(passive) {}

DataChannel::~DataChannel() {
    Join();
    CloseDataSocket();
}

bool DataChannel::Open(const Endpoint& controlPeer, int timeoutMs, int stallMs) {
    Join();
    CloseDataSocket();
    aborted_ = false;
    storageFull_ = false;
    if (passive_) {
        passiveUsed_ = true;
        const bool accepted = listener_.Accept(data_, controlPeer, timeoutMs);
        std::lock_guard lock(socketLock_);
        listener_.Close();
        if (accepted) data_.RawSocket().SetStallTimeout(stallMs);
        return accepted;
    }
    {
        std::lock_guard lock(socketLock_);
        data_.RawSocket().Open(client_);
    }
    data_.RawSocket().Connect(client_, timeoutMs);
    data_.RawSocket().SetStallTimeout(stallMs);
    data_.MarkOpen();
    return true;
}

std::optional<PassiveListener::TimePoint> DataChannel::ListenerDeadline() const {
    if (!passive_ || passiveUsed_) return std::nullopt;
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
                return false;
            }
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
    data_.Close();
}

}  // namespace corvane::ftp
